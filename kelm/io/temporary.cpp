// The private temporary folder of the process, exclusive temporary files and
// folders in it, and the removal of file trees that never follows a link.
#include "kelm/io/temporary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/files.h"
#include "kelm/core/mutex.h"
#include "kelm/io/temporary_signals.h"

namespace kelm_library {
namespace kelm {

namespace {

// The folder that could not be made, or the file not created in folder,
// with the system's reason.
[[noreturn]] void no_temporary_folder(const std::string& folder, int error) {
  throw KelmIOException("kelm::temporary_path(): Failed to locate path for writing temporary files in '%s' (%s).\n",
                        folder.c_str(), std::strerror(error));
}

// The private folders made by this process, each with the folder of
// kelm::temporary_path it lies in. Guarded by slot 7; never destroyed, so
// that the exit handler can still read it.
struct Private_folders {
  std::vector<std::pair<std::string, std::string>> made;
  pid_t owner = 0;
};

Private_folders& private_folders() {
  static Private_folders* const state = new Private_folders;
  return *state;
}

// At exit: what the process still holds in its private folders goes with
// them. A forked child never removes its parent's folders.
void remove_private_folders() {
  Private_folders& s = private_folders();
  if (s.owner != getpid()) return;
  for (const auto& folder : s.made) remove_tree(folder.second.c_str());
}

bool is_private_folder(const std::string& path) {
  struct stat st;
  return !lstat(path.c_str(), &st) && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && !(st.st_mode & 077);
}

}  // namespace

std::string temporary_folder() {
  const std::string parent = temporary_path();  // copied at once: the text is shared
  Private_folders& s = private_folders();
  std::string result;
  int error = 0;
  {
    Mutex_lock guard(mutex_paths);
    for (const auto& folder : s.made)
      if (folder.first == parent && is_private_folder(folder.second)) result = folder.second;
    if (result.empty()) {
      const std::string pattern = (parent.empty() ? std::string() : parent + "/") + "kelm_XXXXXX";
      std::vector<char> text(pattern.begin(), pattern.end());
      text.push_back(0);
      if (mkdtemp(text.data())) {
        char* const resolved = realpath(text.data(), nullptr);
        result = resolved ? resolved : text.data();
        std::free(resolved);
        if (s.owner != getpid()) {
          s.owner = getpid();
          std::atexit(remove_private_folders);
        }
        s.made.emplace_back(parent, result);
        remove_at_signal(result.c_str());
      } else {
        error = errno;
      }
    }
  }
  if (result.empty()) no_temporary_folder(parent.empty() ? "." : parent, error);
  return result;
}

Temporary_file::Temporary_file(const char* suffix) {
  const std::string folder = temporary_folder();
  for (unsigned int attempt = 0; attempt < 64; ++attempt) {
    const std::string candidate = folder + '/' + filenamerand() + (suffix ? suffix : "");
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      name_ = candidate;
      return;
    }
    if (errno != EEXIST) no_temporary_folder(folder, errno);  // a name already taken is drawn again
  }
  no_temporary_folder(folder, EEXIST);
}

void Temporary_file::remove() {
  if (name_.empty()) return;
  ::unlink(name_.c_str());
  name_.clear();
}

Temporary_folder::Temporary_folder() {
  const std::string pattern = temporary_folder() + "/XXXXXX";
  std::vector<char> text(pattern.begin(), pattern.end());
  text.push_back(0);
  if (!mkdtemp(text.data())) no_temporary_folder(pattern.substr(0, pattern.size() - 7), errno);
  name_ = text.data();
}

void Temporary_folder::remove() {
  if (name_.empty()) return;
  remove_tree(name_.c_str());
  name_.clear();
}

bool remove_tree(const char* path) {
  if (!path || !*path) return false;
  struct stat st;
  if (lstat(path, &st)) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return !::unlink(path);
  bool is_ok = true;
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  DIR* const folder = fd >= 0 ? fdopendir(fd) : nullptr;
  if (folder) {
    std::vector<std::string> entries;
    while (const dirent* const entry = readdir(folder))
      if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, ".."))
        entries.push_back(std::string(path) + '/' + entry->d_name);
    closedir(folder);
    for (const std::string& entry : entries) is_ok = remove_tree(entry.c_str()) && is_ok;
  } else {
    if (fd >= 0) ::close(fd);
    is_ok = false;
  }
  return !::rmdir(path) && is_ok;
}

}  // namespace kelm
}  // namespace kelm_library
