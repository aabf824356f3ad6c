// The outside converters as the catch-all reader and writer run them: the
// commands, the formats each lists, the conversion of an intermediate into
// a named file, the reading of a file handed over uncompressed (PAM, or raw
// 32-bit floats), and the test of the files of floating values.
#include "kelm/io/formats/other_converters.h"

#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "kelm/core/exception.h"
#include "kelm/core/mutex.h"
#include "kelm/io/formats/format.h"
#include "kelm/io/formats/format_detail.h"
#include "kelm/io/formats/pnm_pam.h"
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
    pipe.close();
  }
  Mutex_lock guard(mutex_paths);
  return lists.emplace(key, list).first->second;
}

}  // namespace

bool can_write(const Command& converter, const std::string& coder) {
  return !coder.empty() && coders_of(converter).writable.count(coder) > 0;
}

bool can_read(const Command& converter, const std::string& coder) {
  return !coder.empty() && coders_of(converter).readable.count(coder) > 0;
}

unsigned int kept_bits(const char* target) {
  const formats::Output_format format = formats::output_format(component_extension(target).c_str());
  if (format.check && format.check->holds_floats) return 32;
  return format.check && (format.check->traits & formats::keeps_16_bits) ? 16 : 8;
}


std::string converters_missing() {
  return ": external commands 'magick/convert' and 'gm' are not installed (Debian packages imagemagick and "
         "graphicsmagick).";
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


namespace {

// Does the first image of a TIFF file have floating-point samples
// (SampleFormat 3)? Classic and big TIFF, either byte order; a damaged
// file is not one.
bool is_float_tiff(std::FILE* f) {
  unsigned char head[16];
  if (std::fread(head, 1, 16, f) < 8) return false;
  const bool is_big_endian = head[0] == 'M';
  if (!(head[0] == 'I' && head[1] == 'I') && !(head[0] == 'M' && head[1] == 'M')) return false;
  const auto number = [&](const unsigned char* p, unsigned int n) {
    std::uint64_t v = 0;
    for (unsigned int k = 0; k < n; ++k) v |= std::uint64_t(p[is_big_endian ? n - 1 - k : k]) << (8 * k);
    return v;
  };
  const std::uint64_t version = number(head + 2, 2);
  if (version != 42 && version != 43) return false;
  const bool is_big = version == 43;
  const std::uint64_t ifd = is_big ? number(head + 8, 8) : number(head + 4, 4);
  if (ifd > (1ULL << 62) || fseeko(f, static_cast<off_t>(ifd), SEEK_SET)) return false;
  unsigned char count_bytes[8];
  const unsigned int count_size = is_big ? 8 : 2, entry_size = is_big ? 20 : 12;
  if (std::fread(count_bytes, 1, count_size, f) != count_size) return false;
  const std::uint64_t count = number(count_bytes, count_size);
  for (std::uint64_t k = 0; k < count && k < 4096; ++k) {
    unsigned char e[20];
    if (std::fread(e, 1, entry_size, f) != entry_size) return false;
    if (number(e, 2) != 339) continue;
    // SHORT values; the first one is in the entry when they fit, else at
    // the offset it holds.
    if (number(e + 2, 2) != 3) return false;
    const std::uint64_t n = is_big ? number(e + 4, 8) : number(e + 4, 4);
    const unsigned char* const value = e + (is_big ? 12 : 8);
    if (n * 2 <= (is_big ? 8u : 4u)) return number(value, 2) == 3;
    const std::uint64_t at = is_big ? number(value, 8) : number(value, 4);
    unsigned char first[2];
    return at < (1ULL << 62) && !fseeko(f, static_cast<off_t>(at), SEEK_SET) && std::fread(first, 1, 2, f) == 2 &&
           number(first, 2) == 3;
  }
  return false;
}

}  // namespace

bool is_float_content(const char* filename) {
  for (const formats::Format* const* f = formats::format_table(); *f; ++f)
    if ((*f)->output)
      for (const formats::Output_check* c = (*f)->output; c->title; ++c)
        if (c->holds_floats && formats::has_signature(filename, c)) return true;
  File_closer in{std::fopen(filename, "rb")};
  return in.f && is_float_tiff(in.f);
}

std::string refused_format(const char* target, bool is_imagemagick) {
  const formats::Output_format format = formats::output_format(component_extension(target).c_str());
  std::string res = format.title + " files";
  if (is_imagemagick && format.check && format.check->package)
    res += std::string(" (its coder comes with Debian package ") + format.check->package + ")";
  return res;
}


namespace {

// The channels of an image as ImageMagick's %[channels] names them ("gray",
// "graya", "srgb", "srgba", "cmyk", ...): 1 or 2 for grey, else 0 (those of
// the stream).
unsigned int grey_channels(const std::string& name) {
  if (name.compare(0, 4, "gray")) return 0;
  return name.size() > 4 && name[4] == 'a' ? 2 : 1;
}

std::string file_text(const char* filename) {
  File_closer in{std::fopen(filename, "rb")};
  if (!in.f) return std::string();
  char text[256] = {};
  const std::size_t n = std::fread(text, 1, sizeof(text) - 1, in.f);
  return std::string(text, n);
}

}  // namespace


bool read_through_converter(const char* input, const std::string& extension, bool is_graphicsmagick, bool is_float,
                            Kelm<float>& img, std::string& reason, std::vector<std::string>* warnings) {
  reason.clear();
  if (warnings) warnings->clear();
  const Command program = converter(is_graphicsmagick, is_float);
  if (!program.is_available()) return false;
  const formats::Output_format format = formats::output_format(extension.c_str());
  const unsigned int traits = format.check ? format.check->traits : 0;
  const Temporary_file info(".txt");
  Command command = program;
  if (!is_graphicsmagick && formats::is_extension(extension.c_str(), "pdf")) command.add("-density").add("400x400");
  command.add(std::string(input) + "[0]");
  if ((traits & formats::orients) && !is_graphicsmagick) command.add("-auto-orient");
  // ImageMagick writes the image's channels into a file of ours before the
  // samples: grey comes as RGB through PAM, and a raw stream has no header.
  if (!is_graphicsmagick)
    command.add("-format").add(is_float ? "%w %h %[channels]" : "%[channels]").add("-write").add(std::string("info:") + info.name());
  // The values as stored: OpenEXR's linear RGB is not made sRGB.
  if (is_float)
    command.add("-set").add("colorspace").add("sRGB").add("-depth").add("32").add("-define")
        .add("quantum:format=floating-point").add("-endian").add("LSB");
  command.add(is_float ? "rgba:-" : "pam:-");
  Command_pipe pipe(command, true);
  if (!pipe.stream()) return false;
  Kelm<float> res;
  bool is_read = false;
  if (is_float) {
    // The info file is complete once the first sample arrives.
    const int first = std::fgetc(pipe.stream());
    unsigned int w = 0, h = 0;
    char channels[64] = {};
    uint64 n = 0;
    if (first != EOF && std::ungetc(first, pipe.stream()) != EOF &&
        std::sscanf(file_text(info.name()).c_str(), "%u %u %63s", &w, &h, channels) == 3 && w && h &&
        formats::detail::checked_values(w, h, 1, 4, n)) {
      const unsigned int grey = grey_channels(channels);
      const std::string name(channels);
      const unsigned int spectrum = grey ? grey : name.find('a', 1) != std::string::npos ? 4 : 3;
      std::vector<float> row(std::size_t(w) * 4);
      res.assign(w, h, 1, spectrum);
      const std::uint64_t plane = std::uint64_t(w) * h;
      is_read = true;
      for (unsigned int y = 0; y < h && is_read; ++y) {
        if (std::fread(row.data(), sizeof(float), row.size(), pipe.stream()) != row.size()) {
          is_read = false;
          break;
        }
        float* const out = res.data + std::uint64_t(y) * w;
        for (unsigned int c = 0; c < spectrum; ++c) {
          const unsigned int from = spectrum % 2 == 0 && c == spectrum - 1 ? 3 : c;
          for (unsigned int x = 0; x < w; ++x) out[c * plane + x] = row[std::size_t(x) * 4 + from];
        }
      }
    }
  } else {
    formats::pam::Header h;
    if (formats::pam::read_header(pipe.stream(), h)) {
      // GraphicsMagick packs the samples of a bilevel image in bits as PBM
      // does (1 is black), eight to a byte, each row begun on a byte.
      if (is_graphicsmagick && h.tupltype == "BLACKANDWHITE" && h.maxval == 1 && h.depth == 1)
        h.tupltype = "BLACKANDWHITE_PACKED";
      unsigned int channels = h.depth;
      if (h.tupltype.compare(0, 4, "CMYK") == 0) channels = h.depth > 4 ? 4 : 3;
      is_read = formats::pam::read_samples(pipe.stream(), h, channels, res);
    }
  }
  char buffer[65536];
  while (is_read && std::fread(buffer, 1, sizeof(buffer), pipe.stream()) > 0) {
  }
  const int status = is_read ? pipe.close() : pipe.kill();
  reason = pipe.last_error();
  if (!is_read || status != 0) return false;
  if (warnings) *warnings = message_lines(pipe.errors(), 8);
  if (!is_graphicsmagick && !is_float) {
    // Grey that the stream gave as RGB (and alpha): the first channel and
    // the alpha.
    const unsigned int grey = grey_channels(file_text(info.name()));
    if (grey && res.spectrum > grey) {
      Kelm<float> g(res.width, res.height, 1, grey);
      const std::uint64_t plane = std::uint64_t(res.width) * res.height;
      std::memcpy(g.data, res.data, plane * sizeof(float));
      if (grey == 2) std::memcpy(g.data + plane, res.data + (res.spectrum - 1) * plane, plane * sizeof(float));
      g.move_to(res);
    }
  }
  res.move_to(img);
  return true;
}

}  // namespace external
}  // namespace kelm
}  // namespace kelm_library
