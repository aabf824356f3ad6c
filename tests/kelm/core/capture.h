// Test helper: redirects the library's message stream into a temporary file
// for the life of the object and gives back what was written.
#pragma once

#include <cstdio>
#include <string>

#include "kelm/core/exception.h"

namespace kelm_test {

class Message_capture {
 public:
  explicit Message_capture(unsigned int mode)
      : saved_stream_(kelm_library::kelm::output()), saved_mode_(kelm_library::kelm::exception_mode()),
        file_(std::tmpfile()) {
    kelm_library::kelm::output(file_);
    kelm_library::kelm::_exception_mode(mode, true);
  }
  ~Message_capture() {
    kelm_library::kelm::_exception_mode(saved_mode_, true);
    kelm_library::kelm::output(saved_stream_);
    std::fclose(file_);
  }
  std::string text() const {
    std::fflush(file_);
    std::string res;
    std::rewind(file_);
    int c;
    while ((c = std::fgetc(file_)) != EOF) res += static_cast<char>(c);
    std::fseek(file_, 0, SEEK_END);
    return res;
  }

 private:
  std::FILE* saved_stream_;
  unsigned int saved_mode_;
  std::FILE* file_;
};

}  // namespace kelm_test
