// The 3D object checker: quick and full checks with every message.
#include <gtest/gtest.h>

#include <string>

#include "tests/kelm/object3d/helpers.h"

using namespace kelm_library;
using namespace kelm_test;

namespace {

// V vertices (x = column index, y = z = 0).
Kelm<float> vertices(unsigned int V) {
  // One column per vertex and one row per coordinate. The zero fill leaves y and z ready, so only
  // the x row needs writing.
  Kelm<float> v(V, 3, 1, 1, 0.0f);
  for (unsigned int i = 0; i < V; ++i) v(i, 0) = static_cast<float>(i);
  return v;
}

// K is free to differ from the primitive count: the table below passes 4 colours for an exact
// match, 5 to add a light texture and 6 to exceed what the checker accepts.
KelmList<float> plain_colors(unsigned int K) {
  KelmList<float> res;
  for (unsigned int i = 0; i < K; ++i) res.insert(Kelm<float>(1, 1, 1, 3, 100.0f));
  return res;
}

// Each opacity is a separate 1 x 1 x 1 x 1 image, so the length of the list is the number of
// opacities.
KelmList<float> plain_opacities(unsigned int O) {
  KelmList<float> res;
  for (unsigned int i = 0; i < O; ++i) res.insert(Kelm<float>(1, 1, 1, 1, 0.5f));
  return res;
}

// Aggregate, so the member order fixes how the table's braces are read: vertices, primitives,
// colours, opacities. The vertices become the instance the checker is called on and the other
// three its arguments.
struct Object {
  Kelm<float> vertices;
  KelmList<unsigned int> primitives;
  KelmList<float> colors, opacities;
};

}  // namespace

// Each row is checked four times: quick and full, with float and then byte colours. Rows with an
// empty quick message but a full one show what only the full check examines: vertex indices,
// primitive sizes and the contents of colour entries.
TEST(Object3dCheck, MessageTable) {
  // One point, segment, triangle and quadrangle, with indices below 4. With vertices(4) they are
  // valid, so rows using both can fail only through their colours or opacities.
  const KelmList<unsigned int> four = primitives({ { 0 }, { 0, 1 }, { 0, 1, 2 }, { 0, 1, 2, 3 } });
  // The fifth entry, one past the four primitives, is taken as a light texture. Depth 2 is invalid
  // there, but the count of 5 is allowed, so the quick check passes.
  KelmList<float> bad_light = plain_colors(4);
  bad_light.insert(Kelm<float>(2, 2, 2, 3, 0.0f));
  KelmList<float> empty_light = plain_colors(4);
  // An empty light texture is reported as a missing colour for primitive [4], although the
  // primitives run from 0 to 3.
  empty_light.insert(Kelm<float>());
  KelmList<float> empty_colour = plain_colors(4);
  // Empties the entry but keeps it in the list: the count stays 4 and satisfies the quick check,
  // and the full check names primitive [1].
  empty_colour[1].assign();

  // In the full rows the primitive's size decides how many leading values are vertex indices: 5
  // gives two (sphere), 6 two, 9 three and 12 four. The rest are not compared with the vertex
  // count, which is why { 0, 1, 99, 99, 99 } is valid with 5 vertices.
  struct Case {
    const char* name;
    Object object;
    std::string quick, full;  // expected messages, empty: valid
  } const cases[] = {
    { "empty object", { Kelm<float>(), KelmList<unsigned int>(), KelmList<float>(), KelmList<float>() }, "", "" },
    { "empty with one opacity", { Kelm<float>(), KelmList<unsigned int>(), KelmList<float>(), plain_opacities(1) },
      "3d object (0,0) defines no vertices but 0 primitives, 0 colors and 1 opacities",
      "3d object (0,0) defines no vertices but 0 primitives, 0 colors and 1 opacities" },
    { "empty with a primitive", { Kelm<float>(), primitives({ { 0 } }), plain_colors(2), KelmList<float>() },
      "3d object (0,1) defines no vertices but 1 primitives, 2 colors and 0 opacities",
      "3d object (0,1) defines no vertices but 1 primitives, 2 colors and 0 opacities" },
    { "3 x 3 vertices", { vertices(3), primitives({ { 0, 1, 2 } }), KelmList<float>(), KelmList<float>() }, "", "" },
    { "3 x 5 vertices", { Kelm<float>(3, 5, 1, 1, 0.0f), KelmList<unsigned int>(), KelmList<float>(), KelmList<float>() },
      "3d object (3,0) has invalid vertex dimensions (3,5,1,1)",
      "3d object (3,0) has invalid vertex dimensions (3,5,1,1)" },
    { "vertices of depth 2", { Kelm<float>(4, 3, 2, 1, 0.0f), four, KelmList<float>(), KelmList<float>() },
      "3d object (4,4) has invalid vertex dimensions (4,3,2,1)",
      "3d object (4,4) has invalid vertex dimensions (4,3,2,1)" },
    { "five colours (light texture)", { vertices(4), four, plain_colors(5), KelmList<float>() }, "", "" },
    { "six colours", { vertices(4), four, plain_colors(6), KelmList<float>() }, "3d object (4,4) defines 6 colors",
      "3d object (4,4) defines 6 colors" },
    { "five opacities", { vertices(4), four, plain_colors(4), plain_opacities(5) },
      "3d object (4,4) defines 5 opacities", "3d object (4,4) defines 5 opacities" },
    { "light texture of depth 2", { vertices(4), four, bad_light, KelmList<float>() }, "",
      "3d object (4,4) defines an invalid light texture (2,2,2,3)" },
    { "empty light texture", { vertices(4), four, empty_light, KelmList<float>() }, "",
      "3d object (4,4) defines no color for primitive [4]" },
    { "empty colour", { vertices(4), four, empty_colour, KelmList<float>() }, "",
      "3d object (4,4) defines no color for primitive [1]" },
    { "7 values", { vertices(4), primitives({ { 0 }, { 0, 1, 2, 3, 0, 1, 2 } }), KelmList<float>(), KelmList<float>() },
      "", "3d object (4,2) defines an invalid primitive [1] of size 7" },
    { "0 values", { vertices(4), primitives({ {} }), KelmList<float>(), KelmList<float>() }, "",
      "3d object (4,1) defines an invalid primitive [0] of size 0" },
    { "point", { vertices(5), primitives({ { 5 } }), KelmList<float>(), KelmList<float>() }, "",
      "3d object (5,1) refers to invalid vertex indice 5 in point primitive [0]" },
    { "segment (5,2)", { vertices(5), primitives({ { 5, 2 } }), KelmList<float>(), KelmList<float>() }, "",
      "3d object (5,1) refers to invalid vertex indices (5,2) in segment primitive [0]" },
    { "triangle", { vertices(5), primitives({ { 0 }, { 1, 9, 2 } }), KelmList<float>(), KelmList<float>() }, "",
      "3d object (5,2) refers to invalid vertex indices (1,9,2) in triangle primitive [1]" },
    { "quadrangle", { vertices(5), primitives({ { 0, 1, 2, 4294967295U } }), KelmList<float>(), KelmList<float>() },
      "", "3d object (5,1) refers to invalid vertex indices (0,1,2,4294967295) in quadrangle primitive [0]" },
    { "sphere", { vertices(5), primitives({ { 0, 7, 9, 9, 9 } }), KelmList<float>(), KelmList<float>() }, "",
      "3d object (5,1) refers to invalid vertex indices (0,7) in sphere primitive [0]" },
    { "sphere values and coordinates not examined",
      { vertices(5), primitives({ { 0, 1, 99, 99, 99 }, { 0, 1, 99, 99, 99, 99 } }), KelmList<float>(),
        KelmList<float>() },
      "", "" },
    { "textured segment", { vertices(5), primitives({ { 6, 0, 0, 0, 0, 0 } }), KelmList<float>(), KelmList<float>() },
      "", "3d object (5,1) refers to invalid vertex indices (6,0) in segment primitive [0]" },
    { "textured triangle",
      { vertices(5), primitives({ { 0, 1, 5, 0, 0, 0, 0, 0, 0 } }), KelmList<float>(), KelmList<float>() }, "",
      "3d object (5,1) refers to invalid vertex indices (0,1,5) in triangle primitive [0]" },
    { "textured quadrangle",
      { vertices(5), primitives({ { 0, 1, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0 } }), KelmList<float>(), KelmList<float>() },
      "", "3d object (5,1) refers to invalid vertex indices (0,1,2,8) in quadrangle primitive [0]" },
  };
  for (const Case& c : cases) {
    for (const bool full : { false, true }) {
      const std::string& expected = full ? c.full : c.quick;
      // Starts with text so that a valid object must also clear the buffer: the comparison with an
      // empty expected message would fail if "junk" were left.
      char message[1024] = "junk";
      // The result must be true exactly when no message is expected, so the return value and the
      // text cannot disagree.
      EXPECT_EQ(c.object.vertices.is_valid_object3d(c.object.primitives, c.object.colors, c.object.opacities, full,
                                                    message),
                expected.empty())
          << c.name << " full " << full;
      EXPECT_EQ(std::string(message), expected) << c.name << " full " << full;
      // Byte colours follow the same rules.
      KelmList<unsigned char> bytes;
      // Converts every colour image to bytes while keeping list length and image sizes. The null
      // message below also requires the verdict to work without a buffer.
      bytes.assign(c.object.colors, false);
      EXPECT_EQ(c.object.vertices.is_valid_object3d(c.object.primitives, bytes, c.object.opacities, full, nullptr),
                expected.empty())
          << c.name;
    }
  }
}

// With one image instead of a list, every value is the opacity of one primitive, so the count is
// the image's size and not 1.
TEST(Object3dCheck, OpacityImageCountsItsValues) {
  const Kelm<float> v = vertices(4);
  const KelmList<unsigned int> prims = primitives({ { 0 }, { 1 }, { 2 }, { 3 } });
  char message[1024];
  // 2 x 2 gives 4 opacities for 4 primitives.
  EXPECT_TRUE(v.is_valid_object3d(prims, KelmList<float>(), Kelm<float>(2, 2, 1, 1, 1.0f), true, message));
  // 5 values are one too many, and the quick check already refuses them because only the count
  // matters.
  EXPECT_FALSE(v.is_valid_object3d(prims, KelmList<float>(), Kelm<float>(5, 1, 1, 1, 1.0f), false, message));
  EXPECT_STREQ(message, "3d object (4,4) defines 5 opacities");
  // A single value counts as 1 opacity, so even an otherwise empty object is refused.
  EXPECT_FALSE(Kelm<float>().is_valid_object3d(KelmList<unsigned int>(), KelmList<float>(),
                                               Kelm<float>(1, 1, 1, 1, 1.0f), true, message));
  EXPECT_STREQ(message, "3d object (0,0) defines no vertices but 0 primitives, 0 colors and 1 opacities");
}
