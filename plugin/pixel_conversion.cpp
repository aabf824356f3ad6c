// Channel adaptation and 8-bit interleaving of output images. The channel
// table: grey from the average (R + (G + B)) / 3 in single precision, alpha
// added as 255, grey replicated into colour channels, and alpha either
// dropped or composited over a checkerboard of 8 x 8 squares (96 and 160).
#include "plugin/pixel_conversion.h"

#include <cmath>
#include <cstring>

#include "kelm/core/convert.h"

namespace nuxa_gimp {

using namespace kelm_library;

namespace {

typedef unsigned long long Count;

Count plane(const Kelm<float>& image) { return static_cast<Count>(image.width) * image.height * image.depth; }

// A new image of t channels whose channel c is channel sources[c] of image
// (-1: every value 255).
void rebuild(Kelm<float>& image, unsigned int t, const int* sources) {
  Kelm<float> result(image.width, image.height, image.depth, t);
  const Count n = plane(image);
  for (unsigned int c = 0; c < t; ++c) {
    float* const to = result.data + n * c;
    if (sources[c] < 0) {
      for (Count p = 0; p < n; ++p) to[p] = 255;
    } else {
      std::memcpy(to, image.data + n * static_cast<Count>(sources[c]), n * sizeof(float));
    }
  }
  result.move_to(image);
}

void average(Kelm<float>& image) {
  const Count n = plane(image);
  float* const r = image.data;
  float* const g = image.data + n;
  const float* const b = image.data + 2 * n;
  for (Count p = 0; p < n; ++p) {
    g[p] = g[p] + b[p];
    r[p] = r[p] + g[p];
    r[p] = r[p] / 3;
  }
}

long long floor_div256(long long v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); }

void composite(Kelm<float>& image, unsigned int k, unsigned int a) {
  const Count n = plane(image);
  float* const value = image.data + n * k;
  const float* const alpha = image.data + n * a;
  for (unsigned int y = 0; y < image.height; ++y) {
    for (unsigned int x = 0; x < image.width; ++x) {
      const Count p = static_cast<Count>(y) * image.width + x;
      const long long v = kelm::cast<int>(value[p]), al = kelm::cast<int>(alpha[p]);
      const long long board = ((x ^ y) & 8) ? 160 : 96;
      value[p] = static_cast<float>(floor_div256(v * al + (255 - al) * board));
    }
  }
}

}  // namespace

void adapt_channels(Kelm<float>& image, unsigned int t, bool checkerboard) {
  const unsigned int s = image.spectrum;
  if (!t || t > 4 || image.is_empty() || s == t) return;
  if (s >= 5) {
    static const int keep[] = {0, 1, 2, 3};
    rebuild(image, t, keep);
    return;
  }
  switch (t) {
    case 1:
      if (s == 3 || s == 4) average(image);
      if (checkerboard && s == 2) composite(image, 0, 1);
      if (checkerboard && s == 4) composite(image, 0, 3);
      {
        static const int keep[] = {0};
        rebuild(image, 1, keep);
      }
      break;
    case 2:
      if (s == 1) {
        static const int sources[] = {0, -1};
        rebuild(image, 2, sources);
      } else if (s == 3) {
        average(image);
        static const int sources[] = {0, -1};
        rebuild(image, 2, sources);
      } else {
        average(image);
        static const int sources[] = {0, 3};
        rebuild(image, 2, sources);
      }
      break;
    case 3:
      if (s == 2 && checkerboard) composite(image, 0, 1);
      if (s == 4 && checkerboard) {
        composite(image, 0, 3);
        composite(image, 1, 3);
        composite(image, 2, 3);
      }
      if (s == 4) {
        static const int sources[] = {0, 1, 2};
        rebuild(image, 3, sources);
      } else {
        static const int sources[] = {0, 0, 0};
        rebuild(image, 3, sources);
      }
      break;
    case 4:
      if (s == 1) {
        static const int sources[] = {0, 0, 0, -1};
        rebuild(image, 4, sources);
      } else if (s == 2) {
        static const int sources[] = {0, 0, 0, 1};
        rebuild(image, 4, sources);
      } else {
        static const int sources[] = {0, 1, 2, -1};
        rebuild(image, 4, sources);
      }
      break;
  }
}

void to_interleaved_bytes(Kelm<float>& image) {
  const unsigned int k = image.spectrum;
  if (k < 1 || k > 4 || image.is_empty()) return;
  const Count n = static_cast<Count>(image.width) * image.height, stride = plane(image);
  unsigned char* const bytes = reinterpret_cast<unsigned char*>(image.data);
  // Byte p*k + c lies in float p or below, and float p of every plane is
  // read before the bytes of pixel p are written.
  for (Count p = 0; p < n; ++p) {
    unsigned char pixel[4];
    for (unsigned int c = 0; c < k; ++c) {
      const float v = image.data[stride * c + p];
      pixel[c] = v >= 255 ? 255 : v >= 1 ? static_cast<unsigned char>(v) : 0;
    }
    std::memcpy(bytes + p * k, pixel, k);
  }
}

}  // namespace nuxa_gimp
