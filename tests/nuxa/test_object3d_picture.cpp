// A picture of rendered objects, made through the interpreter and kept as a
// fixture (looked at when it was made): a Gouraud-shaded sphere, a textured
// cube and the isosurface of a formula (a torus), each turned and lit from
// the upper left. The render must give the fixture again, to one level of
// 255. Set KELM_WRITE_FIXTURES to write the picture anew.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/kelm/draw/png_writer.h"
#include "tests/nuxa/run_helper.h"

namespace {

typedef kelm_library::Kelm<float> Image;
typedef nuxa::Images<float> Images;

// The 8-bit RGB rows of a PNG file (empty when it cannot be read).
std::vector<unsigned char> read_png(const char* path, unsigned int& width, unsigned int& height) {
  struct File {
    std::FILE* f;
    ~File() {
      if (f) std::fclose(f);
    }
  } file{ std::fopen(path, "rb") };
  std::vector<unsigned char> res;
  if (!file.f) return res;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::vector<unsigned char>();
  }
  png_init_io(png, file.f);
  png_read_info(png, info);
  width = png_get_image_width(png, info);
  height = png_get_image_height(png, info);
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8) {
    res.resize(static_cast<size_t>(width) * height * 3);
    for (unsigned int y = 0; y < height; ++y) png_read_row(png, &res[static_cast<size_t>(y) * width * 3], nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return res;
}

// A cube of side 60 about the origin, six outward quadrangles.
Image cube_buffer() {
  Image v(8, 3, 1, 1);
  for (unsigned int i = 0; i < 8; ++i) {
    v(i, 0) = i & 1 ? 30.0f : -30.0f;
    v(i, 1) = i & 2 ? 30.0f : -30.0f;
    v(i, 2) = i & 4 ? 30.0f : -30.0f;
  }
  const unsigned int faces[6][4] = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 },
                                     { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } };
  kelm_library::KelmList<unsigned int> p(6);
  for (unsigned int f = 0; f < 6; ++f) {
    p[f].assign(1, 4, 1, 1);
    for (unsigned int k = 0; k < 4; ++k) p[f][k] = faces[f][k];
  }
  return v.get_object3dtoKelm3d(p, false);
}

TEST(Object3dPicture, ShadedSphereTexturedCubeAndIsosurface) {
  Images images(3);
  images[0] = Image(300, 120, 1, 3, 0.0f);
  images[1] = cube_buffer();
  // A checkerboard of 8x8 squares, orange and blue.
  images[2].assign(64, 64, 1, 3);
  for (unsigned int y = 0; y < 64; ++y)
    for (unsigned int x = 0; x < 64; ++x) {
      const bool odd = ((x / 8) + (y / 8)) & 1;
      images[2](x, y, 0, 0) = odd ? 240.0f : 40.0f;
      images[2](x, y, 0, 1) = odd ? 160.0f : 90.0f;
      images[2](x, y, 0, 2) = odd ? 40.0f : 220.0f;
    }
  nuxa_test::Runner runner;
  const nuxa_test::Run_result r = runner.run(
      "light3d -150,-150,-300 "
      "texturize3d[1] [2] rotate3d[1] 1,1,0,35 "
      "sphere3d 42,3 col3d[-1] 230,110,80 "
      "isosurface3d '(sqrt(x*x+y*y)-1.6)^2+z*z',0.36,-2.5,-2.5,-1,2.5,2.5,1,40,40,16 mul3d[-1] 16 "
      "col3d[-1] 90,210,130 rotate3d[-1] 1,0,0,55 "
      "object3d[0] [3],50,60,0,1,4 object3d[0] [1],150,60,0,1,4 object3d[0] [4],250,60,0,1,4",
      images);
  ASSERT_FALSE(r.is_error) << r.error;
  const Image& picture = r.images[0];
  const std::string path = std::string(KELM_TEST_DATA) + "/object3d/rendered_objects.png";
  if (std::getenv("KELM_WRITE_FIXTURES")) {
    ASSERT_TRUE(kelm_test::write_png(path.c_str(), picture));
  }
  unsigned int w = 0, h = 0;
  const std::vector<unsigned char> fixture = read_png(path.c_str(), w, h);
  ASSERT_EQ(w, 300U);
  ASSERT_EQ(h, 120U);
  ASSERT_EQ(fixture.size(), 300U * 120 * 3);
  unsigned int differences = 0;
  for (unsigned int y = 0; y < h; ++y)
    for (unsigned int x = 0; x < w; ++x)
      for (unsigned int c = 0; c < 3; ++c) {
        const float v = picture(x, y, 0, c);
        const int level = v >= 255 ? 255 : v > 0 ? static_cast<int>(v) : 0;
        const int d = level - fixture[(static_cast<size_t>(y) * w + x) * 3 + c];
        if (d > 1 || d < -1) ++differences;
      }
  EXPECT_EQ(differences, 0U);
}

}  // namespace
