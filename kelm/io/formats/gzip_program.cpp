// gzip and gunzip for the gzip-compressed formats: every output in the
// private folder first, put in its place only when gzip ended with status 0
// and wrote something.
#include "kelm/io/formats/gzip_program.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "kelm/core/memory.h"
#include "kelm/io/external.h"
#include "kelm/io/tool_paths.h"

namespace kelm_library {
namespace kelm {
namespace external {

uint64 loadable_bytes() {
  const uint64 limit = memory_limit(), small = 16ULL << 20;
  return limit > small ? limit : small;
}

Decompression gunzip_file(const char* filename, const char* output, uint64 bound, std::string& reason) {
  // gzip itself, not Debian's gunzip script (which looks gzip up on PATH).
  Command command(gzip_path());
  command.add("-d").add("-c").add("--").add_file(filename);
  command.limit_output(bound);
  const int status = command.run(output, &reason);
  if (status == Command::output_exceeded) return Decompression::too_large;
  return status == 0 ? Decompression::done : Decompression::failed;
}

Gzip_names gzip_names(const char* target) {
  Gzip_names res;
  const char* const component = last_component(target);
  const std::string folder(target, static_cast<std::size_t>(component - target));
  std::string stem(component);
  if (stem.size() >= 3 && !strcasecmp(stem.c_str() + stem.size() - 3, ".gz")) {
    res.gz = stem.substr(stem.size() - 3);
    stem.erase(stem.size() - 3);
  }
  std::string suffix = safe_suffix(stem.c_str());
  std::string user = stem;
  if (suffix.empty()) suffix = ".kelm";
  else user.erase(user.size() - suffix.size());
  res.folder = folder;
  res.target_base = folder + user;
  // The user's base names the file inside (source arrays write it into
  // their content), unless it cannot be the name of a file of the folder.
  res.base = user.empty() || user == "." || user == ".." || user.size() > 200 ? "image" : user;
  res.inner = res.base + suffix;
  return res;
}

bool gzip_folder(const char* folder, const Gzip_names& names, const char* target, std::string& reason) {
  reason.clear();
  std::vector<std::string> files;
  if (DIR* const d = opendir(folder)) {
    while (const dirent* const e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) files.emplace_back(e->d_name);
    closedir(d);
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) return false;
  // Each file compressed beside itself, then all put in place.
  std::vector<std::pair<std::string, std::string>> outputs;  // compressed, target
  for (const std::string& file : files) {
    const std::string source = std::string(folder) + "/" + file, compressed = source + ".gz-n";
    Command command(gzip_path());
    // -n: the file does not carry the temporary file's name and time.
    command.add("-c").add("-n").add("--").add_file(source.c_str());
    if (!run_into(command, compressed.c_str(), reason)) {
      reason = with_name(reason, source, target);
      return false;
    }
    std::string place = target;
    if (file != names.inner)
      place = file.compare(0, names.base.size(), names.base) ? names.folder + file + names.gz
                                                             : names.target_base + file.substr(names.base.size()) +
                                                                   names.gz;
    outputs.emplace_back(compressed, place);
  }
  for (const auto& o : outputs)
    if (!publish_result(o.first.c_str(), o.second.c_str())) return false;
  return true;
}

std::string gzip_companion(const Gzip_names& names, std::string& companion_inner) {
  const std::string extension = names.inner.substr(names.base.size());
  const char* const other = !strcasecmp(extension.c_str(), ".hdr")   ? ".img"
                            : !strcasecmp(extension.c_str(), ".img") ? ".hdr"
                                                                     : nullptr;
  if (!other) return std::string();
  companion_inner = names.base + other;
  return names.target_base + other + names.gz;
}

}  // namespace external
}  // namespace kelm
}  // namespace kelm_library
