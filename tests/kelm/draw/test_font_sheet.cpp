// The built-in fonts drawn through the text functions at many heights: no
// glyph vanishes when a font is scaled. With KELM_FONT_SHEET set to a file
// name, the lines drawn are also written there as a PNG picture, for looking
// at the fonts.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kelm/core/list.h"

using namespace kelm_library;

namespace {

// Codes 33 to 126 and 161 to 255 must leave ink. The rest, among them the plain space (32) and the
// codes 127 to 160, must stay blank, so the height test checks them for a peak of 0.
bool wants_ink(unsigned int c) { return (c >= 33 && c <= 126) || (c >= 161 && c <= 255); }

std::string printable_characters() {
  std::string s;
  for (unsigned int c = 33; c < 256; ++c)
    if (wants_ink(c)) s += static_cast<char>(c);
  return s;
}

// Returns false when the file cannot be opened, when libpng fails or when closing fails.
bool write_png(const char* path, const Kelm<float>& img) {
  std::FILE* const file = std::fopen(path, "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // setjmp gives 0 on the first pass. Without an error handler of its own, libpng reports a later
  // failure by jumping back here with a nonzero value, so one branch frees the structures and
  // closes the file in either case.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(img.width);
  for (unsigned int y = 0; y < img.height; ++y) {
    for (unsigned int x = 0; x < img.width; ++x) {
      // Clamping comes before the cast because converting a float outside 0 to 255 to a byte is
      // undefined; fractions are cut, so 254.9 is stored as 254.
      const float v = std::min(std::max(img(x, y), 0.0f), 255.0f);
      row[x] = static_cast<png_byte>(v);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // fclose flushes what is still buffered, so a full disk may show up here for the first time.
  return std::fclose(file) == 0;
}

}  // namespace

TEST(FontSheet, EveryGlyphLeavesInkAtEveryHeight) {
  const unsigned int heights[] = { 6, 8, 10, 12, 13, 16, 20, 23, 32, 40, 53, 57, 80, 103, 130 };
  for (unsigned int h : heights) {
    const KelmList<unsigned char>& font = KelmList<unsigned char>::font(h, true);
    for (unsigned int c = 0; c < 256; ++c) {
      unsigned char peak = 0;
      // Entries from 256 on are the glyph masks; the first 256 are the colour images.
      for (unsigned char v : font[256 + c]) peak = std::max(peak, v);
      if (wants_ink(c)) {
        // Below 13, the smallest base font, glyphs are shrunk and thin strokes fade, hence the
        // weaker limit of 40.
        EXPECT_GE(peak, h >= 13 ? 128 : 40) << "height " << h << " code " << c;
      } else {
        EXPECT_EQ(peak, 0) << "height " << h << " code " << c;
      }
    }
  }
}

TEST(FontSheet, DrawsThePicture) {
  // Without the variable the drawing and its checks still run; just the writing is skipped.
  const char* const path = std::getenv("KELM_FONT_SHEET");
  // Lines of text at the heights of the four base fonts, the preview's 57 and
  // a few scaled ones, each wrapped to the sheet's width.
  const std::string chars = printable_characters();
  // The accented letters are single Latin-1 bytes. Some literals are split because a hex escape
  // swallows any hex digits that follow: "\xe7ade" would read as one escape.
  const char* const samples[] = { "The quick brown fox jumps over the lazy dog. 0123456789",
                                  "Cannot read file 'input.png': no such file or directory (error 2).",
                                  "\xc0 bient\xf4t, na\xefve fa\xe7" "ade, \xc5ngstr\xf6m, \xdc" "ber Stra\xdf" "e, \xa9 \xbd \xb1 5\xb0" };
  const unsigned int heights[] = { 13, 23, 53, 103, 57, 40, 20, 16, 10, 8 };
  const unsigned int sheet_width = 3300;
  std::vector<Kelm<float>> lines;
  const float one = 1;
  for (unsigned int h : heights) {
    Kelm<float> label;
    label.draw_text(0, 0, "height %u", &one, 0, 1, 13, h);
    lines.push_back(label);
    std::vector<std::string> texts(samples, samples + 3);
    // Assumes a character about 0.7 of the height wide: height 103 gives 33000 / 721 = 45
    // characters, so the 189 printable ones take five lines. The minimum of 8 also keeps the
    // loop's step from being zero.
    const unsigned int per_line = std::max(8u, sheet_width * 10 / (h * 7));
    for (std::size_t i = 0; i < chars.size(); i += per_line) texts.push_back(chars.substr(i, per_line));
    for (const std::string& t : texts) {
      Kelm<float> line;
      // The text goes through "%s" because the printable characters include '%', which would be
      // read as a conversion in a format.
      line.draw_text(0, 0, "%s", &one, 0, 1, h, t.c_str());
      ASSERT_FALSE(line.is_empty());
      EXPECT_EQ(line.height, h);
      lines.push_back(line);
    }
  }
  // The preview's message label: light text on a dark band.
  Kelm<float> label(sheet_width, 70, 1, 1, 255.0f);
  const unsigned char fg = 250, bg = 40;
  label.draw_text(10, 6, "*** Error in gui_preview *** Command '%s' has no argument.", &fg, &bg, 1, 57, "resize");
  unsigned int total = 0;
  for (const Kelm<float>& l : lines) total += l.height + 4;
  // The label band sits 6 rows below the last gap; 6 + 70 + 4 rows of margin make up label.height
  // + 10.
  Kelm<float> sheet(sheet_width, total + label.height + 10, 1, 1, 255.0f);
  unsigned int y = 0;
  for (const Kelm<float>& l : lines) {
    Kelm<float> ink(l, false);
    // Text was drawn with the value 1 on 0, so ink becomes 0 and background 255. The copy leaves
    // the stored line unchanged.
    for (float& v : ink) v = 255 - 255 * v;  // black ink on white
    sheet.draw_image(4, static_cast<int>(y), 0, 0, ink, 1);
    y += l.height + 4;
  }
  sheet.draw_image(0, static_cast<int>(y + 6), 0, 0, label, 1);
  if (path) {
    EXPECT_TRUE(write_png(path, sheet)) << path;
  }
}
