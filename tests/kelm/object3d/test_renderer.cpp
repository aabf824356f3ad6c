// The renderer: 16x16 golden renders of a triangle and a quadrangle in the
// six modes with and without depth buffer, culling, ordering, shading,
// sprites, the light-texture caches and the errors. Goldens are drawn by
// hand from the projection and the rasteriser's rule for a right triangle
// with axis-aligned legs (every pixel on or inside its three edges); the
// shaded values are worked by hand (lit_value below).
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "kelm/core/abort.h"
#include "kelm/core/exception.h"
#include "kelm/core/mutex.h"
#include "kelm/object3d/light_texture.h"
#include "tests/kelm/draw/draw_test_helpers.h"
#include "tests/kelm/object3d/helpers.h"

using kelm_library::Kelm;
using kelm_library::KelmArgumentException;
using kelm_library::KelmList;
using kelm_test::expect_message;
using kelm_test::message_of;

namespace {

typedef KelmList<unsigned int> Prims;

struct Object {
  Kelm<float> vertices;
  Prims primitives;
  KelmList<float> colors;
  KelmList<float> opacities;
  // Byte colours for the shaded modes.
  KelmList<unsigned char> byte_colors() const {
    KelmList<unsigned char> res(colors.width);
    for (unsigned int l = 0; l < colors.width; ++l)
      if (colors[l].data)
        res[l].assign(colors[l].width, colors[l].height, colors[l].depth, colors[l].spectrum);
    for (unsigned int l = 0; l < colors.width; ++l)
      for (unsigned int k = 0; k < colors[l].size(); ++k) res[l][k] = static_cast<unsigned char>(colors[l][k]);
    return res;
  }
};

Kelm<float> vertex_image(const std::vector<std::vector<float>>& v) {
  Kelm<float> res(static_cast<unsigned int>(v.size()), 3, 1, 1);
  for (unsigned int i = 0; i < v.size(); ++i)
    for (unsigned int k = 0; k < 3; ++k) res(i, k) = v[i][k];
  return res;
}

Kelm<float> plain(float r, float g, float b) { return kelm_test::image<float>(1, 1, 1, 3, { r, g, b }); }

// An object of the given primitives, each of colour (c, c, c).
Object object(const std::vector<std::vector<float>>& v, std::initializer_list<std::vector<unsigned int>> p,
              float c = 100) {
  Object o{ vertex_image(v), kelm_test::primitives(p), KelmList<float>(), KelmList<float>() };
  for (unsigned int l = 0; l < o.primitives.width; ++l) o.colors.insert(plain(c, c, c));
  return o;
}

struct Settings {
  float X = 0, Y = 0, Z = 0, focale = 0, lx = 0, ly = 0, lz = -5e8f, sl = 0.15f, ss = 0.8f, sprite_scale = 1;
  bool is_double_sided = false;
};

// Renders into img: float colours in modes 0 to 2, bytes in 3 to 5, as the
// interpreter does.
void render(Kelm<float>& img, Kelm<float>& zbuffer, const Object& o, unsigned int mode, const Settings& s = {}) {
  if (mode <= 2)
    img._draw_object3d(nullptr, zbuffer, s.X, s.Y, s.Z, o.vertices, o.primitives, o.colors, o.opacities, mode,
                       s.is_double_sided, s.focale, s.lx, s.ly, s.lz, s.sl, s.ss, s.sprite_scale);
  else
    img._draw_object3d(nullptr, zbuffer, s.X, s.Y, s.Z, o.vertices, o.primitives, o.byte_colors(), o.opacities, mode,
                       s.is_double_sided, s.focale, s.lx, s.ly, s.lz, s.sl, s.ss, s.sprite_scale);
}
Kelm<float> render(const Object& o, unsigned int mode, bool has_zbuffer, const Settings& s = {},
                   unsigned int size = 16, unsigned int channels = 1) {
  Kelm<float> img(size, size, 1, channels, 0.0f), zbuffer;
  if (has_zbuffer) zbuffer = Kelm<float>(size, size, 1, 1, 0.0f);
  render(img, zbuffer, o, mode, s);
  return img;
}

// The picture as rows of '#' (the value given, within tolerance) and '.'
// (0); any other value is shown as '?'. The Gouraud rasteriser steps its
// brightness in fixed point: its values are within 1 of the exact ones.
std::string picture(const Kelm<float>& img, float value, float tolerance = 0.01f) {
  std::string s;
  for (unsigned int y = 0; y < img.height; ++y) {
    for (unsigned int x = 0; x < img.width; ++x)
      s += img(x, y) == 0 ? '.' : std::fabs(img(x, y) - value) < tolerance ? '#' : '?';
    s += '\n';
  }
  return s;
}
std::string rows(std::initializer_list<const char*> r) {
  std::string s;
  for (const char* line : r) s += std::string(line) + "\n";
  return s;
}

// The triangle (2,2), (2,13), (13,2) (counter-clockwise on screen: front)
// and the square (3,3)-(12,12) as a quadrangle, in the plane z = 0.
const Object triangle = object({ { 2, 2, 0 }, { 2, 13, 0 }, { 13, 2, 0 } }, { { 0, 1, 2 } });
const Object square = object({ { 3, 3, 0 }, { 3, 12, 0 }, { 12, 12, 0 }, { 12, 3, 0 } }, { { 0, 1, 2, 3 } });

const std::string triangle_points = rows({
  "................", "................", "..#..........#..", "................", "................",
  "................", "................", "................", "................", "................",
  "................", "................", "................", "..#.............", "................",
  "................" });
const std::string triangle_lines = rows({
  "................", "................", "..############..", "..#.........#...", "..#........#....",
  "..#.......#.....", "..#......#......", "..#.....#.......", "..#....#........", "..#...#.........",
  "..#..#..........", "..#.#...........", "..##............", "..#.............", "................",
  "................" });
const std::string triangle_fill = rows({
  "................", "................", "..############..", "..###########...", "..##########....",
  "..#########.....", "..########......", "..#######.......", "..######........", "..#####.........",
  "..####..........", "..###...........", "..##............", "..#.............", "................",
  "................" });
const std::string square_points = rows({
  "................", "................", "................", "...#........#...", "................",
  "................", "................", "................", "................", "................",
  "................", "................", "...#........#...", "................", "................",
  "................" });
const std::string square_lines = rows({
  "................", "................", "................", "...##########...", "...#........#...",
  "...#........#...", "...#........#...", "...#........#...", "...#........#...", "...#........#...",
  "...#........#...", "...#........#...", "...##########...", "................", "................",
  "................" });
const std::string square_fill = rows({
  "................", "................", "................", "...##########...", "...##########...",
  "...##########...", "...##########...", "...##########...", "...##########...", "...##########...",
  "...##########...", "...##########...", "...##########...", "................", "................",
  "................" });

// A face of normal -z lit from (0, 0, -5e8), of colour 100: its cosine is 1
// (to float precision), which the specular curve of lightness 0.15 and
// shininess 0.8 takes to its top, nsh = 0.8 + 1 = 1.8; a brightness l from 1
// up gives (2 - l) colour + (l - 1) 255 = 0.2 * 100 + 0.8 * 255 = 224.
const float lit_value = 224;

// The specular curve of lightness 0.15 and shininess 0.8: the identity up
// to nspec = 1 - 0.15 = 0.85, then the parabola that leaves it there with
// slope 1 and reaches 1.8 at 1, v + a (v - 0.85)^2 with a = 0.8 / 0.15^2 =
// 35.5556: 0.86 + 35.5556 * 0.0001 = 0.863556, 0.9 + 35.5556 * 0.0025 =
// 0.988889. Specular lightness 0 or below: no highlight at all.
TEST(Renderer, SpecularCurve) {
  const kelm_library::kelm::object3d_detail::Specular g(0.15f, 0.8f), none(0, 0.8f), below(-1, 0.8f);
  EXPECT_EQ(g(0.5f), 0.5f);
  EXPECT_EQ(g(0.85f), 0.85f);
  EXPECT_NEAR(g(0.86f), 0.863556, 1e-5);
  EXPECT_NEAR(g(0.9f), 0.988889, 1e-5);
  EXPECT_NEAR(g(1), 1.8, 1e-5);
  EXPECT_EQ(none(1), 1);
  EXPECT_EQ(below(1), 1);
}

TEST(Renderer, GoldenTriangleAndQuadrangleInEveryMode) {
  const std::string* const golden[2][3] = { { &triangle_points, &triangle_lines, &triangle_fill },
                                            { &square_points, &square_lines, &square_fill } };
  for (unsigned int shape = 0; shape < 2; ++shape)
    for (unsigned int mode = 0; mode <= 5; ++mode)
      for (const bool has_zbuffer : { false, true }) {
        const Object& o = shape ? square : triangle;
        Kelm<float> img(16, 16, 1, 1, 0.0f), zbuffer;
        if (has_zbuffer) zbuffer = Kelm<float>(16, 16, 1, 1, 0.0f);
        render(img, zbuffer, o, mode);
        const float value = mode <= 2 ? 100 : lit_value;
        EXPECT_EQ(picture(img, value, mode == 4 ? 1.01f : 0.01f), *golden[shape][mode > 2 ? 2 : mode])
            << "shape " << shape << " mode " << mode << " z-buffer " << has_zbuffer;
        // The depth buffer holds 1/z' of every covered pixel of the faces,
        // z' = z + Z + 100000 - min z in parallel projection.
        if (has_zbuffer && mode >= 1) {
          for (unsigned int k = 0; k < 256; ++k) EXPECT_FLOAT_EQ(zbuffer[k], img[k] != 0 ? 1 / 100000.0f : 0) << k;
        }
      }
}

TEST(Renderer, Culling) {
  const struct {
    const char* what;
    std::vector<std::vector<float>> vertices;
    bool is_double_sided;
    float focale, Z;
    bool is_drawn;
  } cases[] = {
    { "counter-clockwise", { { 2, 2, 0 }, { 2, 10, 0 }, { 10, 2, 0 } }, false, 0, 0, true },
    { "clockwise", { { 2, 2, 0 }, { 10, 2, 0 }, { 2, 10, 0 } }, false, 0, 0, false },
    { "clockwise, double-sided", { { 2, 2, 0 }, { 10, 2, 0 }, { 2, 10, 0 } }, true, 0, 0, true },
    { "zero area", { { 2, 2, 0 }, { 6, 6, 0 }, { 10, 10, 0 } }, false, 0, 0, false },
    { "zero area, double-sided", { { 2, 2, 0 }, { 6, 6, 0 }, { 10, 10, 0 } }, true, 0, 0, true },
    // Perspective of focale 100: a vertex at z + Z = 1.5 - 100 is behind the
    // near limit; one a hair farther is in front.
    { "on the near limit", { { 0, 0, -98.5f }, { 0, 0.01f, 0 }, { 0.01f, 0, 0 } }, false, 100, 0, false },
    { "past the near limit", { { 0, 0, -98.49f }, { 0, 0.01f, 0 }, { 0.01f, 0, 0 } }, false, 100, 0, true },
    { "near limit through Z", { { 0, 0, 0 }, { 0, 0.01f, 1 }, { 0.01f, 0, 1 } }, false, 100, -98.5f, false },
    { "wholly left", { { -9, 2, 0 }, { -9, 10, 0 }, { -1, 2, 0 } }, false, 0, 0, false },
    { "wholly above", { { 2, -9, 0 }, { 2, -1, 0 }, { 10, -9, 0 } }, false, 0, 0, false },
    { "straddling the left border", { { -5, 2, 0 }, { -5, 10, 0 }, { 3, 2, 0 } }, false, 0, 0, true },
    { "wholly right", { { 16, 2, 0 }, { 16, 10, 0 }, { 24, 2, 0 } }, false, 0, 0, false },
  };
  for (const auto& c : cases) {
    Object o = object(c.vertices, { { 0, 1, 2 } });
    Settings s;
    s.is_double_sided = c.is_double_sided;
    s.focale = c.focale;
    s.Z = c.Z;
    // A point at a known pixel shows that the call drew at all.
    const Kelm<float> img = render(o, 1, false, s);
    EXPECT_EQ(!kelm_test::changed(img).empty(), c.is_drawn) << c.what;
  }
  // A parallel projection culls nothing behind the viewer.
  Object behind = object({ { 2, 2, -1e9f }, { 2, 10, -1e9f }, { 10, 2, -1e9f } }, { { 0, 1, 2 } });
  EXPECT_FALSE(kelm_test::changed(render(behind, 2, true)).empty());
}

TEST(Renderer, Ordering) {
  // A point (no depth test) at depth 5 over a triangle at depth 10 at the
  // same pixel (4, 4).
  // Points of one value on a one-channel image are no sprites.
  const Kelm<float> grey(1, 1, 1, 1, 50.0f);
  Object o = object({ { 2, 2, 10 }, { 2, 10, 10 }, { 10, 2, 10 }, { 4, 4, 5 } }, { { 0, 1, 2 }, { 3 } });
  o.colors[1] = grey;
  // With a depth buffer nearest first: the point, then the triangle over it.
  EXPECT_EQ(render(o, 2, true)(4, 4), 100);
  // Without one, farthest first: the point last.
  EXPECT_EQ(render(o, 2, false)(4, 4), 50);
  // A sphere anywhere turns the whole object to farthest first.
  Object with_sphere = object({ { 2, 2, 10 }, { 2, 10, 10 }, { 10, 2, 10 }, { 4, 4, 5 }, { 14, 14, 0 }, { 15, 15, 0 } },
                              { { 0, 1, 2 }, { 3 }, { 4, 5, 0, 0, 0 } });
  with_sphere.colors[1] = grey;
  EXPECT_EQ(render(with_sphere, 2, true)(4, 4), 50);

  // Transparent last: an opaque point at depth 20 under a triangle of
  // opacity 0.5 at depth 5: the triangle is drawn after the point.
  Object t = object({ { 2, 2, 5 }, { 2, 10, 5 }, { 10, 2, 5 }, { 4, 4, 20 } }, { { 0, 1, 2 }, { 3 } });
  t.colors[1] = grey;
  t.opacities.insert(Kelm<float>(1, 1, 1, 1, 0.5f));
  EXPECT_EQ(render(t, 2, true)(4, 4), 0.5f * 100 + 0.5f * 50);
  // Two transparent triangles: the farther one first, the nearer blended over it.
  Object two = object({ { 2, 2, 5 }, { 2, 10, 5 }, { 10, 2, 5 }, { 2, 2, 8 }, { 2, 10, 8 }, { 10, 2, 8 } },
                      { { 0, 1, 2 }, { 3, 4, 5 } });
  two.colors[1] = plain(50, 50, 50);
  two.opacities.insert(Kelm<float>(1, 1, 1, 1, 0.5f));
  two.opacities.insert(Kelm<float>(1, 1, 1, 1, 0.5f));
  EXPECT_EQ(render(two, 2, true)(4, 4), 0.5f * 100 + 0.5f * (0.5f * 50));
}

TEST(Renderer, ShadingRules) {
  Settings s;
  // Mode 4: a light in the plane of the face: every vertex value 0, black.
  s.lx = 100;
  s.ly = 8;
  s.lz = 0;
  EXPECT_TRUE(kelm_test::all_equal(render(triangle, 4, true, s), 0));
  // Mode 3 lights a face the same from both sides (absolute cosine).
  s = Settings();
  s.is_double_sided = true;
  s.lx = 4;
  s.ly = 4;
  s.lz = -20;
  const Object flipped = object({ { 2, 2, 0 }, { 13, 2, 0 }, { 2, 13, 0 } }, { { 0, 1, 2 } });
  const Kelm<float> front = render(triangle, 3, true, s), back = render(flipped, 3, true, s);
  EXPECT_EQ(kelm_test::changed(front), kelm_test::changed(back));
  EXPECT_EQ(front(3, 3), back(3, 3));
  EXPECT_GT(front(3, 3), 0);
  // Mode 4, double-sided: a sheet whose normals point away from the viewer
  // (+z) is shaded as seen from its other side: lit, not black.
  s = Settings();
  s.is_double_sided = true;
  EXPECT_NEAR(render(flipped, 4, true, s)(3, 3), lit_value, 1.01);
  // Specular lightness 0: no highlight, the plain cosine (about 1).
  s = Settings();
  s.sl = 0;
  EXPECT_NEAR(render(triangle, 4, true, s)(3, 3), 100, 1.01);
  EXPECT_NEAR(render(triangle, 5, true, s)(3, 3), 100, 0.01);
  // No colour entry: 200; an RGB colour on four channels: 0 in the fourth;
  // on one channel: its first value.
  Object none = triangle;
  none.colors.assign();
  EXPECT_EQ(render(none, 2, false)(3, 3), 200);
  Object rgb = triangle;
  rgb.colors[0] = plain(10, 20, 30);
  const Kelm<float> four = render(rgb, 2, false, Settings(), 16, 4);
  EXPECT_EQ((std::vector<float>{ four(3, 3, 0, 0), four(3, 3, 0, 1), four(3, 3, 0, 2), four(3, 3, 0, 3) }),
            (std::vector<float>{ 10, 20, 30, 0 }));
  EXPECT_EQ(render(rgb, 2, false)(3, 3), 10);
  // A sphere in mode 5 with third value 0: a filled disc in the flat colour.
  Object disc = object({ { 4, 8, 0 }, { 12, 8, 0 } }, { { 0, 1, 0, 0, 0 } });
  const Kelm<float> d = render(disc, 5, true);
  EXPECT_EQ(d(8, 8), 100);
  EXPECT_EQ(d(8, 5), 100);
  Object ring = object({ { 4, 8, 0 }, { 12, 8, 0 } }, { { 0, 1, 1, 0, 0 } });
  EXPECT_EQ(render(ring, 5, true)(8, 8), 0);
  EXPECT_EQ(render(ring, 5, true)(4, 8), 100);
}

TEST(Renderer, SpritesAndMasks) {
  Object o = object({ { 8, 8, 0 } }, { { 0 } });
  o.colors[0].assign(16, 16, 1, 1);
  for (float& v : o.colors[0]) v = 60;
  Settings s;
  // Parallel projection: the sprite scaled by sprite_scale only, centred.
  s.sprite_scale = 0.5f;
  Kelm<float> img = render(o, 0, true, s);
  EXPECT_EQ(kelm_test::changed(img).size(), 64U);
  EXPECT_EQ(img(4, 4), 60);
  EXPECT_EQ(img(11, 11), 60);
  EXPECT_EQ(img(12, 12), 0);
  // Perspective: scaled by f / (z + Z + f): 100 / 200 gives 8 x 8 too.
  s = Settings();
  s.focale = 100;
  s.X = 8;
  s.Y = 8;
  o.vertices(0, 0) = o.vertices(0, 1) = 0;
  o.vertices(0, 2) = 100;
  EXPECT_EQ(kelm_test::changed(render(o, 0, false, s)).size(), 64U);
  // A negative focale does not scale sprites: 16 x 16 clipped to the image.
  s.focale = -100;
  EXPECT_EQ(kelm_test::changed(render(o, 0, false, s)).size(), 256U);
  // Up to 1.5 times the image size a sprite is drawn; beyond, not at all.
  o.vertices(0, 0) = o.vertices(0, 1) = 8;
  o.vertices(0, 2) = 0;
  s = Settings();
  s.sprite_scale = 1.5f;  // 24 x 24
  EXPECT_EQ(kelm_test::changed(render(o, 0, false, s)).size(), 256U);
  s.sprite_scale = 1.5625f;  // 25 x 25
  EXPECT_TRUE(kelm_test::changed(render(o, 0, false, s)).empty());
  // A colour vector through an 8 x 8 mask: blown up to the mask's size.
  Object m = object({ { 8, 8, 0 } }, { { 0 } });
  m.opacities.insert(Kelm<float>(8, 8, 1, 1, 0.0f));
  for (unsigned int k = 0; k < 8; ++k) m.opacities[0](k, k) = 1;
  img = render(m, 0, true, Settings(), 16, 3);
  EXPECT_EQ(kelm_test::changed(img).size(), 8U);
  EXPECT_EQ(img(4, 4, 0, 2), 100);
  EXPECT_EQ(img(5, 4, 0, 0), 0);
}

TEST(Renderer, TexturedPrimitives) {
  // A textured triangle on a 4x1 texture of values 10, 20, 30, 40, with the
  // coordinates of its vertices at columns 0, 3 and 9 (past the texture).
  Object o = object({ { 2, 2, 0 }, { 2, 13, 0 }, { 13, 2, 0 } }, { { 0, 1, 2, 0, 0, 3, 0, 9, 0 } });
  o.colors[0] = kelm_test::image<float>(4, 1, 1, 1, { 10, 20, 30, 40 });
  const Kelm<float> points = render(o, 0, false);
  EXPECT_EQ(points(2, 2), 10);
  EXPECT_EQ(points(2, 13), 40);
  EXPECT_EQ(points(13, 2), 40);  // the last column
  // A coordinate of 2^31 or more reads as negative: the first column.
  Object wrapped = o;
  wrapped.primitives[0][7] = 0xFFFFFFFEU;
  EXPECT_EQ(render(wrapped, 0, false)(13, 2), 10);
  // On three channels the points take 0 in the channels the texture lacks.
  Object wide = o;
  wide.colors[0] = kelm_test::image<float>(3, 1, 1, 1, { 10, 20, 30 });
  const Kelm<float> rgb = render(wide, 0, false, Settings(), 16, 3);
  EXPECT_EQ((std::vector<float>{ rgb(2, 2, 0, 0), rgb(2, 2, 0, 1), rgb(2, 2, 0, 2) }), (std::vector<float>{ 10, 0, 0 }));
  // Filled: every covered pixel takes a texel.
  const Kelm<float> filled = render(o, 2, true);
  EXPECT_EQ(kelm_test::changed(filled).size(), 78U);
  // Without texture: an error naming the primitive, in every mode.
  Object bare = o;
  bare.colors[0].assign();
  for (unsigned int mode = 0; mode <= 5; ++mode) {
    Kelm<float> img(16, 16, 1, 1, 0.0f), zbuffer;
    expect_message([&] { render(img, zbuffer, bare, mode); },
                   message_of(img, "draw_object3d(): Undefined texture for triangle primitive [0]."));
  }
  // The failure in mode 5 left the light-texture slot free.
  pthread_mutex_t& slot = kelm_library::kelm::Mutex_attr().mutex[kelm_library::kelm::mutex_light_texture];
  ASSERT_EQ(pthread_mutex_trylock(&slot), 0);
  pthread_mutex_unlock(&slot);
}

TEST(Renderer, LightTextureCaches) {
  typedef kelm_library::kelm::object3d_detail::Light_cache<unsigned char> Cache;
  Cache& cache = Cache::instance();
  Settings s;
  s.lz = -1234;
  render(triangle, 5, true, s);
  const unsigned int first = cache.rebuilds;
  render(triangle, 5, true, s);
  EXPECT_EQ(cache.rebuilds, first);  // same light and settings: reused
  s.lz = -1235;
  render(triangle, 5, true, s);
  EXPECT_EQ(cache.rebuilds, first + 1);
  s.sl = 0.3f;  // the specular lightness changes the texture too
  render(triangle, 5, true, s);
  EXPECT_EQ(cache.rebuilds, first + 2);
  render(triangle, 5, true, s, 16, 3);  // more channels: rebuilt
  EXPECT_EQ(cache.rebuilds, first + 3);
  render(triangle, 5, true, s, 16, 1);  // fewer: the 3-channel one serves
  EXPECT_EQ(cache.rebuilds, first + 3);
  // A light at the object's origin: the spot at the centre, not NaN.
  s = Settings();
  s.lz = 0;
  const Kelm<float> centred = render(triangle, 5, true, s);
  EXPECT_NEAR(centred(3, 3), lit_value, 0.01);

  // The caller's light texture: 8x8 of 255, normalised to 1: colours as they are.
  Object lit = triangle;
  KelmList<unsigned char> colors = lit.byte_colors();
  colors.insert(Kelm<unsigned char>(8, 8, 1, 1, 255));
  const auto draw_user = [&]() {
    Kelm<float> img(16, 16, 1, 1, 0.0f), zbuffer(16, 16, 1, 1, 0.0f);
    img._draw_object3d(nullptr, zbuffer, 0, 0, 0, lit.vertices, lit.primitives, colors, lit.opacities, 5, false, 0, 0,
                       0, -5e8f, 0.15f, 0.8f, 1);
    return img;
  };
  EXPECT_EQ(draw_user()(3, 3), 100);
  const unsigned int user = cache.rebuilds;
  draw_user();
  EXPECT_EQ(cache.rebuilds, user);
  colors[1](7, 7) = 128;  // any change of content rebuilds (not only the sampled places)
  draw_user();
  EXPECT_EQ(cache.rebuilds, user + 1);
  colors[1].assign();  // empty: black faces
  EXPECT_EQ(draw_user()(3, 3), 0);
}

namespace {

// An abort flag raised from the start whose reads note whether the
// light-texture slot was held at the time (an abort thrown under a slot).
std::atomic<bool> raised_flag(true);
std::atomic<int> reads_under_slot(0), reads(0);
std::atomic<bool>* noting_reader() {
  ++reads;
  pthread_mutex_t& slot = kelm_library::kelm::Mutex_attr().mutex[kelm_library::kelm::mutex_light_texture];
  if (pthread_mutex_trylock(&slot)) ++reads_under_slot;
  else pthread_mutex_unlock(&slot);
  return &raised_flag;
}

}  // namespace

TEST(Renderer, PhongModeIsCancelledOutsideTheLightTextureSlot) {
  // A triangle over 400 x 400 pixels with a light texture of 512 x 512 (new
  // settings: it is made in this call): the flag stops the call, and was
  // never read while the slot was held.
  const Object big = object({ { 0, 0, 0 }, { 0, 399, 0 }, { 399, 0, 0 } }, { { 0, 1, 2 } });
  Settings s;
  s.lz = -4321;
  reads = reads_under_slot = 0;
  kelm_library::kelm::set_abort_flag_reader(noting_reader);
  Kelm<float> img(400, 400, 1, 1, 0.0f), zbuffer(400, 400, 1, 1, 0.0f);
  EXPECT_THROW(render(img, zbuffer, big, 5, s), kelm_library::KelmAbortException);
  kelm_library::kelm::set_abort_flag_reader(nullptr);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(reads_under_slot.load(), 0);
}

TEST(Renderer, Errors) {
  Kelm<float> img(16, 16, 1, 1, 0.0f), zbuffer;
  // Nothing to draw into or with: no error.
  Kelm<float> empty;
  render(empty, zbuffer, triangle, 2);
  Object none = triangle;
  none.vertices.assign();
  render(img, zbuffer, none, 2);
  EXPECT_TRUE(kelm_test::all_equal(img, 0));
  // A vertex image that is not N x 3.
  Object flat = triangle;
  flat.vertices.assign(3, 2, 1, 1);
  expect_message([&] { render(img, zbuffer, flat, 2); },
                 message_of(img, "draw_object3d(): Invalid specified 3d object (3,1) (3d object (3,1) has invalid "
                                 "vertex dimensions (3,2,1,1))."));
  // A vertex index past the vertices: the full check's reason.
  Object far = triangle;
  far.primitives[0][2] = 7;
  expect_message([&] { render(img, zbuffer, far, 2); },
                 message_of(img, "draw_object3d(): Invalid specified 3d object (3,1) (3d object (3,1) refers to "
                                 "invalid vertex indices (0,1,7) in triangle primitive [0])."));
  // A primitive of size 7 after a valid one: nothing drawn.
  Object seven = object({ { 2, 2, 0 }, { 2, 13, 0 }, { 13, 2, 0 } }, { { 0, 1, 2 }, { 0, 0, 0, 0, 0, 0, 0 } });
  expect_message([&] { render(img, zbuffer, seven, 2); },
                 message_of(img, "draw_object3d(): Invalid primitive[1] with size 7 (should have size "
                                 "1,2,3,4,5,6,9 or 12)."));
  EXPECT_TRUE(kelm_test::all_equal(img, 0));
  // A depth buffer of another size: the rasteriser's message.
  Kelm<float> small(8, 8, 1, 1, 0.0f);
  expect_message([&] { render(img, small, triangle, 2); },
                 message_of(img, ("draw_triangle(): Instance and specified Z-buffer " + kelm_test::dims(small) +
                                  " have different dimensions.").c_str()));
}

}  // namespace
