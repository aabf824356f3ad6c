// A private folder for what a fuzz target's readers write (the library's
// temporary folder, outside programs' files), removed however the process
// ends: at exit by its handler, after a timeout, a crash or the memory
// limit (which end the process without its exit handlers) by a watcher
// process that waits for it to be gone.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace fuzz_root {

inline std::string& folder() {
  static std::string root;
  return root;
}

inline int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

inline void remove_folder() {
  if (!folder().empty()) nftw(folder().c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// The watcher reads a pipe whose other end only this process holds
// (close-on-exec, so that no program the readers start keeps it), and
// ignores the signals that end the process group (a time limit's SIGTERM).
inline void watch(const char* path) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC)) std::abort();
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) || posix_spawn_file_actions_adddup2(&actions, fds[0], 0))
    std::abort();
  char sh[] = "sh", dash_c[] = "-c", name[] = "kelm_fuzz_watcher";
  char script[] = "trap '' HUP INT TERM; while read -r line; do :; done; rm -rf -- \"$1\"";
  std::vector<char> p(path, path + std::strlen(path) + 1);
  char* const argv[] = {sh, dash_c, script, name, p.data(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ)) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  // fds[1] stays open until the process ends.
}

// The folder, made on the first call (mkdtemp in TMPDIR, else /tmp, under
// the prefix), without a trailing separator.
inline const std::string& make(const char* prefix) {
  if (folder().empty()) {
    const char* const tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data())) std::abort();
    folder() = buffer.data();
    std::atexit(remove_folder);
    watch(buffer.data());
  }
  return folder();
}

}  // namespace fuzz_root
