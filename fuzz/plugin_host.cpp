// The fuzz targets' host: the unit tests' in-memory store
// (tests/plugin/unit/memory_host.cpp), the catalogue reset between inputs
// and a private resources folder.
#include "plugin_host.h"

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nuxa/nuxa.h"
#include "plugin/state.h"
#include "tests/plugin/unit/memory_host.h"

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

// The folder and what the parsers wrote into it go when the process ends.
void remove_temporary_root() {
  if (!temporary_root().empty()) nftw(temporary_root().c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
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
