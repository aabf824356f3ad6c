// Opcode routines that write values on the library's message stream
// (print(), prints(), print(#ind), echo()) or show them (display(), which
// ends in the display exception in this system). Mutex slot 6 is held only
// around plain writes: the formatted helpers, image printing and exception
// construction take it themselves and run outside it.
#include <cstdio>
#include <string>

#include "kelm/core/mutex.h"
#include "kelm/math/parser.h"

namespace kelm_library {

// Turns parser values into text for the output stream, or hands them to the image class to be
// printed or displayed. Text is first gathered in local strings; a short inner scope then holds
// the lock for the plain writes and releases it before an image's print() or display() is called.
// Routines on a scalar give its value back, because the caller stores the return value in the slot
// of entry 1 and would otherwise overwrite it. The others return NaN.
typedef Kelm<float>::_kelm_math_parser mparser;

namespace {

using kelm::math_detail::int64_of;
using kelm::math_detail::nan_value;

// Keeps the low byte: 321 is 0x141, which leaves 0x41, the letter A.
inline char char_of(double v) { return static_cast<char>(static_cast<uint64>(int64_of(v)) & 0xFF); }

// The text carried by a record from row first to its terminating 0, cut to
// 64 characters.
std::string carried_text(const mparser& mp, unsigned int first) {
  const unsigned int height = static_cast<unsigned int>(mp.word(2));
  std::string res;
  for (unsigned int k = first; k + 1 < height; ++k) res.push_back(static_cast<char>(mp.word(k)));
  // A text of 70 characters keeps its first 59 and gains the 5 of the mark, 64 in total.
  if (res.size() > 64) res = res.substr(0, 59) + "(...)";
  return res;
}

// Index of a list image: modulo the list's size, made non-negative.
unsigned int list_index(double v, unsigned int n) {
  // The remainder takes the sign of the value, hence the correction below: with n = 3, index 4
  // gives 1 and index -1 gives 2. n must not be 0, which the callers rule out first.
  const std::int64_t m = int64_of(v) % static_cast<std::int64_t>(n);
  return static_cast<unsigned int>(m < 0 ? m + n : m);
}

}  // namespace

double mparser::mp_print(mparser& mp) {
  const double value = mp.arg(1);
  const std::string text = carried_text(mp, 4);
  const bool is_string = mp.word(3) != 0;
  {
    std::FILE* const out = kelm::output();  // before slot 6: no slot is taken under it
    kelm::Mutex_lock guard(kelm::mutex_format);
    if (is_string) std::fprintf(out, "\n[nuxa_math_parser] %s = %g = '%c'", text.c_str(), value, char_of(value));
    else std::fprintf(out, "\n[nuxa_math_parser] %s = %g", text.c_str(), value);
    std::fflush(out);
  }
  // Entry 1 is both operand and result, so storing this value leaves the slot as it was.
  return value;
}

double mparser::mp_vector_print(mparser& mp) {
  const double* const mem = mp.slot_values.data;
  const uint64 v = mp.word(1), n = mp.word(3);
  const bool is_string = mp.word(4) != 0;
  const std::string text = carried_text(mp, 5);
  std::string chars;
  if (is_string) {
    for (uint64 k = 1; k <= n; ++k) {
      const char c = char_of(mem[v + k]);
      if (!c) break;
      chars.push_back(c);
    }
    // Keeps 510 characters at the front and 509 at the end; with the 5 of the mark that is 1024.
    if (chars.size() > 1024) chars = chars.substr(0, 510) + "(...)" + chars.substr(chars.size() - 509);
  }
  {
    std::FILE* const out = kelm::output();  // before slot 6: no slot is taken under it
    kelm::Mutex_lock guard(kelm::mutex_format);
    std::fprintf(out, "\n[nuxa_math_parser] %s = [ ", text.c_str());
    for (uint64 k = 1; k <= n; ++k) {
      // Long vectors show their first and last 64 values. For n = 200, k jumps from 65 to 136 and
      // the loop's increment makes it 137, so 137 to 200 follow. As k has then passed 65, the mark
      // is written once.
      if (n > 128 && k == 65) {
        std::fputs("...,", out);
        k = n - 64;
        continue;
      }
      std::fprintf(out, "%g%s", mem[v + k], k < n ? "," : "");
    }
    if (is_string) std::fprintf(out, " ] = '%s' (size: %u)", chars.c_str(), static_cast<unsigned int>(n));
    else std::fprintf(out, " ] (size: %u)", static_cast<unsigned int>(n));
    std::fflush(out);
  }
  return nan_value();
}

double mparser::mp_image_print(mparser& mp) {
  const unsigned int n = mp.output_list.width;
  // An empty list has no image to choose, and list_index() would divide by zero.
  if (!n) return nan_value();
  const unsigned int p = list_index(mp.arg(2), n);
  char title[64];
  kelm::locked_snprintf(title, sizeof(title), "[ Image #%u ]", p);
  {
    // The guard has to go out of scope before print() below, which takes the same mutex slot.
    std::FILE* const out = kelm::output();
    kelm::Mutex_lock guard(kelm::mutex_format);
    std::fputc('\n', out);
  }
  mp.output_list.data[p].print(title, true);
  return nan_value();
}

double mparser::mp_display(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 v = mp.word(1), n = mp.word(3);
  const std::int64_t w = int64_of(mp.arg(4)), h = int64_of(mp.arg(5)), d = int64_of(mp.arg(6)),
                     s = int64_of(mp.arg(7));
  // A scalar counts as one value held in slot v itself, a vector as n values starting at v + 1.
  const uint64 count = n ? n : 1;
  double* const values = n ? mem + v + 1 : mem + v;
  Kelm<double> img;
  // Without usable dimensions the values are shown as a single column.
  if (w <= 0 || h <= 0 || d <= 0 || s <= 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF || d > 0x7FFFFFFF ||
      s > 0x7FFFFFFF) {
    img.assign(values, 1, static_cast<unsigned int>(count), 1, 1, true);
  } else if (static_cast<double>(w) * h * d * s > static_cast<double>(count)) {
    // Made as a copy, so that the resize works on storage of its own and not on the parser's
    // slots.
    img.assign(values, static_cast<unsigned int>(count), 1, 1, 1);
    img.resize(static_cast<int>(w), static_cast<int>(h), static_cast<int>(d), static_cast<int>(s), -1);
  } else {
    img.assign(values, static_cast<unsigned int>(w), static_cast<unsigned int>(h), static_cast<unsigned int>(d),
               static_cast<unsigned int>(s), true);
  }
  const std::string title = std::string("[nuxa_math_parser] ") + carried_text(mp, 8);
  // The prefix takes 19 characters, so an expression longer than 45 is cut and 40 of its
  // characters remain.
  std::string cut = title.size() > 64 ? title.substr(0, 59) + "(...)" : title;
  {
    std::FILE* const out = kelm::output();
    kelm::Mutex_lock guard(kelm::mutex_format);
    std::fputc('\n', out);
  }
  img.display(cut.c_str());
  return n ? nan_value() : mem[v];
}

double mparser::mp_image_display(mparser& mp) {
  const unsigned int n = mp.output_list.width;
  if (!n) return nan_value();
  const unsigned int p = list_index(mp.arg(2), n);
  char title[64];
  kelm::locked_snprintf(title, sizeof(title), "[ Image #%u ]", p);
  {
    std::FILE* const out = kelm::output();
    kelm::Mutex_lock guard(kelm::mutex_format);
    std::fputc('\n', out);
  }
  mp.output_list.data[p].display(title);
  return nan_value();
}

double mparser::mp_display_memory(mparser& mp) {
  std::fputc('\n', kelm::output());
  mp.slot_values.display("[nuxa_math_parser] Memory snapshot");
  return nan_value();
}

double mparser::mp_echo(mparser& mp) {
  const double* const mem = mp.slot_values.data;
  const uint64 height = mp.word(2);
  std::string line;
  char buf[32];
  // Walks pairs of slot and element count, where a count of 0 marks a number.
  for (uint64 k = 3; k + 1 < height; k += 2) {
    const uint64 slot = mp.word(static_cast<unsigned int>(k)), n = mp.word(static_cast<unsigned int>(k + 1));
    if (n) {
      for (uint64 j = 1; j <= n; ++j) {
        const char c = char_of(mem[slot + j]);
        if (!c) break;
        line.push_back(c);
      }
    } else {
      // Full precision is printed, so 0.5 appears as 0.5 but 0.1 as 0.10000000000000001.
      kelm::locked_snprintf(buf, sizeof(buf), "%.17g", mem[slot]);
      line += buf;
    }
  }
  std::FILE* const out = kelm::output();
  // The line is an argument and not the format, so percent signs in it are printed as they are.
  std::fprintf(out, "\n%s", line.c_str());
  std::fflush(out);
  return nan_value();
}

}  // namespace kelm_library
