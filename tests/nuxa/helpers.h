// Helpers of the interpreter tests: capture of the message stream, texts of
// item lists, and interpreters built without the script library.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "nuxa/nuxa.h"

namespace nuxa_test {

// Redirects the library's message stream into a temporary file for the
// lifetime of the object; text() returns what was written so far.
class Capture {
 public:
  Capture() : file_(std::tmpfile()), saved_(kelm_library::kelm::output()) { kelm_library::kelm::output(file_); }
  ~Capture() {
    kelm_library::kelm::output(saved_);
    std::fclose(file_);
  }
  std::string text() {
    std::fflush(file_);
    const long end = std::ftell(file_);
    std::string s(static_cast<std::size_t>(end), '\0');
    std::rewind(file_);
    const std::size_t n = std::fread(&s[0], 1, s.size(), file_);
    s.resize(n);
    std::fseek(file_, 0, SEEK_END);
    return s;
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

 private:
  std::FILE* file_;
  std::FILE* saved_;
};

inline std::vector<std::string> texts(const nuxa::Texts& list) {
  std::vector<std::string> v;
  for (unsigned int l = 0; l < list.width; ++l) v.emplace_back(list[l].data ? list[l].data : "");
  return v;
}

inline std::string text(const nuxa::Text& t) { return t.data ? std::string(t.data) : std::string(); }

inline nuxa::Text make_text(const char* s) {
  return nuxa::Text(s, static_cast<unsigned int>(std::string(s).size()) + 1, 1, 1, 1, false);
}

// An interpreter without the script library (quiet and fast to build).
inline nuxa* bare() { return new nuxa(nullptr, nullptr, false); }

// A text with the internal codes written as «23» ... for readable failures.
inline std::string show(const std::string& s) {
  std::string r;
  for (const char c : s) {
    if (c >= 0 && c < 32) {
      r += "\xc2\xab" + std::to_string(static_cast<int>(c)) + "\xc2\xbb";
    } else {
      r += c;
    }
  }
  return r;
}

}  // namespace nuxa_test
