// The vector kernels of the float histogram and equalization in each
// processor form, against digests of their results as they were before
// their vector code moved to the library's vector layer. The values sit on
// and next to the level edges, outside the range, and among the special
// floats (signed zeros, subnormals, the ends of the range, infinities, NaN);
// the level counts and ranges reach the counting tables, the kept lookup
// indices (estimated and exact scales), the lookup of whole blocks and the
// value loops. A small case is checked against the definitions, value by
// value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/vector_forms.h"

using namespace kelm_library;
using vector_forms_test::digest;

namespace {

// n values: level edges of nb levels of [lo, hi] and their neighbours one
// and two units in the last place away, random values around the range, and
// the special floats.
Kelm<float> edge_image(unsigned int n, unsigned int nb, float lo, float hi, std::uint32_t seed) {
  Kelm<float> img = vector_forms_test::fixture<float>(n, 1, 1, 1, seed, 0, 1, 17, 61);
  const double a = std::fmin(lo, hi), b = std::fmax(lo, hi), span = b - a;
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
  for (float& v : img) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const unsigned int r = static_cast<unsigned int>(state >> 35);
    if (!std::isfinite(v) || v == 0 || std::fabs(v) < 1e-30f || std::fabs(v) > 1e29f) continue;  // kept special
    if (r % 3) {
      float e = static_cast<float>(a + span * (r / 3 % (nb + 1)) / nb);
      for (int k = static_cast<int>(r % 5) - 2; k; k += k < 0 ? 1 : -1)
        e = std::nextafter(e, k < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity());
      v = e;
    } else {
      v = static_cast<float>(a - 0.1 * span + 1.2 * span * v);
    }
  }
  return img;
}

void histogram_case(digest& d, unsigned int nb, float lo, float hi, std::uint32_t seed) {
  for (const unsigned int n : { 1053u, 40u, 7u }) {
    const Kelm<float> img = edge_image(n, nb, lo, hi, seed + n);
    d.add(img.get_histogram(nb, lo, hi));
    Kelm<float> eq(img);
    eq.equalize(nb, lo, hi);
    d.add(eq);
  }
}

const float big = std::numeric_limits<float>::max() / 2;

// A name, the recorded digest, the level count and the bounds; the seeds
// of the images follow the rows.
const struct {
  const char* name;
  std::uint64_t expected;
  unsigned int nb;
  float lo, hi;
} cases[] = {
  { "256 levels of [0, 255]", 0x078222001ea29795ULL, 256, 0, 255 },
  { "256 levels of [255, 0]", 0x5bf8c7d21c524c3bULL, 256, 255, 0 },
  { "129 levels of [0, 64]", 0xbd7b57f838be9656ULL, 129, 0, 64 },
  { "200 levels of [-3, 7]", 0xd25e84fb2a26d05aULL, 200, -3, 7 },
  { "2 levels of [-1, 1]", 0x9afb18edc03dceacULL, 2, -1, 1 },
  { "1 level of [0, 10]", 0x5e27124a8f1a5a59ULL, 1, 0, 10 },
  { "1000 levels of [-5.5, 7.25]", 0xd85617ea24e2d639ULL, 1000, -5.5f, 7.25f },
  { "1025 levels of [0, 1]", 0x9c846ac56f8a4f5dULL, 1025, 0, 1 },
  { "70000 levels of [0, 1]", 0x435d7eb6c5703b59ULL, 70000, 0, 1 },
  { "16 levels of [0, 1e-38]", 0x235af511bd5130c6ULL, 16, 0, 1e-38f },
  { "8 levels of [-big, big]", 0xa8269993e6228de9ULL, 8, -big, big },
  { "300 levels of [5, 5]", 0x2cee64d35105c582ULL, 300, 5, 5 },
  { "7 levels of [-1e6, 3e6]", 0x27ffeeb0efba6cddULL, 7, -1e6f, 3e6f },
  { "256 levels of [1e-3, 0]", 0x642edd13504baf3fULL, 256, 1e-3f, 0 },
};

}  // namespace

TEST(HistogramVectorForms, ResultsMatchTheRecordedDigests) {
  std::vector<vector_forms_test::recorded_case> table;
  std::uint32_t seed = 0;
  for (const auto& c : cases)
    table.push_back({ c.name, c.expected, [&c, s = ++seed](digest& d) { histogram_case(d, c.nb, c.lo, c.hi, s); } });
  vector_forms_test::check_recorded(table);
}

namespace {

// The histogram by its definition: bounds in either order, both inclusive;
// a value v of [lo, hi) in level trunc((v - lo) nb / (hi - lo)) (in
// double), hi in the last level; other values and NaN not counted.
Kelm<uint64> reference_histogram(const Kelm<float>& img, unsigned int nb, float a, float b) {
  const double lo = std::fmin(a, b), hi = std::fmax(a, b);
  Kelm<uint64> res(nb, 1, 1, 1, 0);
  for (const float v : img) {
    if (!(v >= lo && v <= hi)) continue;
    ++res[v == hi ? nb - 1 : static_cast<unsigned int>((v - lo) * nb / (hi - lo))];
  }
  return res;
}

// Equalization by its definition: the running sums of that histogram; a
// value v with index k = trunc((v - lo) (nb - 1) / (hi - lo)) (differences
// in float, the rest in double) in [0, nb) becomes lo + (hi - lo) sum[k] /
// total in float; other values stay.
Kelm<float> reference_equalize(const Kelm<float>& img, unsigned int nb, float a, float b) {
  const float lo = b > a ? a : b, hi = b > a ? b : a;
  const Kelm<uint64> hist = reference_histogram(img, nb, lo, hi);
  std::vector<uint64> sum(nb);
  for (unsigned int k = 0; k < nb; ++k) sum[k] = hist[k] + (k ? sum[k - 1] : 0);
  const float total = sum[nb - 1] ? static_cast<float>(sum[nb - 1]) : 1.0f;
  Kelm<float> res(img);
  for (float& v : res) {
    const double q = static_cast<double>(v - lo) * (nb - 1) / static_cast<double>(hi - lo);
    if (!(q > -1 && q < nb)) continue;
    const int k = static_cast<int>(q);
    v = lo + (hi - lo) * static_cast<float>(sum[k]) / total;
  }
  return res;
}

}  // namespace

// Values on and between the level edges and outside the range, in each
// form and by the definition.
TEST(HistogramVectorForms, SmallCasesMatchTheDefinition) {
  // Halves from -0.75 on, then the level edges of 7 levels of [0, 10] and
  // the floats next to them (where the level's estimate needs the exact
  // formula).
  Kelm<float> img(85, 1, 1, 1);
  for (unsigned int k = 0; k < 61; ++k) img[k] = static_cast<float>(k % 23) * 0.5f - 0.75f;
  img[5] = 10;
  img[6] = std::nextafter(10.0f, 0.0f);
  for (unsigned int k = 0; k < 8; ++k) {
    const float e = static_cast<float>(10.0 * k / 7);
    img[61 + 3 * k] = e;
    img[62 + 3 * k] = std::nextafter(e, -1.0f);
    img[63 + 3 * k] = std::nextafter(e, 11.0f);
  }
  const struct {
    unsigned int nb;
    float lo, hi;
  } cases[] = { { 7, 0, 10 }, { 7, 10, 0 }, { 1, 0, 10 }, { 40, -0.5f, 9.5f }, { 300, 2, 2.5f } };
  vector_forms_test::for_each_form([&](bool) {
    for (const auto& c : cases) {
      const std::string what = std::to_string(c.nb) + " levels of [" + std::to_string(c.lo) + ", " +
                               std::to_string(c.hi) + "]";
      vector_forms_test::expect_pixels(img.get_histogram(c.nb, c.lo, c.hi),
                                       reference_histogram(img, c.nb, c.lo, c.hi), what + ", histogram");
      Kelm<float> eq(img);
      eq.equalize(c.nb, c.lo, c.hi);
      vector_forms_test::expect_pixels(eq, reference_equalize(img, c.nb, c.lo, c.hi), what + ", equalized");
    }
  });
}
