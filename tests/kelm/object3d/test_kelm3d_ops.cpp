// Kelm3d operations: vertex transforms, reversal, colouring, merging and
// splitting on the flat buffer, primitive conversion and texture mapping.
// Buffers are written value by value; expected ones are worked by hand from
// the layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kelm/object3d/helpers.h"

using kelm_library::Kelm;
using kelm_library::KelmArgumentException;
using kelm_library::KelmInstanceException;
using kelm_library::KelmList;
using kelm_test::column;
using kelm_test::header;
using kelm_test::instance;
using kelm_test::same_bits;
using kelm_test::values_of;
typedef std::vector<float> Values;
using kelm_test::operator+;
inline Values& operator+=(Values& a, const Values& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Values compared with a list written as a sum of braced pieces.
// Bit for bit (packed slots may read as NaN); the first difference shown.
::testing::AssertionResult same_values(const Values& a, const Values& b) {
  if (same_bits(a, b)) return ::testing::AssertionSuccess();
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
  size_t k = 0;
  while (kelm_test::bits_of(a[k]) == kelm_test::bits_of(b[k])) ++k;
  return ::testing::AssertionFailure() << "value " << k << ": " << a[k] << " and " << b[k];
}
#define EXPECT_VALUES(a, ...) EXPECT_TRUE(same_values(a, (__VA_ARGS__)))

namespace {

const float M = -128;  // marker of image entries and back-references

// Two vertices, a segment (0,1) and a textured triangle with coordinates,
// a plain colour and a 1x1x3 image; a plain opacity and a back-reference
// opacity to entry 0 is not allowed, so an image opacity 1x1x1.
Values two_primitive_object() {
  return header(3, 2) + Values{ 1, 2, 3, 4, 5, 6, 7, 8, 9 } + Values{ 2, 0, 1 } +
         Values{ 9, 0, 1, 2, 10, 11, 12, 13, 14, 15 } + Values{ 10, 20, 30 } + Values{ M, 1, 1, 3, 40, 50, 60 } +
         Values{ 0.5f } + Values{ M, 1, 1, 1, 0.25f };
}

TEST(Kelm3dOps, ShiftScaleRotate) {
  Kelm<float> b = column(two_primitive_object());
  b.shift_Kelm3d(1, 10, 100);
  EXPECT_EQ(Values(b.data + 8, b.data + 17), (Values{ 2, 12, 103, 5, 15, 106, 8, 18, 109 }));
  b.scale_Kelm3d(2, 0.5f, -1);
  EXPECT_EQ(Values(b.data + 8, b.data + 17), (Values{ 4, 6, -103, 10, 7.5f, -106, 16, 9, -109 }));
  // A 4-wide matrix: only its 3x3 block counts (row r at r*W).
  const Kelm<float> rot = kelm_test::image<float>(4, 3, 1, 1, { 0, 1, 0, 99, -1, 0, 0, 99, 0, 0, 1, 99 });
  b.rotate_Kelm3d(rot);
  EXPECT_EQ(Values(b.data + 8, b.data + 11), (Values{ 6, -4, -103 }));
  const Values after = values_of(b);
  b.rotate_Kelm3d(kelm_test::image<float>(3, 3, 1, 1, { 1, 0, 0, 0, 1, 0, 0, 0, 1 }));
  EXPECT_TRUE(same_bits(values_of(b), after));
  // The rest of the buffer is untouched by the transforms.
  const Values object = two_primitive_object();
  EXPECT_TRUE(same_bits(Values(b.data + 17, b.data + b.height), Values(object.begin() + 17, object.end())));
  const Kelm<float> small(3, 2, 1, 1, 1.0f);
  try {
    b.rotate_Kelm3d(small);
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_EQ(std::string(e.what()), instance(b) + "rotate_Kelm3d(): Specified rotation matrix " +
                                         kelm_test::dims(small) + " has fewer than 3x3 values.");
  }
  EXPECT_TRUE(same_bits(values_of(b), after));
  // Not a buffer: the quick check's reason, with the operation's name.
  Kelm<float> img(2, 2, 1, 1, 0.0f);
  try {
    img.scale_Kelm3d(1, 1, 1);
    FAIL();
  } catch (const KelmInstanceException& e) {
    EXPECT_EQ(std::string(e.what()),
              instance(img) + "scale_Kelm3d(): image instance is not a Kelm3d (Kelm3d has invalid dimensions (2,2,1,1)).");
  }
}

TEST(Kelm3dOps, ReverseByPrimitiveSize) {
  // One primitive of each size; values are 0 .. n-1 then texture coordinates.
  const std::vector<Values> prims = { { 0 }, { 0, 1 }, { 0, 1, 2 }, { 0, 1, 2, 3 }, { 0, 1, 7, 8, 9 },
                                      { 0, 1, 20, 21, 22, 23 }, { 0, 1, 2, 20, 21, 22, 23, 24, 25 },
                                      { 0, 1, 2, 3, 20, 21, 22, 23, 24, 25, 26, 27 } };
  const std::vector<Values> reversed = { { 0 }, { 1, 0 }, { 1, 0, 2 }, { 1, 0, 3, 2 }, { 0, 1, 7, 8, 9 },
                                         { 1, 0, 22, 23, 20, 21 }, { 1, 0, 2, 22, 23, 20, 21, 24, 25 },
                                         { 1, 0, 3, 2, 22, 23, 20, 21, 26, 27, 24, 25 } };
  Values v = header(4, 8) + Values(12, 0.0f), expected = v;
  for (unsigned int k = 0; k < prims.size(); ++k) {
    v.push_back(static_cast<float>(prims[k].size()));
    v.insert(v.end(), prims[k].begin(), prims[k].end());
    expected.push_back(static_cast<float>(reversed[k].size()));
    expected.insert(expected.end(), reversed[k].begin(), reversed[k].end());
  }
  const Values tail = Values(24, 200.0f) + Values(8, 1.0f);
  Kelm<float> b = column(v + tail);
  b.reverse_Kelm3d();
  EXPECT_VALUES(values_of(b), expected + tail);
  b.reverse_Kelm3d();
  EXPECT_TRUE(same_bits(values_of(b), v + tail));
}

TEST(Kelm3dOps, Colouring) {
  const Values v = two_primitive_object();
  Kelm<float> b = column(v);
  b.color_Kelm3d(1, 2, 3, 0.1f, false, false);
  EXPECT_TRUE(same_bits(values_of(b), v));
  b.color_Kelm3d(1, 2, 3, 0.1f, false, true);
  Values expected = v;
  expected[40] = 0.1f;  // the plain opacity; the image opacity stays
  EXPECT_VALUES(values_of(b), expected);
  b.color_Kelm3d(1, 2, 3, 0.7f, true, false);
  expected[30] = 1;
  expected[31] = 2;
  expected[32] = 3;  // the plain colour; the image colour stays
  EXPECT_VALUES(values_of(b), expected);
  // A back-reference is stepped over too.
  const Values refs = header(1, 2) + Values{ 0, 0, 0 } + Values{ 1, 0, 1, 0 } + Values{ M, 1, 1, 3, 4, 5, 6 } +
                      Values{ M, 0, 0, 0 } + Values{ 1, 1 };
  b = column(refs);
  b.color_Kelm3d(9, 9, 9, 0.5f, true, true);
  EXPECT_VALUES(values_of(b), header(1, 2) + Values{ 0, 0, 0 } + Values{ 1, 0, 1, 0 } + Values{ M, 1, 1, 3, 4, 5, 6 } +
                              Values{ M, 0, 0, 0 } + Values{ 0.5f, 0.5f });
}

TEST(Kelm3dOps, HostileSectionsAreRefusedUnchanged) {
  // A primitive that claims 12 values in a buffer that ends first: the quick
  // check lets it pass, the walk does not.
  const Values v = header(1, 1) + Values{ 0, 0, 0 } + Values{ 12, 0, 0, 0, 0, 0 };
  Kelm<float> b = column(v);
  ASSERT_TRUE(b.is_valid_Kelm3d(false));
  const auto refused = [&](const char* method, const char* reason) {
    return instance(b) + method + "(): image instance is not a Kelm3d (" + reason + ").";
  };
  const char* const reason = "Kelm3d (1,1) has incomplete primitive data for primitive [0], 7 values missing";
  try {
    b.reverse_Kelm3d();
    FAIL();
  } catch (const KelmInstanceException& e) {
    EXPECT_EQ(std::string(e.what()), refused("reverse_Kelm3d", reason));
  }
  try {
    b.color_Kelm3d(1, 1, 1, 1, true, true);
    FAIL();
  } catch (const KelmInstanceException& e) {
    EXPECT_EQ(std::string(e.what()), refused("color_Kelm3d", reason));
  }
  try {
    b.get_split_Kelm3d();
    FAIL();
  } catch (const KelmInstanceException& e) {
    EXPECT_EQ(std::string(e.what()), refused("get_split_Kelm3d", reason));
  }
  // A vertex index past the vertices.
  Kelm<float> c = column(header(1, 1) + Values{ 0, 0, 0 } + Values{ 1, 5 } + Values{ 1, 1, 1 } + Values{ 1 });
  KelmList<float> list(column(two_primitive_object()), c);
  try {
    Kelm<float>::append_Kelm3d(list);
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_EQ(std::string(e.what()), "append_Kelm3d(): image [1] " + kelm_test::dims(list[1]) +
                                         " is not a Kelm3d (Kelm3d (1,1) refers to invalid vertex indice 5 in point "
                                         "primitive [0]).");
  }
  EXPECT_TRUE(same_bits(values_of(b), v));
}

TEST(Kelm3dOps, MergeShiftsIndicesAndRenumbersReferences) {
  const Values first = two_primitive_object();  // 3 vertices, 2 primitives
  // Second object: 2 vertices, a segment and a textured segment whose colours
  // are one image and a back-reference to it, with an opacity reference.
  const Values second = header(2, 2) + Values{ 0, 0, 0, 1, 1, 1 } + Values{ 2, 0, 1 } +
                        Values{ 6, 1, 0, 5, 6, 7, 8 } + Values{ M, 1, 1, 3, 1, 2, 3 } + Values{ M, 0, 0, 0 } +
                        Values{ M, 2, 1, 1, 0.5f, 0.25f } + Values{ M, 0, 0, 0 };
  const KelmList<float> list(column(first), column(second));
  const Kelm<float> merged = Kelm<float>::append_Kelm3d(list);
  const Values expected = header(5, 4) + Values{ 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 1, 1, 1 } +
                          Values{ 2, 0, 1 } + Values{ 9, 0, 1, 2, 10, 11, 12, 13, 14, 15 } + Values{ 2, 3, 4 } +
                          Values{ 6, 4, 3, 5, 6, 7, 8 } + Values{ 10, 20, 30 } + Values{ M, 1, 1, 3, 40, 50, 60 } +
                          Values{ M, 1, 1, 3, 1, 2, 3 } + Values{ M, 2, 0, 0 } + Values{ 0.5f } +
                          Values{ M, 1, 1, 1, 0.25f } + Values{ M, 2, 1, 1, 0.5f, 0.25f } + Values{ M, 2, 0, 0 };
  EXPECT_VALUES(values_of(merged), expected);
  EXPECT_TRUE(merged.is_valid_Kelm3d(true));
  // Split, then the six parts joined again: the original buffer.
  const KelmList<float> parts = merged.get_split_Kelm3d();
  ASSERT_EQ(parts.width, 6U);
  Values joined;
  for (const Kelm<float>& p : parts) {
    EXPECT_TRUE(p.is_empty() || p.width == 1);
    joined.insert(joined.end(), p.data, p.data + p.size());
  }
  EXPECT_TRUE(same_bits(joined, expected));
  EXPECT_EQ(parts[1].height, 2U);
  EXPECT_EQ(parts[2].height, 15U);
  EXPECT_EQ(parts[3].height, 3U + 10 + 3 + 7);

  // One image: a copy, not checked; none: empty.
  const KelmList<float> one(1, 1, 2, 1, 1, { 7, 8 });
  EXPECT_VALUES(values_of(Kelm<float>::append_Kelm3d(one)), (Values{ 7, 8 }));
  EXPECT_TRUE(Kelm<float>::append_Kelm3d(KelmList<float>()).is_empty());
  // Trailing values of an input lengthen the result, filled with 0.
  const KelmList<float> padded(column(header(0, 0) + Values{ 5, 6 }), column(second));
  EXPECT_THROW(Kelm<float>::append_Kelm3d(padded), KelmArgumentException);  // an empty object has no surplus
  const KelmList<float> tail(column(second + Values{ 9 }), column(header(0, 0)));
  EXPECT_VALUES(values_of(Kelm<float>::append_Kelm3d(tail)), second + Values{ 0 });
  // The empty object passes every operation; its split is header, counts and
  // four empty sections.
  Kelm<float> empty = column(header(0, 0));
  empty.shift_Kelm3d(1, 1, 1).scale_Kelm3d(2, 2, 2).reverse_Kelm3d().color_Kelm3d(1, 1, 1, 1, true, true);
  EXPECT_VALUES(values_of(empty), header(0, 0));
  const KelmList<float> eparts = empty.get_split_Kelm3d();
  EXPECT_EQ(eparts[0].height, 6U);
  EXPECT_EQ(eparts[1].height, 2U);
  for (unsigned int k = 2; k < 6; ++k) EXPECT_TRUE(eparts[k].is_empty());
}

// A unit cube of six quadrangles.
Kelm<float> cube_buffer() {
  Values v = header(8, 6);
  for (unsigned int i = 0; i < 8; ++i) v += Values{ float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1) };
  const unsigned int q[6][4] = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 },
                                 { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } };
  for (const auto& f : q) v += Values{ 4, float(f[0]), float(f[1]), float(f[2]), float(f[3]) };
  for (unsigned int i = 0; i < 6; ++i) v += Values{ 10.0f * i, 0, 0 };
  for (unsigned int i = 0; i < 6; ++i) v += Values{ 1 };
  return column(v);
}

TEST(PrimitiveConversion, PointsSegmentsAndNoTextures) {
  Kelm<float> cube = cube_buffer();
  cube.convert_primitives_Kelm3d(1);
  ASSERT_EQ(kelm_test::bits_of(cube[7]), kelm_test::bits_of(24));
  EXPECT_TRUE(cube.is_valid_Kelm3d(true));
  KelmList<unsigned int> p;
  KelmList<float> c, o;
  cube.get_Kelm3dtoobject3d(p, c, o, true);
  EXPECT_EQ(std::vector<unsigned int>(p[3].data, p[3].data + 2), (std::vector<unsigned int>{ 1, 0 }));  // (d, a)
  EXPECT_EQ(c[4][0], 10);  // each segment carries its face's colour
  // Mode 2 on an object without textures: the same buffer.
  Kelm<float> plain = cube_buffer();
  plain.convert_primitives_Kelm3d(2);
  EXPECT_TRUE(same_bits(values_of(plain), values_of(cube_buffer())));

  // Points and a sphere: mode 0 moves the sphere's first vertex to its centre.
  Kelm<float> s = column(header(3, 2) + Values{ 0, 0, 0, 2, 4, 6, 9, 9, 9 } + Values{ 1, 2 } +
                         Values{ 5, 0, 1, 0, 0, 0 } + Values{ 1, 2, 3, 4, 5, 6 } + Values{ 1, 0.5f });
  s.convert_primitives_Kelm3d(0);
  EXPECT_VALUES(values_of(s), header(3, 2) + Values{ 1, 2, 3, 2, 4, 6, 9, 9, 9 } + Values{ 1, 2 } + Values{ 1, 0 } +
                              Values{ 1, 2, 3, 4, 5, 6 } + Values{ 1, 0.5f });
  // Mode 1 on the sphere: its third value becomes 1.
  s = column(header(2, 1) + Values{ 0, 0, 0, 2, 4, 6 } + Values{ 5, 0, 1, 0, 7, 8 } + Values{ 1, 2, 3 } + Values{ 1 });
  s.convert_primitives_Kelm3d(1);
  EXPECT_VALUES(values_of(s), header(2, 1) + Values{ 0, 0, 0, 2, 4, 6 } + Values{ 5, 0, 1, 1, 7, 8 } + Values{ 1, 2, 3 } +
                              Values{ 1 });
}

TEST(PrimitiveConversion, TexturedPrimitives) {
  // A textured triangle on a 3x2 texture of 2 channels, with coordinates
  // past the texture (5, 7), at 2^31 - 1 (what a buffer makes of a negative
  // one: bit 31 is lost) and inside.
  const Values texture = { 1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16 };
  const float big = kelm_test::float_of_bits(0xFFFFFFFFU);  // packed 2^32 - 1
  const Values object = header(3, 1) + Values{ 0, 0, 0, 1, 0, 0, 0, 1, 0 } +
                        Values{ 9, 0, 1, 2, 5, 7, big, big, 1, 0 } + Values{ M, 3, 2, 2 } + texture +
                        Values{ M, 3, 2, 1, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f };
  Kelm<float> b = column(object);
  b.convert_primitives_Kelm3d(0);
  // Points sampled at (2,1) (limited), (2,1) again and (1,0).
  EXPECT_VALUES(values_of(b), header(3, 3) + Values{ 0, 0, 0, 1, 0, 0, 0, 1, 0 } + Values{ 1, 0, 1, 1, 1, 2 } +
                              Values{ M, 1, 2, 1, 6, 16, M, 1, 2, 1, 6, 16, M, 1, 2, 1, 2, 12 } +
                              Values{ 0.6f, 0.6f, 0.2f });
  // Mode 2: one triangle coloured at (ua, va), opacity sampled there.
  b = column(object);
  b.convert_primitives_Kelm3d(2);
  EXPECT_VALUES(values_of(b), header(3, 1) + Values{ 0, 0, 0, 1, 0, 0, 0, 1, 0 } + Values{ 3, 0, 1, 2 } +
                              Values{ M, 1, 2, 1, 6, 16 } + Values{ 0.6f });
  // Mode 1: three textured segments, the texture stored once.
  b = column(object);
  b.convert_primitives_Kelm3d(1);
  EXPECT_VALUES(values_of(b), header(3, 3) + Values{ 0, 0, 0, 1, 0, 0, 0, 1, 0 } +
                              Values{ 6, 0, 1, 5, 7, big, big, 6, 1, 2, big, big, 1, 0, 6, 2, 0, 1, 0, 5, 7 } +
                              Values{ M, 3, 2, 2 } + texture + Values{ M, 0, 0, 0, M, 0, 0, 0 } +
                              Values{ M, 3, 2, 1, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f } +
                              Values{ M, 3, 2, 1, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f } +
                              Values{ M, 3, 2, 1, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f });
  // An empty texture samples the default colour.
  b = column(header(2, 1) + Values{ 0, 0, 0, 1, 0, 0 } + Values{ 6, 0, 1, 0, 0, 0, 0 } + Values{ M, 0, 1, 1 } +
             Values{ 1 });
  b.convert_primitives_Kelm3d(2);
  EXPECT_VALUES(values_of(b), header(2, 1) + Values{ 0, 0, 0, 1, 0, 0 } + Values{ 2, 0, 1 } + Values{ 200, 200, 200 } +
                              Values{ 1 });
}

TEST(TextureMapping, ComputedAndGivenCoordinates) {
  // A flat square (0,0)-(1,1) of two triangles and a point at (1,1), and a
  // sphere; a 256x256 texture of 2 channels holding 1000x + y in channel 0.
  Kelm<float> texture(256, 256, 1, 2);
  for (unsigned int y = 0; y < 256; ++y)
    for (unsigned int x = 0; x < 256; ++x) {
      texture(x, y, 0, 0) = 1000.0f * x + y;
      texture(x, y, 0, 1) = 7;
    }
  const Values object = header(4, 4) + Values{ 0, 0, 5, 1, 0, 5, 1, 1, 5, 0, 1, 5 } + Values{ 3, 0, 1, 2 } +
                        Values{ 3, 0, 2, 3 } + Values{ 1, 2 } + Values{ 5, 0, 2, 0, 0, 0 } + Values(12, 50.0f) +
                        Values{ 0.5f, 0.5f, 0.5f, M, 1, 1, 1, 0.25f };
  Kelm<float> b = column(object);
  const Kelm<float> one(1, 1, 1, 1, 3.0f);  // one value: no coordinates
  b.texturize_Kelm3d(texture, one);
  EXPECT_VALUES(values_of(b), header(4, 4) + Values{ 0, 0, 5, 1, 0, 5, 1, 1, 5, 0, 1, 5 } +
                              Values{ 9, 0, 1, 2, 0, 0, 256, 0, 256, 256 } + Values{ 9, 0, 2, 3, 0, 0, 256, 256, 0, 256 } +
                              Values{ 1, 2 } + Values{ 5, 0, 2, 0, 0, 0 } + Values{ M, 256, 256, 2 } +
                              values_of(texture) + Values{ M, 0, 0, 0 } + Values{ M, 1, 2, 1, 255255, 7 } +
                              Values(3, 50.0f) + Values{ 0.5f, 0.5f, 0.5f, 0.25f });
  // Texturing again with given coordinates (pairs in buffer order, an odd
  // last value dropped, a negative one limited to 0) replaces the first
  // texture.
  const Kelm<float> small = kelm_test::image<float>(2, 1, 1, 1, { 3, 4 });
  const Kelm<float> coords = kelm_test::image<float>(9, 1, 1, 1, { 1, 0, 0, 1, -2, 0, 1, 1, 99 });
  b.texturize_Kelm3d(small, coords);
  EXPECT_VALUES(values_of(b), header(4, 4) + Values{ 0, 0, 5, 1, 0, 5, 1, 1, 5, 0, 1, 5 } +
                              Values{ 9, 0, 1, 2, 1, 0, 0, 1, 0, 0 } + Values{ 9, 0, 2, 3, 1, 0, 0, 0, 1, 1 } +
                              Values{ 1, 2 } + Values{ 5, 0, 2, 0, 0, 0 } + Values{ M, 2, 1, 1, 3, 4 } +
                              Values{ M, 0, 0, 0 } + Values{ M, 1, 1, 1, 3 } + Values(3, 50.0f) +
                              Values{ 0.5f, 0.5f, 0.5f, 0.25f });
  // All vertices on one vertical line: u = 0.
  KelmList<unsigned int> prims = kelm_test::primitives({ { 0, 1 } });
  KelmList<float> colors;
  const Kelm<float> line = kelm_test::image<float>(2, 3, 1, 1, { 3, 3, 0, 10, 0, 0 });
  line.texturize_object3d(prims, colors, texture, Kelm<float>());
  EXPECT_EQ(std::vector<unsigned int>(prims[0].data, prims[0].data + 6),
            (std::vector<unsigned int>{ 0, 1, 0, 0, 0, 256 }));
  const Kelm<float> bad(3, 2, 1, 1, 0.0f);
  try {
    line.texturize_object3d(prims, colors, texture, bad);
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_EQ(std::string(e.what()), instance(line) + "texturize_object3d(): Invalid specified texture coordinates " +
                                         kelm_test::dims(bad) + ".");
  }
  const Kelm<float> flat(2, 2, 1, 1, 0.0f);
  EXPECT_THROW(flat.texturize_object3d(prims, colors, texture, Kelm<float>()), KelmInstanceException);
}

}  // namespace
