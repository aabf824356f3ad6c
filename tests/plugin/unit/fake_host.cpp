// The unit tests' host: the in-memory store (memory_host.cpp), the catalogue
// reset between tests and a private resources folder.
#include "fake_host.h"

#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "memory_host.h"
#include "nuxa/nuxa.h"
#include "plugin/state.h"

namespace plugin_test {

void reset_host() {
  memory_host::clear();
  nuxa_gimp::Plugin_state& s = nuxa_gimp::state();
  s.filter_names.assign();
  s.filter_commands.assign();
  s.filter_preview_commands.assign();
  s.filter_parameters.assign();
  s.preview_ratios.assign();
  s.folder_paths.assign();
  s.definitions_text.assign();
  s.button_parameters.assign();
  s.preview_width = s.preview_height = 0;
}

void set_language_setting(const std::string& l) { memory_host::set_language(l); }

void store_bytes(const char* key, const std::string& bytes) { memory_host::store_bytes(key, bytes); }

namespace {

// Empty until SetUp has made the folder, which is how remove_resources_folder knows that there is
// nothing to delete. As a function's static it is built on first use, whatever the start-up order
// of the globals.
std::string& root() {
  static std::string r;
  return r;
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

}  // namespace

void remove_resources_folder() {
  // FTW_DEPTH hands over a folder after its contents, so that std::remove finds it empty; FTW_PHYS
  // keeps the walk from following symbolic links out of the folder.
  if (!root().empty()) nftw(root().c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

namespace {

class Resources_environment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* const tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/nuxa_plugin_test_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp replaces the X's in place, so it needs a writable buffer that ends in a null byte.
    buffer.push_back(0);
    root() = mkdtemp(buffer.data());
    // Set before create_path_rc() and before the first call of resources_path(), which keeps the
    // path it gets then.
    setenv("NUXA_PATH", root().c_str(), 1);
    nuxa::create_path_rc();
  }
  void TearDown() override { remove_resources_folder(); }
};

::testing::Environment* const resources_environment =
    ::testing::AddGlobalTestEnvironment(new Resources_environment);

}  // namespace

const std::string& resources_path() {
  static const std::string path = nuxa::path_rc();
  return path;
}

void remove_resource(const char* name) { std::remove((resources_path() + name).c_str()); }

}  // namespace plugin_test
