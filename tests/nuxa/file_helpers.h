// Files for the interpreter's file tests: a fresh temporary folder removed
// with what it holds, whole-file reads and writes, and the message part of
// an interpreter error.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <string>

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

// The text after the "*** Error in ... *** " prefix of an error status.
inline std::string message_of(const std::string& error) {
  const std::size_t at = error.find("*** ", 4);
  return at == std::string::npos ? error : error.substr(at + 4);
}

}  // namespace nuxa_test
