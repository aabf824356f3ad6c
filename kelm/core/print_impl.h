// Printing of Kelm<T>: values as texts, the growing text buffer, and the
// one-line and four-line descriptions written on the message stream.
// Included only by instantiation units.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kelm/core/list.h"
#include "kelm/core/mutex.h"

namespace kelm_library {

namespace kelm {
namespace print_detail {

// Default format of values_to_string and the value handed to the format.
template<typename T> struct value_format;
// 17 significant digits for double, and 9 for float, are enough to read back the same value. A
// format passed by a caller must accept the type that value() returns, since that is what reaches
// the variadic call.
template<> struct value_format<double> {
  static const char* format() { return "%.17g"; }
  static double value(double v) { return v; }
};
template<> struct value_format<float> {
  static const char* format() { return "%.9g"; }
  static double value(float v) { return v; }
};
// The cast makes the argument match %lu exactly, whatever type uint64 is defined as.
template<> struct value_format<uint64> {
  static const char* format() { return "%lu"; }
  static unsigned long value(uint64 v) { return static_cast<unsigned long>(v); }
};
template<> struct value_format<unsigned int> {
  static const char* format() { return "%u"; }
  static unsigned int value(unsigned int v) { return v; }
};

// Memory size of the prints: bytes below 8 Kio, Kio below 8 Mio, else Mio.
inline void memory_size(uint64 bytes, unsigned long& number, const char*& unit) {
  // The divisions truncate, and a larger unit starts only at 8 of it: 8191 bytes print as 8191 b,
  // 8192 as 8 Kio, and 8388608 as 8 Mio.
  if (bytes < 8192) {
    number = static_cast<unsigned long>(bytes);
    unit = "b";
  } else if (bytes < 8388608) {
    number = static_cast<unsigned long>(bytes / 1024);
    unit = "Kio";
  } else {
    number = static_cast<unsigned long>(bytes / 1048576);
    unit = "Mio";
  }
}

// The statistics that both prints show: min, max, mean, std and the
// truncated coordinates of the first minimum and maximum.
struct Print_stats {
  double min, max, mean, std;
  unsigned int coords[8];
};
// Expects at least twelve values: minimum, maximum, mean, variance, then four coordinates of the
// minimum and four of the maximum. The prints rely on coords keeping that order.
inline Print_stats print_stats(const Kelm<double>& st) {
  Print_stats res;
  res.min = st[0];
  res.max = st[1];
  res.mean = st[2];
  res.std = std::sqrt(st[3]);
  for (unsigned int k = 0; k < 8; ++k) res.coords[k] = cast<unsigned int>(st[4 + k]);
  return res;
}

}  // namespace print_detail
}  // namespace kelm

// Formats each value into its own piece, ended by the separator, joins the pieces along x and
// turns the last character into the terminator: 1, 2, 3 with a comma become "1,2,3," and then
// "1,2,3". max_size counts the terminator, and 0 means no limit. The calling thread must not hold
// slot 6, which the formatting takes.
template<typename T>
Kelm<char> Kelm<T>::values_to_string(char separator, unsigned int max_size, const char* format) const {
  typedef kelm::print_detail::value_format<T> vf;
  if (is_empty() || max_size == 1) return Kelm<char>(1, 1, 1, 1, static_cast<char>(0));
  const char* const fmt = format ? format : vf::format();
  Kelm<char> piece(256, 1, 1, 1);
  KelmList<char> items;
  unsigned int total = 0;
  const uint64 n = size();
  for (uint64 off = 0; off < n && (!max_size || total < max_size); ++off) {
    // The result is the length the full text would need, not what was written, hence the cut to
    // 255 below for the 256-character piece.
    int len = kelm::locked_snprintf(piece.data, piece.width, fmt, vf::value(data[off]));
    // A longer text is cut to what the piece buffer holds.
    if (len < 0) {
      len = 0;
      *piece.data = 0;
    } else if (len > 255) {
      len = 255;
    }
    // An empty item is inserted and then filled in place. The reference from back() is good only
    // until the next insertion, which may move the records.
    items.insert(Kelm<char>::const_empty());
    Kelm<char>& item = items.back();
    // The piece is taken with its terminator, whose place the separator then takes.
    item.assign(piece.data, static_cast<unsigned int>(len) + 1, 1, 1, 1);
    item.data[len] = separator;
    if (max_size) total += static_cast<unsigned int>(len) + 1;
  }
  Kelm<char> res = items.get_append('x', 0);
  // The loop stops only after a whole piece, so the text can exceed the limit. With max_size 5,
  // "1,2,3," is cropped to "1,2,3" and the terminator then replaces the 3, giving "1,2,".
  if (max_size && res.width >= max_size)
    res.crop(0, 0, 0, 0, static_cast<int>(max_size - 1), static_cast<int>(res.height) - 1,
             static_cast<int>(res.depth) - 1, static_cast<int>(res.spectrum) - 1, 0);
  res.data[res.size() - 1] = 0;
  return res;
}

namespace kelm {
namespace print_detail {

// Appends n characters at write_pointer, growing buffer to
// n + (3 * width) / 2 + extra when they would reach its end.
inline void append_chars(const char* text, unsigned int n, unsigned int extra, Kelm<char>& buffer,
                         char*& write_pointer) {
  // Works on a one-row buffer, with write_pointer marking where the next character goes. No
  // terminator is written, so a caller that needs one must append it.
  if (!n) return;
  const uint64 count = buffer.data ? buffer.size() : 0;
  // With no buffer or no write position yet, writing starts at offset 0.
  const uint64 off = buffer.data && write_pointer ? static_cast<uint64>(write_pointer - buffer.data) : 0;
  // A text that would exactly fill the buffer also makes it grow, so at least one free character
  // remains after every append. With width 10, offset 8 and n = 2, the new width is 2 + 15 + 1 =
  // 18.
  if (off + n >= count) {
    const uint64 new_width = static_cast<uint64>(n) + (3ULL * buffer.width) / 2 + extra;
    if (new_width > 0xFFFFFFFFULL)
      throw KelmInstanceException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<char>::append_to_buffer(): "
                                  "Failed to allocate memory (%s) for image (%u,%u,%u,%u).",
                                  buffer.width, buffer.height, buffer.depth, buffer.spectrum,
                                  static_cast<void*>(buffer.data), shared_word(buffer.is_shared),
                                  strbuffersize(static_cast<std::size_t>(new_width)), 0xFFFFFFFFU, 1U, 1U, 1U);
    Kelm<char> grown(static_cast<unsigned int>(new_width), 1, 1, 1);
    if (buffer.data) std::memcpy(grown.data, buffer.data, buffer.width);
    // The text is copied before the old buffer goes: it may be a view of it.
    std::memcpy(grown.data + off, text, n);
    // The old buffer is replaced here, so write_pointer has to be rebuilt from the saved offset,
    // and other pointers into the old buffer must not be used again.
    grown.move_to(buffer);
    write_pointer = buffer.data + off + n;
    return;
  }
  std::memcpy(write_pointer, text, n);
  write_pointer += n;
}

}  // namespace print_detail
}  // namespace kelm

template<typename T>
Kelm<char>& Kelm<T>::append_to_buffer(Kelm<char>& buffer, char*& write_pointer) const {
  // Appends width characters, that is the first row only; an image without data leaves the buffer
  // and the pointer as they are.
  if (data) kelm::print_detail::append_chars(data, width, 1, buffer, write_pointer);
  return buffer;
}

template<typename T>
Kelm<char>& Kelm<T>::append_to_buffer(char c, Kelm<char>& buffer, char*& write_pointer) {
  kelm::print_detail::append_chars(&c, 1, 1, buffer, write_pointer);
  return buffer;
}

template<typename T>
const Kelm<T>& Kelm<T>::print(const char* title, bool show_statistics) const {
  const char* const e = "";  // emphasis codes: none
  const bool is_stats = !is_empty() && show_statistics;
  kelm::print_detail::Print_stats st = {};
  // Computed before anything is written, so an exception raised here leaves no half-printed line.
  if (is_stats) st = kelm::print_detail::print_stats(get_stats(1));
  char default_title[64];
  if (!title) {
    kelm::locked_snprintf(default_title, sizeof(default_title), "Kelm<%s>", pixel_type());
    title = default_title;
  }
  const uint64 n = data ? size() : 0;
  unsigned long number = 0;
  const char* unit = "";
  kelm::print_detail::memory_size(n * sizeof(T), number, unit);
  std::fprintf(kelm::output(), "%s%s%s%s: %sthis%s = %p, %ssize%s = (%u,%u,%u,%u) [%lu %s], %sdata%s = (%s*)%p", e,
               e, title, e, e, e, static_cast<const void*>(this), e, e, width, height, depth, spectrum, number, unit,
               e, e, pixel_type(), static_cast<const void*>(data));
  if (data)
    std::fprintf(kelm::output(), "..%p (%s) = [ ",
                 static_cast<const void*>(reinterpret_cast<const char*>(data) + n * sizeof(T) - 1),
                 is_shared ? "shared" : "non-shared");
  else
    std::fprintf(kelm::output(), " (%s) = [ ", is_shared ? "shared" : "non-shared");
  if (!is_empty()) {
    for (uint64 off = 0; off < n; ++off) {
      std::fprintf(kelm::output(), "%g", static_cast<double>(data[off]));
      // A semicolon marks the end of a row, and nothing follows the last value.
      if (off + 1 < n) std::fprintf(kelm::output(), "%s", off % width == width - 1 ? " ; " : " ");
      // Beyond 16 values only the first and last eight are shown. For n = 20, off is set to 11
      // after value 7 and the loop's increment resumes at 12.
      if (off == 7 && n > 16) {
        std::fprintf(kelm::output(), "... ");
        off = n - 9;
      }
    }
  }
  if (is_stats)
    std::fprintf(kelm::output(),
                 " ], %smin%s = %g, %smax%s = %g, %smean%s = %g, %sstd%s = %g, %scoords_min%s = (%u,%u,%u,%u), "
                 "%scoords_max%s = (%u,%u,%u,%u).\n",
                 e, e, st.min, e, e, st.max, e, e, st.mean, e, e, st.std, e, e, st.coords[0], st.coords[1],
                 st.coords[2], st.coords[3], e, e, st.coords[4], st.coords[5], st.coords[6], st.coords[7]);
  else
    std::fprintf(kelm::output(), "%s].\n", is_empty() ? "" : " ");
  std::fflush(kelm::output());
  return *this;
}

// With values_valid false the pixels are never read: the statistics are skipped and a notice
// stands in for the values, while size and type are still printed.
template<typename T>
const Kelm<T>& Kelm<T>::print_multiline(const char* title, bool show_address, bool values_valid) const {
  const char* const e = "";  // emphasis codes: none
  if (!title) title = "";
  // The statistics are computed before the console slot is taken: an
  // allocation failure raises its exception with no slot held.
  const bool is_stats = values_valid && !is_empty();
  kelm::print_detail::Print_stats st = {};
  if (is_stats) st = kelm::print_detail::print_stats(get_stats(1));
  // Held to the end of the method, flush included, so that the description stays in one piece
  // among the threads that write under this slot.
  kelm::Mutex_lock guard(kelm::mutex_console);
  const uint64 n = data ? size() : 0;
  unsigned long number = 0;
  const char* unit = "";
  kelm::print_detail::memory_size(n * sizeof(T), number, unit);
  std::fprintf(kelm::output(), "%s%s%s%s:\n  %ssize%s = (%u,%u,%u,%u) [%lu %s of %s%ss].\n  %sdata%s = %s", e, e,
               title, e, e, e, width, height, depth, spectrum, number, unit, is_shared ? "shared " : "", pixel_type(),
               e, e, show_address ? "" : "(");
  if (show_address) std::fprintf(kelm::output(), "%p = (", static_cast<const void*>(data));
  if (!values_valid) {
    std::fprintf(kelm::output(), "%s%sinvalid pointer%s) [shared %s].\n", e, e, e, pixel_type());
  } else if (is_empty()) {
    std::fprintf(kelm::output(), ") [%s].\n", pixel_type());
  } else {
    const uint64 wh = static_cast<uint64>(width) * height, whd = wh * depth;
    for (uint64 off = 0; off < n; ++off) {
      std::fprintf(kelm::output(), "%g", static_cast<double>(data[off]));
      if (off + 1 < n) {
        const uint64 k = off + 1;
        // The largest block is tested first, since a multiple of whd is also a multiple of wh and
        // width. In a 2x2x1x2 image a semicolon follows the second value and a caret the fourth,
        // as wh and whd are both 4 there.
        std::fputc(k % whd == 0 ? '^' : k % wh == 0 ? '\\' : k % width == 0 ? ';' : ',', kelm::output());
      }
      // Beyond 24 values the first and last twelve are shown: for n = 30, off becomes 17 and the
      // loop goes on at 18. The separator after the twelfth value is already written, so the mark
      // brings only its own comma.
      if (off == 11 && n > 24) {
        std::fprintf(kelm::output(), "(...),");
        off = n - 13;
      }
    }
    std::fprintf(kelm::output(),
                 ")%s.\n  %smin%s = %g, %smax%s = %g, %smean%s = %g, %sstd%s = %g, %scoords_min%s = (%u,%u,%u,%u), "
                 "%scoords_max%s = (%u,%u,%u,%u).\n",
                 is_shared ? " [shared]" : "", e, e, st.min, e, e, st.max, e, e, st.mean, e, e, st.std, e, e,
                 st.coords[0], st.coords[1], st.coords[2], st.coords[3], e, e, st.coords[4], st.coords[5],
                 st.coords[6], st.coords[7]);
  }
  std::fflush(kelm::output());
  return *this;
}

}  // namespace kelm_library
