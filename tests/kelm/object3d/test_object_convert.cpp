// Conversions between 3D objects and Kelm3d buffers: layout and defaults,
// shared textures and back-references, byte colours, values that would read
// as markers, decoding of buffers that passed only the quick check, and the
// in-place forms.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "kelm/object3d/object_convert.h"
#include "tests/kelm/core/capture.h"
#include "tests/kelm/object3d/helpers.h"

using namespace kelm_library;
using namespace kelm_test;

namespace {

const float nan_value = std::numeric_limits<float>::quiet_NaN();
typedef std::vector<float> Values;

Values vector_of(const Kelm<float>& img) { return values_of(img); }
// Copies the values in memory order for any value type, which lets index and byte images be
// compared with a literal vector.
template<typename T> std::vector<T> vals(const Kelm<T>& img) { return std::vector<T>(img.data, img.data + img.size()); }

// The label is printed with each failed dimension, since the failing line alone would not tell
// which caller was being checked.
void expect_sizes(const Kelm<float>& img, unsigned int w, unsigned int h, unsigned int d, unsigned int s,
                  const char* what) {
  EXPECT_EQ(img.width, w) << what;
  EXPECT_EQ(img.height, h) << what;
  EXPECT_EQ(img.depth, d) << what;
  EXPECT_EQ(img.spectrum, s) << what;
}

// Vertex i = (i, 10 + i, 20 + i).
Kelm<float> vertices(unsigned int V) {
  // No fill value is given, so the loop has to write all three rows. The distinct tens show a
  // mix-up of layouts: the image stores 0, 1, 2, 10, 11, ... while a buffer stores vertex by
  // vertex, 0, 10, 20, 1, 11, ...
  Kelm<float> v(V, 3, 1, 1);
  for (unsigned int i = 0; i < V; ++i) {
    v(i, 0) = static_cast<float>(i);
    v(i, 1) = static_cast<float>(10 + i);
    v(i, 2) = static_cast<float>(20 + i);
  }
  return v;
}

// The three numbers are channels of one pixel, the shape a plain colour has after decoding.
Kelm<float> rgb(float r, float g, float b) { return image<float>(1, 1, 1, 3, { r, g, b }); }

}  // namespace

TEST(Object3dConvert, LayoutDefaultsAndRoundTrip) {
  const Kelm<float> v = vertices(3);
  // Sizes 3, 1 and 2 make the primitive section uneven, so a reader has to use each leading count
  // to find the next primitive.
  const KelmList<unsigned int> prims = primitives({ { 0, 1, 2 }, { 1 }, { 0, 2 } });
  KelmList<float> colors;
  colors.insert(rgb(1, 2, 3));
  // 3 primitives, 1 colour, no opacities: two default colours, three opacities 1.
  const Kelm<float> buffer = v.get_object3dtoKelm3d(prims, colors, true);
  // Sections in order: 8 header values, 9 for vertices, 9 for primitives (each a count and its
  // indices), 9 for colours and 3 for opacities, 38 in all.
  const Values expected = header(3, 3) + Values{ 0, 10, 20, 1, 11, 21, 2, 12, 22 } +
                          Values{ 3, 0, 1, 2, 1, 1, 2, 0, 2 } + Values{ 1, 2, 3, 200, 200, 200, 200, 200, 200 } +
                          Values{ 1, 1, 1 };
  expect_sizes(buffer, 1, static_cast<unsigned int>(expected.size()), 1, 1, "buffer");
  EXPECT_TRUE(same_bits(vector_of(buffer), expected));
  EXPECT_TRUE(buffer.is_valid_Kelm3d(true));

  KelmList<unsigned int> p;
  KelmList<float> c, o;
  // The vertices are the return value, while primitives, colours and opacities replace the
  // contents of the three lists. The last argument selects the full check.
  const Kelm<float> back = buffer.get_Kelm3dtoobject3d(p, c, o, true);
  expect_sizes(back, 3, 3, 1, 1, "vertices");
  EXPECT_TRUE(same_bits(vector_of(back), vector_of(v)));
  ASSERT_EQ(p.width, 3u);
  EXPECT_EQ(vals(p[0]), (std::vector<unsigned int>{ 0, 1, 2 }));
  // A decoded primitive is a single column, so its height is the number of its values.
  EXPECT_EQ(p[1].height, 1u);
  EXPECT_EQ(vals(p[2]), (std::vector<unsigned int>{ 0, 2 }));
  ASSERT_EQ(c.width, 3u);
  expect_sizes(c[0], 1, 1, 1, 3, "plain colour");
  EXPECT_EQ(vector_of(c[0]), (Values{ 1, 2, 3 }));
  // Defaults are real entries once encoded: one colour went in and three come out, the added ones
  // at 200.
  EXPECT_EQ(vector_of(c[2]), (Values{ 200, 200, 200 }));
  ASSERT_EQ(o.width, 3u);
  expect_sizes(o[1], 1, 1, 1, 1, "plain opacity");
  EXPECT_EQ(o[1][0], 1.0f);

  // The other forms without colours or opacities.
  EXPECT_TRUE(same_bits(vector_of(v.get_object3dtoKelm3d(primitives({ { 2 } }), false)),
                        header(3, 1) + Values{ 0, 10, 20, 1, 11, 21, 2, 12, 22, 1, 2, 200, 200, 200, 1 }));
  // An empty object is the 8 header values, valid for both checks.
  const Kelm<float> empty = Kelm<float>().get_object3dtoKelm3d(KelmList<unsigned int>(), true);
  EXPECT_TRUE(same_bits(vector_of(empty), header(0, 0)));
  EXPECT_TRUE(empty.is_valid_Kelm3d(false) && empty.is_valid_Kelm3d(true));
  // Vertices without primitives: a buffer the checker refuses.
  char message[1024];
  // Encoding accepts vertices without primitives even with the full object check, but the buffer
  // check is stricter and refuses the result in its quick form.
  EXPECT_FALSE(v.get_object3dtoKelm3d(KelmList<unsigned int>(), true).is_valid_Kelm3d(false, message));
  EXPECT_STREQ(message, "Kelm3d (3,0) defines 3 vertices but no primitive");
}

TEST(Object3dConvert, SharedTextureIsOneImageAndAReference) {
  const Kelm<float> v = vertices(3);
  // Nine values make a textured triangle: three vertex indices followed by three pairs of texture
  // coordinates.
  const KelmList<unsigned int> prims = primitives({ { 0, 1, 2, 0, 0, 1, 0, 0, 1 }, { 2, 1, 0, 0, 0, 1, 0, 0, 1 } });
  KelmList<float> colors;
  colors.insert(image<float>(2, 2, 1, 3, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }));
  colors.insert(colors[0], ~0U, true);  // second primitive: a view of the first texture
  const Kelm<float> buffer = v.get_object3dtoKelm3d(prims, colors, true);
  // An image entry is -128, width, height, channels and then its values. A reference is -128, the
  // index of an earlier entry and two zeros, so the second texture costs 4 values instead of 16.
  const Values expected = header(3, 2) + Values{ 0, 10, 20, 1, 11, 21, 2, 12, 22 } +
                          Values{ 9, 0, 1, 2, 0, 0, 1, 0, 0, 1, 9, 2, 1, 0, 0, 0, 1, 0, 0, 1 } +
                          Values{ -128, 2, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } +
                          Values{ -128, 0, 0, 0 } + Values{ 1, 1 };
  EXPECT_TRUE(same_bits(vector_of(buffer), expected));
  EXPECT_TRUE(buffer.is_valid_Kelm3d(true));

  KelmList<unsigned int> p;
  KelmList<float> c, o;
  buffer.get_Kelm3dtoobject3d(p, c, o, false);
  ASSERT_EQ(c.width, 2u);
  EXPECT_FALSE(c[0].is_shared);
  // The reference is decoded as a view of c[0]'s values, so c[1] is usable only while c[0] keeps
  // that buffer.
  EXPECT_TRUE(c[1].is_shared);
  EXPECT_EQ(c[1].data, c[0].data);
  expect_sizes(c[1], 2, 2, 1, 3, "view");
  // Re-encoding writes the reference again.
  EXPECT_TRUE(same_bits(vector_of(v.get_object3dtoKelm3d(p, c, o, true)), expected));

  // Decoded as views: the texture is its 12 values inside the buffer (after
  // the 8 header values, 9 vertex values, 20 primitive values and the
  // entry's 4 leading values), the reference a view of it, the opacities
  // copies of their own.
  KelmList<unsigned int> pv;
  KelmList<float> cv, ov;
  // The last two arguments turn the full check off and the views on. Views point into the buffer,
  // so it has to outlive cv.
  kelm::object3d_detail::decode_Kelm3d(buffer, pv, cv, ov, false, true);
  ASSERT_EQ(cv.width, 2u);
  EXPECT_TRUE(cv[0].is_shared);
  // 8 + 9 + 20 + 4 = 41, the position of the texture's first value.
  EXPECT_EQ(cv[0].data, buffer.data + 41);
  expect_sizes(cv[0], 2, 2, 1, 3, "texture view");
  EXPECT_EQ(vector_of(cv[0]), vector_of(c[0]));
  EXPECT_EQ(cv[1].data, cv[0].data);
  ASSERT_EQ(ov.width, 2u);
  // Opacities stay owned copies even when textures are decoded as views.
  EXPECT_FALSE(ov[0].is_shared);
  EXPECT_EQ(ov[0][0], 1.0f);
}

TEST(Object3dConvert, ReferencesGoToTheFirstEntryWithTheBuffer) {
  // Four points on one vertex; colour 0 a 1 x 1 two-channel image, colour 2 plain.
  const auto buffer_with = [](const Values& colour1, const Values& colour3) {
    // Only colours 1 and 3 vary. Everything around them is fixed, so a difference between two
    // buffers comes from how those two entries were written.
    return column(header(1, 4) + Values{ 0, 0, 0 } + Values{ 1, 0, 1, 0, 1, 0, 1, 0 } +
                  Values{ -128, 1, 1, 2, 5, 6 } + colour1 + Values{ 7, 8, 9 } + colour3 + Values{ 1, 1, 1, 1 });
  };
  const Values colour_section_end = Values{ 7, 8, 9 };
  // With the chain, colours 0, 1 and 3 end up on one buffer. Without it, colour 1 has its own
  // values 3 and 4, and only colour 3 shares them.
  for (const bool chain : { true, false }) {
    // colour 3 refers to colour 1, itself a reference to colour 0 (chain) or an image.
    const Kelm<float> buffer =
        buffer_with(chain ? Values{ -128, 0, 0, 0 } : Values{ -128, 1, 1, 2, 3, 4 }, Values{ -128, 1, 0, 0 });
    ASSERT_TRUE(buffer.is_valid_Kelm3d(true));
    KelmList<unsigned int> p;
    KelmList<float> c, o;
    const Kelm<float> v = buffer.get_Kelm3dtoobject3d(p, c, o, true);
    EXPECT_EQ(c[3].data, c[1].data);
    // A reference to a reference is resolved down to the owning image, so colour 3 points at
    // colour 0's values in the chained case only.
    EXPECT_EQ(c[3].data == c[0].data, chain);
    const Kelm<float> again = v.get_object3dtoKelm3d(p, c, o, true);
    // The chain is not preserved: colour 3 was read as a reference to entry 1 but is written as
    // one to entry 0, the first entry holding that address. Without the chain, entry 1 is that
    // first holder and the buffer comes back unchanged.
    const Kelm<float> expected =
        buffer_with(chain ? Values{ -128, 0, 0, 0 } : Values{ -128, 1, 1, 2, 3, 4 },
                    chain ? Values{ -128, 0, 0, 0 } : Values{ -128, 1, 0, 0 });
    EXPECT_TRUE(same_bits(vector_of(again), vector_of(expected))) << chain;

    // An unshared copy of colour 3 is written in full.
    Kelm<float> unshared(c[3], false);
    c[3].swap(unshared);
    const Kelm<float> full = v.get_object3dtoKelm3d(p, c, o, true);
    // Colour 3 now carries the pixels it had resolved to: 5 and 6 from colour 0 in the chain, 3
    // and 4 from colour 1 otherwise.
    const Kelm<float> expected_full =
        buffer_with(chain ? Values{ -128, 0, 0, 0 } : Values{ -128, 1, 1, 2, 3, 4 },
                    chain ? Values{ -128, 1, 1, 2, 5, 6 } : Values{ -128, 1, 1, 2, 3, 4 });
    EXPECT_TRUE(same_bits(vector_of(full), vector_of(expected_full))) << chain;
  }
  // A view of part of a texture (same address, other sizes) is written in
  // full: a reference would give it the whole texture's sizes.
  KelmList<float> colors;
  colors.insert(image<float>(2, 1, 1, 2, { 1, 2, 3, 4 }));
  // Channel 0 begins where the whole image does, so the two entries have the same address but 2 x
  // 1 x 1 x 1 against 2 x 1 x 1 x 2. The address alone is therefore not enough for a reference.
  colors.insert(colors[0].get_shared_channels(0, 0), ~0U, true);
  const Kelm<float> buffer = vertices(1).get_object3dtoKelm3d(primitives({ { 0 }, { 0 } }), colors, true);
  EXPECT_TRUE(same_bits(vector_of(buffer), header(1, 2) + Values{ 0, 10, 20, 1, 0, 1, 0 } +
                                               Values{ -128, 2, 1, 2, 1, 2, 3, 4, -128, 2, 1, 1, 1, 2, 1, 1 }));
}

TEST(Object3dConvert, ByteColoursRoundTripAndWrap) {
  const Kelm<float> v = vertices(1);
  const KelmList<unsigned int> prims = primitives({ { 0 } });
  KelmList<unsigned char> bytes;
  bytes.insert(image<unsigned char>(1, 1, 1, 3, { 255, 0, 128 }));
  // Bytes are stored as plain numbers, with no scaling: 255 stays 255.
  const Kelm<float> buffer = v.get_object3dtoKelm3d(prims, bytes, true);
  EXPECT_TRUE(same_bits(vector_of(buffer), header(1, 1) + Values{ 0, 10, 20, 1, 0, 255, 0, 128, 1 }));
  KelmList<unsigned int> p;
  KelmList<unsigned char> c;
  KelmList<float> o;
  buffer.get_Kelm3dtoobject3d(p, c, o, true);
  ASSERT_EQ(c.width, 1u);
  EXPECT_EQ(vals(c[0]), (std::vector<unsigned char>{ 255, 0, 128 }));

  // Values are truncated and keep their low 8 bits (300 gives 44, -5 gives
  // 251, NaN 0); an image entry and a reference to it decode as bytes too.
  const Kelm<float> odd = column(header(1, 3) + Values{ 0, 0, 0 } + Values{ 1, 0, 1, 0, 1, 0 } +
                                 Values{ 300, -5, nan_value, -128, 3, 1, 1, 255.9f, 12.7f, 0.5f, -128, 1, 0, 0 } +
                                 Values{ 1, 1, 1 });
  // The lists still hold the previous result. Decoding resizes them, so c grows from one entry to
  // three.
  odd.get_Kelm3dtoobject3d(p, c, o, true);
  ASSERT_EQ(c.width, 3u);
  EXPECT_EQ(vals(c[0]), (std::vector<unsigned char>{ 44, 251, 0 }));
  EXPECT_EQ(c[1].width, 3u);
  // Truncation, not rounding: 255.9 gives 255, 12.7 gives 12 and 0.5 gives 0.
  EXPECT_EQ(vals(c[1]), (std::vector<unsigned char>{ 255, 12, 0 }));
  EXPECT_TRUE(c[2].is_shared);
  EXPECT_EQ(c[2].data, c[1].data);
  // In place, with byte colours.
  Kelm<float> in_place(odd);
  // The instance itself becomes the vertex image, so the column turns into 1 x 3.
  in_place.Kelm3dtoobject3d(p, c, o, false);
  expect_sizes(in_place, 1, 3, 1, 1, "in place");
  // The in-place and returning encoders must agree for byte colours too. The copy of v keeps the
  // const original usable.
  EXPECT_TRUE(same_bits(vector_of(v.get_object3dtoKelm3d(prims, bytes, false)),
                        vector_of(Kelm<float>(v).object3dtoKelm3d(prims, bytes, false))));
}

TEST(Object3dConvert, ValuesThatWouldReadAsMarkers) {
  // A plain colour or opacity of -128 is written as a 1 x 1 image entry.
  const Kelm<float> v = vertices(1);
  const KelmList<unsigned int> prims = primitives({ { 0 }, { 0 }, { 0 } });
  KelmList<float> colors, opacities;
  // Written plainly, -128, 5, 6 would start like an image entry and the reader would take 5 and 6
  // for sizes. Only the first channel can cause this, as the marker is looked for at the start of
  // an entry.
  colors.insert(rgb(-128, 5, 6));
  opacities.insert(Kelm<float>(1, 1, 1, 1, -128.0f));
  opacities.insert(Kelm<float>(1, 1, 1, 1, 0.5f));
  const Kelm<float> buffer = v.get_object3dtoKelm3d(prims, colors, opacities, true);
  // The escaped colour takes 7 values instead of 3 and the escaped opacity 5 instead of 1. The two
  // missing colours and the third opacity are filled with 200 and 1.
  EXPECT_TRUE(same_bits(vector_of(buffer), header(1, 3) + Values{ 0, 10, 20, 1, 0, 1, 0, 1, 0 } +
                                               Values{ -128, 1, 1, 3, -128, 5, 6, 200, 200, 200, 200, 200, 200 } +
                                               Values{ -128, 1, 1, 1, -128, 0.5f, 1 }));
  ASSERT_TRUE(buffer.is_valid_Kelm3d(true));
  KelmList<unsigned int> p;
  KelmList<float> c, o;
  buffer.get_Kelm3dtoobject3d(p, c, o, true);
  // The escape leaves no trace after decoding: the entry has the same sizes as a plain colour.
  expect_sizes(c[0], 1, 1, 1, 3, "colour");
  EXPECT_EQ(vector_of(c[0]), (Values{ -128, 5, 6 }));
  expect_sizes(o[0], 1, 1, 1, 1, "opacity");
  EXPECT_EQ(o[0][0], -128.0f);

  // The same for the values of an opacity image.
  const Kelm<float> with_image = v.get_object3dtoKelm3d(prims, KelmList<float>(),
                                                        image<float>(2, 1, 1, 1, { 0.5f, -128 }), true);
  // The image is split into one opacity per value: 0.5 plain, -128 escaped, and the default 1 for
  // the third primitive. Values(9, 200.0f) needs its parentheses, which make nine copies of 200;
  // braces would make the two values 9 and 200.
  EXPECT_TRUE(same_bits(vector_of(with_image), header(1, 3) + Values{ 0, 10, 20, 1, 0, 1, 0, 1, 0 } +
                                                   Values(9, 200.0f) + Values{ 0.5f, -128, 1, 1, 1, -128, 1 }));
  EXPECT_TRUE(with_image.is_valid_Kelm3d(true));
  EXPECT_TRUE(same_bits(vector_of(with_image),
                        vector_of(Kelm<float>(v).object3dtoKelm3d(prims, KelmList<float>(),
                                                                  image<float>(2, 1, 1, 1, { 0.5f, -128 }), true))));
}

TEST(Object3dConvert, EmptyImagesAndDepthInEntries) {
  const Kelm<float> v = vertices(1);
  const KelmList<unsigned int> prims = primitives({ { 0 }, { 0 } });
  // An empty opacity image (the full object check allows it) is written as
  // (-128, 0, 1, 1): an empty image, not a reference to entry 0.
  KelmList<float> colors, opacities;
  colors.insert(rgb(1, 2, 3));
  colors.insert(image<float>(2, 1, 2, 1, { 1, 2, 3, 4 }));  // depth 2: folded into the height
  opacities.insert(Kelm<float>());
  const Kelm<float> buffer = v.get_object3dtoKelm3d(prims, colors, opacities, true);
  // Depth 2 and height 1 become height 2, so the second colour is written as 2 x 2 with one
  // channel and its four values in unchanged order.
  EXPECT_TRUE(same_bits(vector_of(buffer), header(1, 2) + Values{ 0, 10, 20, 1, 0, 1, 0 } +
                                               Values{ 1, 2, 3, -128, 2, 2, 1, 1, 2, 3, 4 } +
                                               Values{ -128, 0, 1, 1, 1 }));
  char message[1024];
  EXPECT_TRUE(buffer.is_valid_Kelm3d(true, message)) << message;
  KelmList<unsigned int> p;
  KelmList<float> c, o;
  buffer.get_Kelm3dtoobject3d(p, c, o, true);
  // The round trip keeps the values but not the shape: a depth of 2 comes back as height.
  expect_sizes(c[1], 2, 2, 1, 1, "folded");
  EXPECT_EQ(vector_of(c[1]), (Values{ 1, 2, 3, 4 }));
  EXPECT_TRUE(o[0].is_empty());

  // An empty colour (quick check only) decodes as an empty image too.
  colors[1].assign();
  // The last argument has to be false, since the full object check refuses an empty colour. The
  // buffer produced still passes the full buffer check.
  const Kelm<float> quick = v.get_object3dtoKelm3d(prims, colors, false);
  EXPECT_TRUE(quick.is_valid_Kelm3d(true, message)) << message;
  quick.get_Kelm3dtoobject3d(p, c, o, false);
  EXPECT_TRUE(c[1].is_empty());
  // Tells an empty image apart from a reference to entry 0, which would have been decoded as a
  // shared view.
  EXPECT_FALSE(c[1].is_shared);
  // Entries (-128, 0, 5, 3) and (-128, 2, 2, 3) + 12 values.
  const Kelm<float> entries = column(header(1, 2) + Values{ 0, 0, 0, 1, 0, 1, 0 } + Values{ -128, 0, 5, 3 } +
                                     Values{ -128, 2, 2, 3 } + Values(12, 7.0f) + Values{ 1, 1 });
  entries.get_Kelm3dtoobject3d(p, c, o, true);
  EXPECT_TRUE(c[0].is_empty());
  expect_sizes(c[1], 2, 2, 1, 3, "image entry");
}

// The quick check does not look at indices, sizes or references inside the sections, so the
// decoder has to walk them itself before it writes to the caller's lists. Each case passes the
// quick check and must still be refused in both modes.
TEST(Object3dConvert, QuickCheckedBuffersAreStillWalkedBeforeDecoding) {
  kelm_test::Message_capture quiet(0);
  // Positions used below: header 0 to 7, vertices 8 to 16, primitives 17 to 23, colours 24 to 33,
  // opacities 34 to 42. Position 21 is thus the size of primitive [1], and 31 the index its colour
  // refers to.
  const Values base = header(3, 2) + Values{ 0, 0, 0, 1, 0, 0, 0, 1, 0 } + Values{ 3, 0, 1, 2, 2, 0, 2 } +
                      Values{ -128, 1, 2, 1, 10, 20, -128, 0, 0, 0 } + Values{ -128, 1, 1, 1, 0.25f, -128, 0, 0, 0 };
  // Changes a copy, so each case differs from the valid base in a single value.
  const auto set = [&base](int pos, float value) {
    Values b = base;
    b[pos] = value;
    return b;
  };
  // In the huge texture case, 1 x 1e9 x 1 values are announced at position 26 and 15 of the
  // buffer's 43 remain after position 27, so 999999985 are missing. The cut buffer ends right
  // after colour 0, leaving the 3 values of the next colour missing.
  struct Case {
    const char* name;
    Values buffer;
    std::string reason;  // the full check's
  } const cases[] = {
    { "vertex index", set(20, 7), "Kelm3d (3,2) refers to invalid vertex indices (0,1,7) in triangle primitive [0]" },
    { "packed vertex index", set(22, float_of_bits(0x80080000U)),
      "Kelm3d (3,2) refers to invalid vertex indices (524288,2) in segment primitive [1]" },
    { "primitive size", set(21, 11), "Kelm3d (3,2) defines an invalid primitive [1] of size 11" },
    { "huge primitive size", set(17, 3e9f), "Kelm3d (3,2) defines an invalid primitive [0] of size 3000000000" },
    { "self reference", set(31, 1), "Kelm3d (3,2) refers to invalid shared sprite/texture indice 1 for primitive [1]" },
    { "opacity reference", set(40, 5), "Kelm3d (3,2) refers to invalid shared opacity indice 5 for primitive [1]" },
    { "huge texture", set(26, 1e9f),
      "Kelm3d (3,2) has incomplete color/texture data for primitive [0], 999999985 values missing" },
    { "NaN size field", set(36, nan_value), "Kelm3d (3,2) has incomplete opacity data for primitive [0]" },
    { "cut after colour 0", Values(base.begin(), base.begin() + 30),
      "Kelm3d (3,2) has incomplete color/texture data for primitive [1], 3 values missing" },
  };
  for (const Case& c : cases) {
    const Kelm<float> buffer = column(c.buffer);
    // Makes sure the refusal below comes from the walk: if the quick check failed here, the case
    // would prove nothing about it.
    ASSERT_TRUE(buffer.is_valid_Kelm3d(false)) << c.name;
    // The lists start with contents of their own, so a decoder that cleared or filled them before
    // finding the fault would be noticed.
    KelmList<unsigned int> p = primitives({ { 4, 5 } });
    KelmList<float> colors, opacities;
    colors.insert(rgb(1, 2, 3));
    const unsigned int* const p0 = p[0].data;
    const float* const c0 = colors[0].data;
    for (const bool full : { false, true }) {
      try {
        buffer.get_Kelm3dtoobject3d(p, colors, opacities, full);
        ADD_FAILURE() << c.name;
      } catch (const KelmInstanceException& e) {
        // Both modes must give the full check's reason, even though only one of them asked for
        // that check.
        EXPECT_EQ(std::string(e.what()),
                  instance(buffer) + "Kelm3dtoobject3d(): image instance is not a Kelm3d (" + c.reason + ").")
            << c.name;
      }
      KelmList<unsigned char> bytes;
      EXPECT_THROW(buffer.get_Kelm3dtoobject3d(p, bytes, opacities, full), KelmInstanceException);
    }
    // The lists are as they were.
    EXPECT_EQ(p.width, 1u);
    // Same address as before the calls: the entry was not even reallocated, which a comparison of
    // values could miss.
    EXPECT_EQ(p[0].data, p0);
    EXPECT_EQ(colors.width, 1u);
    EXPECT_EQ(colors[0].data, c0);
    EXPECT_EQ(opacities.width, 0u);
  }
  // Values after the last opacity: decoded by the quick form, refused by the full one.
  const Kelm<float> longer = column(base + Values{ 0, 0 });
  KelmList<unsigned int> p;
  KelmList<float> c, o;
  // The quick form stops after the opacity of the last primitive and ignores the two extra values.
  EXPECT_EQ(longer.get_Kelm3dtoobject3d(p, c, o, false).width, 3u);
  EXPECT_EQ(p.width, 2u);
  EXPECT_THROW(longer.get_Kelm3dtoobject3d(p, c, o, true), KelmInstanceException);
  // A buffer that fails the quick check.
  const Kelm<float> short_buffer = column(Values(base.begin(), base.begin() + 7));
  try {
    short_buffer.get_Kelm3dtoobject3d(p, c, o, false);
    ADD_FAILURE();
  } catch (const KelmInstanceException& e) {
    EXPECT_EQ(std::string(e.what()), instance(short_buffer) + "Kelm3dtoobject3d(): image instance is not a Kelm3d "
                                                              "(Kelm3d has invalid dimensions (1,7,1,1)).");
  }
}

// Lists may hold views of memory owned elsewhere. Decoding into them must give the entries buffers
// of their own and leave that memory as it was.
TEST(Object3dConvert, DecodingDetachesSharedEntriesOfTheLists) {
  float outside_colour[3] = { 7, 8, 9 }, outside_opacity[2] = { 0.5f, 0.25f };
  KelmList<unsigned int> p;
  KelmList<float> c, o;
  // The last argument keeps the entry a view, so at this point writing to c[0] would change
  // outside_colour.
  c.insert(Kelm<float>(outside_colour, 1, 1, 1, 3, true), ~0U, true);
  o.insert(Kelm<float>(outside_opacity, 2, 1, 1, 1, true), ~0U, true);
  o.insert(Kelm<float>(outside_opacity, 2, 1, 1, 1, true), ~0U, true);
  // One point whose colour is a 1 x 2 image holding 1 and 2, followed by the opacity 0.75. These
  // differ from the outside arrays, so a write through an old view would show.
  const Kelm<float> buffer = column(header(1, 1) + Values{ 0, 0, 0, 1, 0, -128, 1, 2, 1, 1, 2, 0.75f });
  buffer.get_Kelm3dtoobject3d(p, c, o, true);
  EXPECT_EQ(outside_colour[0], 7.0f);
  EXPECT_EQ(outside_colour[2], 9.0f);
  EXPECT_EQ(outside_opacity[0], 0.5f);
  ASSERT_EQ(c.width, 1u);
  EXPECT_FALSE(c[0].is_shared);
  expect_sizes(c[0], 1, 2, 1, 1, "colour");
  EXPECT_EQ(vector_of(c[0]), (Values{ 1, 2 }));
  // The opacity list shrinks from two entries to one, so leftovers beyond the primitive count are
  // dropped.
  ASSERT_EQ(o.width, 1u);
  EXPECT_FALSE(o[0].is_shared);
  EXPECT_EQ(o[0][0], 0.75f);
}

TEST(Object3dConvert, InPlaceFormsAndFailures) {
  kelm_test::Message_capture quiet(0);
  const Kelm<float> v = vertices(2);
  const KelmList<unsigned int> prims = primitives({ { 0, 1 } });
  KelmList<float> colors;
  colors.insert(rgb(1, 2, 3));
  Kelm<float> owner = v.get_object3dtoKelm3d(prims, colors, true);
  const Values saved = vector_of(owner);

  // In place on a shared view of a buffer: the vertex image has another
  // count, so the assignment refuses it and the view is left as it was.
  Kelm<float> view(owner.data, owner.width, owner.height, 1, 1, true);
  KelmList<unsigned int> p;
  KelmList<float> c, o;
  // The buffer has 8 + 6 + 3 + 3 + 1 = 21 values and the vertex image 6. A shared view cannot be
  // resized, hence the exception.
  EXPECT_THROW(view.Kelm3dtoobject3d(p, c, o, false), KelmArgumentException);
  EXPECT_TRUE(view.is_shared);
  EXPECT_EQ(view.data, owner.data);
  expect_sizes(view, 1, static_cast<unsigned int>(saved.size()), 1, 1, "view");
  EXPECT_TRUE(same_bits(vector_of(owner), saved));
  // The get_ form works on the view.
  EXPECT_TRUE(same_bits(vector_of(view.get_Kelm3dtoobject3d(p, c, o, false)), vector_of(v)));
  // Same for a shared vertex image.
  Kelm<float> vertex_view(v.data, 2, 3, 1, 1, true);
  // The opposite direction: 6 shared values cannot become 21.
  EXPECT_THROW(vertex_view.object3dtoKelm3d(prims, colors, true), KelmArgumentException);
  EXPECT_EQ(vertex_view.width, 2u);

  // In place on owned images.
  Kelm<float> img(v);
  // o holds the opacity 1 decoded from the view above. Passing it explicitly gives the same buffer
  // as the default used for saved.
  img.object3dtoKelm3d(prims, colors, o, true);
  EXPECT_TRUE(same_bits(vector_of(img), saved));
  // Owned images may change size, so the same instance goes from 2 x 3 to a column of 21 and back.
  img.Kelm3dtoobject3d(p, c, o, true);
  EXPECT_TRUE(same_bits(vector_of(img), vector_of(v)));
  // Runs the in-place form without colours on a temporary. There is no comparison: it only has to
  // return without throwing.
  Kelm<float>(v).object3dtoKelm3d(prims, false);

  // An invalid object is refused with the checker's reason.
  const Kelm<float> bad(3, 5, 1, 1, 0.0f);
  try {
    bad.get_object3dtoKelm3d(KelmList<unsigned int>(), true);
    ADD_FAILURE();
  } catch (const KelmInstanceException& e) {
    EXPECT_EQ(std::string(e.what()),
              instance(bad) + "object3dtoKelm3d(): Invalid specified 3d object (3,0) (3d object (3,0) has invalid "
                              "vertex dimensions (3,5,1,1)).");
  }
  // Index 2 is out of range for two vertices, which the full check finds.
  EXPECT_THROW(v.get_object3dtoKelm3d(primitives({ { 0, 2 } }), colors, true), KelmInstanceException);
  // The quick check does not examine indices, so the same object is encoded. A caller passing
  // false has to guarantee valid indices itself.
  EXPECT_NO_THROW(v.get_object3dtoKelm3d(primitives({ { 0, 2 } }), colors, false));
}
