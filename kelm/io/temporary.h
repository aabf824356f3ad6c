// Temporary files of the outside-program readers, writers and downloads: a
// private folder of the process (mkdtemp, mode 0700) inside the folder of
// kelm::temporary_path, files created exclusively in it, and their removal on
// every path out of the code that uses them.
#pragma once

#include <string>

namespace kelm_library {
namespace kelm {

// The private folder of this process for temporary files, made with mkdtemp
// (mode 0700) inside kelm::temporary_path() at the first call (and again
// when that folder changes), as an absolute path when it can be resolved.
// The folders made are removed with what they still hold when the process
// exits, and when SIGTERM, SIGINT or SIGHUP ends it. Raises the
// KelmIOException of kelm::temporary_path, or one naming the folder and the
// system's reason, when no folder can be made.
std::string temporary_folder();

// A new empty file in the private folder, named by the 8 random characters of
// kelm::filenamerand followed by suffix (".png", or "" for none), created
// with O_CREAT | O_EXCL | O_NOFOLLOW and mode 0600: two threads or processes
// never get the same file. The file is removed when the object goes, unless
// it was released.
class Temporary_file {
 public:
  explicit Temporary_file(const char* suffix = "");
  ~Temporary_file() { remove(); }
  Temporary_file(const Temporary_file&) = delete;
  Temporary_file& operator=(const Temporary_file&) = delete;

  const char* name() const { return name_.c_str(); }
  // Removes the file now (nothing when it was removed or released before).
  void remove();
  // The file belongs to the caller from now on: the object leaves it alone.
  void release() { name_.clear(); }

 private:
  std::string name_;
};

// A new empty folder in the private folder (mkdtemp, mode 0700), for
// programs that write several files of their own (frame sequences). The
// folder and everything in it are removed when the object goes.
class Temporary_folder {
 public:
  Temporary_folder();
  ~Temporary_folder() { remove(); }
  Temporary_folder(const Temporary_folder&) = delete;
  Temporary_folder& operator=(const Temporary_folder&) = delete;

  const char* name() const { return name_.c_str(); }
  void remove();

 private:
  std::string name_;
};

// Removes path and, for a folder, everything below it; symbolic links are
// removed, never followed. Returns false when something could not be removed.
bool remove_tree(const char* path);

}  // namespace kelm
}  // namespace kelm_library
