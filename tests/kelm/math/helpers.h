// Test helpers for the expression engine: evaluation of a text, the message
// of a failing text, and a parser reopened for compiling so that its
// emitters, checks and memory rules can be driven directly.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/abort.h"
#include "kelm/core/list.h"
#include "kelm/math/parser.h"

namespace kelm_test {

using kelm_library::Kelm;
using kelm_library::KelmList;
typedef Kelm<float>::_kelm_math_parser mparser;

// Scalar value of an expression at (x,y,z,c) over img (empty by default).
inline double ev(const char* expression, double x = 0, double y = 0, double z = 0, double c = 0,
                 const Kelm<float>& img = Kelm<float>::const_empty()) {
  return img.eval(nullptr, expression, x, y, z, c);
}

// Values of an expression (vector form).
inline std::vector<double> evv(const char* expression, double x = 0, double y = 0) {
  Kelm<double> out;
  Kelm<float>::const_empty().eval(out, nullptr, expression, x, y, 0, 0);
  return std::vector<double>(out.begin(), out.end());
}

// Values of an expression (vector form) over img, with an output image and
// lists.
inline std::vector<double> evi(const char* expression, const Kelm<float>& img, double x = 0, double y = 0,
                               double z = 0, double c = 0, Kelm<float>* out = nullptr,
                               const KelmList<float>* inputs = nullptr, KelmList<float>* outputs = nullptr) {
  Kelm<double> res;
  img.eval(res, out, expression, x, y, z, c, inputs, outputs);
  return std::vector<double>(res.begin(), res.end());
}

// An image of the given sizes and values.
inline Kelm<float> image_of(unsigned int w, unsigned int h, unsigned int d, unsigned int s, std::vector<float> v) {
  Kelm<float> img(w, h, d, s);
  for (unsigned int k = 0; k < img.size(); ++k) img[k] = v[k % v.size()];
  return img;
}

// Message of the exception an expression raises while compiling ("" if none).
inline std::string error_of(const char* expression, const Kelm<float>& img = Kelm<float>::const_empty(),
                            const KelmList<float>* inputs = nullptr, KelmList<float>* outputs = nullptr) {
  kelm_library::kelm::Exception_mode_scope quiet(0);
  try {
    mparser mp(expression, "eval", img, nullptr, inputs, outputs, false);
  } catch (const kelm_library::KelmArgumentException& e) {
    return e.what();
  }
  return "";
}

// The abort flag of the current run, raised by a test and cleared again
// when the scope ends.
struct Abort_flag_scope {
  static std::atomic<bool>& request() {
    static std::atomic<bool> flag(false);
    return flag;
  }
  static std::atomic<bool>* reader() { return &request(); }
  Abort_flag_scope() {
    request() = false;
    kelm_library::kelm::set_abort_flag_reader(reader);
  }
  ~Abort_flag_scope() {
    kelm_library::kelm::set_abort_flag_reader(nullptr);
    request() = false;
  }
  Abort_flag_scope(const Abort_flag_scope&) = delete;
  Abort_flag_scope& operator=(const Abort_flag_scope&) = delete;
};

// Routines of the main code of a compiled expression.
inline std::vector<mparser::mp_func> routines(const mparser& mp) {
  std::vector<mparser::mp_func> res;
  for (unsigned int k = 0; k < mp.main_code.width; ++k) res.push_back(mparser::routine_of(mp.main_code[k].data[0]));
  return res;
}

// A parser whose compile-time state is rebuilt as at the start of
// compiling: slot types, constant cache, texts and tables.
struct Reopened {
  Kelm<float> img;
  mparser mp;
  explicit Reopened(const char* text = "0") : mp("0", "test", img, nullptr, nullptr, nullptr, false) {
    mparser& p = mp;
    p.slot_types.assign(p.slot_values.width, 1, 1, 1);
    std::memset(static_cast<void*>(p.slot_types.data), 0, p.slot_values.width * sizeof(int));
    for (unsigned int k = 0; k < 30; ++k) p.slot_types.data[k] = k == 17 ? 0 : 1;
    for (unsigned int k = 30; k < 34; ++k) p.slot_types.data[k] = -2;
    p.constant_count = 0;
    const std::size_t n = std::strlen(text);
    p.expression.assign(static_cast<unsigned int>(n + 1), 1, 1, 1);
    std::memcpy(p.expression.data, text, n + 1);
    p.visible_chars = p.expression;
    p.reserved_name_slots.assign(128, 1, 1, 1);
    for (unsigned int k = 0; k < 128; ++k) p.reserved_name_slots.data[k] = ~0U;
    p.compute_nesting_levels();
    p.message_label = "";
    p.message_position = p.expression.data;
  }
  mparser* operator->() { return &mp; }
};

}  // namespace kelm_test
