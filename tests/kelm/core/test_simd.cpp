// The named operations of the vector layer in each of their forms (AVX2
// where the processor has it, the base form, the plain lane loops) against
// values worked by hand at the edges: truncation of NaN, infinities and
// values just inside and outside the 32-bit range, sign masks, byte
// packing, table lookups, widening and rounding ties and overflow of the
// narrowing, square roots of the edge values, and the transposes; the
// exponential of negative values against the double-precision one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "kelm/core/simd.h"

KELM_SIMD_KERNELS

namespace simd = kelm_library::kelm::simd;

namespace {

const float nan_f = std::numeric_limits<float>::quiet_NaN(), inf_f = std::numeric_limits<float>::infinity();
const double nan_d = std::numeric_limits<double>::quiet_NaN();
const std::int32_t int_min = std::numeric_limits<std::int32_t>::min();

// Lanes of a vector from and to arrays.
template<typename V, typename E> V from(const E* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template<typename E, typename V> std::vector<E> to(const V& v) {
  std::vector<E> r(sizeof(V) / sizeof(E));
  std::memcpy(r.data(), &v, sizeof v);
  return r;
}

// The results of every form of the layer for the same lanes: each
// function below fills one result per form it has.
struct forms {
  std::vector<std::int32_t> truncated, truncated_pairs;
  unsigned int mask = 0;
  std::vector<unsigned char> bytes;
  std::vector<float> looked_up, transposed;
  std::vector<double> widened, widened_loads;  // widen_low/high, lanes<D>::load and to_double
  std::vector<float> narrowed, roots;
};

// Inputs: 8 floats, 8 doubles (two vectors of 4, or 4 of 2), 8 mask lanes,
// 8 byte values, 8 indices into a table, an 8 x 8 block.
const float floats[8] = { 1.9f, -1.9f, 2147483520.0f, 2147483648.0f, -2147483648.0f, -2147483904.0f, inf_f, nan_f };
const double doubles[8] = { 2147483647.9, 2147483648.0, -2147483648.9, -2147483649.0, nan_d, 1e300, -0.5, -inf_f };
const std::int32_t masks[8] = { -1, 0, int_min, 1, -5, 7, 0x7fffffff, -2 };
const std::int32_t small[8] = { 0, 1, 127, 128, 200, 254, 255, 3 };
const std::int32_t indices[8] = { 0, 299, 7, 256, 1, 2, 128, 255 };
const float to_widen[8] = { 1.5f, -0.0f, nan_f, 3e38f, 1e-45f, -inf_f, -2.0f, 0.1f };
// Far out of range, two ties that round to even, values below the
// smallest subnormal (signed), NaN.
const double to_narrow[8] = { 1e300, -1e300, 1.0 + 0x1p-24, 1.0 + 0x3p-24, 1e-50, -1e-50, nan_d, 0.1 };
// A square, 2 (rounded), the signed zeros, a negative value, infinity, NaN
// and the smallest subnormal.
const float to_root[8] = { 6.25f, 2.0f, 0.0f, -0.0f, -1.0f, inf_f, nan_f, 0x1p-149f };

std::vector<float> table() {
  std::vector<float> t(300);
  for (int i = 0; i < 300; ++i) t[i] = static_cast<float>(i) * 0.5f - 10;
  return t;
}
std::vector<float> block() {
  std::vector<float> b(64);
  for (int i = 0; i < 64; ++i) b[i] = static_cast<float>(i);
  return b;
}

forms base_forms() {
  forms f;
  const std::vector<float> t = table(), b = block();
  for (int h = 0; h < 8; h += 4) {
    const std::vector<std::int32_t> k = to<std::int32_t>(simd::truncate(from<simd::vfloat4>(floats + h)));
    f.truncated.insert(f.truncated.end(), k.begin(), k.end());
    const std::vector<std::int32_t> p = to<std::int32_t>(
        simd::truncate(from<simd::vdouble2>(doubles + h), from<simd::vdouble2>(doubles + h + 2)));
    f.truncated_pairs.insert(f.truncated_pairs.end(), p.begin(), p.end());
    f.mask |= simd::mask_bits(from<simd::vint4>(masks + h)) << h;
    const std::vector<float> g = to<float>(simd::gather(t.data(), from<simd::vint4>(indices + h)));
    f.looked_up.insert(f.looked_up.end(), g.begin(), g.end());
    const simd::vfloat4 w = from<simd::vfloat4>(to_widen + h);
    for (const simd::vdouble2& d : { simd::widen_low(w), simd::widen_high(w) }) {
      const std::vector<double> x = to<double>(d);
      f.widened.insert(f.widened.end(), x.begin(), x.end());
    }
    const std::vector<float> n =
        to<float>(simd::narrow(from<simd::vdouble2>(to_narrow + h), from<simd::vdouble2>(to_narrow + h + 2)));
    f.narrowed.insert(f.narrowed.end(), n.begin(), n.end());
    typedef simd::lanes<simd::vdouble2> D2;
    const std::vector<double> l = to<double>(D2::load(to_widen + h)),
                              c = to<double>(D2::to_double(from<simd::vfloat2>(to_widen + h + 2)));
    f.widened_loads.insert(f.widened_loads.end(), l.begin(), l.end());
    f.widened_loads.insert(f.widened_loads.end(), c.begin(), c.end());
    const std::vector<float> q = to<float>(simd::square_root(from<simd::vfloat4>(to_root + h)));
    f.roots.insert(f.roots.end(), q.begin(), q.end());
  }
  f.bytes = to<unsigned char>(simd::pack_bytes(from<simd::vint4>(small), from<simd::vint4>(small + 4)));
  f.bytes.resize(8);
  f.transposed.assign(64, 0);
  for (int r = 0; r < 8; r += 4)
    for (int c = 0; c < 8; c += 4)
      simd::transpose<simd::vfloat4>(b.data() + r * 8 + c, 8, f.transposed.data() + c * 8 + r, 8);
  return f;
}

forms portable_forms() {
  namespace p = simd::portable;
  forms f;
  const std::vector<float> t = table();
  f.truncated = to<std::int32_t>(p::truncate<simd::vint>(from<simd::vfloat>(floats)));
  f.truncated_pairs =
      to<std::int32_t>(p::truncate<simd::vint>(from<simd::vdouble>(doubles), from<simd::vdouble>(doubles + 4)));
  f.mask = p::mask_bits(from<simd::vint>(masks));
  f.bytes = to<unsigned char>(p::pack_bytes(small));
  f.bytes.resize(8);
  f.looked_up = to<float>(p::gather<simd::vfloat>(t.data(), from<simd::vint>(indices)));
  const std::vector<double> lo = to<double>(p::widen<simd::vdouble>(from<simd::vfloat>(to_widen), 0)),
                            hi = to<double>(p::widen<simd::vdouble>(from<simd::vfloat>(to_widen), 4));
  f.widened = lo;
  f.widened.insert(f.widened.end(), hi.begin(), hi.end());
  f.narrowed = to<float>(p::narrow<simd::vfloat>(from<simd::vdouble>(to_narrow), from<simd::vdouble>(to_narrow + 4)));
  f.widened_loads = f.widened;
  f.roots = to<float>(p::square_root(from<simd::vfloat>(to_root)));
  return f;
}

#if KELM_SIMD_HAS_AVX2
KELM_SIMD_AVX2 forms avx2_forms() {
  forms f;
  const std::vector<float> t = table(), b = block();
  f.truncated = to<std::int32_t>(simd::truncate(from<simd::vfloat>(floats)));
  f.truncated_pairs = to<std::int32_t>(simd::truncate(from<simd::vdouble>(doubles), from<simd::vdouble>(doubles + 4)));
  f.mask = simd::mask_bits(from<simd::vint>(masks));
  f.bytes = to<unsigned char>(simd::pack_bytes(from<simd::vint>(small)));
  f.bytes.resize(8);
  f.looked_up = to<float>(simd::gather(t.data(), from<simd::vint>(indices)));
  const simd::vfloat w = from<simd::vfloat>(to_widen);
  const std::vector<double> lo = to<double>(simd::widen_low(w)), hi = to<double>(simd::widen_high(w));
  f.widened = lo;
  f.widened.insert(f.widened.end(), hi.begin(), hi.end());
  f.narrowed = to<float>(simd::narrow(from<simd::vdouble>(to_narrow), from<simd::vdouble>(to_narrow + 4)));
  const std::vector<double> l = to<double>(simd::lanes<simd::vdouble>::load(to_widen)),
                            c = to<double>(simd::lanes<simd::vdouble>::to_double(from<simd::vfloat4>(to_widen + 4)));
  f.widened_loads = l;
  f.widened_loads.insert(f.widened_loads.end(), c.begin(), c.end());
  f.roots = to<float>(simd::square_root(from<simd::vfloat>(to_root)));
  f.transposed.assign(64, 0);
  simd::transpose<simd::vfloat>(b.data(), 8, f.transposed.data(), 8);
  return f;
}
#endif

void expect_worked_values(const forms& f, bool has_transpose) {
  // Truncation toward zero; the largest float below 2^31 fits, 2^31 does
  // not; -2^31 itself fits, the next float below it does not.
  EXPECT_EQ(f.truncated, (std::vector<std::int32_t>{ 1, -1, 2147483520, int_min, int_min, int_min, int_min, int_min }));
  EXPECT_EQ(f.truncated_pairs, (std::vector<std::int32_t>{ 2147483647, int_min, -2147483647 - 1, int_min, int_min,
                                                            int_min, 0, int_min }));
  EXPECT_EQ(f.mask, 0x95u);  // lanes 0, 2, 4 and 7 are negative
  EXPECT_EQ(f.bytes, (std::vector<unsigned char>{ 0, 1, 127, 128, 200, 254, 255, 3 }));
  EXPECT_EQ(f.looked_up, (std::vector<float>{ -10, 139.5f, -6.5f, 118, -9.5f, -9, 54, 117.5f }));
  // Widening is exact, the sign of zero and NaN kept.
  const double widened[8] = { 1.5, -0.0, nan_d, 3e38f, 1e-45f, -inf_f, -2.0, 0.1f };
  const float narrowed[8] = { inf_f, -inf_f, 1.0f, 1.0f + 0x1p-22f, 0.0f, -0.0f, nan_f, 0.1f };
  ASSERT_EQ(f.widened.size(), 8u);
  ASSERT_EQ(f.widened_loads.size(), 8u);
  ASSERT_EQ(f.narrowed.size(), 8u);
  for (int j = 0; j < 8; ++j) {
    EXPECT_TRUE(std::memcmp(&f.widened[j], &widened[j], sizeof(double)) == 0 ||
                (std::isnan(widened[j]) && std::isnan(f.widened[j])))
        << "widened lane " << j << ": " << f.widened[j];
    EXPECT_TRUE(std::memcmp(&f.widened_loads[j], &widened[j], sizeof(double)) == 0 ||
                (std::isnan(widened[j]) && std::isnan(f.widened_loads[j])))
        << "loaded lane " << j << ": " << f.widened_loads[j];
    EXPECT_TRUE(std::memcmp(&f.narrowed[j], &narrowed[j], sizeof(float)) == 0 ||
                (std::isnan(narrowed[j]) && std::isnan(f.narrowed[j])))
        << "narrowed lane " << j << ": " << f.narrowed[j];
  }
  // sqrt(2) rounds to 0x1.6a09e6p+0 (the exact root is 0x1.6a09e667...);
  // sqrt(2^-149) = 2^-75 sqrt(2), rounded the same way.
  const float roots[8] = { 2.5f, 0x1.6a09e6p+0f, 0.0f, -0.0f, nan_f, inf_f, nan_f, 0x1.6a09e6p-75f };
  ASSERT_EQ(f.roots.size(), 8u);
  for (int j = 0; j < 8; ++j)
    EXPECT_TRUE(std::memcmp(&f.roots[j], &roots[j], sizeof(float)) == 0 ||
                (std::isnan(roots[j]) && std::isnan(f.roots[j])))
        << "root lane " << j << ": " << f.roots[j];
  if (has_transpose) {
    ASSERT_EQ(f.transposed.size(), 64u);
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) EXPECT_EQ(f.transposed[c * 8 + r], static_cast<float>(r * 8 + c)) << r << "," << c;
  }
}

}  // namespace

TEST(Simd, NamedOperationsGiveTheWorkedValuesInEveryForm) {
  {
    SCOPED_TRACE("base form");
    expect_worked_values(base_forms(), true);
  }
  {
    SCOPED_TRACE("plain lane loops");
    expect_worked_values(portable_forms(), false);
  }
#if KELM_SIMD_HAS_AVX2
  if (__builtin_cpu_supports("avx2")) {
    SCOPED_TRACE("AVX2 form");
    expect_worked_values(avx2_forms(), true);
  }
#endif
}

TEST(Simd, LaneOperationsFollowTheProcessorsRules) {
  // minimum is a < b ? a : b: the second operand where either is NaN, and
  // -0 against +0 gives the second; select takes a where the mask is set.
  const float a[4] = { 1, nan_f, 3, -0.0f }, b[4] = { 2, 5, nan_f, 0.0f };
  const std::vector<float> m = to<float>(simd::minimum(from<simd::vfloat4>(a), from<simd::vfloat4>(b)));
  EXPECT_EQ(m[0], 1.0f);
  EXPECT_EQ(m[1], 5.0f);
  EXPECT_TRUE(std::isnan(m[2]));
  EXPECT_FALSE(std::signbit(m[3]));
  const std::uint32_t u[4] = { 0xFFFFFFFFu, 1, 0x80000000u, 7 }, top[4] = { 255, 255, 255, 255 };
  EXPECT_EQ(to<std::uint32_t>(simd::minimum(from<simd::vuint4>(u), from<simd::vuint4>(top))),
            (std::vector<std::uint32_t>{ 255, 1, 255, 7 }));
  const std::int32_t sel[4] = { -1, 0, -1, 0 };
  const std::vector<float> s =
      to<float>(simd::select(from<simd::vint4>(sel), from<simd::vfloat4>(b), from<simd::vfloat4>(a)));
  EXPECT_EQ(s[0], 2.0f);
  EXPECT_TRUE(std::isnan(s[1]));
  EXPECT_TRUE(std::isnan(s[2]));
  EXPECT_TRUE(std::signbit(s[3]));
  // Lookups from byte indices.
  const std::vector<float> t = table();
  const std::uint8_t idx[8] = { 0, 255, 3, 4, 100, 9, 9, 1 };
  EXPECT_EQ(to<float>(simd::gather_bytes<simd::vfloat4>(t.data(), idx)),
            (std::vector<float>{ -10, 117.5f, -8.5f, -8 }));
}

namespace {

// exp_negative over x from 0 down to -112 in steps of 1/1024 and at the
// edges, on a float alone, in 4 lanes and (where the processor has AVX2)
// in 8 lanes.
std::vector<float> exp_inputs() {
  std::vector<float> x;
  for (int k = 0; k <= 112 * 1024; ++k) x.push_back(static_cast<float>(-k / 1024.0));
  for (const float v : { -0.0f, -1e-30f, -87.33f, -103.97f, -103.99f, -109.99f, -110.0f, -1e30f, -inf_f, nan_f })
    x.push_back(v);
  while (x.size() % 8) x.push_back(0.0f);
  return x;
}
std::vector<float> exp_scalar(const std::vector<float>& x) {
  std::vector<float> r;
  for (const float v : x) r.push_back(simd::exp_negative(v));
  return r;
}
std::vector<float> exp_base(const std::vector<float>& x) {
  std::vector<float> r(x.size());
  for (std::size_t k = 0; k < x.size(); k += 4)
    simd::lanes<simd::vfloat4>::store(r.data() + k, simd::exp_negative(simd::lanes<simd::vfloat4>::load(x.data() + k)));
  return r;
}
#if KELM_SIMD_HAS_AVX2
KELM_SIMD_AVX2 std::vector<float> exp_avx2(const std::vector<float>& x) {
  std::vector<float> r(x.size());
  for (std::size_t k = 0; k < x.size(); k += 8)
    simd::lanes<simd::vfloat>::store(r.data() + k, simd::exp_negative(simd::lanes<simd::vfloat>::load(x.data() + k)));
  return r;
}
#endif

}  // namespace

TEST(Simd, ExpOfNegativeValuesIsCloseToTheExponential) {
  const std::vector<float> x = exp_inputs(), e = exp_scalar(x);
  std::vector<std::vector<float>> forms = { exp_base(x) };
#if KELM_SIMD_HAS_AVX2
  if (__builtin_cpu_supports("avx2")) forms.push_back(exp_avx2(x));
#endif
  for (const std::vector<float>& f : forms)
    for (std::size_t k = 0; k < x.size(); ++k)
      ASSERT_TRUE(std::memcmp(&f[k], &e[k], sizeof(float)) == 0) << "x " << x[k] << ": " << f[k] << " vs " << e[k];
  const double smallest_normal = std::numeric_limits<float>::min(), smallest = std::numeric_limits<float>::denorm_min();
  for (std::size_t k = 0; k < x.size(); ++k) {
    if (std::isnan(x[k])) {
      EXPECT_TRUE(std::isnan(e[k]));
      continue;
    }
    const double exact = std::exp(static_cast<double>(x[k]));
    if (exact >= smallest_normal) {
      ASSERT_LE(std::fabs(e[k] - exact), 1e-7 * exact) << "x " << x[k];
    } else {
      // Rounded to the subnormals: within one step of them (and 1e-7 of
      // the value); 0 where e^x is below half the smallest.
      ASSERT_LE(std::fabs(e[k] - exact), smallest + 1e-7 * exact) << "x " << x[k];
      if (exact < smallest / 2 * (1 - 1e-6)) ASSERT_EQ(e[k], 0.0f) << "x " << x[k];
    }
  }
  // Exactly 1 at 0 and -0, 0 far below and at -inf.
  EXPECT_EQ(simd::exp_negative(0.0f), 1.0f);
  EXPECT_EQ(simd::exp_negative(-0.0f), 1.0f);
  EXPECT_EQ(simd::exp_negative(-1e30f), 0.0f);
  EXPECT_EQ(simd::exp_negative(-inf_f), 0.0f);
}
