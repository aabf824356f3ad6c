// The fuzz targets' host: the unit tests' in-memory store
// (tests/plugin/unit/memory_host.cpp), the catalogue reset between inputs
// and a private resources folder, removed however the process ends.
#include "plugin_host.h"

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nuxa/nuxa.h"
#include "plugin/state.h"
#include "tests/plugin/unit/memory_host.h"

extern char** environ;

namespace plugin_fuzz {

void reset_host() {
  memory_host::clear();
  nuxa_gimp::Plugin_state& s = nuxa_gimp::state();
  s.filter_names.assign();
  s.filter_commands.assign();
  s.filter_preview_commands.assign();
  s.filter_parameters.assign();
  s.preview_ratios.assign();
  s.folder_paths.assign();
  s.fave_lines.assign();
  s.definitions_text.assign();
  s.first_fave_index = 0;
  if (s.filter_tree_store) {
    g_object_unref(s.filter_tree_store);
    s.filter_tree_store = nullptr;
  }
}

void store_bytes(const char* key, const std::string& bytes) { memory_host::store_bytes(key, bytes); }

namespace {

std::string& temporary_root() {
  static std::string root;
  return root;
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

// The folder and what the parsers wrote into it go when the process exits.
void remove_temporary_root() {
  if (!temporary_root().empty()) nftw(temporary_root().c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// A timeout, a crash or the memory limit end the process without its exit
// handlers: a watcher removes the folder once the process is gone. It reads
// a pipe whose other end only this process holds (close-on-exec, so that
// no program the parsers start keeps it), and ignores the signals that end
// the process group (a time limit's SIGTERM).
void watch_temporary_root(const char* folder) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC)) std::abort();
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) || posix_spawn_file_actions_adddup2(&actions, fds[0], 0))
    std::abort();
  char sh[] = "sh", dash_c[] = "-c", name[] = "nuxa_plugin_fuzz_watcher";
  char script[] = "trap '' HUP INT TERM; while read -r line; do :; done; rm -rf -- \"$1\"";
  std::vector<char> path(folder, folder + std::strlen(folder) + 1);
  char* const argv[] = {sh, dash_c, script, name, path.data(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ)) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  // fds[1] stays open until the process ends.
}

}  // namespace

const std::string& resources_path() {
  static const std::string path = [] {
    const char* const tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/nuxa_plugin_fuzz_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data())) std::abort();
    temporary_root() = buffer.data();
    std::atexit(remove_temporary_root);
    watch_temporary_root(buffer.data());
    setenv("NUXA_PATH", buffer.data(), 1);
    nuxa::create_path_rc();
    return std::string(nuxa::path_rc());
  }();
  return path;
}

std::string write_resource(const char* name, const std::string& bytes) {
  const std::string path = resources_path() + name;
  std::FILE* const f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
  return path;
}

}  // namespace plugin_fuzz
