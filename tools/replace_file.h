// The last step of the build-time tools' outputs: a finished temporary file
// replaces its target only when their bytes differ, so that an unchanged
// output keeps its time and nothing made from it is built again.
#pragma once

#include <cstdio>
#include <string>

namespace kelm_tools {

// The whole content of path; false when it cannot be read.
inline bool read_whole_file(const std::string& path, std::string& content) {
  std::FILE* const file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  content.clear();
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) content.append(buffer, n);
  const bool ok = !std::ferror(file);
  return !std::fclose(file) && ok;
}

// Renames tmp over path, or removes tmp when path already holds its bytes.
// False (tmp removed) when the rename fails.
inline bool replace_if_changed(const std::string& tmp, const std::string& path) {
  std::string old_content, new_content;
  if (read_whole_file(path, old_content) && read_whole_file(tmp, new_content) && old_content == new_content) {
    std::remove(tmp.c_str());
    return true;
  }
  if (std::rename(tmp.c_str(), path.c_str())) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace kelm_tools
