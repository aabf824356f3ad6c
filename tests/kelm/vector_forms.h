// Helpers of the tables that run the library's vector kernels in each of
// their processor forms and compare the results with digests recorded from
// an earlier build of the kernels: a digest of sizes and value bits, images
// whose values include the special floats, and the loop over the forms;
// and the comparison with a scalar reference that names the pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "kelm/core/image.h"
#include "kelm/core/simd.h"

namespace vector_forms_test {

using kelm_library::Kelm;

// FNV-1a over 64 bits: the sizes of every image added, then the bytes of
// its values, the sign of zero included. Every NaN counts as one value:
// where two NaN meet, x86 keeps the payload of the first operand, and the
// compiler orders the operands of additions and products as it likes, so
// the payload and sign of a NaN result are not the kernels' to keep (the
// plain loops and the vector forms of the kernels have always differed
// there).
struct digest {
  std::uint64_t h = 14695981039346656037ULL;
  void add(const void* p, std::size_t n) {
    const unsigned char* c = static_cast<const unsigned char*>(p);
    for (std::size_t k = 0; k < n; ++k) h = (h ^ c[k]) * 1099511628211ULL;
  }
  template<typename T> void add(const Kelm<T>& img) {
    const unsigned int s[4] = { img.width, img.height, img.depth, img.spectrum };
    add(s, sizeof s);
    for (std::uint64_t k = 0; k < img.size(); ++k) {
      T v = img[k];
      if constexpr (std::is_floating_point<T>::value)
        if (v != v) v = std::numeric_limits<T>::quiet_NaN();
      add(&v, sizeof v);
    }
  }
};

inline float from_bits(std::uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// Floats the kernels must carry exactly as the plain loops do: signed
// zeros, subnormals, the ends of the range, infinities and NaN of both
// signs with several payloads (a signalling one among them).
inline std::vector<float> special_floats() {
  const float inf = std::numeric_limits<float>::infinity(), big = std::numeric_limits<float>::max();
  return { 0.0f,  -0.0f,  1e-40f,  -1e-40f, from_bits(1), from_bits(0x80000001u), std::numeric_limits<float>::min(),
           big,   -big,   3e38f,   -3e38f,  1e30f,        -1e30f,                inf,
           -inf,  from_bits(0x7fc00000u), from_bits(0xffc00000u), from_bits(0x7fc12345u), from_bits(0xff800abcu),
           from_bits(0x7f800001u) };
}

// Random values in [lo, hi) (integer types: the whole range), with special
// values at random places of floating images: the finite ones at a rate of
// one in `finite_rate`, infinities and NaN one in `nonfinite_rate` (0: none).
template<typename T>
Kelm<T> fixture(unsigned int w, unsigned int h, unsigned int d, unsigned int s, std::uint32_t seed, double lo = -100,
                double hi = 100, unsigned int finite_rate = 13, unsigned int nonfinite_rate = 97) {
  Kelm<T> img(w, h, d, s);
  const std::vector<float> sp = special_floats();
  const std::size_t n_finite = 13;  // the first 13 special values are finite
  std::uint64_t state = seed * 2654435761ULL + 12345;
  auto next = [&state]() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
  };
  for (std::uint64_t k = 0; k < img.size(); ++k) {
    const std::uint64_t r = next();
    if constexpr (std::is_floating_point<T>::value) {
      const double u = static_cast<double>(next() & 0xFFFFFF) / 16777216.0;
      T v = static_cast<T>(lo + (hi - lo) * u);
      if (finite_rate && r % finite_rate == 0) v = static_cast<T>(sp[next() % n_finite]);
      else if (nonfinite_rate && r % nonfinite_rate == 1)
        v = static_cast<T>(sp[n_finite + next() % (sp.size() - n_finite)]);
      img[k] = v;
    } else {
      const std::uint64_t bits = (next() << 31) ^ next();
      T v;
      std::memcpy(&v, &bits, sizeof v);  // the low bytes
      if (r % 11 == 0) v = r % 2 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
      img[k] = v;
    }
  }
  return img;
}

// Runs f() in every form of the vector kernels the processor has: the AVX2
// form where it is there, then the base form.
template<typename F> void for_each_form(F&& f) {
  struct restore {
    ~restore() { kelm_library::kelm::simd::base_form_only() = false; }
  } guard;
  for (const bool base : { false, true }) {
    SCOPED_TRACE(base ? "base form" : "default form");
    kelm_library::kelm::simd::base_form_only() = base;
    f(base);
  }
}

// One row of a table: a name, the digest recorded for it, and the function
// that digests its results.
struct recorded_case {
  const char* name;
  std::uint64_t expected;
  std::function<void(digest&)> run;
};

// Every case in every form, against its recorded digest.
inline void check_recorded(const std::vector<recorded_case>& cases) {
  for_each_form([&](bool) {
    for (const recorded_case& c : cases) {
      digest d;
      c.run(d);
      EXPECT_EQ(d.h, c.expected) << c.name << ": digest 0x" << std::hex << d.h;
    }
  });
}

// An image against its scalar reference, value by value (the same bits,
// every NaN alike): the sizes, then the first pixels that differ, by their
// coordinates, with both values.
template<typename T> void expect_pixels(const Kelm<T>& got, const Kelm<T>& expected, const std::string& what) {
  ASSERT_TRUE(got.width == expected.width && got.height == expected.height && got.depth == expected.depth &&
              got.spectrum == expected.spectrum)
      << what << ": sizes (" << got.width << "," << got.height << "," << got.depth << "," << got.spectrum
      << "), the reference (" << expected.width << "," << expected.height << "," << expected.depth << ","
      << expected.spectrum << ")";
  unsigned int reported = 0, differing = 0;
  std::ostringstream out;
  out.precision(9);
  for (unsigned int c = 0; c < got.spectrum; ++c)
    for (unsigned int z = 0; z < got.depth; ++z)
      for (unsigned int y = 0; y < got.height; ++y)
        for (unsigned int x = 0; x < got.width; ++x) {
          const T a = got(x, y, z, c), b = expected(x, y, z, c);
          bool same = std::memcmp(&a, &b, sizeof(T)) == 0;
          if constexpr (std::is_floating_point<T>::value) same = same || (a != a && b != b);
          if (same) continue;
          ++differing;
          if (reported++ < 5)
            out << "\n  pixel (" << x << "," << y << "," << z << "," << c << ") is " << +a << ", the reference gives "
                << +b;
        }
  EXPECT_EQ(differing, 0U) << what << ":" << out.str();
}

}  // namespace vector_forms_test
