// The opacity mix of float and double sprites in each form of the vector
// kernels, against digests of its results recorded before the mix moved
// to the vector layer: images holding the special floats, sprites clipped
// on each side, opacities that mix, copy, subtract and leave unchanged;
// and a small case against the blit's definition, pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/vector_forms.h"

using namespace kelm_library;
using vector_forms_test::digest;

namespace {

template<typename T> void mix_case(digest& d, float opacity, std::uint32_t seed) {
  const Kelm<T> target = vector_forms_test::fixture<T>(77, 9, 1, 2, seed, -1e3, 1e3);
  const Kelm<T> sprite = vector_forms_test::fixture<T>(61, 7, 1, 3, seed + 100, -1e3, 1e3);
  const int offsets[][4] = { { 3, 1, 0, 0 }, { -5, 2, 0, 1 }, { 20, -3, 0, -1 }, { 0, 0, 0, 0 } };
  for (const auto& o : offsets) {
    Kelm<T> img(target, false);
    img.draw_image(o[0], o[1], o[2], o[3], sprite, opacity);
    d.add(img);
  }
}

const struct {
  const char* name;
  std::uint64_t expected_float, expected_double;
  float opacity;
} cases[] = {
  { "opacity 0.5", 0x035f07198deb3de5ULL, 0xa3f2db1190007c2aULL, 0.5f },
  { "opacity 0.3", 0x8901f2ea91f4190dULL, 0x7bdb708a41a549ebULL, 0.3f },
  { "opacity 0.999", 0x381d6bc1772d6a00ULL, 0xbeddf32696bf2d70ULL, 0.999f },
  { "opacity 0", 0xbdff64ded4cc2408ULL, 0x75f857f76bd9a502ULL, 0.0f },
  { "opacity -0.7", 0xa99aaeb3bcb5ace0ULL, 0x943dbf0b39dea3c7ULL, -0.7f },
  { "opacity -2", 0x1dff9d21af126311ULL, 0xd03fd741c325de24ULL, -2.0f },
  { "opacity 1e-30", 0xb3cc476f713bf364ULL, 0xebd45ca0ee9a327aULL, 1e-30f },
};

}  // namespace

TEST(BlitVectorForms, MixesMatchTheRecordedDigests) {
  std::vector<vector_forms_test::recorded_case> table;
  std::uint32_t seed = 0;
  for (const auto& c : cases) {
    ++seed;
    table.push_back({ c.name, c.expected_float, [&c, seed](digest& d) { mix_case<float>(d, c.opacity, seed); } });
    table.push_back({ c.name, c.expected_double, [&c, seed](digest& d) { mix_case<double>(d, c.opacity, seed); } });
  }
  vector_forms_test::check_recorded(table);
}

namespace {

// The blit by its definition: each target value that the sprite covers
// becomes the sprite's value at opacity 1 or more, else v (1 - max(opacity,
// 0)) + s |opacity| (the two factors in single precision, the mix in T).
template<typename T>
Kelm<T> reference_blit(const Kelm<T>& target, const int o[4], const Kelm<T>& sprite, float opacity) {
  Kelm<T> res(target);
  const float nopacity = std::fabs(opacity), copacity = 1 - std::max(opacity, 0.0f);
  for (int c = 0; c < static_cast<int>(res.spectrum); ++c)
    for (int y = 0; y < static_cast<int>(res.height); ++y)
      for (int x = 0; x < static_cast<int>(res.width); ++x) {
        const int sx = x - o[0], sy = y - o[1], sc = c - o[3];
        if (o[2] || sx < 0 || sy < 0 || sc < 0 || sx >= static_cast<int>(sprite.width) ||
            sy >= static_cast<int>(sprite.height) || sc >= static_cast<int>(sprite.spectrum))
          continue;
        const T s = sprite(sx, sy, 0, sc);
        T& v = res(x, y, 0, c);
        v = opacity >= 1 ? s : v * static_cast<T>(copacity) + s * static_cast<T>(nopacity);
      }
  return res;
}

template<typename T> void blits_match_the_definition() {
  Kelm<T> target(9, 5, 1, 2), sprite(4, 3, 1, 3);
  for (unsigned int k = 0; k < target.size(); ++k) target[k] = static_cast<T>(k % 11) - T(4.5);
  for (unsigned int k = 0; k < sprite.size(); ++k) sprite[k] = static_cast<T>(k * 3 % 7) + T(0.25);
  const int offsets[][4] = { { 2, 1, 0, 0 }, { -1, 3, 0, 1 }, { 7, -2, 0, -1 }, { 0, 0, 0, 0 } };
  vector_forms_test::for_each_form([&](bool) {
    for (const auto& o : offsets)
      for (const float opacity : { 0.5f, 0.3f, 1.0f, 0.0f, -0.7f, 2.0f }) {
        Kelm<T> got(target);
        got.draw_image(o[0], o[1], o[2], o[3], sprite, opacity);
        vector_forms_test::expect_pixels(got, reference_blit(target, o, sprite, opacity),
                                         "offset (" + std::to_string(o[0]) + "," + std::to_string(o[1]) + ",0," +
                                             std::to_string(o[3]) + "), opacity " + std::to_string(opacity));
      }
  });
}

}  // namespace

// A 4 x 3 sprite of three channels on a 9 x 5 target of two, at offsets
// that clip it on each side, in each form and by the definition.
TEST(BlitVectorForms, SmallMixesMatchTheDefinition) {
  blits_match_the_definition<float>();
  blits_match_the_definition<double>();
}
