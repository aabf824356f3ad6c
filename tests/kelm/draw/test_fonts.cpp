// Built-in fonts: the run-length texts and the four base fonts, the sizes and
// spacing of built fonts, cropping to the ink, and the font cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "kelm/core/list.h"
#include "kelm/draw/fonts.h"
#include "tools/font_runs.h"

using namespace kelm_library;
using kelm::font_detail::base_font_info;

namespace {

bool wants_ink(unsigned int c) { return (c >= 33 && c <= 126) || (c >= 161 && c <= 255); }

// Inked columns of a glyph's first channel.
void ink_columns(const Kelm<unsigned char>& g, int& first, int& last) {
  first = -1;
  last = -1;
  for (unsigned int x = 0; x < g.width; ++x)
    for (unsigned int y = 0; y < g.height; ++y)
      if (g(x, y)) {
        if (first < 0) first = static_cast<int>(x);
        last = static_cast<int>(x);
        break;
      }
}

}  // namespace

TEST(Fonts, RunLengthTextsRoundTrip) {
  // Runs far longer than one character holds, of both kinds, and single values.
  for (unsigned int k = 0; k < 4; ++k) {
    const unsigned int M = base_font_info[k].run_offset;
    std::vector<unsigned char> values;
    const unsigned int runs[] = { 1, 1000, 1, 2, M, M + 1, 94 - M, 95 - M, 3 * (94 - M) + 5, 7, 1 };
    unsigned char v = 0;
    for (unsigned int r : runs) {
      values.insert(values.end(), r, v);
      v = v ? 0 : 255;
    }
    const std::string text = kelm_fontgen::encode_runs(values.data(), values.size(), M);
    for (char ch : text) {
      ASSERT_GE(ch, 32);
      ASSERT_LE(ch, 126);
      ASSERT_NE(ch, static_cast<char>(32 + M));
    }
    std::vector<unsigned char> decoded(values.size() + 10, 77);
    EXPECT_EQ(kelm::font_detail::decode_runs(text.data(), text.size(), M, decoded.data(), values.size()),
              values.size());
    for (std::size_t i = 0; i < values.size(); ++i) ASSERT_EQ(decoded[i], values[i]) << k << " " << i;
    EXPECT_EQ(decoded[values.size()], 77);  // a run past the end is cut
  }
  unsigned char out[4] = { 9, 9, 9, 9 };
  const char text[] = { static_cast<char>(32 + 86 + 3), '\n', static_cast<char>(32 + 86 - 5), 0 };
  EXPECT_EQ(kelm::font_detail::decode_runs(text, sizeof(text), 86, out, 4), 4u);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[2], 255);
  EXPECT_EQ(out[3], 0);
}

TEST(Fonts, BaseFontsDecode) {
  for (unsigned int k = 0; k < 4; ++k) {
    const unsigned int w = base_font_info[k].width, h = base_font_info[k].height;
    const Kelm<unsigned char>& base = kelm::font_detail::base_font(k);
    ASSERT_EQ(base.width, 256 * w);
    ASSERT_EQ(base.height, h);
    ASSERT_EQ(base.depth, 1u);
    ASSERT_EQ(base.spectrum, 1u);
    for (unsigned char v : base) ASSERT_TRUE(v == 0 || v == 255);
    for (unsigned int c = 0; c < 256; ++c) {
      bool has_ink = false;
      for (unsigned int y = 0; y < h && !has_ink; ++y)
        for (unsigned int x = 0; x < w; ++x)
          if (base(c * w + x, y)) { has_ink = true; break; }
      EXPECT_EQ(has_ink, wants_ink(c)) << "font " << k << " code " << c;
    }
  }
}

TEST(Fonts, SizesOfUnscaledFonts) {
  const struct { unsigned int height, width; } cases[] = { { 13, 13 }, { 23, 21 }, { 53, 50 }, { 103, 94 } };
  for (const auto& t : cases) {
    const KelmList<unsigned char>& font = KelmList<unsigned char>::font(t.height, false);
    ASSERT_EQ(font.width, 512u);
    for (unsigned int i = 0; i < 512; ++i) {
      ASSERT_EQ(font[i].width, t.width) << t.height << " " << i;
      ASSERT_EQ(font[i].height, t.height);
      ASSERT_EQ(font[i].depth, 1u);
      ASSERT_EQ(font[i].spectrum, i < 256 ? 3u : 1u);
    }
    for (unsigned char v : font[65]) ASSERT_EQ(v, 1);
  }
  EXPECT_EQ(KelmList<unsigned char>::font(0, true).width, 0u);
  EXPECT_EQ(KelmList<unsigned char>::font(1, false)[300].width, 2u);  // max(1, 12/13) + 1
}

TEST(Fonts, VariableWidthAtThePreviewHeight) {
  // Base font 3 shrunk to 49 x 57, cropped to the ink, 3 spacing columns
  // (one on the left, two on the right).
  const KelmList<unsigned char>& font = KelmList<unsigned char>::font(57, true);
  ASSERT_EQ(font.width, 512u);
  EXPECT_EQ(font[0].height, 57u);
  for (unsigned int c = 0; c < 256; ++c) {
    const Kelm<unsigned char>& mask = font[256 + c];
    ASSERT_EQ(mask.height, 57u);
    ASSERT_EQ(font[c].width, mask.width);
    int first, last;
    ink_columns(mask, first, last);
    if (c == 32) {
      EXPECT_EQ(first, -1);
      EXPECT_EQ(mask.width, font[256 + 'f'].width);  // the space rule
    } else if (wants_ink(c)) {
      EXPECT_EQ(first, 1) << c;
      EXPECT_EQ(last, static_cast<int>(mask.width) - 3) << c;
      EXPECT_LE(mask.width, 52u);
    } else {
      EXPECT_EQ(first, -1) << c;
      EXPECT_EQ(mask.width, 49u + 3) << c;  // no ink: the whole scaled width
    }
  }
  // Glyphs are narrower than the cell, letters of different widths.
  EXPECT_LT(font[256 + 'i'].width, font[256 + 'm'].width);
}

TEST(Fonts, CropToInk) {
  KelmList<unsigned char> list(300);
  for (unsigned int i = 0; i < 300; ++i) {
    list[i].assign(8, 2, 1, 1);
    std::fill(list[i].begin(), list[i].end(), 0);
  }
  list[5](2, 0) = 9;
  list[5](4, 1) = 7;
  list[102](1, 1) = 1;  // 'f': one column
  list[102](3, 0) = 1;  // three columns wide
  const KelmList<unsigned char> res = list.get_crop_font_glyphs();
  ASSERT_EQ(res.width, 300u);
  EXPECT_EQ(res[5].width, 3u);
  EXPECT_EQ(res[5](0, 0), 9);
  EXPECT_EQ(res[5](2, 1), 7);
  EXPECT_EQ(res[6].width, 8u);  // no ink: full width
  EXPECT_EQ(res[102].width, 3u);
  EXPECT_EQ(res[32].width, 3u);   // the space takes the width of 'f'
  EXPECT_EQ(res[288].width, 3u);  // and so does its mask
  list.crop_font();
  EXPECT_EQ(list[5].width, 3u);
}

TEST(Fonts, CacheEvictsTheOldestWhileAHeldFontSurvives) {
  const kelm::Font_handle first = kelm::font_handle(30, false);
  const Kelm<unsigned char> a(first->data[256 + 'a'], false);
  EXPECT_EQ(kelm::font_handle(30, false), first);  // a hit
  EXPECT_NE(kelm::font_handle(30, true), first);   // the other flag is another font
  for (unsigned int h = 31; h < 46; ++h) kelm::font_handle(h, false);
  // 17 fonts asked: the first one built is gone from the cache but lives on
  // in its handle.
  const kelm::Font_handle again = kelm::font_handle(30, false);
  EXPECT_NE(again, first);
  ASSERT_EQ(first->width, 512u);
  const Kelm<unsigned char>& held = first->data[256 + 'a'];
  ASSERT_EQ(held.size(), a.size());
  for (uint64 i = 0; i < a.size(); ++i) ASSERT_EQ(held[i], a[i]);
  EXPECT_EQ(again->data[256 + 'a'].width, a.width);
}

TEST(Fonts, FailedBuildLeavesNoFont) {
  // A height beyond the int sizes of the resize: the error propagates and
  // nothing is cached, so the next request fails the same way instead of
  // finding a partial font.
  for (int i = 0; i < 2; ++i) EXPECT_THROW(kelm::font_handle(0x80000000U, false), KelmArgumentException);
  EXPECT_EQ(KelmList<unsigned char>::font(13, false)[0].height, 13u);
}

TEST(Fonts, ConcurrentRequestsKeepTheirFonts) {
  std::atomic<int> failures(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 12; ++i) {
        const unsigned int h = 14 + static_cast<unsigned int>((t * 5 + i * 3) % 20);
        const KelmList<unsigned char>& font = KelmList<unsigned char>::font(h, (i & 1) != 0);
        if (font.width != 512 || font[0].height != h) ++failures;
        for (unsigned int c = 256; c < 512; c += 17) {
          unsigned int sum = 0;
          for (unsigned char v : font[c]) sum += v;
          if (font[c].height != h) ++failures;
          kelm::ignore_value(sum);
        }
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}
