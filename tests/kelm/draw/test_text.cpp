// Text rendering: sizing an empty image to the text, advances, tabs and line
// feeds, colours and background boxes, the printf-style forms with the
// built-in fonts and the interpreter's coloured form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kelm/core/list.h"

using namespace kelm_library;

namespace {

// A font list of n images: glyph c is (1 + c % 3) x 2, colour 1 in 3
// channels, and from image 256 on its mask, 255 everywhere.
KelmList<unsigned char> toy_font(unsigned int n = 512) {
  KelmList<unsigned char> font(n);
  for (unsigned int c = 0; c < n && c < 256; ++c) {
    const unsigned int w = 1 + c % 3;
    font[c].assign(w, 2, 1, 3);
    for (unsigned char& v : font[c]) v = 1;
    if (c + 256 < n) {
      font[c + 256].assign(w, 2, 1, 1);
      for (unsigned char& v : font[c + 256]) v = 255;
    }
  }
  return font;
}

unsigned int width_of(const char* text) {
  unsigned int w = 0;
  for (const char* p = text; *p; ++p) w += 1 + static_cast<unsigned char>(*p) % 3;
  return w;
}

}  // namespace

TEST(Text, EmptyImageTakesTheSizeOfTheText) {
  const KelmList<unsigned char> font = toy_font();
  const float one = 1;
  const struct { const char* text; int x0, y0; unsigned int w, h; } cases[] = {
    { "abc", 0, 0, width_of("abc"), 2 },
    { "abc\n", 0, 0, width_of("abc"), 4 },
    { "ab\nabc", 0, 0, width_of("abc"), 4 },
    { "a\tb", 0, 0, width_of("a") + 4 * width_of(" ") + width_of("b"), 2 },
    { "abc", 3, 2, width_of("abc") + 3, 4 },
    { "", 3, 2, 3, 2 },
    { "\n", 0, 0, 0, 0 },
  };
  for (const auto& t : cases) {
    Kelm<float> img;
    img.draw_text(t.x0, t.y0, t.text, &one, static_cast<const float*>(nullptr), 1, font, true);
    EXPECT_EQ(img.width, t.w) << t.text;
    EXPECT_EQ(img.height, t.h) << t.text;
    if (!img.is_empty()) {
      EXPECT_EQ(img.depth, 1u);
      EXPECT_EQ(img.spectrum, 1u);  // a native font sizes one channel
      // The x0 columns and y0 rows before the text stay 0.
      for (unsigned int y = 0; y < img.height; ++y)
        for (unsigned int x = 0; x < img.width; ++x) {
          if (x < static_cast<unsigned int>(t.x0) || y < static_cast<unsigned int>(t.y0)) {
            EXPECT_EQ(img(x, y), 0);
          }
        }
    }
  }
  // A font that is not native sizes the channels of its image 0.
  Kelm<float> img;
  const float three[3] = { 1, 1, 1 };
  img.draw_text(0, 0, "ab", three, static_cast<const float*>(nullptr), 1, font, false);
  EXPECT_EQ(img.spectrum, 3u);
}

TEST(Text, AdvancesTabsAndLineFeeds) {
  const KelmList<unsigned char> font = toy_font();
  const float fg = 5;
  Kelm<float> img(40, 6, 1, 1, 0.0f);
  // Line feed back to x0 = 2, tab by 4 spaces (width 30 % 3 + 1 = 3 each).
  img.draw_text(2, 1, "a\n\tb", &fg, static_cast<const float*>(nullptr), 1, font, true);
  const unsigned int wa = width_of("a"), wb = width_of("b");
  for (unsigned int y = 0; y < 6; ++y)
    for (unsigned int x = 0; x < 40; ++x) {
      const bool in_a = y >= 1 && y < 3 && x >= 2 && x < 2 + wa;
      const bool in_b = y >= 3 && y < 5 && x >= 2 + 12 && x < 2 + 12 + wb;
      EXPECT_EQ(img(x, y), in_a || in_b ? 5.0f : 0.0f) << x << "," << y;
    }
  // Codes from 128 up are glyphs like the others; codes beyond the font's
  // images are passed over without advance.
  Kelm<float> wide;
  const char high[] = { static_cast<char>(200), static_cast<char>(255), 0 };
  wide.draw_text(0, 0, high, &fg, static_cast<const float*>(nullptr), 1, font, true);
  EXPECT_EQ(wide.width, width_of(high));
  const KelmList<unsigned char> short_font = toy_font(100);
  Kelm<float> cut;
  cut.draw_text(0, 0, high, &fg, static_cast<const float*>(nullptr), 1, short_font, false);
  EXPECT_TRUE(cut.is_empty());
}

TEST(Text, ColoursBackgroundAndMasks) {
  KelmList<unsigned char> font = toy_font();
  // Glyph 'a' (2 wide): mask 0 in its second column.
  font[256 + 'a'](1, 0) = font[256 + 'a'](1, 1) = 0;
  Kelm<float> img(4, 2, 1, 3, 7.0f);
  const unsigned char fg[3] = { 255, 1, 0 }, bg[3] = { 10, 20, 30 };
  img.draw_text(0, 0, "a", fg, bg, 1, font, true);
  for (unsigned int y = 0; y < 2; ++y) {
    EXPECT_EQ(img(0, y, 0, 0), 255);  // glyph 1 x 255
    EXPECT_EQ(img(0, y, 0, 1), 1);    // a component of 1 leaves the glyph
    EXPECT_EQ(img(0, y, 0, 2), 0);
    EXPECT_EQ(img(1, y, 0, 0), 10);   // masked out: the background box
    EXPECT_EQ(img(1, y, 0, 2), 30);
    EXPECT_EQ(img(2, y, 0, 0), 7);    // beyond the glyph's box
  }
  // A code without mask (the font holds fewer images) gets no box.
  const KelmList<unsigned char> no_masks = toy_font(256);
  Kelm<float> img2(4, 2, 1, 3, 7.0f);
  const float ffg[3] = { 2, 2, 2 }, fbg[3] = { 9, 9, 9 };
  img2.draw_text(0, 0, "a", ffg, fbg, 1, no_masks, true);
  EXPECT_EQ(img2(0, 0, 0, 0), 2);
  EXPECT_EQ(img2(2, 0, 0, 0), 7);
  // Errors: an empty font; a null text draws nothing.
  EXPECT_THROW(img2.draw_text(0, 0, "a", ffg, fbg, 1, KelmList<unsigned char>(), true), KelmArgumentException);
  EXPECT_NO_THROW(img2.draw_text(0, 0, static_cast<const char*>(nullptr), ffg, fbg, 1, KelmList<unsigned char>(), true));
}

TEST(Text, BuiltInFontsThroughPrintfForms) {
  const float one = 1;
  // Formatted text is cut to 2047 characters.
  const std::string long_text(3000, 'a');
  Kelm<float> img;
  img.draw_text(0, 0, "%s", &one, 0, 1, 13, long_text.c_str());
  const KelmList<unsigned char>& font = KelmList<unsigned char>::font(13, true);
  EXPECT_EQ(img.width, 2047 * font['a'].width);
  EXPECT_EQ(img.height, 13u);
  // Every byte from 1 to 255 but tab and line feed draws and advances.
  std::string bytes;
  unsigned int expected = 0;
  for (int c = 1; c < 256; ++c)
    if (c != '\t' && c != '\n') {
      bytes += static_cast<char>(c);
      expected += font[c].width;
    }
  Kelm<float> all;
  all.draw_text(0, 0, "%s", &one, 0, 1, 13, bytes.c_str());
  EXPECT_EQ(all.width, expected);
  float peak = 0;
  for (float v : all) peak = std::max(peak, v);
  EXPECT_EQ(peak, 1.0f);
  // Height 0 draws nothing.
  Kelm<float> zero(3, 3, 1, 1, 0.0f);
  zero.draw_text(0, 0, "%s", &one, 0, 1, 0, "abc");
  for (float v : zero) EXPECT_EQ(v, 0.0f);
  // The preview's form: unsigned char colours with a background.
  Kelm<float> label(60, 20, 1, 3, 0.0f);
  const unsigned char white[3] = { 255, 255, 255 }, grey[3] = { 64, 64, 64 };
  label.draw_text(2, 2, "Error %d", white, grey, 1, 13, 42);
  EXPECT_EQ(label(2, 2, 0, 1), 64);  // the band of boxes under the text
  float brightest = 0;
  for (float v : label) brightest = std::max(brightest, v);
  EXPECT_EQ(brightest, 255.0f);
}

TEST(Text, ColouredForm) {
  const float color[2] = { 2, 3 };
  Kelm<float> img;
  img.draw_text_colored(0, 0, "%d", color, 0, 1, 23, 2);  // the text is never a format
  ASSERT_EQ(img.spectrum, 2u);
  const KelmList<unsigned char>& font = KelmList<unsigned char>::font(23, true);
  EXPECT_EQ(img.width, font['%'].width + font['d'].width);
  EXPECT_EQ(img.height, 23u);
  float peak = 0;
  for (unsigned int y = 0; y < img.height; ++y)
    for (unsigned int x = 0; x < img.width; ++x) {
      EXPECT_FLOAT_EQ(img(x, y, 0, 1), 1.5f * img(x, y, 0, 0));
      peak = std::max(peak, img(x, y, 0, 0));
    }
  EXPECT_EQ(peak, 2.0f);
  // Height 0 or an empty text: 1 x 1 x 1 x nb_channels zeros; 0 channels: empty.
  Kelm<float> none;
  none.draw_text_colored(0, 0, "abc", color, 0, 1, 0, 2);
  EXPECT_EQ(none.width, 1u);
  EXPECT_EQ(none.spectrum, 2u);
  EXPECT_EQ(none[0], 0.0f);
  Kelm<float> blank;
  blank.draw_text_colored(0, 0, "", color, 0, 1, 13, 2);
  EXPECT_EQ(blank.width, 1u);
  EXPECT_EQ(blank.spectrum, 2u);
  Kelm<float> gone;
  gone.draw_text_colored(0, 0, "abc", color, 0, 1, 13, 0);
  EXPECT_TRUE(gone.is_empty());
  // On an image, the text is drawn in the colour.
  Kelm<float> on(30, 15, 1, 2, 0.0f);
  on.draw_text_colored(0, 0, "x", color, 0, 1, 13, 2);
  float p0 = 0, p1 = 0;
  for (unsigned int i = 0; i < 30 * 15; ++i) {
    p0 = std::max(p0, on[i]);
    p1 = std::max(p1, on[30 * 15 + i]);
  }
  EXPECT_EQ(p0, 2.0f);
  EXPECT_EQ(p1, 3.0f);
}
