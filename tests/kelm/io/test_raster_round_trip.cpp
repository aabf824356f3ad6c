// Every writer and reader of the raster and text formats, through the saving
// and loading by name: a table of images (1 to 4 channels, 8 and 16-bit
// values, odd widths, 1 x 1, sizes just over a staging block) comes back
// value for value, or as the format keeps it (three channels for BMP and
// PPM, the first channel for PNK, 32-bit floats for PFM).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "kelm/core/exception.h"
#include "kelm/core/list.h"
#include "tests/kelm/io/native_helpers.h"

using namespace kelm_library;
using kelm_test::Scratch;

namespace {

// w x h x d x s values below limit from a fixed scrambling of the index.
template<typename T> Kelm<T> pattern(unsigned int w, unsigned int h, unsigned int d, unsigned int s, double limit) {
  Kelm<T> img(w, h, d, s);
  const uint64 n = static_cast<uint64>(limit);
  for (uint64 i = 0; i < img.size(); ++i) img[i] = static_cast<T>((i * 2654435761ULL >> 7) % n);
  return img;
}

// The values the format keeps of channel c of the first slice, as a float
// image of the expected sizes.
Kelm<float> expected_of(const Kelm<float>& img, unsigned int channels, bool is_grey_copied) {
  Kelm<float> res(img.width, img.height, 1, channels, 0.0f);
  for (unsigned int c = 0; c < channels; ++c)
    for (unsigned int y = 0; y < img.height; ++y)
      for (unsigned int x = 0; x < img.width; ++x) {
        const unsigned int from = is_grey_copied && img.spectrum == 1 ? 0 : c;
        res(x, y, 0, c) = from < img.spectrum ? img(x, y, 0, from) : 0.0f;
      }
  return res;
}

void expect_same(const Kelm<float>& got, const Kelm<float>& expected) {
  ASSERT_EQ(got.width, expected.width);
  ASSERT_EQ(got.height, expected.height);
  ASSERT_EQ(got.depth, expected.depth);
  ASSERT_EQ(got.spectrum, expected.spectrum);
  uint64 differences = 0, first = 0;
  for (uint64 i = 0; i < got.size(); ++i)
    if (!(got[i] == expected[i]) && !(std::isnan(got[i]) && std::isnan(expected[i])) && !differences++) first = i;
  EXPECT_EQ(differences, 0u) << "first at " << first << ": " << got[first] << " for " << expected[first];
}

struct Image_case {
  unsigned int w, h, d, s;
  double limit;  // values below this
};

TEST(RasterRoundTrip, EveryFormatKeepsItsValues) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const Image_case images[] = {
      {1, 1, 1, 1, 256}, {7, 5, 1, 1, 256}, {7, 5, 1, 2, 256}, {5, 3, 1, 3, 256},   {3, 4, 1, 4, 256},
      {6, 2, 1, 1, 65536}, {5, 3, 1, 3, 65536}, {3, 3, 1, 4, 65536}, {1025, 1025, 1, 3, 256}, {1025, 1025, 1, 1, 65536},
  };
  // Channels each format keeps of s: all of them, or three from two on
  // (PPM, PFM), or always three (BMP, a grey image in every one).
  enum Kept { all, rgb_from_two, rgb };
  struct Format_case {
    const char* extension;
    Kept kept;
    bool has_16_bits, is_text;
  } formats[] = {
      {"png", all, true, false},          {"PNG", all, true, false},  {"ppm", rgb_from_two, true, false},
      {"pgm", rgb_from_two, true, false}, {"bmp", rgb, false, false}, {"pfm", rgb_from_two, true, false},
      {"asc", all, true, true},           {"kelmz", all, true, false},
  };
  for (const Format_case& f : formats)
    for (const Image_case& k : images) {
      if ((k.limit > 256 && !f.has_16_bits) || (f.is_text && k.w > 1000)) continue;  // no staging blocks in text
      SCOPED_TRACE(std::string(f.extension) + " " + std::to_string(k.w) + "x" + std::to_string(k.h) + "x" +
                   std::to_string(k.s) + " below " + std::to_string(k.limit));
      const Kelm<float> img = pattern<float>(k.w, k.h, k.d, k.s, k.limit);
      const std::string name = scratch.file((std::string("img.") + f.extension).c_str());
      img.save(name.c_str());
      Kelm<float> back;
      back.load(name.c_str());
      const unsigned int channels = f.kept == all ? k.s : f.kept == rgb || k.s > 1 ? 3 : 1;
      expect_same(back, expected_of(img, channels, f.kept == rgb));
    }
}

TEST(RasterRoundTrip, EveryPixelTypeAndTheWiderFormats) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string png = scratch.file("t.png"), pnk = scratch.file("t.pnk"), dlm = scratch.file("t.dlm");
  // The integer types through PNG: the samples of values that fit are the values.
  const auto check_type = [&](auto zero) {
    typedef decltype(zero) T;
    const Kelm<T> img = pattern<T>(9, 4, 1, 3, 100);
    img.save(png.c_str());
    Kelm<float> back;
    back.load(png.c_str());
    expect_same(back, Kelm<float>(img));
  };
  check_type(static_cast<unsigned char>(0));
  check_type(static_cast<char>(0));
  check_type(static_cast<unsigned short>(0));
  check_type(static_cast<short>(0));
  check_type(0U);
  check_type(0);
  check_type(static_cast<uint64>(0));
  check_type(static_cast<int64>(0));
  check_type(0.0);
  // PNK: an 8-bit volume, 32-bit integers (the first channel) and floats.
  const Kelm<unsigned char> volume = pattern<unsigned char>(5, 3, 4, 1, 256);
  volume.save(pnk.c_str());
  Kelm<float> back;
  back.load(pnk.c_str());
  expect_same(back, Kelm<float>(volume));
  const Kelm<int> wide = pattern<int>(5, 3, 2, 2, 1e9);
  wide.save(pnk.c_str());
  back.load(pnk.c_str());
  expect_same(back, Kelm<float>(wide.get_shared_channels(0, 0)));
  Kelm<float> fractions(4, 3, 2, 1);
  for (unsigned int i = 0; i < fractions.size(); ++i) fractions[i] = static_cast<float>(i) / 7 - 1;
  fractions.save(pnk.c_str());
  back.load(pnk.c_str());
  expect_same(back, fractions);
  // DLM: a two-dimensional float image, exactly.
  Kelm<float> table(300, 2, 1, 1);
  for (unsigned int i = 0; i < table.size(); ++i) table[i] = std::nextafter(static_cast<float>(i) / 3, 1e9f);
  table.save(dlm.c_str());
  back.load(dlm.c_str());
  expect_same(back, table);
}

}  // namespace
