// The 3D commands through the interpreter: the rendering settings, object
// creation, the object operations and object3d, with their messages and
// errors; every 3D name of the built-in table reaches a handler.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/nuxa/run_helper.h"

using nuxa_test::contains;
using nuxa_test::invalid;
using nuxa_test::Run_result;
using nuxa_test::Runner;

namespace {

typedef nuxa::Images<float> Images;
typedef kelm_library::Kelm<float> Image;
typedef kelm_library::KelmList<unsigned int> Prims;
typedef kelm_library::KelmList<float> Floats;

// The buffer is one column of values: six header values, the vertex count at 6, the primitive
// count at 7, then the coordinates from 8 on. The height test keeps the read inside a shorter
// image, but the header itself is not checked, so a plain image of height 8 or more gives whatever
// its seventh value is.
unsigned int vertex_count(const Image& b) { return b.height >= 8 ? static_cast<unsigned int>(b[6]) : 0; }
unsigned int primitive_count(const Image& b) { return b.height >= 8 ? static_cast<unsigned int>(b[7]) : 0; }

// A triangle object (vertices (0,0,0), (10,0,0), (0,10,0)) of colour c.
Image triangle_buffer(float c = 100) {
  // One column per vertex and one row per coordinate, so v(1, 0) is the x of the second vertex and
  // v(2, 1) the y of the third.
  Image v(3, 3, 1, 1, 0.0f);
  v(1, 0) = 10;
  v(2, 1) = 10;
  Prims p(1);
  // A primitive is a column of vertex indices whose length tells its kind: three for this
  // triangle, two for a segment.
  p[0].assign(1, 3, 1, 1);
  p[0][0] = 0;
  p[0][1] = 1;
  p[0][2] = 2;
  Floats colors(1);
  colors[0].assign(1, 1, 1, 3);
  colors[0][0] = colors[0][1] = colors[0][2] = c;
  return v.get_object3dtoKelm3d(p, colors, false);
}

TEST(Object3dCommands, EveryNameHasItsHandler) {
  const char* const names[] = {
    "*3d", "+3d", "-3d", "/3d", "d3d", "f3d", "j3d", "l3d", "m3d", "o3d", "p3d", "r3d", "s3d", "t3d", "db3d", "md3d",
    "rv3d", "sl3d", "ss3d", "add3d", "sub3d", "mul3d", "div3d", "rotate3d", "col3d", "color3d", "opacity3d",
    "texturize3d", "primitives3d", "reverse3d", "split3d", "check3d", "double3d", "focale3d", "light3d", "mode3d",
    "moded3d", "specl3d", "specs3d", "object3d", "display3d", "elevation3d", "isoline3d", "isosurface3d",
    "streamline3d", "sphere3d",
  };
  for (const char* name : names) {
    // A new interpreter for each name, so that a setting left by one command cannot change the
    // next result.
    Runner runner;
    // The names run with no image and no argument, so some may well fail. Other errors are
    // accepted here, since they still prove that a handler was reached.
    const Run_result r = runner.run(name);
    EXPECT_FALSE(contains(r.error, "Unknown command")) << name << ": " << r.error;
  }
}

TEST(Object3dCommands, RenderingSettings) {
  Runner runner;
  // A reference to the interpreter that the runner keeps, so the fields read below follow each
  // run, and settings last from one run to the next.
  nuxa& nx = runner.interpreter();
  // 2 is not a valid flag, so the command takes its default, on, and leaves the 2 to be read as an
  // item, which makes one image.
  Run_result r = runner.run("double3d 2");
  EXPECT_TRUE(nx.double3d);
  EXPECT_TRUE(contains(r.console, "Enable double-sided mode for 3d rendering.")) << r.console;
  EXPECT_EQ(r.images.width, 1U);  // 2 was the next item
  // 0 is a valid flag and is consumed, so the list stays empty.
  r = runner.run("double3d 0");
  EXPECT_FALSE(nx.double3d);
  EXPECT_TRUE(contains(r.console, "Disable double-sided mode for 3d rendering."));
  EXPECT_EQ(r.images.width, 0U);
  runner.run("focale3d -5");
  EXPECT_EQ(nx.focale3d, -5);
  // An argument that is not a number gives the default of 700 in place of the -5 set just before.
  // The outcome of the item "a" itself is not tested.
  r = runner.run("focale3d a");
  EXPECT_EQ(nx.focale3d, 700);
  EXPECT_TRUE(contains(r.console, "Set 3d focale to 700."));
  runner.run("specs3d 2 specl3d 0.5");
  EXPECT_EQ(nx.specs3d, 2);
  EXPECT_EQ(nx.specl3d, 0.5f);
  // A negative lightness is not accepted and brings back the default. 0.15 has no exact binary
  // form, hence the comparison with a tolerance, where 0.5 above is compared exactly.
  r = runner.run("specl3d -1");
  EXPECT_FLOAT_EQ(nx.specl3d, 0.15f);
  EXPECT_TRUE(contains(r.console, "Set lightness of 3d specular light to 0.15.")) << r.console;
  // The rows depend on their order, because both modes persist: the last two rows expect the
  // mode3d of -1 left by the third. Values are rounded before the range test: 4.6 gives 5, which
  // is valid, while 5.6 gives 6, which is not, so the default 4 is set and the argument becomes an
  // item that makes an image.
  const struct {
    const char* line;
    int mode, moded;
    const char* message;
    unsigned int images;
  } modes[] = {
    { "mode3d 4.6", 5, -1, "Set static 3d rendering mode to Phong-shaded.", 0 },
    { "mode3d 5.6", 4, -1, "Set static 3d rendering mode to Gouraud-shaded.", 1 },
    { "mode3d -1.4", -1, -1, "Set static 3d rendering mode to bounding-box.", 0 },
    { "moded3d 0", -1, 0, "Set dynamic 3d rendering mode to pointwise.", 0 },
    { "moded3d x", -1, -1, "Set dynamic 3d rendering mode to bounding-box.", 0 },
  };
  for (const auto& m : modes) {
    r = runner.run(m.line);
    EXPECT_EQ(nx.mode3d, m.mode) << m.line;
    EXPECT_EQ(nx.moded3d, m.moded) << m.line;
    EXPECT_TRUE(contains(r.console, m.message)) << m.line << r.console;
    // A zero in the images column means that the count is not checked, not that the list must be
    // empty.
    if (m.images) {
      EXPECT_EQ(r.images.width, m.images) << m.line;
    }
  }
  // light3d: a texture from an image (values kept to their low 8 bits), a
  // position that keeps it, and two numbers that reset both.
  Images texture(1);
  texture[0].assign(2, 1, 1, 1);
  // 300 is 256 + 44, so 44 is kept, and -1 wraps to 255.
  texture[0][0] = 300;
  texture[0][1] = -1;
  r = runner.run("light3d [0]", texture);
  EXPECT_TRUE(contains(r.console, "Set 3d light texture from image [0]."));
  ASSERT_EQ(nx.light3d_texture.size(), 2U);
  EXPECT_EQ(nx.light3d_texture[0], 44);
  EXPECT_EQ(nx.light3d_texture[1], 255);
  r = runner.run("light3d 1,2,3");
  EXPECT_TRUE(contains(r.console, "Set 3d light position to (1,2,3)."));
  EXPECT_EQ(nx.light3d_z, 3);
  EXPECT_EQ(nx.light3d_texture.size(), 2U);
  r = runner.run("light3d 1,2");
  EXPECT_TRUE(contains(r.console, "Reset 3d light to default."));
  // The same default z as in the light position that object3d prints in DrawingObjects.
  EXPECT_EQ(nx.light3d_z, -5e8f);
  EXPECT_TRUE(nx.light3d_texture.is_empty());
}

TEST(Object3dCommands, Creation) {
  Runner runner;
  Run_result r = runner.run("sphere3d 10,0");
  ASSERT_EQ(r.images.width, 1U) << r.error;
  // Without recursion the sphere is an icosahedron, with 12 vertices and 20 triangles.
  EXPECT_EQ(vertex_count(r.images[0]), 12U);
  EXPECT_EQ(primitive_count(r.images[0]), 20U);
  EXPECT_EQ(r.names[0], "[3d sphere]");
  EXPECT_TRUE(contains(r.console, "Input 3d sphere, with radius 10 and 0 recursions."));
  // 1.5 is rounded to 2 recursions. Each recursion cuts a triangle in four, which gives 10 * 4^n +
  // 2 vertices: 162 for n = 2, where n = 1 would give 42.
  r = runner.run("sphere3d 10,1.5");
  EXPECT_EQ(vertex_count(r.images[0]), 162U);
  r = runner.run("sphere3d");
  EXPECT_TRUE(contains(r.error, invalid("sphere3d", ""))) << r.error;
  r = runner.run("sphere3d 10,-1");
  EXPECT_TRUE(contains(r.error, invalid("sphere3d", "10,-1"))) << r.error;

  // isoline3d 50% of 0..10: the level 5, grey.
  Images ramp(1);
  ramp[0].assign(11, 3, 1, 1);
  // Each row rises from 0 to 10, so the level 5 crosses it once, at x = 5.
  for (unsigned int y = 0; y < 3; ++y)
    for (unsigned int x = 0; x < 11; ++x) ramp[0](x, y) = static_cast<float>(x);
  r = runner.run("isoline3d 50%", ramp, {"ramp"});
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Extract 3d isolines from image [0], using isovalue 50%.")) << r.console;
  Prims p;
  Floats colors, opacities;
  // Takes the buffer apart into vertices (returned), primitives, colours and opacities, which are
  // the lists passed in.
  Image v = r.images[0].get_Kelm3dtoobject3d(p, colors, opacities, true);
  // One crossing in each of the three rows, joined by two segments.
  ASSERT_EQ(v.width, 3U);
  for (unsigned int i = 0; i < 3; ++i) EXPECT_EQ(v(i, 0), 5);
  EXPECT_EQ(p.width, 2U);
  EXPECT_EQ(colors[0][0], 200);
  // A value outside the range: a warning and an empty object in place.
  r = runner.run("isoline3d 20", ramp);
  EXPECT_TRUE(contains(r.console, "Command 'isoline3d': Isovalue 20 not found in image [0].")) << r.console;
  // Six header values and two counts: an object with no vertex still has this height, so the
  // counts can be read.
  EXPECT_EQ(r.images[0].height, 8U);
  // Three channels: three sets of lines in red, green and blue.
  Images rgb(1);
  rgb[0].assign(11, 3, 1, 3);
  // A row is 11 wide and a channel holds 33 values, so k % 11 restarts with each row and the three
  // channels hold the same ramp.
  for (kelm_library::uint64 k = 0; k < rgb[0].size(); ++k) rgb[0][k] = static_cast<float>(k % 11);
  r = runner.run("isoline3d 5x", rgb);
  v = r.images[0].get_Kelm3dtoobject3d(p, colors, opacities, true);
  // Two segments for each of the three channels, in channel order: colours 0 and 1 are the red
  // lines, 2 and 3 the green, 4 and 5 the blue.
  ASSERT_EQ(p.width, 6U);
  EXPECT_EQ((std::vector<float>{ colors[0][0], colors[0][1], colors[2][1], colors[4][2] }),
            (std::vector<float>{ 255, 30, 255, 255 }));
  // Formula forms.
  r = runner.run("isoline3d 'x*x+y*y',1");
  ASSERT_EQ(r.images.width, 1U) << r.error;
  EXPECT_EQ(r.names[0], "[3d isoline 1 of 'x*x+y*y']");
  EXPECT_TRUE(contains(r.console, "Extract 3d isoline 1 from formula 'x*x+y*y', in range (-3,-3)-(3,3) with size "
                                  "256x256."));
  v = r.images[0].get_Kelm3dtoobject3d(p, colors, opacities, true);
  // The level 1 of x*x+y*y is the unit circle. The vertices are found on a grid with steps of
  // about 0.02, so the radius is compared with a tolerance.
  for (unsigned int i = 0; i < v.width; ++i) EXPECT_NEAR(std::hypot(v(i, 0), v(i, 1)), 1, 0.01) << i;
  // The last two arguments are the grid size, and a width of 0 is refused.
  r = runner.run("isoline3d 'x',0,0,0,1,1,0,4");
  EXPECT_TRUE(contains(r.error, invalid("isoline3d", "'x',0,0,0,1,1,0,4"))) << r.error;
  r = runner.run("isoline3d 'x',0.5,0,0,1,1,50%,50%");
  EXPECT_TRUE(contains(r.console, "with size 50%x50%.")) << r.console << r.error;
  // A sphere of radius 2 inside a box from -3 to 3. The number of triangles depends on the grid,
  // so the test asks just for a lower bound.
  r = runner.run("isosurface3d 'x*x+y*y+z*z',4,-3,-3,-3,3,3,3,16,16,16");
  ASSERT_EQ(r.images.width, 1U) << r.error;
  EXPECT_EQ(r.names[0], "[3d isosurface 4 of 'x*x+y*y+z*z']");
  EXPECT_GT(primitive_count(r.images[0]), 100U);
  // 5 lies within the values of the ramp, but a surface needs at least two slices, so the command
  // warns instead.
  r = runner.run("isosurface3d 5", ramp);
  EXPECT_TRUE(contains(r.console, "Command 'isosurface3d': Image [0] has a single slice, isovalue 5 not found."))
      << r.console;
  // elevation3d without argument on one channel: the image is its own
  // elevation, and the next item stays.
  Images hill(1);
  hill[0].assign(3, 2, 1, 1);
  for (unsigned int k = 0; k < 6; ++k) hill[0][k] = static_cast<float>(k);
  r = runner.run("elevation3d 7", hill);
  EXPECT_TRUE(contains(r.console, "Build 3d elevation of image [0], with elevation factor 7."));
  v = r.images[0].get_Kelm3dtoobject3d(p, colors, opacities, true);
  // Vertex 5 is the pixel (2, 1), of value 5, and its z is 5 * 7 = 35.
  EXPECT_EQ(v(5, 2), 35);
  r = runner.run("elevation3d", hill);
  EXPECT_TRUE(contains(r.console, "Build 3d elevation of image [0]."));
  v = r.images[0].get_Kelm3dtoobject3d(p, colors, opacities, true);
  EXPECT_EQ(v(5, 2), 5);
  // 3 x 2 pixels have two cells between them, with one primitive for each.
  EXPECT_EQ(p.width, 2U);
  r = runner.run("elevation3d 'x+y", hill);  // no closing quote: the formula all the same
  v = r.images[0].get_Kelm3dtoobject3d(p, colors, opacities, true);
  // x + y at the pixel (2, 1), in place of the pixel's own value 5.
  EXPECT_EQ(v(5, 2), 3);
}

TEST(Object3dCommands, Operations) {
  Runner runner;
  Images three(3);
  // The colours 0, 10 and 20 tell the three objects apart. The list is passed again to each run
  // below, which expects the unmoved triangles every time.
  for (unsigned int l = 0; l < 3; ++l) three[l] = triangle_buffer(10.0f * l);
  const std::vector<std::string> names = { "a", "b", "c" };
  Run_result r = runner.run("add3d[0] 10 add3d[1] 1,2 sub3d[2] 1,1,1", three, names);
  EXPECT_TRUE(contains(r.console, "Shift 3d object [0] by displacement (10,0,0)."));
  EXPECT_TRUE(contains(r.console, "Shift 3d object [2] with displacement -(1,1,1)."));
  // Index 8 is the x of the first vertex, 9 its y and 10 its z. Displacements that are left out
  // count as 0.
  EXPECT_EQ(r.images[0][8], 10);
  EXPECT_EQ((std::vector<float>{ r.images[1][8], r.images[1][9], r.images[1][10] }), (std::vector<float>{ 1, 2, 0 }));
  EXPECT_EQ(r.images[2][10], -1);
  // Merging all selected: one object in place of the first, its name kept.
  r = runner.run("add3d", three, names);
  ASSERT_EQ(r.images.width, 1U) << r.error;
  EXPECT_EQ(r.names[0], "a");
  // The vertices are put one after another, 3 * 3, though the three triangles coincide: equal
  // vertices are not joined.
  EXPECT_EQ(vertex_count(r.images[0]), 9U);
  r = runner.run("+add3d", three, names);
  // The three objects stay and the merged one is added.
  EXPECT_EQ(r.images.width, 4U);
  r = runner.run("add3d[0] [1]", three, names);
  EXPECT_TRUE(contains(r.console, "Merge 3d object [0] with 3d object [1]."));
  EXPECT_EQ(primitive_count(r.images[0]), 2U);
  // Scaling.
  r = runner.run("mul3d[0] 2 mul3d[1] 2,3 div3d[2] 2", three, names);
  // Index 11 is the x of the second vertex, 10 before scaling: 10 * 2 = 20 here, and 10 / 2 = 5
  // for the third object.
  EXPECT_EQ(r.images[0][11], 20);
  EXPECT_TRUE(contains(r.console, "Scale 3d object [2] with factors (1/2,1/2,1/2)."));
  EXPECT_EQ(r.images[2][11], 5);
  r = runner.run("mul3d a", three, names);
  EXPECT_TRUE(contains(r.error, invalid("mul3d", "a"))) << r.error;
  // Rotation by 90 degrees about z: (10, 0, 0) goes to (0, 10, 0) or (0, -10, 0).
  r = runner.run("rotate3d[0] 0,0,1,90", three, names);
  // Index 12 is the y of the second vertex. The absolute value accepts either sense of rotation,
  // and the tolerance covers the rounding of the sine and cosine.
  EXPECT_NEAR(std::fabs(r.images[0][12]), 10, 1e-4);
  EXPECT_NEAR(r.images[0][11], 0, 1e-4);
  // Colours and opacities.
  r = runner.run("col3d[0] 255 col3d[1] 255,0 color3d[2] 1,2,3,0.5", three, names);
  Prims p;
  Floats colors, opacities;
  r.images[1].get_Kelm3dtoobject3d(p, colors, opacities, true);
  // With two values given, the missing blue is 0.
  EXPECT_EQ((std::vector<float>{ colors[0][0], colors[0][1], colors[0][2] }), (std::vector<float>{ 255, 0, 0 }));
  r.images[2].get_Kelm3dtoobject3d(p, colors, opacities, true);
  EXPECT_EQ(opacities[0][0], 0.5f);
  EXPECT_TRUE(contains(r.console, "Set colors of 3d object [2] to (1,2,3), with opacity 0.5."));
  r = runner.run("col3d a", three, names);
  // col3d is a short name, and its errors carry the long one, color3d.
  EXPECT_TRUE(contains(r.error, invalid("color3d", "a"))) << r.error;
  // The second command undoes the first: foo is no number, so the opacity goes to its default of
  // 1.
  r = runner.run("opacity3d[0] 0.25 opacity3d[0] foo", three, names);
  EXPECT_TRUE(contains(r.console, "Set opacity of 3d object [0] to 1."));  // foo stays: an unknown item
  EXPECT_TRUE(contains(r.error, "foo")) << r.error;
  r = runner.run("primitives3d 3", three, names);
  EXPECT_TRUE(contains(r.error, invalid("primitives3d", "3"))) << r.error;
  r = runner.run("primitives3d[0] 1 reverse3d[1]", three, names);
  // A triangle turned to segments gives one for each of its three edges.
  EXPECT_EQ(primitive_count(r.images[0]), 3U);
  EXPECT_TRUE(contains(r.console, "Convert primitives of 3d object [0] to segments."));
  EXPECT_TRUE(contains(r.console, "Reverse orientation of 3d object [1]."));
  // Texturing with image 2 as texture (a buffer is an image like any other).
  r = runner.run("texturize3d[0] [2]", three, names);
  EXPECT_TRUE(contains(r.console, "Texturize 3d object [0] with texture [2].")) << r.error;
  r.images[0].get_Kelm3dtoobject3d(p, colors, opacities, true);
  // Three vertex indices followed by a pair of texture coordinates for each vertex: 3 + 3 * 2 = 9.
  EXPECT_EQ(p[0].size(), 9U);
  // Split: two objects give twelve images, the second's parts from 6 on.
  r = runner.run("split3d[0,1]", three, names);
  // Six parts for each of the two selected objects, plus the third object left whole: 2 * 6 + 1.
  ASSERT_EQ(r.images.width, 13U) << r.error;
  // The first part of an object is its header, of six values.
  EXPECT_EQ(r.images[6].height, 6U);
  EXPECT_EQ(r.names[6], "b~");
  EXPECT_EQ(r.names[0], "a~");
  // check3d: quiet unless very verbose; a non-object fails with the reason.
  r = runner.run("check3d", three, names);
  EXPECT_FALSE(r.is_error);
  EXPECT_FALSE(contains(r.console, "Check validity"));
  // The raised verbosity makes the report appear, and the argument 0 asks for the fast check.
  r = runner.run("v + check3d 0", three, names);
  EXPECT_TRUE(contains(r.console, "Check validity of 3d objects [0,1,2] (fast check) -> valid.")) << r.console;
  Images plain(1);
  plain[0].assign(8, 1, 1, 1);
  plain[0].assign(1, 8, 1, 1);
  // The column is as high as an empty object, so the refusal must come from the header values and
  // not from the size.
  for (unsigned int k = 0; k < 8; ++k) plain[0][k] = 0;
  r = runner.run("check3d", plain);
  EXPECT_TRUE(contains(r.error, "Command 'check3d': Invalid 3d object [0], in selected image [0] (Kelm3d header not "
                                "found)."))
      << r.error;
  // Here the reason comes from the library method that shifts the object, not from a check made by
  // the command.
  r = runner.run("add3d 1", plain);
  EXPECT_TRUE(contains(r.error, "shift_Kelm3d(): image instance is not a Kelm3d (Kelm3d header not found).")) << r.error;
}

TEST(Object3dCommands, DrawingObjects) {
  Runner runner;
  Images images(2);
  images[0].assign(16, 16, 1, 1);
  for (float& v : images[0]) v = 0;
  images[1] = triangle_buffer(100);
  Run_result r = runner.run("object3d[0] [1]", images);
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Draw 3d object [1] at (0,0,0) on image [0], with opacity 1, gouraud-shaded "
                                  "rendering, double-sided mode, z-buffer, focale 700, 3d light at (0,0,-5e+08) and "
                                  "specular properties (0.15,0.8)"))
      << r.console;
  // Lighting alters the colour in this mode, so the test asks only that the pixel was drawn.
  EXPECT_GT(r.images[0](2, 2), 0);
  // Wireframe at the centre, parallel projection, no z-buffer.
  r = runner.run("object3d[0] [1],50%,50%,0,1,1,1,0,0", images);
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.images[0](7, 7), 100);   // (7.5, 7.5) truncated: the first vertex
  EXPECT_EQ(r.images[0](12, 7), 100);  // along the edge to (17.5, 7.5)
  EXPECT_EQ(r.images[0](9, 9), 0);     // inside: not filled
  // Half the opacity on a flat face.
  r = runner.run("object3d[0] [1],0,0,0,0.5,2,1,1,0", images);
  // Half of 100 over a background of 0.
  EXPECT_EQ(r.images[0](2, 2), 50);
  // The modes end at 5, so 6 is refused, and in the next run so is 2 as the double-sided flag.
  r = runner.run("object3d[0] [1],0,0,0,1,6", images);
  EXPECT_TRUE(contains(r.error, invalid("object3d", "[1],0,0,0,1,6"))) << r.error;
  r = runner.run("object3d[0] [1],0,0,0,1,4,2", images);
  EXPECT_TRUE(contains(r.error, invalid("object3d", "[1],0,0,0,1,4,2"))) << r.error;
  // A negative mode3d draws dots; '+' draws on a copy.
  r = runner.run("mode3d -1 +object3d[0] [1],0,0,0,1", images);
  EXPECT_TRUE(contains(r.console, "dot rendering")) << r.console;
  ASSERT_EQ(r.images.width, 3U);
  EXPECT_EQ(r.images[2](0, 0), 100);
  // (5, 0) lies on the edge from (0, 0) to (10, 0), so an empty pixel there shows that just the
  // vertices were drawn.
  EXPECT_EQ(r.images[2](5, 0), 0);
  EXPECT_EQ(r.images[0](0, 0), 0);
  // Byte colours in the shaded modes: a colour of 300 is drawn as 44.
  images[1] = triangle_buffer(300);
  r = runner.run("object3d[0] [1],0,0,0,1,2,1,1,0", images);
  EXPECT_EQ(r.images[0](2, 2), 300);
  // A specular lightness of 0 keeps the highlight from adding to the colour, so the wrapped value
  // 300 - 256 = 44 can be read back. The flat mode above keeps 300 as it is.
  r = runner.run("specl3d 0 object3d[0] [1],0,0,0,1,3,1,1,0", images);
  EXPECT_NEAR(r.images[0](2, 2), 44, 0.01);
  // Not an object: the full check's reason.
  Images bad = images;
  // Changing the first header value is enough to make the object invalid. It is done on a copy, as
  // display3d below still needs the valid one.
  bad[1][0] = 0;
  r = runner.run("object3d[0] [1]", bad);
  EXPECT_TRUE(contains(r.error, "Command 'object3d': Invalid 3d object [1], specified in argument '[1]' (Kelm3d "
                                "header not found).")) << r.error;
  // display3d of a valid object.
  r = runner.run("display3d[1]", images);
  EXPECT_TRUE(contains(r.console, "Display 3d object [1] (skipped, no display support).")) << r.console;
}

}  // namespace
