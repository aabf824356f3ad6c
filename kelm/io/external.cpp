// The shared pieces of the readers and writers through outside programs.
// Every program gets an argument vector: our own files with an explicit
// coder or format where the program takes one, the user's names only after
// "--", as "./-name" or with ffmpeg's "file:" protocol, and every output in
// the private folder first, copied over its target only when the program
// ended with status 0 and wrote something.
#include "kelm/io/external.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "kelm/core/exception.h"
#include "kelm/core/files.h"
#include "kelm/core/mutex.h"
#include "kelm/io/formats/format.h"
#include "kelm/io/output_file.h"
#include "kelm/io/tool_paths.h"

namespace kelm_library {
namespace kelm {
namespace external {

namespace {

bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_standard_stream(const char* filename) {
  return filename[0] == '-' && (!filename[1] || filename[1] == '.');
}

const char* last_component(const char* filename) {
  const char* const slash = std::strrchr(filename, '/');
  return slash ? slash + 1 : filename;
}

struct File_closer {
  std::FILE* f;
  ~File_closer() {
    if (f) std::fclose(f);
  }
};

// Copies the stream in into the file named out (written as it stands: a
// file of the private folder).
void copy_stream(std::FILE* in, const char* out, const char* shown) {
  File_closer o{std::fopen(out, "wb")};
  if (!o.f) throw KelmIOException("kelm::fopen(): Failed to open file '%s' with mode '%s'.", out, "wb");
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), in)) > 0)
    if (std::fwrite(buffer, 1, n, o.f) != n) throw KelmIOException("kelm::fwrite(): Failed to write file.");
  if (std::ferror(in)) throw KelmIOException("kelm::fread(): Failed to read file '%s'.", shown);
  std::FILE* const f = o.f;
  o.f = nullptr;
  if (std::fclose(f)) throw KelmIOException("kelm::fclose(): Error code %d returned during file closing.", EOF);
}

}  // namespace

std::string safe_extension(const char* filename) {
  if (!filename) return std::string();
  const char* const component = last_component(filename);
  const char* const dot = std::strrchr(component, '.');
  if (!dot) return std::string();
  const std::size_t n = std::strlen(dot + 1);
  if (!n || n > 15) return std::string();
  for (const char* p = dot + 1; *p; ++p)
    if (!is_alnum(*p)) return std::string();
  return std::string(dot + 1);
}

std::string safe_suffix(const char* filename) {
  const std::string extension = safe_extension(filename);
  return extension.empty() ? extension : "." + extension;
}

std::string component_extension(const char* filename) {
  const char* const dot = std::strrchr(last_component(filename), '.');
  return dot ? std::string(dot + 1) : std::string();
}

std::string component_body(const char* filename) {
  const char* const dot = std::strrchr(last_component(filename), '.');
  return dot ? std::string(filename, static_cast<std::size_t>(dot - filename)) : std::string(filename);
}

bool has_output(const char* path) {
  struct stat st;
  return !stat(path, &st) && S_ISREG(st.st_mode) && st.st_size > 0;
}

void publish(const char* source, const char* target) {
  File_closer in{std::fopen(source, "rb")};
  if (!in.f) throw KelmIOException("kelm::fopen(): Failed to open file '%s' with mode '%s'.", source, "rb");
  Output_file out(nullptr, target, "wb");
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), in.f)) > 0) kelm::fwrite(buffer, n, out.stream());
  if (std::ferror(in.f)) throw KelmIOException("kelm::fread(): Failed to read file '%s'.", source);
  out.commit();
}

void check_readable(const char* filename) { kelm::fclose(kelm::fopen(filename, "rb")); }

Staged_input::Staged_input(const char* filename, const char* suffix) : file_(suffix) {
  if (is_standard_stream(filename)) {
    copy_stream(stdin, file_.name(), filename);
    return;
  }
  // The private folder is the process's own (mode 0700): the name cannot be
  // taken between the removal and the link.
  char real[PATH_MAX];
  if (realpath(filename, real) && !::unlink(file_.name()) && !symlink(real, file_.name())) return;
  File_closer in{std::fopen(filename, "rb")};
  if (!in.f) throw KelmIOException("kelm::fopen(): Failed to open file '%s' with mode '%s'.", filename, "rb");
  copy_stream(in.f, file_.name(), filename);
}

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

Conversion convert_file(const Command& converter, const std::string& source, unsigned int quality,
                        const char* target) {
  if (!converter.is_available()) return Conversion::failed;
  const formats::Output_format format = formats::output_format(component_extension(target).c_str());
  if (!can_write(converter, format.coder)) return Conversion::cannot_write;
  const Temporary_file output(safe_suffix(target).c_str());
  Command command = converter;
  // The coder is one of the program's own words (its list holds it): the
  // output is written in that format, whatever its name.
  command.add("-quality").add(std::to_string(quality)).add(source).add(format.coder + ":" + output.name());
  if (command.run() != 0 || !has_output(output.name())) return Conversion::failed;
  if (!formats::has_signature(output.name(), format.check)) return Conversion::wrong_format;
  return publish_result(output.name(), target) ? Conversion::done : Conversion::failed;
}

bool has_format_of(const char* output, const char* target) {
  return formats::has_signature(output, formats::output_format(component_extension(target).c_str()).check);
}

bool is_float_content(const char* filename) {
  for (const formats::Format* const* f = formats::format_table(); *f; ++f)
    if ((*f)->output)
      for (const formats::Output_check* c = (*f)->output; c->title; ++c)
        if (c->holds_floats && formats::has_signature(filename, c)) return true;
  return false;
}

bool is_float_format(const char* target) {
  const formats::Output_format format = formats::output_format(component_extension(target).c_str());
  return format.check && format.check->holds_floats;
}

std::string refused_format(const char* target, bool is_imagemagick) {
  const formats::Output_format format = formats::output_format(component_extension(target).c_str());
  std::string res = format.title + " files";
  if (is_imagemagick && format.check && format.check->package)
    res += std::string(" (its coder comes with Debian package ") + format.check->package + ")";
  return res;
}

bool run_into(const Command& command, const char* output) {
  return command.run(output) == 0 && has_output(output);
}

bool read_pnm_output(const Command& command, Kelm<float>& img) { return read_output(command, Stream_format::pnm, img); }

unsigned int source_depth(const Command& converter, const char* input, bool is_graphicsmagick) {
  Command command = converter;
  if (is_graphicsmagick) command.add(std::string(input) + "[0]").add("pnm:-");
  else command.add(std::string(input) + "[0]").add("-format").add("%z").add("info:");
  Command_pipe pipe(command);
  if (!pipe.stream()) return 0;
  unsigned int depth = 0;
  if (!is_graphicsmagick) {
    if (std::fscanf(pipe.stream(), "%u", &depth) != 1) depth = 0;
    return pipe.close() == 0 ? depth : 0;
  }
  // "P4" (bits), else "P5" or "P6", the sizes and the largest value; the
  // pixels are not waited for.
  char kind = 0;
  unsigned int w = 0, h = 0, largest = 0;
  if (std::fscanf(pipe.stream(), "P%c", &kind) == 1) {
    if (kind == '1' || kind == '4') depth = 1;
    else if (std::fscanf(pipe.stream(), " %u %u %u", &w, &h, &largest) == 3)
      for (depth = 1; depth < 32 && (largest >> depth); ++depth) {
      }
  }
  pipe.kill();
  return depth;
}

bool read_output(const Command& command, Stream_format format, Kelm<float>& img) {
  Command_pipe pipe(command);
  if (!pipe.stream()) return false;
  Kelm<float> res;
  try {
    Quiet_scope quiet;
    if (format == Stream_format::png) res.load_png(pipe.stream(), nullptr, nullptr);
    else if (format == Stream_format::pfm) res.load_pfm(pipe.stream(), nullptr);
    else res.load_pnm(pipe.stream(), nullptr);
  } catch (const KelmException&) {
    pipe.kill();
    return false;
  }
  char buffer[65536];
  while (std::fread(buffer, 1, sizeof(buffer), pipe.stream()) > 0) {
  }
  if (pipe.close() != 0) return false;
  res.move_to(img);
  return true;
}

bool publish_result(const char* output, const char* target) {
  try {
    Quiet_scope quiet;
    publish(output, target);
    return true;
  } catch (const KelmIOException&) {
    return false;
  }
}

bool gzip_file(const char* source, const char* target) {
  const Temporary_file output(".gz");
  Command command(gzip_path());
  // -n: the file does not carry the temporary file's name and time.
  command.add("-c").add("-n").add("--").add_file(source);
  return run_into(command, output.name()) && publish_result(output.name(), target);
}

bool gunzip_file(const char* filename, const char* output) {
  // gzip itself, not Debian's gunzip script (which looks gzip up on PATH).
  Command command(gzip_path());
  command.add("-d").add("-c").add("--").add_file(filename);
  return command.run(output) == 0;
}

Gzip_names gzip_names(const char* target) {
  Gzip_names res;
  const char* const component = last_component(target);
  const std::string folder(target, static_cast<std::size_t>(component - target));
  std::string stem(component);
  if (stem.size() >= 3 && !strcasecmp(stem.c_str() + stem.size() - 3, ".gz")) {
    res.gz = stem.substr(stem.size() - 3);
    stem.erase(stem.size() - 3);
  }
  std::string suffix = safe_suffix(stem.c_str());
  std::string user = stem;
  if (suffix.empty()) suffix = ".kelm";
  else user.erase(user.size() - suffix.size());
  res.folder = folder;
  res.target_base = folder + user;
  // The user's base names the file inside (source arrays write it into
  // their content), unless it cannot be the name of a file of the folder.
  res.base = user.empty() || user == "." || user == ".." || user.size() > 200 ? "image" : user;
  res.inner = res.base + suffix;
  return res;
}

bool gzip_folder(const char* folder, const Gzip_names& names, const char* target) {
  std::vector<std::string> files;
  if (DIR* const d = opendir(folder)) {
    while (const dirent* const e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) files.emplace_back(e->d_name);
    closedir(d);
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) return false;
  // Each file compressed beside itself, then all put in place.
  std::vector<std::pair<std::string, std::string>> outputs;  // compressed, target
  for (const std::string& file : files) {
    const std::string source = std::string(folder) + "/" + file, compressed = source + ".gz-n";
    Command command(gzip_path());
    command.add("-c").add("-n").add("--").add_file(source.c_str());
    if (!run_into(command, compressed.c_str())) return false;
    std::string place = target;
    if (file != names.inner)
      place = file.compare(0, names.base.size(), names.base) ? names.folder + file + names.gz
                                                             : names.target_base + file.substr(names.base.size()) +
                                                                   names.gz;
    outputs.emplace_back(compressed, place);
  }
  for (const auto& o : outputs)
    if (!publish_result(o.first.c_str(), o.second.c_str())) return false;
  return true;
}

std::string gzip_companion(const Gzip_names& names, std::string& companion_inner) {
  const std::string extension = names.inner.substr(names.base.size());
  const char* const other = !strcasecmp(extension.c_str(), ".hdr")   ? ".img"
                            : !strcasecmp(extension.c_str(), ".img") ? ".hdr"
                                                                     : nullptr;
  if (!other) return std::string();
  companion_inner = names.base + other;
  return names.target_base + other + names.gz;
}

std::string frame_name(const char* folder, unsigned int n, const char* extension) {
  char number[16];
  std::snprintf(number, sizeof(number), "%06u", n);
  return std::string(folder) + "/frame_" + number + "." + extension;
}

Encoder_info encoder_info(const char* codec) {
  static std::map<std::string, Encoder_info> known;
  const std::string key = std::string(ffmpeg_path()) + '\n' + (codec ? codec : "");
  {
    Mutex_lock guard(mutex_paths);
    const auto found = known.find(key);
    if (found != known.end()) return found->second;
  }
  Encoder_info info;
  bool has_answered = false;
  if (is_codec_word(codec)) {
    Command command(ffmpeg_path());
    command.add("-nostdin").add("-hide_banner").add("-h").add(std::string("encoder=") + codec);
    Command_pipe pipe(command);
    if (pipe.stream()) {
      // "    Supported framerates: 24000/1001 24/1 ..." and
      // "    Supported pixel formats: yuv420p gbrp16le ...".
      std::string line;
      const auto take = [&](const std::string& text) {
        const std::size_t rates = text.find("Supported framerates:"), formats = text.find("Supported pixel formats:");
        if (rates != std::string::npos) {
          info.has_rate_list = true;
          const char* p = text.c_str() + rates + 21;
          unsigned int n = 0, d = 0;
          int used = 0;
          while (std::sscanf(p, " %u/%u%n", &n, &d, &used) == 2) {
            if (d == 1) info.rates.push_back(n);
            p += used;
          }
        }
        if (formats != std::string::npos) {
          std::size_t at = formats + 24;
          while (at < text.size()) {
            const std::size_t begin = text.find_first_not_of(" \t\r\n", at);
            if (begin == std::string::npos) break;
            std::size_t end = text.find_first_of(" \t\r\n", begin);
            if (end == std::string::npos) end = text.size();
            const std::string word = text.substr(begin, end - begin);
            // rgb48le, rgba64be, gbrp16le, gray16be, yuv444p16le, ...
            if (word.find("48") != std::string::npos || word.find("64") != std::string::npos ||
                word.find("16le") != std::string::npos || word.find("16be") != std::string::npos)
              info.keeps_16_bits = true;
            at = end;
          }
        }
      };
      char buffer[4096];
      while (std::fgets(buffer, sizeof(buffer), pipe.stream())) {
        line += buffer;
        if (!line.empty() && line.back() == '\n') {
          take(line);
          line.clear();
        }
      }
      take(line);
      has_answered = pipe.close() == 0;
    }
  }
  // Kept only when ffmpeg answered: one that was not found yet may be later.
  if (!has_answered) return info;
  Mutex_lock guard(mutex_paths);
  return known.emplace(key, info).first->second;
}

std::string ffmpeg_reason(const std::string& errors) {
  std::string tagged, last;
  std::size_t at = 0;
  while (at < errors.size()) {
    std::size_t end = errors.find('\n', at);
    if (end == std::string::npos) end = errors.size();
    const std::string line = last_line(errors.substr(at, end - at));
    at = end + 1;
    if (line.empty()) continue;
    last = line;
    // "[mpeg2video @ 0x55d0c8a2e780] Invalid pts (0) <= last (0)"
    const std::size_t close = line.find("] ");
    if (line[0] == '[' && close != std::string::npos && line.find(" @ 0x") < close) tagged = line.substr(close + 2);
  }
  return tagged.empty() ? last : tagged;
}

bool encode_video(const char* folder, unsigned int fps, const char* muxer, const char* codec, unsigned int bitrate,
                  const char* target, std::string& reason) {
  reason.clear();
  // The input rate is given before the input, and each frame is passed
  // through (no frame dropped or repeated to fit a rate of the muxer's).
  const std::string output = std::string(folder) + "/video" + safe_suffix(target);
  Command command(ffmpeg_path());
  command.add("-nostdin").add("-hide_banner").add("-loglevel").add("error");
  command.add("-f").add("image2").add("-framerate").add(std::to_string(fps));
  command.add("-start_number").add("1").add("-i").add(std::string("file:") + folder + "/frame_%06d.ppm");
  command.add("-vcodec").add(codec).add("-b:v").add(std::to_string(bitrate) + "k");
  // Theora codes a frame equal to the one before as an empty packet, which
  // is not stored: a key frame each frame keeps them all.
  if (!std::strcmp(codec, "libtheora")) command.add("-g").add("1");
  command.add("-fps_mode").add("passthrough").add("-f").add(muxer);
  command.add(std::string("file:") + output);
  std::string errors;
  if (command.run(nullptr, errors) != 0 || !has_output(output.c_str())) {
    reason = ffmpeg_reason(errors);
    return false;
  }
  return publish_result(output.c_str(), target);
}

bool decode_video(const char* filename, const char* folder, std::string& reason) {
  reason.clear();
  // ffmpeg's file protocol: the name is a file name, whatever protocol or
  // option it looks like.
  const std::string input = std::string("file:") + (*filename == '-' ? "./" : "") + filename;
  Command command(ffmpeg_path());
  // Each decoded frame once (passthrough), not a frame repeated to fill a
  // constant rate that a raw stream's timestamps do not hold.
  command.add("-nostdin").add("-hide_banner").add("-loglevel").add("error").add("-i").add(input).add("-an");
  command.add("-fps_mode").add("passthrough").add("-f").add("image2");
  command.add(std::string("file:") + folder + "/frame_%06d.ppm");
  std::string errors;
  if (command.run(nullptr, errors) == 0) return true;
  reason = ffmpeg_reason(errors);
  return false;
}

bool make_animation(const std::vector<std::string>& frames, unsigned int delay, unsigned int loops,
                    const char* target) {
  const Temporary_file output(safe_suffix(target).c_str());
  Command command = converter(false);
  command.add("-delay").add(std::to_string(delay)).add("-loop").add(std::to_string(loops));
  for (const std::string& frame : frames) command.add(frame);
  command.add_file(output.name());
  return command.run() == 0 && has_output(output.name()) && has_format_of(output.name(), target) &&
         publish_result(output.name(), target);
}

bool split_gif(const char* filename, bool is_graphicsmagick, const char* base) {
  std::unique_ptr<Staged_input> input;
  try {
    Quiet_scope quiet;
    input.reset(new Staged_input(filename, ".gif"));
  } catch (const KelmIOException&) {
    return false;
  }
  // GraphicsMagick writes one file per frame only when asked (+adjoin) and
  // given the place of the number.
  // Frames whole (-coalesce), not the patches of their differences that an
  // optimized GIF stores.
  Command command = converter(is_graphicsmagick);
  command.add(std::string("gif:") + input->name()).add("-coalesce");
  if (is_graphicsmagick) command.add("+adjoin").add(std::string("png:") + base + ".png.%d");
  else command.add(std::string("png:") + base + ".png");
  return command.run() == 0;
}

bool is_codec_word(const char* codec) {
  if (!codec || !*codec) return false;
  for (const char* p = codec; *p; ++p)
    if (!is_alnum(*p) && *p != '_') return false;
  return true;
}

}  // namespace external
}  // namespace kelm
}  // namespace kelm_library
