// Image blitting: clipping on the four axes, exact copies at opacity 1 or
// more, the opacity mix of each pixel type and drawing from overlapping
// buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "kelm/core/image.h"

using namespace kelm_library;

namespace {

// Values 0, 1, 2, ... in buffer order.
template<typename T> Kelm<T> ramp(unsigned int w, unsigned int h, unsigned int d = 1, unsigned int s = 1, T base = 0) {
  Kelm<T> img(w, h, d, s);
  for (uint64 i = 0; i < img.size(); ++i) img[i] = static_cast<T>(base + static_cast<T>(i));
  return img;
}

// Reference: what the blit should leave, value by value.
template<typename T>
Kelm<T> reference_copy(const Kelm<T>& dst, const Kelm<T>& sprite, int x0, int y0, int z0, int c0) {
  Kelm<T> res(dst, false);
  for (unsigned int c = 0; c < sprite.spectrum; ++c)
    for (unsigned int z = 0; z < sprite.depth; ++z)
      for (unsigned int y = 0; y < sprite.height; ++y)
        for (unsigned int x = 0; x < sprite.width; ++x) {
          const long X = x0 + static_cast<long>(x), Y = y0 + static_cast<long>(y), Z = z0 + static_cast<long>(z),
                     C = c0 + static_cast<long>(c);
          if (X >= 0 && Y >= 0 && Z >= 0 && C >= 0 && X < dst.width && Y < dst.height && Z < dst.depth &&
              C < dst.spectrum)
            res(X, Y, Z, C) = sprite(x, y, z, c);
        }
  return res;
}

template<typename T> bool same(const Kelm<T>& a, const Kelm<T>& b) {
  return a.width == b.width && a.height == b.height && a.depth == b.depth && a.spectrum == b.spectrum &&
         !std::memcmp(a.data, b.data, a.size() * sizeof(T));
}

}  // namespace

TEST(Blit, ClippingAgainstReference) {
  const Kelm<int> target = ramp<int>(5, 4, 3, 2, 1000);
  const Kelm<int> sprite = ramp<int>(3, 6, 2, 3);
  const int offsets[][4] = { { 0, 0, 0, 0 }, { 1, -2, 1, 0 }, { -1, 1, -1, 1 }, { 3, 3, 2, -2 }, { 4, -5, 0, 1 },
                             { -2, -1, 0, -1 } };
  for (const auto& o : offsets) {
    Kelm<int> img(target, false);
    img.draw_image(o[0], o[1], o[2], o[3], sprite, 1);
    EXPECT_TRUE(same(img, reference_copy(target, sprite, o[0], o[1], o[2], o[3])))
        << o[0] << "," << o[1] << "," << o[2] << "," << o[3];
  }
  // Wholly outside on any axis: nothing changes.
  const int outside[][4] = { { 5, 0, 0, 0 }, { -3, 0, 0, 0 }, { 0, 4, 0, 0 }, { 0, -6, 0, 0 }, { 0, 0, 3, 0 },
                             { 0, 0, 0, -3 }, { 2147483647, 0, 0, 0 }, { -2147483647 - 1, 0, 0, 0 } };
  for (const auto& o : outside) {
    Kelm<int> img(target, false);
    img.draw_image(o[0], o[1], o[2], o[3], sprite, 1);
    EXPECT_TRUE(same(img, target));
  }
  // A one-channel sprite at c0 = 2 writes channel 2 only.
  Kelm<float> rgb(2, 2, 1, 3, 0.0f);
  rgb.draw_image(0, 0, 0, 2, Kelm<float>(2, 2, 1, 1, 7.0f), 1);
  EXPECT_EQ(rgb(1, 1, 0, 1), 0.0f);
  EXPECT_EQ(rgb(1, 1, 0, 2), 7.0f);
  // Empty operands are no-operations.
  Kelm<float> none;
  none.draw_image(0, 0, 0, 0, rgb, 1);
  EXPECT_TRUE(none.is_empty());
  rgb.draw_image(0, 0, 0, 0, Kelm<float>(), 1);
  EXPECT_EQ(rgb(1, 1, 0, 2), 7.0f);
}

TEST(Blit, OpacityCases) {
  // Float: mix, copy above 1, opacity 0 unchanged, negative adds.
  const Kelm<float> base(2, 1, 1, 1, 10.0f), sprite(2, 1, 1, 1, 30.0f);
  struct Case {
    float opacity, expected;
  } const cases[] = { { 0.5f, 20.0f }, { 1.0f, 30.0f }, { 2.0f, 30.0f }, { 0.0f, 10.0f }, { -0.5f, 25.0f },
                      { 0.25f, 15.0f } };
  for (const Case& c : cases) {
    Kelm<float> img(base, false);
    img.draw_image(0, 0, 0, 0, sprite, c.opacity);
    EXPECT_EQ(img[0], c.expected) << c.opacity;
    EXPECT_EQ(img[1], c.expected) << c.opacity;
  }
  // 16-bit: truncated mix, and the low 16 bits of the 32-bit truncation.
  Kelm<unsigned short> us(1, 1, 1, 1, 100);
  us.draw_image(0, 0, 0, 0, Kelm<unsigned short>(1, 1, 1, 1, 201), 0.5f);
  EXPECT_EQ(us[0], 150);
  us[0] = 65000;
  us.draw_image(0, 0, 0, 0, Kelm<unsigned short>(1, 1, 1, 1, 2000), -0.5f);
  EXPECT_EQ(us[0], 464);
  Kelm<short> ss(1, 1, 1, 1, 30000);
  ss.draw_image(0, 0, 0, 0, Kelm<short>(1, 1, 1, 1, 10000), -0.5f);
  EXPECT_EQ(ss[0], static_cast<short>(35000 - 65536));
  // Other integer types: a mix beyond the type's range saturates.
  Kelm<unsigned char> uc(1, 1, 1, 1, 200);
  uc.draw_image(0, 0, 0, 0, Kelm<unsigned char>(1, 1, 1, 1, 200), -0.5f);
  EXPECT_EQ(uc[0], 255);
  Kelm<char> sc(1, 1, 1, 1, -100);
  sc.draw_image(0, 0, 0, 0, Kelm<char>(1, 1, 1, 1, -100), -0.5f);
  EXPECT_EQ(sc[0], -128);
  Kelm<int> big(1, 1, 1, 1, 2000000000);
  big.draw_image(0, 0, 0, 0, Kelm<int>(1, 1, 1, 1, 2000000000), -0.5f);
  EXPECT_EQ(big[0], std::numeric_limits<int>::max());
  // Opacity 0 still passes integers through single precision.
  Kelm<int> wide(1, 1, 1, 1, 16777217);
  wide.draw_image(0, 0, 0, 0, Kelm<int>(1, 1, 1, 1, 5), 0.0f);
  EXPECT_EQ(wide[0], 16777216);
  Kelm<uint64> u64(1, 1, 1, 1, 18446744073709551615ULL);
  u64.draw_image(0, 0, 0, 0, Kelm<uint64>(1, 1, 1, 1, 0), 0.0f);
  EXPECT_EQ(u64[0], 18446744073709551615ULL);  // rounded up to 2^64, saturated
  // Double: weights in single precision, widened.
  Kelm<double> dd(1, 1, 1, 1, 1.0);
  dd.draw_image(0, 0, 0, 0, Kelm<double>(1, 1, 1, 1, 3.0), 0.1f);
  EXPECT_EQ(dd[0], 1.0 * static_cast<double>(1 - 0.1f) + 3.0 * static_cast<double>(0.1f));
}

TEST(Blit, ExactCopiesAndConversions) {
  // Bit for bit at opacity 1: NaN payloads and negative zeros.
  const std::uint32_t bits[2] = { 0x7FC01234u, 0x80000000u };
  Kelm<float> sprite(2, 1, 1, 1);
  std::memcpy(sprite.data, bits, sizeof(bits));
  Kelm<float> img(3, 1, 1, 1, 1.0f);
  img.draw_image(1, 0, 0, 0, sprite, 1);
  EXPECT_EQ(img[0], 1.0f);
  EXPECT_EQ(std::memcmp(img.data + 1, bits, sizeof(bits)), 0);
  // Converting forms: double rounded to the nearest float, bytes exact.
  Kelm<float> f(2, 1, 1, 1, 0.0f);
  Kelm<double> d(2, 1, 1, 1);
  d[0] = 0.1;
  d[1] = 1e300;
  f.draw_image(0, 0, 0, 0, d, 1);
  EXPECT_EQ(f[0], 0.1f);
  EXPECT_TRUE(std::isinf(f[1]));
  Kelm<unsigned char> b(1, 1, 1, 1, 200);
  f.draw_image(1, 0, 0, 0, b, 0.5f);
  EXPECT_EQ(f[0], 0.1f);
  EXPECT_EQ(f[1], std::numeric_limits<float>::infinity());
  f[1] = 100.0f;
  f.draw_image(1, 0, 0, 0, b, 0.5f);
  EXPECT_EQ(f[1], 150.0f);
  // A shared target of the sprite's size keeps its buffer.
  float buf[4] = { 0, 0, 0, 0 };
  Kelm<float> view(buf, 2, 2, 1, 1, true);
  view.draw_image(0, 0, 0, 0, ramp<float>(2, 2), 1);
  EXPECT_EQ(view.data, buf);
  EXPECT_EQ(buf[3], 3.0f);
}

TEST(Blit, DrawsOverlappingSpritesFromACopy) {
  // Into itself at (1,0,0,0): shifted by one column, no smear.
  Kelm<float> img = ramp<float>(4, 2);
  img.draw_image(1, 0, 0, 0, img, 1);
  const float expected[8] = { 0, 0, 1, 2, 4, 4, 5, 6 };
  for (unsigned int i = 0; i < 8; ++i) EXPECT_EQ(img[i], expected[i]) << i;
  // A shared view of its own rows, one row down, mixed.
  Kelm<unsigned short> us = ramp<unsigned short>(3, 3, 1, 1, 10);
  const Kelm<unsigned short> rows = us.get_shared_rows(0, 1);
  us.draw_image(0, 1, 0, 0, rows, 0.5f);
  const unsigned short expected_us[9] = { 10, 11, 12, 11, 12, 13, 14, 15, 16 };
  for (unsigned int i = 0; i < 9; ++i) EXPECT_EQ(us[i], expected_us[i]) << i;
}
