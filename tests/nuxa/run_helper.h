// Runs Nuxa command lines for language-level tests: an interpreter (without
// the script library unless asked, with extra definitions) runs a line on
// given images and names; the result holds the images, names, status, the
// console text and the error, if any. Also the image types, the exact image
// comparison and the invalid-argument message the command tests share.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/nuxa/helpers.h"

namespace nuxa_test {

struct Run_result {
  nuxa::Images<float> images;
  std::vector<std::string> names;
  std::string status;
  std::string console;
  bool is_error = false;
  std::string error;  // the nuxa_exception's message
  std::string error_command;

  // The first value of each image ("" for an empty image), for compact checks.
  std::vector<float> firsts() const {
    std::vector<float> v;
    for (unsigned int l = 0; l < images.width; ++l) v.push_back(images[l].is_empty() ? -1.0f : images[l][0]);
    return v;
  }
};

// n images of 1x1 holding 0, 1, ..., n-1 (or the given values).
inline nuxa::Images<float> numbered_images(unsigned int n) {
  nuxa::Images<float> images(n);
  for (unsigned int l = 0; l < n; ++l) images[l].assign(1, 1, 1, 1).data[0] = static_cast<float>(l);
  return images;
}

class Runner {
 public:
  explicit Runner(const char* commands = nullptr, bool with_library = false)
      : interpreter_(new nuxa(nullptr, commands, with_library)) {}

  nuxa& interpreter() { return *interpreter_; }

  Run_result run(const char* line, const nuxa::Images<float>& images = nuxa::Images<float>(),
                 const std::vector<std::string>& names = {}, std::atomic<bool>* abort_flag = nullptr) {
    Run_result r;
    r.images = images;
    nuxa::Texts name_list;
    for (const std::string& s : names) name_list.insert(make_text(s.c_str()));
    Capture capture;
    try {
      interpreter_->run(line, r.images, name_list, nullptr, abort_flag);
    } catch (nuxa_exception& e) {
      r.is_error = true;
      r.error = e.what();
      r.error_command = text(e.command);
    }
    r.console = capture.text();
    r.names = texts(name_list);
    r.status = text(interpreter_->status);
    return r;
  }

 private:
  std::unique_ptr<nuxa> interpreter_;
};

// Names "A", "B", ... for n images.
inline std::vector<std::string> letters(unsigned int n) {
  std::vector<std::string> v;
  for (unsigned int l = 0; l < n; ++l) v.push_back(std::string(1, static_cast<char>('A' + l)));
  return v;
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

typedef nuxa::Image<float> Image;
typedef nuxa::Images<float> Images;
typedef std::vector<unsigned int> Sizes;
typedef std::vector<std::string> Names;

// Equal sizes and values equal one by one. NaN equals nothing, so an image
// holding one is not the same as any image, itself included (unlike
// same_values of value_images.h, where NaN matches NaN).
inline bool same(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.depth != b.depth || a.spectrum != b.spectrum) return false;
  for (unsigned long l = 0; l < a.size(); ++l)
    if (!(a[l] == b[l])) return false;
  return true;
}

// The error of a command given an argument it does not accept.
inline std::string invalid(const char* command, const char* argument) {
  return std::string("Command '") + command + "': Invalid argument '" + argument + "'.";
}

}  // namespace nuxa_test
