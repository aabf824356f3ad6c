// Tables of "one header field out of range" files for the readers of the
// library's own formats: a file the reader takes, then that file with one
// field changed per case, each written to a file of its own and refused with
// its whole message (instance prefix, method, text naming the file), the
// image or list left as it was. The base file reads, so that each refusal
// comes from its one field and no other check stands in for the one that
// tests it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/list.h"
#include "tests/kelm/io/native_helpers.h"

namespace kelm_test {

// One changed file and the text of its refusal, after "<method>(): ". A
// plain message has no instance prefix, only "Kelm<float>::".
struct Field_case {
  std::string field, bytes, text;
  bool is_plain = false;
};

inline std::string prefix_of(const kelm_library::Kelm<float>& img) {
  char b[160];
  std::snprintf(b, sizeof b, "[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<float>::", img.width, img.height, img.depth,
                img.spectrum, static_cast<const void*>(img.data), img.is_shared ? "" : "non-");
  return b;
}
inline std::string prefix_of(const kelm_library::KelmList<float>& list) {
  char b[160];
  std::snprintf(b, sizeof b, "[instance(%u,%u,%p)] KelmList<float>::", list.width, list.allocated_width,
                static_cast<const void*>(list.data));
  return b;
}

// The values of an image or a list, sizes first, for the "left as it was"
// check.
inline std::vector<double> contents_of(const kelm_library::Kelm<float>& img) {
  std::vector<double> v = { double(img.width), double(img.height), double(img.depth), double(img.spectrum) };
  for (std::uint64_t k = 0; k < img.size(); ++k) v.push_back(img[k]);
  return v;
}
inline std::vector<double> contents_of(const kelm_library::KelmList<float>& list) {
  std::vector<double> v = { double(list.width) };
  for (unsigned int l = 0; l < list.width; ++l) {
    const std::vector<double> c = contents_of(list[l]);
    v.insert(v.end(), c.begin(), c.end());
  }
  return v;
}

// Reads the table of one reader: base, then each case, written to path and
// read by read(target, path) into a target made by make(). The target must
// come out of a refused read as it went in when is_kept (a reader that
// empties it first says so).
template<typename Make, typename Read>
void check_fields(const std::string& path, const char* method, const std::string& base,
                  const std::vector<Field_case>& cases, Make make, Read read, bool is_kept = true) {
  kelm_library::kelm::Exception_mode_scope quiet(0);
  const auto message = [&](const std::string& bytes, decltype(make())& target) -> std::string {
    write_bytes(path, bytes);
    try {
      read(target, path);
    } catch (const kelm_library::KelmException& e) {
      return e.what();
    } catch (const std::exception& e) {
      return std::string("<") + e.what() + ">";
    }
    return "<read>";
  };
  {
    auto target = make();
    ASSERT_EQ(message(base, target), "<read>") << "the base file of " << method;
  }
  for (const Field_case& c : cases) {
    SCOPED_TRACE(c.field);
    auto target = make();
    const std::vector<double> before = contents_of(target);
    const std::string got = message(c.bytes, target);
    const std::string head = c.is_plain ? std::string("Kelm<float>::") : prefix_of(target);
    EXPECT_EQ(got, head + method + "(): " + c.text);
    if (is_kept) {
      EXPECT_EQ(contents_of(target), before);
    }
  }
}

// An image holding one value, 42.
inline kelm_library::Kelm<float> marked_image() { return kelm_library::Kelm<float>(1, 1, 1, 1, 42.0f); }

// Little-endian fields put into bytes.
inline void put_le(std::string& bytes, std::size_t at, std::uint64_t v, unsigned int size) {
  for (unsigned int k = 0; k < size; ++k) bytes[at + k] = static_cast<char>(v >> (8 * k));
}

}  // namespace kelm_test
