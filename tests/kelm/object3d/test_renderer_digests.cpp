// The renderer against digests of its pictures and depth buffers recorded
// before it was cut into stages: three objects (every kind of primitive
// with colour vectors, sprites, masks, textures and transparency; a closed
// sphere of triangles, some transparent; an elevation surface of
// quadrangles) in the six modes, with and without depth buffer, float and
// byte colours, parallel, perspective and unscaled-sprite projections, one
// and two sides, targets of 1, 3 and 4 channels, and three lights (one of
// them with no highlight); the caller's light texture in mode 5, and two
// objects combined in one depth buffer. The hand-worked pictures of
// test_renderer.cpp say what the values are; these say that none changed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kelm/core/list.h"
#include "tests/kelm/vector_forms.h"

using kelm_library::Kelm;
using kelm_library::KelmList;
using vector_forms_test::digest;

namespace {

struct Scene {
  Kelm<float> vertices;
  KelmList<unsigned int> primitives;
  KelmList<float> colors;  // values 0..255, read as bytes by the byte-colour instance
  KelmList<float> opacities;
};

void add_vertex(Kelm<float>& v, unsigned int i, float x, float y, float z) {
  v(i, 0) = x;
  v(i, 1) = y;
  v(i, 2) = z;
}

Kelm<unsigned int> prim(std::initializer_list<unsigned int> values) {
  return Kelm<unsigned int>(values.begin(), 1, static_cast<unsigned int>(values.size()), 1, 1, false);
}

Kelm<float> rgb(float r, float g, float b) {
  Kelm<float> c(1, 1, 1, 3);
  c[0] = r;
  c[1] = g;
  c[2] = b;
  return c;
}

// A small image of varied values in 0..255.
Kelm<float> pattern(unsigned int w, unsigned int h, unsigned int s, unsigned int seed) {
  Kelm<float> img(w, h, 1, s);
  for (unsigned int k = 0; k < img.size(); ++k) img[k] = static_cast<float>((k * 37 + seed * 71) % 256);
  return img;
}

// Every kind of primitive around the origin (about 40 x 32 wide, z 0 to 60).
Scene kinds() {
  Scene s;
  s.vertices.assign(30, 3, 1, 1);
  const float v[30][3] = { { -18, -14, 10 }, { -12, -14, 20 }, { -18, -6, 0 },  { 0, -14, 30 },   { 16, -14, 5 },
                           { 6, -4, 15 },    { -16, 0, 40 },   { -4, 2, 60 },   { -10, 12, 10 },  { 2, 14, 20 },
                           { 10, 4, 25 },    { 18, 10, 0 },    { 14, 16, 35 },  { 4, -10, 12 },   { 12, -8, 50 },
                           { -6, -8, 8 },    { 8, 8, 18 },     { -30, 5, 5 },   { -22, 30, 5 },   { -14, 4, 5 },
                           { 0, 0, 2 },      { 5, 5, 45 },     { -2, 8, 33 },   { 9, -2, 3 },     { 20, -2, 12 },
                           { 15, 3, 22 },    { -8, -2, 24 },   { -1, 6, 29 },   { 7, 11, 9 },     { 3, -6, 41 } };
  for (unsigned int i = 0; i < 30; ++i) add_vertex(s.vertices, i, v[i][0], v[i][1], v[i][2]);
  const auto add = [&s](Kelm<unsigned int> p, Kelm<float> c, float opacity = 1) {
    s.primitives.insert(p);
    s.colors.insert(c);
    s.opacities.insert(Kelm<float>(1, 1, 1, 1, opacity));
  };
  add(prim({ 20 }), rgb(250, 10, 10));                            // a point of a colour vector
  add(prim({ 21 }), pattern(5, 4, 3, 1));                         // a sprite
  add(prim({ 22 }), Kelm<float>(1, 1, 1, 1, 90.0f));              // a one-value colour: a sprite on 3 channels
  add(prim({ 0, 3 }), rgb(30, 200, 90));                          // a segment
  add(prim({ 0, 2, 1 }), rgb(120, 60, 200));                      // a front triangle
  add(prim({ 3, 4, 5 }), rgb(220, 180, 40));                      // a back triangle (clockwise)
  add(prim({ 6, 8, 9, 7 }), rgb(60, 140, 230));                   // a quadrangle
  add(prim({ 10, 16, 12, 11 }), rgb(240, 120, 0), 0.5f);          // a non-convex, transparent quadrangle
  add(prim({ 13, 14, 0, 0, 0 }), rgb(180, 180, 250));             // a filled sphere
  add(prim({ 15, 5, 1, 0, 0 }), rgb(90, 250, 160));               // an outlined sphere
  add(prim({ 17, 18, 19 }), rgb(255, 255, 255));                  // a triangle across the left border
  add(prim({ 23, 24, 0, 0, 6, 4 }), pattern(7, 5, 3, 2));         // a textured segment
  add(prim({ 25, 26, 27, 0, 0, 6, 0, 0xFFFFFFFEU, 9 }), pattern(7, 5, 3, 3));  // a textured triangle
  add(prim({ 28, 29, 3, 16, 1, 1, 5, 1, 5, 3, 1, 3 }), pattern(7, 5, 2, 4), 0.7f);  // a textured quadrangle
  add(prim({ 26, 13, 20 }), Kelm<float>());                       // no colour: 200
  // A point through a mask, last (its mask entry replaces the scalar).
  s.primitives.insert(prim({ 9 }));
  s.colors.insert(rgb(10, 240, 240));
  Kelm<float> mask(6, 6, 1, 1);
  for (unsigned int k = 0; k < 36; ++k) mask[k] = static_cast<float>((k * 7) % 11) / 10;
  s.opacities.insert(mask);
  return s;
}

// A closed sphere of triangles, turned, every seventh face half transparent.
Scene ball() {
  Scene s;
  s.vertices = Kelm<float>::sphere3d(s.primitives, 15, 2);
  const float a = 0.6f, b = 0.3f;
  for (unsigned int i = 0; i < s.vertices.width; ++i) {
    const float x = s.vertices(i, 0), y = s.vertices(i, 1), z = s.vertices(i, 2);
    const float x1 = std::cos(a) * x + std::sin(a) * z, z1 = -std::sin(a) * x + std::cos(a) * z;
    const float y1 = std::cos(b) * y - std::sin(b) * z1, z2 = std::sin(b) * y + std::cos(b) * z1;
    add_vertex(s.vertices, i, x1, y1, z2 + 30);
  }
  for (unsigned int l = 0; l < s.primitives.width; ++l) {
    s.colors.insert(rgb(static_cast<float>(40 + (l * 13) % 200), static_cast<float>(80 + (l * 29) % 170),
                        static_cast<float>((l * 53) % 256)));
    s.opacities.insert(Kelm<float>(1, 1, 1, 1, l % 7 ? 1.0f : 0.5f));
  }
  return s;
}

// An elevation surface of coloured quadrangles, tilted towards the viewer.
Scene surface() {
  Scene s;
  Kelm<float> img(7, 5, 1, 3), elevation(7, 5, 1, 1);
  for (unsigned int k = 0; k < img.size(); ++k) img[k] = static_cast<float>((k * 41) % 256);
  for (unsigned int y = 0; y < 5; ++y)
    for (unsigned int x = 0; x < 7; ++x) elevation(x, y) = static_cast<float>((x * 3 + y * 5) % 7);
  s.vertices = img.get_elevation3d(s.primitives, s.colors, elevation);
  for (unsigned int i = 0; i < s.vertices.width; ++i) {
    const float x = s.vertices(i, 0), y = s.vertices(i, 1), z = s.vertices(i, 2);
    add_vertex(s.vertices, i, x * 5 - 15, y * 5 - 10 + z, 20 + y * 3 - z * 2);
  }
  return s;
}

KelmList<unsigned char> bytes_of(const KelmList<float>& colors) {
  KelmList<unsigned char> res(colors.width);
  for (unsigned int l = 0; l < colors.width; ++l) {
    const Kelm<float>& c = colors[l];
    if (!c.data) continue;
    res[l].assign(c.width, c.height, c.depth, c.spectrum);
    for (unsigned int k = 0; k < c.size(); ++k) res[l][k] = static_cast<unsigned char>(c[k]);
  }
  return res;
}

struct Light {
  float x, y, z, lightness, shininess, sprite_scale;
};
const Light lights[] = { { 0, 0, -5e8f, 0.15f, 0.8f, 1 }, { 60, -40, -80, 0.5f, 2, 0.7f },
                         { -30, 30, -200, -1, 0, 1.3f } };

// Every projection, side and channel count with every light, into one
// digest of the pictures and depth buffers.
template<typename tc>
void render_all(digest& d, const Scene& s, const KelmList<tc>& colors, unsigned int mode, bool has_zbuffer) {
  for (const float focale : { 0.0f, 300.0f, -300.0f })
    for (const bool is_double_sided : { false, true })
      for (const unsigned int channels : { 1U, 3U, 4U })
        for (const Light& l : lights) {
          Kelm<float> img(48, 40, 1, channels, 0.0f), zbuffer;
          if (has_zbuffer) zbuffer = Kelm<float>(48, 40, 1, 1, 0.0f);
          img._draw_object3d(nullptr, zbuffer, 24.5f, 19.25f, 10, s.vertices, s.primitives, colors, s.opacities, mode,
                             is_double_sided, focale, l.x, l.y, l.z, l.lightness, l.shininess, l.sprite_scale);
          d.add(img);
          d.add(zbuffer);
        }
}

struct Row {
  const char* scene;
  unsigned int mode;
  bool is_byte, has_zbuffer;
  std::uint64_t expected;
};

const Row rows[] = {
  { "kinds", 0, false, false, 0x5497341384e99269ULL }, { "kinds", 0, false, true, 0xff46b26872fc99d9ULL },
  { "kinds", 0, true, false, 0x5497341384e99269ULL }, { "kinds", 0, true, true, 0xff46b26872fc99d9ULL },
  { "kinds", 1, false, false, 0x341a667febc8e0fbULL }, { "kinds", 1, false, true, 0xf59bc9d1422b1d9aULL },
  { "kinds", 1, true, false, 0x341a667febc8e0fbULL }, { "kinds", 1, true, true, 0xf59bc9d1422b1d9aULL },
  { "kinds", 2, false, false, 0x4c9c96184595f3e7ULL }, { "kinds", 2, false, true, 0x4f050625e2658e04ULL },
  { "kinds", 2, true, false, 0x4c9c96184595f3e7ULL }, { "kinds", 2, true, true, 0x4f050625e2658e04ULL },
  { "kinds", 3, false, false, 0x2a7323040d0d593fULL }, { "kinds", 3, false, true, 0x35fe0191c27a70ccULL },
  { "kinds", 3, true, false, 0x9ae632ae1be8c2afULL }, { "kinds", 3, true, true, 0x5879c5668f5eb718ULL },
  { "kinds", 4, false, false, 0x615a5807c6f514bbULL }, { "kinds", 4, false, true, 0x3da7c094610f8e8ULL },
  { "kinds", 4, true, false, 0x50a717e87267e2a3ULL }, { "kinds", 4, true, true, 0xbd8694bf01f1c4a1ULL },
  { "kinds", 5, false, false, 0x6a32e44af8f420b5ULL }, { "kinds", 5, false, true, 0x7550ae73ea54e6edULL },
  { "kinds", 5, true, false, 0xfe7d7feb1aae6e9bULL }, { "kinds", 5, true, true, 0x54bb65e3c5de4493ULL },
  { "ball", 0, false, false, 0x6ec2a21159b76f64ULL }, { "ball", 0, false, true, 0x44d4a07adbc48c1ULL },
  { "ball", 0, true, false, 0x6ec2a21159b76f64ULL }, { "ball", 0, true, true, 0x44d4a07adbc48c1ULL },
  { "ball", 1, false, false, 0x406bf85f747ef425ULL }, { "ball", 1, false, true, 0x146b8319f2953811ULL },
  { "ball", 1, true, false, 0x406bf85f747ef425ULL }, { "ball", 1, true, true, 0x146b8319f2953811ULL },
  { "ball", 2, false, false, 0x8807bca14d071675ULL }, { "ball", 2, false, true, 0xf0566c589687d322ULL },
  { "ball", 2, true, false, 0x8807bca14d071675ULL }, { "ball", 2, true, true, 0xf0566c589687d322ULL },
  { "ball", 3, false, false, 0xbe27d53baabc0c4cULL }, { "ball", 3, false, true, 0x413e771d27b33dfdULL },
  { "ball", 3, true, false, 0x6cfd493d12636623ULL }, { "ball", 3, true, true, 0x4b75415dc732b5bdULL },
  { "ball", 4, false, false, 0x215b408a959dc012ULL }, { "ball", 4, false, true, 0x6d8fd59b7d637530ULL },
  { "ball", 4, true, false, 0x286b1046b56baff0ULL }, { "ball", 4, true, true, 0x1395d27350ed50b6ULL },
  { "ball", 5, false, false, 0x89f209cf8c8059f7ULL }, { "ball", 5, false, true, 0x1863592f07d70020ULL },
  { "ball", 5, true, false, 0x412b17601701b758ULL }, { "ball", 5, true, true, 0x8ad34cdec57e060fULL },
  { "surface", 0, false, false, 0x546e08bd206616f5ULL }, { "surface", 0, false, true, 0xe633a407d29e9455ULL },
  { "surface", 0, true, false, 0x546e08bd206616f5ULL }, { "surface", 0, true, true, 0xe633a407d29e9455ULL },
  { "surface", 1, false, false, 0x1baf246e25623505ULL }, { "surface", 1, false, true, 0x6c7bf8adb87c871dULL },
  { "surface", 1, true, false, 0x1baf246e25623505ULL }, { "surface", 1, true, true, 0x6c7bf8adb87c871dULL },
  { "surface", 2, false, false, 0xa26dbaa9396094e9ULL }, { "surface", 2, false, true, 0x65f9e8a8c22d4e95ULL },
  { "surface", 2, true, false, 0xa26dbaa9396094e9ULL }, { "surface", 2, true, true, 0x65f9e8a8c22d4e95ULL },
  { "surface", 3, false, false, 0x4f831d0c3c559259ULL }, { "surface", 3, false, true, 0x38108ce776aed075ULL },
  { "surface", 3, true, false, 0xe07b16ed9ab88f55ULL }, { "surface", 3, true, true, 0xc915ca42b9f74269ULL },
  { "surface", 4, false, false, 0x631f4e90accadf7dULL }, { "surface", 4, false, true, 0x725947e281551a25ULL },
  { "surface", 4, true, false, 0x9a935cf7795e9e8dULL }, { "surface", 4, true, true, 0xe481b8e166fab165ULL },
  { "surface", 5, false, false, 0x6e161020067e3b65ULL }, { "surface", 5, false, true, 0x9221bb799c2730bdULL },
  { "surface", 5, true, false, 0x78e71aad7ffc00d5ULL }, { "surface", 5, true, true, 0xb6b7df0af3e1e24dULL },
};

const Scene& scene(const std::string& name) {
  static const Scene k = kinds(), b = ball(), s = surface();
  return name == "kinds" ? k : name == "ball" ? b : s;
}

std::string row_name(const Row& r) {
  return std::string(r.scene) + " mode " + std::to_string(r.mode) + (r.is_byte ? " bytes" : " floats") +
         (r.has_zbuffer ? " z-buffer" : "");
}

}  // namespace

TEST(RendererDigests, EveryModeKindAndSetting) {
  std::vector<std::string> names;
  for (const Row& r : rows) names.push_back(row_name(r));
  std::vector<vector_forms_test::recorded_case> table;
  for (unsigned int k = 0; k < sizeof(rows) / sizeof(rows[0]); ++k) {
    const Row& r = rows[k];
    table.push_back({ names[k].c_str(), r.expected, [r](digest& d) {
                       const Scene& s = scene(r.scene);
                       if (r.is_byte) render_all(d, s, bytes_of(s.colors), r.mode, r.has_zbuffer);
                       else render_all(d, s, s.colors, r.mode, r.has_zbuffer);
                     } });
  }
  vector_forms_test::check_recorded(table);
}

// Mode 5 through the caller's light texture (one colour entry more than
// there are primitives), of two channels on targets of 1 and 3.
TEST(RendererDigests, CallersLightTexture) {
  std::vector<vector_forms_test::recorded_case> table;
  const struct {
    const char* name;
    std::uint64_t expected;
  } cases[] = { { "kinds", 0xf1c71963a2beae86ULL }, { "ball", 0x72f9b6941c2e4788ULL },
                { "surface", 0x1a928f81b399c901ULL } };
  for (const auto& c : cases) {
    const char* const name = c.name;
    table.push_back({ name, c.expected, [name](digest& d) {
                       const Scene& s = scene(name);
                       KelmList<float> colors = s.colors;
                       colors.insert(pattern(9, 7, 2, 5));
                       render_all(d, s, colors, 5, true);
                       render_all(d, s, bytes_of(colors), 5, false);
                     } });
  }
  vector_forms_test::check_recorded(table);
}

// Two objects drawn into one picture through one depth buffer.
TEST(RendererDigests, ObjectsCombinedByDepth) {
  vector_forms_test::check_recorded({ { "ball over surface", 0x602d9e0671b63dd6ULL, [](digest& d) {
                                         for (unsigned int mode = 1; mode <= 5; ++mode) {
                                           Kelm<float> img(48, 40, 1, 3, 0.0f), zbuffer(48, 40, 1, 1, 0.0f);
                                           for (const char* name : { "surface", "ball" }) {
                                             const Scene& s = scene(name);
                                             img._draw_object3d(nullptr, zbuffer, 24, 20, 0, s.vertices, s.primitives,
                                                                bytes_of(s.colors), s.opacities, mode, true, 250, 0,
                                                                0, -5e8f, 0.15f, 0.8f, 1);
                                           }
                                           d.add(img);
                                           d.add(zbuffer);
                                         }
                                       } } });
}
