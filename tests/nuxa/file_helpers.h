// Files for the interpreter's file tests: a fresh temporary folder removed
// with what it holds, the names in a folder, whole-file reads and writes,
// texts made comparable (replacements, addresses), and the message part of
// an interpreter error.
#pragma once

#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/io/temporary.h"

namespace nuxa_test {

class Temp_folder {
 public:
  explicit Temp_folder(const char* prefix = "nuxa_files") {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    const char* const p = mkdtemp(&pattern[0]);
    path_ = p ? p : "";
  }
  ~Temp_folder() {
    if (!path_.empty()) kelm_library::kelm::remove_tree(path_.c_str());
  }
  Temp_folder(const Temp_folder&) = delete;
  Temp_folder& operator=(const Temp_folder&) = delete;
  std::string file(const char* name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }
  bool is_valid() const { return !path_.empty(); }

 private:
  std::string path_;
};

// The file's bytes, or "<missing>" when it cannot be opened.
inline std::string bytes_of(const std::string& name) {
  std::FILE* const f = std::fopen(name.c_str(), "rb");
  if (!f) return "<missing>";
  std::string bytes;
  int ch;
  while ((ch = std::fgetc(f)) != EOF) bytes += static_cast<char>(ch);
  std::fclose(f);
  return bytes;
}

inline void write_file(const std::string& name, const std::string& bytes) {
  std::FILE* const f = std::fopen(name.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// The names in a folder (not "." and ".."), sorted.
inline std::vector<std::string> files_in(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* const d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The text with every from written to.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The text with every address ("0x" and hexadecimal digits) written "0x?".
inline std::string without_addresses(const std::string& text) {
  std::string res;
  for (std::size_t i = 0; i < text.size(); ++i) {
    res += text[i];
    if (text[i] == '0' && i + 2 < text.size() && text[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      res += "x?";
      for (i += 2; i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]));) ++i;
    }
  }
  return res;
}

// The text after the "*** Error in ... *** " prefix of an error status.
inline std::string message_of(const std::string& error) {
  const std::size_t at = error.find("*** ", 4);
  return at == std::string::npos ? error : error.substr(at + 4);
}

}  // namespace nuxa_test
