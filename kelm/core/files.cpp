// Opening, closing, bounded reading and writing of files, the search for the
// temporary folder, random file names and the readability test.
#include "kelm/core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "kelm/core/mutex.h"
#include "kelm/core/path_setting.h"

namespace kelm_library {
namespace kelm {

namespace {

// Largest byte count handed to one call of the standard fread or fwrite.
const std::size_t block_bytes = 66060288;  // 63 Mio

bool is_standard_stream_path(const char* path) {
  return path[0] == '-' && (!path[1] || path[1] == '.');
}

// The names streams were opened under, with the file each descriptor then
// showed: a stream closed without forgetting its name, whose address a
// later stream reuses, is told apart by its file.
struct Stream_name {
  std::FILE* file;
  dev_t device;
  ino_t inode;
  std::string name;
};

struct Stream_names {
  std::mutex mutex;
  std::vector<Stream_name> names;
};

Stream_names& stream_names() {
  static Stream_names* const s = new Stream_names;
  return *s;
}

bool file_of(std::FILE* file, dev_t& device, ino_t& inode) {
  struct stat st;
  const int fd = fileno(file);
  if (fd < 0 || fstat(fd, &st)) return false;
  device = st.st_dev;
  inode = st.st_ino;
  return true;
}

}  // namespace

void name_stream(std::FILE* file, const char* name) {
  dev_t device;
  ino_t inode;
  if (!file || !name || !file_of(file, device, inode)) return;
  Stream_names& s = stream_names();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (std::size_t k = 0; k < s.names.size(); ++k)
    if (s.names[k].file == file) s.names.erase(s.names.begin() + static_cast<std::ptrdiff_t>(k--));
  // Names of streams closed elsewhere are dropped, oldest first.
  if (s.names.size() >= 64) s.names.erase(s.names.begin());
  s.names.push_back(Stream_name{file, device, inode, name});
}

void forget_stream(std::FILE* file) {
  Stream_names& s = stream_names();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (std::size_t k = 0; k < s.names.size(); ++k)
    if (s.names[k].file == file) s.names.erase(s.names.begin() + static_cast<std::ptrdiff_t>(k--));
}

std::string stream_name(std::FILE* file) {
  if (!file) return std::string();
  if (file == stdout) return "standard output";
  if (file == stdin) return "standard input";
  dev_t device = 0;
  ino_t inode = 0;
  const bool is_known = file_of(file, device, inode);
  {
    Stream_names& s = stream_names();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const Stream_name& n : s.names)
      if (n.file == file && is_known && n.device == device && n.inode == inode) return n.name;
  }
  // What the system shows for the descriptor (a device, a pipe).
  char link[64], target[4096];
  std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fileno(file));
  const ssize_t n = readlink(link, target, sizeof(target) - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

std::string file_reason(const std::string& name, int error) {
  std::string res;
  if (!name.empty()) res += " '" + name + "'";
  if (error) res += std::string(" (") + std::strerror(error) + ")";
  return res;
}

void raise_open_failure(const char* path, const char* mode, int error) {
  throw KelmIOException("kelm::fopen(): Failed to open file '%s' with mode '%s' (%s).", path, mode,
                        std::strerror(error));
}

void raise_close_failure(int code, const std::string& name, int error) {
  throw KelmIOException("kelm::fclose(): Error code %d returned during file closing%s%s.", code,
                        name.empty() ? "" : ", for file", file_reason(name, error).c_str());
}

std::FILE* fopen(const char* path, const char* mode) {
  if (!path) throw KelmArgumentException("kelm::fopen(): Specified file path is (null).");
  if (!mode) throw KelmArgumentException("kelm::fopen(): File '%s', specified mode is (null).", path);
  if (is_standard_stream_path(path)) return *mode == 'r' ? stdin : stdout;
  std::FILE* const res = std::fopen(path, mode);
  if (!res) raise_open_failure(path, mode, errno);
  name_stream(res, path);
  return res;
}

int fclose(std::FILE* file) {
  if (!file) {
    print_warning("kelm::fclose(): Specified file is (null).");
    return 0;
  }
  if (file == stdin || file == stdout) return 0;
  const std::string name = stream_name(file);
  forget_stream(file);
  errno = 0;
  const int errn = std::fclose(file);
  // Data still buffered when the close fails is lost: the file is not what
  // the caller wrote.
  if (errn) raise_close_failure(errn, name, errno);
  return errn;
}

template<typename T>
std::size_t fread(T* buffer, std::size_t n, std::FILE* file) {
  if (!buffer || !file)
    throw KelmArgumentException("kelm::fread(): Invalid reading request of %u %s%s from file %p to buffer %p.",
                                static_cast<unsigned int>(n), type<T>::string(), n > 1 ? "s" : "",
                                static_cast<void*>(file), static_cast<void*>(buffer));
  if (!n) return 0;
  const std::size_t block = block_bytes / sizeof(T);
  std::size_t remaining = n, done = 0, count = 0, chunk = 0;
  do {
    chunk = remaining * sizeof(T) < block_bytes ? remaining : block;
    count = std::fread(static_cast<void*>(buffer + done), sizeof(T), chunk, file);
    done += count;
    remaining -= count;
  } while (count == chunk && remaining);
  if (remaining)
    print_warning("kelm::fread(): Only %lu/%lu elements could be read from file.", static_cast<unsigned long>(done),
                  static_cast<unsigned long>(n));
  return done;
}

template<typename T>
std::size_t fwrite(const T* buffer, std::size_t n, std::FILE* file) {
  if (!buffer || !file)
    throw KelmArgumentException("kelm::fwrite(): Invalid writing request of %u %s%s from buffer %p to file %p.",
                                static_cast<unsigned int>(n), type<T>::string(), n > 1 ? "s" : "",
                                static_cast<const void*>(buffer), static_cast<void*>(file));
  if (!n) return 0;
  const std::size_t block = block_bytes / sizeof(T);
  std::size_t remaining = n, done = 0, count = 0, chunk = 0;
  errno = 0;
  do {
    chunk = remaining * sizeof(T) < block_bytes ? remaining : block;
    count = std::fwrite(static_cast<const void*>(buffer + done), sizeof(T), chunk, file);
    done += count;
    remaining -= count;
  } while (count == chunk && remaining);
  // A short write leaves a truncated file behind: an error, not a warning.
  if (remaining) {
    const int error = errno;
    throw KelmIOException("kelm::fwrite(): Only %lu/%lu elements could be written in file%s.",
                          static_cast<unsigned long>(done), static_cast<unsigned long>(n),
                          file_reason(stream_name(file), error).c_str());
  }
  return done;
}

#define KELM_INSTANTIATE_FILE_IO(T)                                          \
  template std::size_t fread<T>(T*, std::size_t, std::FILE*);                \
  template std::size_t fwrite<T>(const T*, std::size_t, std::FILE*);
KELM_FOR_EACH_PIXEL_TYPE(KELM_INSTANTIATE_FILE_IO)
#undef KELM_INSTANTIATE_FILE_IO

void fempty(std::FILE* file, const char* filename) {
  if (!file && !filename) throw KelmArgumentException("kelm::fempty(): Specified filename is (null).");
  if (file) return;
  kelm::fclose(kelm::fopen(filename, "wb"));
}

bool is_readable(const char* path) {
  if (!path) return false;
  std::FILE* const file = std::fopen(path, "r");
  if (!file) return false;
  std::fclose(file);
  return true;
}

//--- Random names ----------------------------------------------------------------

namespace {

// The names come from a generator of their own, seeded once from the
// system's entropy, the clock and the process number: making a name never
// disturbs the library's random sequence, and names made at the same moment
// by different threads differ. Called under slot 6.
std::uint64_t name_draw() {
  static std::uint64_t state = 0;
  static bool is_seeded = false;
  if (!is_seeded) {
    std::uint64_t seed = 0;
    try {
      std::random_device device;
      seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (...) {
    }
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    seed ^= static_cast<std::uint64_t>(tv.tv_sec) * 1000003ULL ^ static_cast<std::uint64_t>(tv.tv_usec) << 20;
    state = seed;
    is_seeded = true;
  }
  // splitmix64 over the process number as well, so that a forked child does
  // not repeat its parent's names.
  state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state ^ (static_cast<std::uint64_t>(getpid()) << 40);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Fills name[0..7] and terminates it.
void make_random_name(char* name) {
  Mutex_lock guard(mutex_format);
  for (unsigned int l = 0; l < 8; ++l) {
    const std::uint64_t r = name_draw();
    // Two 24-bit draws: the first picks digits, lower or upper case, the
    // second the character of that class.
    const unsigned int v = static_cast<unsigned int>(r & 0xFFFFFF) % 3;
    const unsigned int w = static_cast<unsigned int>((r >> 24) & 0xFFFFFF);
    name[l] = v == 0 ? static_cast<char>('0' + w % 10)
                     : v == 1 ? static_cast<char>('a' + w % 26) : static_cast<char>('A' + w % 26);
  }
  name[8] = 0;
}

}  // namespace

const char* filenamerand() {
  thread_local char randomid[9];
  make_random_name(randomid);
  return randomid;
}

//--- Temporary path --------------------------------------------------------------------

namespace {

// Can a new file be created in folder ("" = the current folder)? The test
// file is created exclusively, never through an existing name or link, and
// removed again. Called under slot 7 (takes slot 6 for the names). The
// system's reason goes to error when not.
bool can_create_file_in(const char* folder, int& error) {
  error = ENAMETOOLONG;
  for (unsigned int attempt = 0; attempt < 16; ++attempt) {
    char name[16];
    make_random_name(name);
    std::memcpy(name + 8, ".tmp", 5);
    char path[1024];
    int len;
    if (*folder)
      len = locked_snprintf(path, sizeof(path), "%s%c%s", folder, '/', name);
    else
      len = locked_snprintf(path, sizeof(path), "%s", name);
    if (len < 0 || static_cast<std::size_t>(len) >= sizeof(path)) return false;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      error = errno;
      if (errno == EEXIST) continue;  // a name already taken: draw another
      return false;
    }
    const bool is_closed = ::close(fd) == 0;
    error = is_closed ? 0 : errno;
    ::unlink(path);
    return is_closed;
  }
  return false;
}

Path_setting& temporary_path_state() {
  static Path_setting state;
  return state;
}

}  // namespace

const char* temporary_path(const char* user_path, bool reinit_path) {
  Path_setting& s = temporary_path_state();
  Mutex_lock guard(mutex_paths);
  if (s.update(user_path, reinit_path)) {
    // TMPDIR first, as every program reads it, then TMP (or TEMP when TMP
    // is not set) and the system's folders. The current folder is never
    // taken unasked: a search that finds nothing is an error, and the next
    // call searches again.
    const char* candidates[4];
    unsigned int n = 0;
    const char* const tmpdir = std::getenv("TMPDIR");
    if (tmpdir && *tmpdir) candidates[n++] = tmpdir;
    const char* const tmp = std::getenv("TMP");
    const char* const env = tmp ? tmp : std::getenv("TEMP");
    if (env && *env) candidates[n++] = env;
    candidates[n++] = "/tmp";
    candidates[n++] = "/var/tmp";
    std::string tried;
    for (unsigned int l = 0; l < n && !s.is_set; ++l) {
      int error = 0;
      locked_snprintf(s.text, sizeof(s.text), "%s", candidates[l]);
      s.is_set = can_create_file_in(s.text, error);
      if (!s.is_set) tried += std::string(tried.empty() ? "" : ", ") + "'" + candidates[l] + "': " + std::strerror(error);
    }
    if (!s.is_set) {
      *s.text = 0;
      guard.unlock();
      throw KelmIOException("kelm::temporary_path(): Failed to locate path for writing temporary files (tried %s).\n",
                            tried.c_str());
    }
  }
  return s.text;
}

}  // namespace kelm
}  // namespace kelm_library
