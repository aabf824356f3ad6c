// Writes the sample picture that the run command applies a filter to: a
// smooth colour field with rings and a band of squares, computed here (no
// image data is carried). Usage: nuxa-sample-image output.png [width height]
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Clamps before the cast, since converting an out-of-range double is undefined; adding 0.5 rounds
// to nearest, so 99.6 becomes 100.
unsigned char byte(double v) { return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); }

void pixel(int x, int y, int w, int h, unsigned char* rgb) {
  // u and v run from 0 up to but not including 1, so the pattern scales with the picture.
  const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
  double r = 128 + 110 * std::sin(6.0 * u + 2.0 * v), g = 128 + 110 * std::sin(5.0 * v - 3.0 * u + 1.0),
         b = 128 + 110 * std::cos(4.0 * (u + v));
  // Rings around two centres.
  const double d1 = std::hypot(u - 0.32, (v - 0.45) * h / w), d2 = std::hypot(u - 0.7, (v - 0.6) * h / w);
  // The factor h / w in the distances measures both axes in picture widths, which keeps the rings
  // round. ring swings between 0 and 1.
  const double ring = 0.5 + 0.5 * std::cos(d1 * 90.0);
  if (d1 < 0.22) {
    r = r * (0.4 + 0.6 * ring);
    g = g * (0.5 + 0.5 * ring);
  }
  if (d2 < 0.15) {
    // Red falls from 240 at the centre to 160 at the edge while green rises from 0 to 200.
    r = 240 - 80 * d2 / 0.15;
    g = 200 * d2 / 0.15;
    b = 60;
  }
  // A band of squares along the bottom.
  if (v > 0.85 && ((x / (w / 32 + 1) + y / (w / 32 + 1)) & 1)) {
    // Every other square is darkened. At w = 640 a square is 640 / 32 + 1 = 21 pixels wide; the 1
    // keeps the divisor above zero for widths under 32.
    r *= 0.35;
    g *= 0.35;
    b *= 0.35;
  }
  rgb[0] = byte(r);
  rgb[1] = byte(g);
  rgb[2] = byte(b);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: %s output.png [width height]\n", argv[0]);
    return 2;
  }
  // The size arguments count only as a pair. atoi gives 0 for text without a number, which the
  // range test then refuses.
  const int w = argc >= 4 ? std::atoi(argv[2]) : 640, h = argc >= 4 ? std::atoi(argv[3]) : 400;
  if (w <= 0 || h <= 0 || w > 20000 || h > 20000) {
    std::fprintf(stderr, "%s: invalid size\n", argv[0]);
    return 2;
  }
  std::FILE* const file = std::fopen(argv[1], "wb");
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // The null tests must come first, as png_jmpbuf needs a valid png; setjmp itself returns 0 when
  // called directly.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    std::fprintf(stderr, "%s: cannot write the picture\n", argv[0]);
    std::fclose(file);
    return 1;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // One row of three bytes per pixel is reused for the whole picture, at most 60000 bytes.
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) pixel(x, y, w, h, &row[static_cast<std::size_t>(x) * 3]);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered data may reach the disk only here, so a full disk can first show as a failed close.
  if (std::fclose(file)) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
