// Writing a named file through a temporary file beside it: created with
// O_EXCL and O_NOFOLLOW under a random name, given the target's permissions,
// renamed over the target when complete, removed on every other way out.
#include "kelm/io/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kelm/core/exception.h"
#include "kelm/core/files.h"

namespace kelm_library {
namespace kelm {

namespace {

bool is_standard_output_name(const char* name) { return name[0] == '-' && (!name[1] || name[1] == '.'); }

}  // namespace

Output_file::Output_file(std::FILE* file, const char* filename, const char* mode)
    : stream_(file), is_owned_(false) {
  if (file) return;
  if (!filename) throw KelmArgumentException("kelm::fopen(): Specified file path is (null).");
  if (!mode) throw KelmArgumentException("kelm::fopen(): File '%s', specified mode is (null).", filename);
  if (is_standard_output_name(filename)) {
    stream_ = stdout;
    return;
  }
  target_ = filename;
  struct stat st;
  bool exists = !lstat(filename, &st);
  if (exists && S_ISLNK(st.st_mode)) {
    // Written where the link points, the link kept.
    char real[PATH_MAX];
    if (realpath(filename, real) && !stat(real, &st)) {
      target_ = real;
    } else {
      exists = !stat(filename, &st);
      if (!exists) target_.clear();  // a dangling link: written through as it stands
    }
  }
  if (target_.empty() || (exists && !S_ISREG(st.st_mode))) {
    stream_ = std::fopen(filename, mode);
    if (!stream_) raise_open_failure(filename, mode, errno);
    name_stream(stream_, filename);
    is_owned_ = true;
    target_.clear();
    return;
  }
  // A file its owner made read-only is not replaced (as cp and the
  // converters refuse it): the new file would be renamed over it.
  if (exists && access(target_.c_str(), W_OK)) raise_open_failure(filename, mode, errno);
  const std::size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  int fd = -1;
  for (unsigned int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
    temporary_ = folder + ".kelm_" + filenamerand() + ".tmp";
    fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    temporary_.clear();
    // A file that may be written in a folder that may not: written in place.
    if (exists && (error == EACCES || error == EPERM || error == EROFS) && !access(target_.c_str(), W_OK)) {
      stream_ = std::fopen(target_.c_str(), mode);
      if (!stream_) raise_open_failure(filename, mode, errno);
      name_stream(stream_, filename);
      is_owned_ = true;
      target_.clear();
      return;
    }
    raise_open_failure(filename, mode, error);
  }
  // The new file keeps the permissions of the one it replaces.
  if (exists) (void)fchmod(fd, st.st_mode & 07777);
  stream_ = fdopen(fd, mode);
  if (!stream_) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary_.c_str());
    temporary_.clear();
    raise_open_failure(filename, mode, error);
  }
  name_stream(stream_, filename);
  is_owned_ = true;
}

Output_file::~Output_file() {
  if (is_owned_ && stream_) {
    forget_stream(stream_);
    std::fclose(stream_);
  }
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void Output_file::raise_write_error() {
  std::FILE* const file = stream_;
  if (!file || !std::ferror(file)) return;
  // The buffered bytes are tried again: their failure gives the reason;
  // with none left, the encoder's failed write has just given it.
  const int before = errno;
  errno = 0;
  (void)std::fflush(file);
  const int error = errno ? errno : before;
  std::clearerr(file);
  throw KelmIOException("kelm::fwrite(): Failed to write file%s.", file_reason(stream_name(file), error).c_str());
}

void Output_file::commit() {
  std::FILE* const file = stream_;
  // What is still buffered is written now: a failure gives its reason (an
  // earlier one left its error indicator, and perhaps no reason).
  errno = 0;
  const bool failed = std::fflush(file) != 0 || std::ferror(file) != 0;
  const int flush_error = errno;
  if (!is_owned_) {
    // The caller's stream or the standard output: flushed, left open.
    if (!failed) return;
    std::clearerr(file);
    if (file == stdout)
      throw KelmIOException("kelm::fwrite(): Failed to write to the standard output%s.",
                            file_reason(std::string(), flush_error).c_str());
    throw KelmIOException("kelm::fwrite(): Failed to write file%s.", file_reason(stream_name(file), flush_error).c_str());
  }
  stream_ = nullptr;
  const std::string name = stream_name(file);
  forget_stream(file);
  errno = 0;
  const int err = std::fclose(file);
  const int close_error = errno;
  if (err || failed) {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    raise_close_failure(err ? err : EOF, name, failed ? flush_error : close_error);
  }
  if (!temporary_.empty()) {
    const int renamed = std::rename(temporary_.c_str(), target_.c_str());
    if (renamed) {
      const int error = errno;
      ::unlink(temporary_.c_str());
      temporary_.clear();
      throw KelmIOException("kelm::fclose(): Failed to replace file '%s' (%s).", target_.c_str(),
                            std::strerror(error));
    }
    temporary_.clear();
  }
}

}  // namespace kelm
}  // namespace kelm_library
