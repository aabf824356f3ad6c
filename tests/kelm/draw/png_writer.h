// A PNG writer for the drawing tests: the first one or three channels of a
// float image, values cut to 0..255, for looking at what was drawn.
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "kelm/core/image.h"

namespace kelm_test {

inline bool write_png(const char* path, const kelm_library::Kelm<float>& img) {
  std::FILE* const file = std::fopen(path, "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  const unsigned int channels = img.spectrum >= 3 ? 3 : 1;
  png_init_io(png, file);
  png_set_IHDR(png, info, img.width, img.height, 8, channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(img.width) * channels);
  for (unsigned int y = 0; y < img.height; ++y) {
    for (unsigned int x = 0; x < img.width; ++x)
      for (unsigned int c = 0; c < channels; ++c) {
        const float v = img(x, y, 0, c);
        row[x * channels + c] = static_cast<png_byte>(v >= 255 ? 255 : v > 0 ? v : 0);
      }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

}  // namespace kelm_test
