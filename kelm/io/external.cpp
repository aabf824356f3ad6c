// The shared pieces of the readers and writers through outside programs.
// Every program gets an argument vector: our own files with an explicit
// coder or format where the program takes one, the user's names only after
// "--", as "./-name" or with ffmpeg's "file:" protocol, and every output in
// the private folder first, copied over its target only when the program
// ended with status 0 and wrote something.
#include "kelm/io/external.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kelm/core/byte_order.h"
#include "kelm/core/exception.h"
#include "kelm/core/files.h"
#include "kelm/io/formats/format.h"
#include "kelm/io/output_file.h"

namespace kelm_library {
namespace kelm {
namespace external {

namespace {

// The name "-" and a name such as "-.png" count as the stream, while "-a.png" is an ordinary file.
// An empty name stops at the first test and is ordinary too.
bool is_standard_stream(const char* filename) {
  return filename[0] == '-' && (!filename[1] || filename[1] == '.');
}

// Copies the stream in into the file named out (written as it stands: a
// file of the private folder).
void copy_stream(std::FILE* in, const char* out, const char* shown) {
  File_closer o{kelm::fopen(out, "wb")};
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), in)) > 0) kelm::fwrite(buffer, n, o.f);
  // fread gives 0 both at the end of the input and on an error, so only ferror tells a complete
  // copy from a cut one.
  if (std::ferror(in)) throw KelmIOException("kelm::fread(): Failed to read file '%s'.", shown);
  std::FILE* const f = o.f;
  // Cleared before the explicit close, or the destructor of o would close the same stream a second
  // time.
  o.f = nullptr;
  kelm::fclose(f);
}

}  // namespace

bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

const char* last_component(const char* filename) {
  const char* const slash = std::strrchr(filename, '/');
  return slash ? slash + 1 : filename;
}

std::string safe_extension(const char* filename) {
  if (!filename) return std::string();
  // The folder part is dropped before the search for a dot: "a.d/file" has no extension, and
  // "x/b.tar.gz" gives "gz".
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

// Unlike safe_extension, this keeps any length and any character, so its result must not go into a
// temporary name.
std::string component_extension(const char* filename) {
  const char* const dot = std::strrchr(last_component(filename), '.');
  return dot ? std::string(dot + 1) : std::string();
}

std::string component_body(const char* filename) {
  const char* const dot = std::strrchr(last_component(filename), '.');
  // last_component returns a pointer into filename itself, so the difference counts the folder
  // part too: "a.d/b.tar.gz" gives "a.d/b.tar".
  return dot ? std::string(filename, static_cast<std::size_t>(dot - filename)) : std::string(filename);
}

bool has_output(const char* path) {
  struct stat st;
  return !stat(path, &st) && S_ISREG(st.st_mode) && st.st_size > 0;
}

void publish(const char* source, const char* target) {
  File_closer in{kelm::fopen(source, "rb")};
  Output_file out(nullptr, target, "wb");
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), in.f)) > 0) kelm::fwrite(buffer, n, out.stream());
  if (std::ferror(in.f)) throw KelmIOException("kelm::fread(): Failed to read file '%s'.", source);
  // Reached only after the read error check, so a source that breaks off midway is never committed
  // as a complete target.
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
  // The link needs an absolute path, since a relative one would be resolved from the private
  // folder. When realpath fails, for instance on a missing file, the open below reports the
  // reason. When only the link fails, the name is already free and the copy creates it again.
  if (realpath(filename, real) && !::unlink(file_.name()) && !symlink(real, file_.name())) return;
  File_closer in{std::fopen(filename, "rb")};
  if (!in.f) raise_open_failure(filename, "rb", errno);
  copy_stream(in.f, file_.name(), filename);
}


std::string with_name(std::string reason, const std::string& private_name, const char* shown) {
  if (private_name.empty()) return reason;
  // The search goes on after the inserted text, so a shown name that itself contains private_name
  // cannot make the loop endless.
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
  // back() needs a text that is not empty, which the return above ensures.
  const char last = reason.back();
  return std::string(" with external command '") + label + "': " + reason +
         (last == '.' || last == '!' || last == ')' ? "" : ".");
}


bool has_format_of(const char* output, const char* target) {
  return formats::has_signature(output, formats::output_format(component_extension(target).c_str()).check);
}


bool run_into(const Command& command, const char* output, std::string& reason) {
  return command.run(output, &reason) == 0 && has_output(output);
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
  // The rest is drained because a program that writes to a closed pipe is normally ended by
  // SIGPIPE, and its status would then turn a good image into a failure.
  while (is_read && std::fread(buffer, 1, sizeof(buffer), pipe.stream()) > 0) {
  }
  // Output that could not be read as PNM is not drained; the program is killed instead. The report
  // is taken only after either ending.
  const int status = is_read ? pipe.close() : pipe.kill();
  if (reason) *reason = pipe.report().reason();
  if (!is_read || status != 0) return false;
  res.move_to(img);
  return true;
}


std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> res;
  // at may end one past the size: for "a\nb" it goes 0, 2, 4, and 4 stops the loop since the size
  // is 3.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = last_line(text.substr(at, end - at));
    at = end + 1;
    if (!line.empty()) res.push_back(std::move(line));
  }
  return res;
}

std::vector<std::string> message_lines(const std::string& text, std::size_t count) {
  std::vector<std::string> res;
  for (const std::string& line : text_lines(text)) {
    if (res.size() >= count) break;
    // The first occurrence keeps its place: "a", "b", "a", "c" with count 3 gives "a", "b", "c".
    if (std::find(res.begin(), res.end(), line) == res.end()) res.push_back(line);
  }
  return res;
}


namespace {

// The process's file mode creation mask, read without changing it.
mode_t creation_mask() {
  // umask() can only tell the mask by setting a new one, which would affect files that other
  // threads create meanwhile. Where /proc or its "Umask:" line is absent, the usual 022 stands.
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
  // lstat does not follow links, so a target that is a symbolic link is not plain and goes to the
  // copy instead of being replaced by the rename.
  const bool is_new = lstat(target, &st) != 0;
  const bool is_plain = !is_standard_stream(target) && (is_new ? errno == ENOENT : S_ISREG(st.st_mode));
  // A mask of 022 gives a new target 0644. The mode is set before the rename, so the target never
  // appears with the mode of the private file.
  const mode_t mode = is_new ? 0666 & ~creation_mask() : st.st_mode & 07777;
  // A target that may not be written is left to the copy, which refuses it.
  if (is_plain && (is_new || !access(target, W_OK)) && !chmod(output, mode) && !std::rename(output, target))
    return true;
  // Also taken when the rename fails, as it does between two file systems.
  return publish_result(output, target);
}

bool publish_result(const char* output, const char* target) {
  publish(output, target);
  return true;
}


std::string frame_name(const char* folder, unsigned int n, const char* extension) {
  char number[16];
  // Zero padding keeps name order equal to frame order up to 999999: frame 7 is "frame_000007.png"
  // for "png". The largest 32-bit number has 10 digits and still fits.
  std::snprintf(number, sizeof(number), "%06u", n);
  return std::string(folder) + "/frame_" + number + "." + extension;
}

}  // namespace external
}  // namespace kelm
}  // namespace kelm_library
