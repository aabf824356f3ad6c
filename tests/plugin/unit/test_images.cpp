// The dialog's pictures: rebuilt from the embedded buffers with their sizes,
// and the pixbufs over their interleaved bytes.
#include <gtest/gtest.h>

#include "plugin/images.h"

using namespace nuxa_gimp;

TEST(PluginImages, SizesAndInterleavedPixbufs) {
  struct Case {
    const Kelm<unsigned char>& image;
    GdkPixbuf* (*make)();
    unsigned int width, height;
  };
  const Case cases[] = {{logo_image(), new_logo_pixbuf, 126, 151},
                        {warning_icon_image(), new_warning_icon_pixbuf, 34, 30}};
  for (const Case& c : cases) {
    const Kelm<unsigned char>& img = c.image;
    // The size checks are fatal because the pixel reads below take their coordinates from the
    // expected width and height.
    ASSERT_EQ(img.width, c.width);
    ASSERT_EQ(img.height, c.height);
    ASSERT_EQ(img.depth, 1U);
    ASSERT_EQ(img.spectrum, 4U);
    // Corners are transparent, the centre is opaque.
    EXPECT_EQ(img(0, 0, 0, 3), 0);
    EXPECT_EQ(img(c.width / 2, c.height / 2, 0, 3), 255);

    GdkPixbuf* const pixbuf = c.make();
    ASSERT_TRUE(pixbuf);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), static_cast<int>(c.width));
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), static_cast<int>(c.height));
    // Rows must carry no padding, 504 bytes for the logo's 126 pixels, since the byte index below
    // steps rows by width alone.
    EXPECT_EQ(gdk_pixbuf_get_rowstride(pixbuf), static_cast<int>(4 * c.width));
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
    const guchar* const p = gdk_pixbuf_get_pixels(pixbuf);
    // First, middle and last columns and rows catch shifted or swapped axes; for the 34x30 icon
    // the last index is 4 * (29 * 34 + 33) + 3 = 4079, the final byte of 4080.
    for (const unsigned int x : {0U, c.width / 2, c.width - 1})
      for (const unsigned int y : {0U, c.height / 2, c.height - 1})
        for (unsigned int k = 0; k < 4; ++k) EXPECT_EQ(p[4 * (y * c.width + x) + k], img(x, y, 0, k));
    // Each case drops the reference its make call returned.
    g_object_unref(pixbuf);
  }
}
