// nuxa_dialog_images: a build-time tool that draws the filter dialog's two
// pictures and writes each as a native list file of one unsigned char image
// (planar RGBA), for kelm_embed to carry into the plug-in.
//
// Usage: nuxa_dialog_images <logo.kelm> <warning_icon.kelm>
//   logo          126 x 151: a round lens of warm-to-violet shades crossed by
//                 three light waves, above the name "Nuxa" and "for GIMP",
//                 both in letters of about 20 pixels
//   warning icon  34 x 30: an orange triangle with a dark exclamation mark
// Shapes are drawn with 4 x 4 samples per pixel for smooth edges.
#include <cmath>
#include <cstdio>
#include <string>

#include "kelm/core/list.h"
#include "tools/replace_file.h"

using namespace kelm_library;

namespace {

const int samples = 4;

struct Colour {
  float r, g, b, a;
};

// Blends colour c with coverage `cover` (0 to 1) over pixel (x, y) of a
// float RGBA image (values 0 to 255, straight alpha).
void blend(Kelm<float>& img, int x, int y, const Colour& c, float cover) {
  const float a = c.a / 255 * cover;
  if (a <= 0) return;
  const float da = img(x, y, 0, 3) / 255;
  const float oa = a + da * (1 - a);
  const float src[3] = {c.r, c.g, c.b};
  for (int k = 0; k < 3; ++k) {
    const float d = img(x, y, 0, k);
    img(x, y, 0, k) = oa > 0 ? (src[k] * a + d * da * (1 - a)) / oa : 0;
  }
  img(x, y, 0, 3) = oa * 255;
}

// The fraction of the samples of pixel (x, y) for which inside(u, v) holds.
template<typename F> float coverage(int x, int y, F inside) {
  int n = 0;
  for (int j = 0; j < samples; ++j)
    for (int i = 0; i < samples; ++i)
      if (inside(x + (i + 0.5f) / samples, y + (j + 0.5f) / samples)) ++n;
  return static_cast<float>(n) / (samples * samples);
}

Colour mix(const Colour& a, const Colour& b, float t) {
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Is (u, v) inside the triangle of the three corners (either orientation)?
bool in_triangle(float u, float v, const float* p) {
  const auto side = [&](int a, int b) {
    return (p[2 * b] - p[2 * a]) * (v - p[2 * a + 1]) - (p[2 * b + 1] - p[2 * a + 1]) * (u - p[2 * a]);
  };
  const float s0 = side(0, 1), s1 = side(1, 2), s2 = side(2, 0);
  return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
}

Kelm<unsigned char> to_bytes(const Kelm<float>& img) {
  Kelm<unsigned char> res(img.width, img.height, 1, 4);
  for (unsigned long k = 0; k < img.size(); ++k) {
    const float v = std::floor(img.data[k] + 0.5f);
    res.data[k] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  return res;
}

Kelm<unsigned char> draw_logo() {
  const int W = 126, H = 151;
  Kelm<float> img(W, H, 1, 4, 0.0f);
  // The lens leaves the lower third to the two lines of text, both large
  // and dark enough to be read at the dialog's size.
  const float cx = 63, cy = 49, radius = 46;
  const Colour warm = {247, 168, 52, 255}, violet = {88, 40, 140, 255}, rim = {52, 24, 86, 255};
  const Colour light = {255, 250, 236, 215};

  // The lens: a dark rim, then a radial shade from warm (upper left) to violet.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const float outer = coverage(x, y, [&](float u, float v) { return std::hypot(u - cx, v - cy) <= radius; });
      if (outer <= 0) continue;
      blend(img, x, y, rim, outer);
      const float inner = coverage(x, y, [&](float u, float v) { return std::hypot(u - cx, v - cy) <= radius - 3; });
      const float d = std::hypot(x + 0.5f - (cx - 18), y + 0.5f - (cy - 20)) / (radius * 1.55f);
      blend(img, x, y, mix(warm, violet, d), inner);
    }

  // Three light waves across the lens, each a band around a sine curve.
  for (int wave = 0; wave < 3; ++wave) {
    const float base = cy - 18 + 18.0f * wave, amplitude = 7 - 1.5f * wave, phase = 1.1f * wave;
    const float half_width = 2.6f - 0.4f * wave;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const float cover = coverage(x, y, [&](float u, float v) {
          if (std::hypot(u - cx, v - cy) > radius - 7) return false;
          const float curve = base + amplitude * std::sin(u / 11.0f + phase);
          return std::fabs(v - curve) <= half_width;
        });
        blend(img, x, y, light, cover);
      }
  }

  // A small highlight on the upper left of the lens.
  const Colour shine = {255, 255, 255, 90};
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const float cover = coverage(x, y, [&](float u, float v) {
        const float du = (u - (cx - 24)) / 13, dv = (v - (cy - 30)) / 7;
        return du * du + dv * dv <= 1;
      });
      blend(img, x, y, shine, cover);
    }

  // The name, and a line below it, centred under the lens: the text is drawn
  // as a one-channel mask, which then gives the coverage of the ink.
  const Colour ink = {44, 30, 64, 255}, soft = {58, 40, 82, 255};
  const float full[1] = {255};
  Kelm<float> name, line;
  name.draw_text(0, 0, "%s", full, 0, 1.0f, 23U, "Nuxa");
  line.draw_text(0, 0, "%s", full, 0, 1.0f, 20U, "for GIMP");
  const auto paste = [&](const Kelm<float>& mask, const Colour& colour, int top) {
    if (mask.is_empty()) return;
    const int left = (W - static_cast<int>(mask.width)) / 2;
    for (int y = 0; y < static_cast<int>(mask.height); ++y)
      for (int x = 0; x < static_cast<int>(mask.width); ++x) {
        const int X = left + x, Y = top + y;
        if (X < 0 || Y < 0 || X >= W || Y >= H) continue;
        const float a = mask(x, y, 0, 0) / 255;
        if (a > 0) blend(img, X, Y, colour, a > 1 ? 1 : a);
      }
  };
  paste(name, ink, 99);
  paste(line, soft, 126);
  return to_bytes(img);
}

Kelm<unsigned char> draw_warning_icon() {
  const int W = 34, H = 30;
  Kelm<float> img(W, H, 1, 4, 0.0f);
  const float outer[6] = {17, 0.5f, 0.5f, 29.5f, 33.5f, 29.5f};
  const float inner[6] = {17, 3.6f, 3.0f, 28.0f, 31.0f, 28.0f};
  const Colour edge = {150, 70, 0, 255}, fill_top = {255, 196, 60, 255}, fill_bottom = {240, 130, 20, 255};
  const Colour mark = {40, 28, 20, 255};
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      blend(img, x, y, edge, coverage(x, y, [&](float u, float v) { return in_triangle(u, v, outer); }));
      blend(img, x, y, mix(fill_top, fill_bottom, y / static_cast<float>(H - 1)),
            coverage(x, y, [&](float u, float v) { return in_triangle(u, v, inner); }));
      // The exclamation mark: a bar narrowing downwards, then a dot.
      blend(img, x, y, mark, coverage(x, y, [&](float u, float v) {
              if (v < 10 || v > 20.5f) return false;
              const float half = 2.0f - (v - 10) * 0.07f;
              return std::fabs(u - 17) <= half;
            }));
      blend(img, x, y, mark, coverage(x, y, [&](float u, float v) { return std::hypot(u - 17, v - 24) <= 1.9f; }));
    }
  return to_bytes(img);
}

// Written through a temporary name, and only when the bytes change (the
// tool runs again whenever the library is relinked).
void save(const Kelm<unsigned char>& img, const char* path) {
  KelmList<unsigned char> list(1);
  list[0] = img;
  const std::string tmp = std::string(path) + ".tmp";
  list.save_kelm(nullptr, tmp.c_str(), false);
  if (!kelm_tools::replace_if_changed(tmp, path))
    throw KelmIOException("nuxa_dialog_images: Failed to rename '%s' to '%s'.", tmp.c_str(), path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: %s <logo.kelm> <warning_icon.kelm>\n", argv[0]);
    return 2;
  }
  try {
    save(draw_logo(), argv[1]);
    save(draw_warning_icon(), argv[2]);
  } catch (KelmException& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
