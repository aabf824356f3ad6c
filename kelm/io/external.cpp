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
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "kelm/core/byte_order.h"
#include "kelm/core/exception.h"
#include "kelm/core/files.h"
#include "kelm/core/memory.h"
#include "kelm/core/mutex.h"
#include "kelm/io/formats/format.h"
#include "kelm/io/formats/format_detail.h"
#include "kelm/io/formats/tiff_codec.h"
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

unsigned int kept_bits(const char* target) {
  const formats::Output_format format = formats::output_format(component_extension(target).c_str());
  if (format.check && format.check->holds_floats) return 32;
  return format.check && (format.check->traits & formats::keeps_16_bits) ? 16 : 8;
}

std::string with_name(std::string reason, const std::string& private_name, const char* shown) {
  if (private_name.empty()) return reason;
  for (std::size_t at = reason.find(private_name); at != std::string::npos;
       at = reason.find(private_name, at + std::strlen(shown)))
    reason.replace(at, private_name.size(), shown);
  return reason;
}

std::string program_failure(const Command& program, const char* label, const char* package,
                            const std::string& reason) {
  if (!program.is_available())
    return std::string(": external command '") + label + "' is not installed (Debian package " + package + ").";
  if (reason.empty()) return std::string(" with external command '") + label + "'.";
  const char last = reason.back();
  return std::string(" with external command '") + label + "': " + reason +
         (last == '.' || last == '!' || last == ')' ? "" : ".");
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

bool has_format_of(const char* output, const char* target) {
  return formats::has_signature(output, formats::output_format(component_extension(target).c_str()).check);
}

bool is_float_content(const char* filename) {
  for (const formats::Format* const* f = formats::format_table(); *f; ++f)
    if ((*f)->output)
      for (const formats::Output_check* c = (*f)->output; c->title; ++c)
        if (c->holds_floats && formats::has_signature(filename, c)) return true;
  File_closer in{std::fopen(filename, "rb")};
  return in.f && formats::tiff_codec::has_float_samples(in.f);
}

std::string refused_format(const char* target, bool is_imagemagick) {
  const formats::Output_format format = formats::output_format(component_extension(target).c_str());
  std::string res = format.title + " files";
  if (is_imagemagick && format.check && format.check->package)
    res += std::string(" (its coder comes with Debian package ") + format.check->package + ")";
  return res;
}

bool run_into(const Command& command, const char* output, std::string* reason) {
  return command.run(output, reason) == 0 && has_output(output);
}

bool read_pnm_output(const Command& command, Kelm<float>& img, std::string* reason) {
  Command_pipe pipe(command, reason != nullptr);
  if (!pipe.stream()) return false;
  Kelm<float> res;
  bool is_read = true;
  try {
    Quiet_scope quiet;
    res.load_pnm(pipe.stream(), nullptr);
  } catch (const KelmException&) {
    is_read = false;
  }
  char buffer[65536];
  while (is_read && std::fread(buffer, 1, sizeof(buffer), pipe.stream()) > 0) {
  }
  const int status = is_read ? pipe.close() : pipe.kill();
  if (reason) *reason = pipe.last_error();
  if (!is_read || status != 0) return false;
  res.move_to(img);
  return true;
}

namespace {

// A PAM header ("P7", then lines of a word and a value up to ENDHDR).
struct Pam_header {
  unsigned int width = 0, height = 0, depth = 0, maxval = 0;
  std::string tupltype;
};

bool read_pam_header(std::FILE* f, Pam_header& h) {
  char line[256];
  if (!std::fgets(line, sizeof(line), f) || std::strncmp(line, "P7", 2)) return false;
  for (unsigned int n = 0; n < 64 && std::fgets(line, sizeof(line), f); ++n) {
    char word[64] = {}, value[128] = {};
    const int k = std::sscanf(line, "%63s %127s", word, value);
    if (k < 1 || word[0] == '#') continue;
    const std::string w(word);
    if (w == "ENDHDR") return h.width && h.height && h.depth && h.depth <= 5 && h.maxval && h.maxval <= 65535;
    if (k < 2) continue;
    char* end = nullptr;
    const unsigned long v = std::strtoul(value, &end, 10);
    const unsigned int u = v > 0xFFFFFFFFul ? 0 : static_cast<unsigned int>(v);
    if (w == "WIDTH") h.width = u;
    else if (w == "HEIGHT") h.height = u;
    else if (w == "DEPTH") h.depth = u;
    else if (w == "MAXVAL") h.maxval = u;
    else if (w == "TUPLTYPE") h.tupltype = value;
  }
  return false;
}

// Reads the samples that follow a PAM header into a planar image of
// channels channels (the first ones of each tuple; CMYK made RGB), values
// scaled to 0..255 for a largest value up to 255, else to 0..65535.
bool read_pam_samples(std::FILE* f, const Pam_header& h, unsigned int channels, Kelm<float>& img) {
  const uint64 plane = static_cast<uint64>(h.width) * h.height;
  if (h.tupltype == "BLACKANDWHITE_PACKED") {
    img.assign(h.width, h.height, 1, 1);
    std::vector<unsigned char> row((h.width + 7) / 8);
    for (unsigned int y = 0; y < h.height; ++y) {
      if (std::fread(row.data(), 1, row.size(), f) != row.size()) return false;
      float* const out = img.data + static_cast<uint64>(y) * h.width;
      for (unsigned int x = 0; x < h.width; ++x) out[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0.0f : 255.0f;
    }
    return plane > 0;
  }
  const bool is_cmyk = h.tupltype.compare(0, 4, "CMYK") == 0 && h.depth >= 4;
  const unsigned int bytes = h.maxval > 255 ? 2 : 1;
  const std::uint64_t row = std::uint64_t(h.width) * h.depth * bytes;
  uint64 values = 0;
  if (!formats::detail::checked_values(h.width, h.height, 1, h.depth, values)) return false;
  const double scale = (h.maxval > 255 ? 65535.0 : 255.0) / h.maxval;
  img.assign(h.width, h.height, 1, channels);
  // Rows read about 1 MB at a time.
  const unsigned int block = row >= (1u << 20) ? 1 : static_cast<unsigned int>((1u << 20) / row);
  std::vector<unsigned char> rows(static_cast<std::size_t>(row * block));
  // Sample to value: a table of every sample value.
  std::vector<float> table(std::size_t(h.maxval) + 1);
  for (unsigned int v = 0; v <= h.maxval; ++v)
    table[v] = h.maxval == 255 || h.maxval == 65535 ? float(v) : float(std::floor(v * scale + 0.5));
  for (unsigned int y = 0; y < h.height; ++y) {
    if (y % block == 0) {
      const unsigned int n = h.height - y < block ? h.height - y : block;
      const std::size_t size = static_cast<std::size_t>(row * n);
      if (std::fread(rows.data(), 1, size, f) != size) return false;
    }
    const unsigned char* const buffer = rows.data() + static_cast<std::size_t>(row * (y % block));
    float* const out = img.data + std::uint64_t(y) * h.width;
    const unsigned int d = h.depth;
    const auto sample = [&](unsigned int x, unsigned int c) -> unsigned int {
      const std::size_t at = (std::size_t(x) * d + c) * bytes;
      const unsigned int v = bytes == 2 ? byte_order::be16(buffer + at) : buffer[at];
      return v > h.maxval ? h.maxval : v;
    };
    if (is_cmyk) {
      for (unsigned int x = 0; x < h.width; ++x) {
        const double k = 1.0 - double(sample(x, 3)) / h.maxval, top = h.maxval > 255 ? 65535.0 : 255.0;
        for (unsigned int c = 0; c < 3 && c < channels; ++c)
          out[c * plane + x] = float(std::floor(top * (1.0 - double(sample(x, c)) / h.maxval) * k + 0.5));
        if (channels > 3) out[3 * plane + x] = table[sample(x, 4)];
      }
      continue;
    }
    for (unsigned int c = 0; c < channels; ++c) {
      const unsigned int from = c;
      float* const o = out + c * plane;
      if (bytes == 1 && h.maxval == 255)
        for (unsigned int x = 0; x < h.width; ++x) o[x] = buffer[std::size_t(x) * d + from];
      else
        for (unsigned int x = 0; x < h.width; ++x) o[x] = table[sample(x, from)];
    }
  }
  return true;
}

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

std::vector<std::string> message_lines(const std::string& text, std::size_t count) {
  std::vector<std::string> res;
  for (std::size_t at = 0; at < text.size() && res.size() < count;) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = last_line(text.substr(at, end - at));
    at = end + 1;
    if (!line.empty() && std::find(res.begin(), res.end(), line) == res.end()) res.push_back(line);
  }
  return res;
}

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
    Pam_header h;
    if (read_pam_header(pipe.stream(), h)) {
      // GraphicsMagick packs the samples of a bilevel image in bits as PBM
      // does (1 is black), eight to a byte, each row begun on a byte.
      if (is_graphicsmagick && h.tupltype == "BLACKANDWHITE" && h.maxval == 1 && h.depth == 1)
        h.tupltype = "BLACKANDWHITE_PACKED";
      unsigned int channels = h.depth;
      if (h.tupltype.compare(0, 4, "CMYK") == 0) channels = h.depth > 4 ? 4 : 3;
      is_read = read_pam_samples(pipe.stream(), h, channels, res);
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

namespace {

// The process's file mode creation mask, read without changing it.
mode_t creation_mask() {
  File_closer f{std::fopen("/proc/self/status", "r")};
  char line[256];
  unsigned int mask = 022;
  while (f.f && std::fgets(line, sizeof(line), f.f))
    if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
  return static_cast<mode_t>(mask);
}

}  // namespace

bool move_result(const char* output, const char* target) {
  struct stat st;
  const bool is_new = lstat(target, &st) != 0;
  const bool is_plain = !is_standard_stream(target) && (is_new ? errno == ENOENT : S_ISREG(st.st_mode));
  const mode_t mode = is_new ? 0666 & ~creation_mask() : st.st_mode & 07777;
  if (is_plain && !chmod(output, mode) && !std::rename(output, target)) return true;
  return publish_result(output, target);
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

uint64 loadable_bytes() {
  const uint64 limit = memory_limit(), small = 16ULL << 20;
  return limit > small ? limit : small;
}

Decompression gunzip_file(const char* filename, const char* output, uint64 bound, std::string& reason) {
  // gzip itself, not Debian's gunzip script (which looks gzip up on PATH).
  Command command(gzip_path());
  command.add("-d").add("-c").add("--").add_file(filename);
  command.limit_output(bound);
  const int status = command.run(output, &reason);
  if (status == Command::output_exceeded) return Decompression::too_large;
  return status == 0 ? Decompression::done : Decompression::failed;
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
  if (command.run_keeping_errors(nullptr, errors) != 0 || !has_output(output.c_str())) {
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
  if (command.run_keeping_errors(nullptr, errors) == 0) return true;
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

namespace {

uint64 saturated_sum(uint64 a, uint64 b) { return a > ~uint64(0) - b ? ~uint64(0) : a + b; }
uint64 saturated_product(uint64 a, uint64 b) { return b && a > ~uint64(0) / b ? ~uint64(0) : a * b; }

}  // namespace

Gif_frames gif_frames(const char* filename) {
  Gif_frames res;
  File_closer in{std::fopen(filename, "rb")};
  if (!in.f) return res;
  std::FILE* const f = in.f;
  unsigned char head[13];
  if (std::fread(head, 1, 13, f) != 13 || std::memcmp(head, "GIF", 3)) return res;
  res.width = byte_order::le16(head + 6);
  res.height = byte_order::le16(head + 8);
  const auto skip = [&](long n) { return !fseeko(f, n, SEEK_CUR); };
  const auto skip_table = [&](unsigned int packed) { return !(packed & 0x80) || skip(3L << ((packed & 7) + 1)); };
  // Data sub-blocks: a size byte, that many bytes, up to a size of 0.
  const auto skip_blocks = [&]() {
    for (;;) {
      const int n = std::fgetc(f);
      if (n <= 0) return n == 0;
      if (!skip(n)) return false;
    }
  };
  if (!skip_table(head[10])) return res;
  const uint64 canvas = uint64(res.width) * res.height, record = 32768;
  uint64 converter = 0;
  for (bool is_more = true; is_more;) {
    switch (std::fgetc(f)) {
      case 0x21:  // an extension: its label, then its sub-blocks
        is_more = std::fgetc(f) != EOF && skip_blocks();
        break;
      case 0x2C: {  // a frame: position, size, flags, its table, its data
        unsigned char d[9];
        if (std::fread(d, 1, 9, f) != 9) {
          is_more = false;
          break;
        }
        const uint64 own = uint64(byte_order::le16(d + 4)) * byte_order::le16(d + 6);
        ++res.count;
        converter = saturated_sum(converter, saturated_sum(8 * (own + canvas), 2 * record));
        is_more = skip_table(d[8]) && std::fgetc(f) != EOF && skip_blocks();
        break;
      }
      default:  // the trailer, or damage: the converter is the judge
        is_more = false;
    }
  }
  const uint64 library = saturated_product(res.count, saturated_product(canvas, 4 * sizeof(float)));
  res.memory = converter > library ? converter : library;
  return res;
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
