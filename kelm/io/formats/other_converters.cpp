// The outside converters as the catch-all writer runs them: the commands,
// the formats each lists, and the conversion of an intermediate into a
// named file (the reading is in other_read.cpp).
#include "kelm/io/formats/other_converters.h"

#include <cstring>
#include <map>
#include <set>

#include "kelm/core/exception.h"
#include "kelm/core/mutex.h"
#include "kelm/io/formats/format.h"
#include "kelm/io/formats/format_detail.h"
#include "kelm/io/tool_paths.h"

namespace kelm_library {
namespace kelm {
namespace external {

Command converter(bool is_graphicsmagick, bool wants_floats) {
  if (!is_graphicsmagick) {
    if (wants_floats) {
      Command floats(imagemagick_float_path());
      if (floats.is_available()) return floats;
    }
    return Command(imagemagick_path());
  }
  Command command(graphicsmagick_path());
  command.add("convert");
  return command;
}

bool has_converter() { return converter(false).is_available() || converter(true).is_available(); }

namespace {

// The formats a converter reads and writes, from its `-list format`: lines
// of a name (ImageMagick marks its native coders with '*'), a module or a
// letter, and a mode such as "rw+", under a header.
struct Coder_list {
  std::set<std::string> readable, writable;
  bool is_known = false;  // the program gave its list
};

const Coder_list& coders_of(const Command& converter) {
  static std::map<std::string, Coder_list> lists;
  std::string key;
  for (std::size_t k = 0; k < converter.size(); ++k) key += std::string(converter[k]) + '\n';
  {
    Mutex_lock guard(mutex_paths);
    const auto found = lists.find(key);
    if (found != lists.end()) return found->second;
  }
  Coder_list list;
  Command command = converter;
  command.add("-list").add("format");
  Command_pipe pipe(command);
  if (pipe.stream()) {
    char line[1024];
    while (std::fgets(line, sizeof(line), pipe.stream())) {
      char words[3][64] = {};
      if (std::sscanf(line, "%63s %63s %63s", words[0], words[1], words[2]) < 2) continue;
      std::string name(words[0]);
      if (!name.empty() && name.back() == '*') name.pop_back();
      for (char& ch : name) ch = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
      for (unsigned int k = 1; k < 3; ++k) {
        const char* const mode = words[k];
        if (std::strlen(mode) != 3 || (mode[0] != 'r' && mode[0] != '-') || (mode[1] != 'w' && mode[1] != '-'))
          continue;
        if (mode[0] == 'r') list.readable.insert(name);
        if (mode[1] == 'w') list.writable.insert(name);
        break;
      }
    }
    list.is_known = pipe.close() == 0 && !(list.readable.empty() && list.writable.empty());
  }
  // A program that failed to list its formats is asked again next time.
  if (!list.is_known) {
    static const Coder_list unknown;
    return unknown;
  }
  Mutex_lock guard(mutex_paths);
  return lists.emplace(key, list).first->second;
}

}  // namespace

bool can_write(const Command& converter, const std::string& coder) {
  const Coder_list& list = coders_of(converter);
  return !list.is_known || (!coder.empty() && list.writable.count(coder) > 0);
}

bool can_read(const Command& converter, const std::string& coder) {
  const Coder_list& list = coders_of(converter);
  return !list.is_known || (!coder.empty() && list.readable.count(coder) > 0);
}

unsigned int kept_bits(const char* target) {
  const formats::Output_format format = formats::output_format(component_extension(target).c_str());
  if (format.check && format.check->holds_floats) return 32;
  return format.check && (format.check->traits & formats::keeps_16_bits) ? 16 : 8;
}


Conversion convert_file(const Command& converter, const std::vector<std::string>& source, const Write_request& request,
                        const char* target, std::string& reason) {
  reason.clear();
  if (!converter.is_available()) return Conversion::failed;
  const formats::Output_format format = formats::output_format(component_extension(target).c_str());
  const unsigned int traits = format.check ? format.check->traits : 0;
  const bool is_graphicsmagick = converter.size() > 1 && !std::strcmp(converter[1], "convert");
  const Temporary_file output(safe_suffix(target).c_str());
  Command command = converter;
  for (const std::string& word : source) command.add(word);
  if ((traits & formats::orients) && !is_graphicsmagick) command.add("-orient").add("TopLeft");
  // Lossless formats keep their own default compression: a quality would
  // choose one (the slowest Zip for TIFF at 100).
  if ((traits & formats::takes_quality) || (request.compression && !std::strcmp(request.compression, "JPEG")))
    command.add("-quality").add(std::to_string(request.quality < 1 ? 1 : request.quality > 100 ? 100 : request.quality));
  if (request.compression) command.add("-compress").add(request.compression);
  if (request.is_float) command.add("-define").add("quantum:format=floating-point").add("-depth").add("32");
  // The coder is one of the program's own words (its list holds it): the
  // output is written in that format, whatever its name.
  command.add(format.coder + ":" + output.name());
  // The program's list of formats is asked only when it failed (once per
  // program, at a fifth of a second): did it fail or has it no writer?
  std::string line;
  if (command.run(nullptr, &line) != 0 || !has_output(output.name())) {
    if (!can_write(converter, format.coder)) return Conversion::cannot_write;
    reason = with_name(line, output.name(), target);
    return Conversion::failed;
  }
  if (!formats::has_signature(output.name(), format.check)) return Conversion::wrong_format;
  return move_result(output.name(), target) ? Conversion::done : Conversion::failed;
}

std::string refused_format(const char* target, bool is_imagemagick) {
  const formats::Output_format format = formats::output_format(component_extension(target).c_str());
  std::string res = format.title + " files";
  if (is_imagemagick && format.check && format.check->package)
    res += std::string(" (its coder comes with Debian package ") + format.check->package + ")";
  return res;
}

}  // namespace external
}  // namespace kelm
}  // namespace kelm_library
