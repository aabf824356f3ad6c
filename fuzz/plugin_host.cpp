// The fuzz targets' host: the unit tests' in-memory store
// (tests/plugin/unit/memory_host.cpp), the catalogue reset between inputs
// and a private resources folder, removed however the process ends.
#include "plugin_host.h"

#include <cstdio>
#include <cstdlib>

#include "fuzz/private_root.h"
#include "nuxa/nuxa.h"
#include "plugin/state.h"
#include "tests/plugin/unit/memory_host.h"

namespace plugin_fuzz {

// Called at the start of each input by the plug-in targets, since the store and the state outlive
// a run; files written to the resources folder stay.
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
    // Cleared after the reference is dropped, so that the next reset does not release the same
    // store again.
    s.filter_tree_store = nullptr;
  }
}

void store_bytes(const char* key, const std::string& bytes) { memory_host::store_bytes(key, bytes); }

const std::string& resources_path() {
  // Runs on the first call only; the targets make that call in LLVMFuzzerInitialize, before any
  // input.
  static const std::string path = [] {
    setenv("NUXA_PATH", fuzz_root::make("nuxa_plugin_fuzz").c_str(), 1);
    nuxa::create_path_rc();
    return std::string(nuxa::path_rc());
  }();
  return path;
}

std::string write_resource(const char* name, const std::string& bytes) {
  // The name is appended as it is, so the folder's path has to end with a separator.
  const std::string path = resources_path() + name;
  std::FILE* const f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  // Empty bytes still leave an empty file, as "wb" has already truncated it.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
  return path;
}

}  // namespace plugin_fuzz
