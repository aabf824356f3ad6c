// Damage planted on a clean photograph and how much of it a repair leaves:
// dark or light specks (alone, in clusters of two and three, faint), thin
// scratches across the picture either way, and the blockiness of
// compression blocks. Shared by the repair
// tests on photographs and the benchmark of the repair filters.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "nuxa/nuxa.h"

namespace planted_damage {

using kelm_library::Kelm;

// The change of luma from which a pixel counts as damaged, and as still
// damaged after a repair.
const double visible = 10;

inline double luma(const Kelm<float>& img, int x, int y) {
  x = std::min(std::max(x, 0), static_cast<int>(img.width) - 1);
  y = std::min(std::max(y, 0), static_cast<int>(img.height) - 1);
  if (img.spectrum < 3) return img(x, y, 0, 0);
  return 0.299 * img(x, y, 0, 0) + 0.587 * img(x, y, 0, 1) + 0.114 * img(x, y, 0, 2);
}

// The standard deviation of the luma over the square of the given half-size
// around (x, y), brute force.
inline double spread(const Kelm<float>& img, int x, int y, int half) {
  double s = 0, s2 = 0, n = 0;
  for (int v = y - half; v <= y + half; ++v)
    for (int u = x - half; u <= x + half; ++u) {
      const double l = luma(img, u, v);
      s += l;
      s2 += l * l;
      ++n;
    }
  const double mean = s / n;
  return std::sqrt(std::max(0.0, s2 / n - mean * mean));
}

// A small generator of its own, so that the places never change.
struct Generator {
  unsigned long long state;
  explicit Generator(unsigned long long seed) : state(seed) {}
  double next() {  // in [0, 1)
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
};

// A planted defect: the pixels it moved by more than the visible change,
// its size (the diameter of a speck, the width of a scratch), how many
// specks its cluster holds (1 for a speck alone), whether it was planted
// faint and dark or light, its contrast (the planted luma against the mean of the
// clean photograph around, over 21 pixels) and the spread of the clean
// photograph there: its ground, smooth or textured.
struct Defect {
  std::vector<int> xs, ys;
  double size = 0;
  unsigned int cluster = 1;
  bool is_faint = false;
  bool is_dark = true;
  double contrast = 0;
  double ground = 0;

  // How much darker than its ground a dark defect is, or lighter a light
  // one (below 0: a dark speck on a darker ground is a light detail there).
  double depth() const { return is_dark ? -contrast : contrast; }

  // It stands out of its ground, darker or lighter as planted: by 40 levels
  // at least, and by six times the spread of the ground (what a filter can
  // tell from the photograph's own details).
  bool stands_out() const { return depth() >= 40 && 6 * ground <= depth(); }
};

// The mean of the luma over the 21 pixels around (x, y).
inline double ground_mean(const Kelm<float>& clean, int x, int y) {
  double s = 0, n = 0;
  for (int v = y - 10; v <= y + 10; ++v)
    for (int u = x - 10; u <= x + 10; ++u) s += luma(clean, u, v), ++n;
  return s / n;
}

// The contrast of a defect of the given value at (x, y), and its ground.
inline void ground_of(Defect& d, const Kelm<float>& clean, int x, int y, double value) {
  d.contrast = value - ground_mean(clean, x, y);
  d.ground = spread(clean, x, y, 10);
}

// Mixes a value into every channel of a pixel by a coverage of 0 to 1.
inline void cover(Kelm<float>& img, int x, int y, double coverage, double value) {
  if (x < 0 || y < 0 || x >= static_cast<int>(img.width) || y >= static_cast<int>(img.height) || coverage <= 0) return;
  for (unsigned int c = 0; c < img.spectrum; ++c)
    img(x, y, 0, c) = static_cast<float>(img(x, y, 0, c) * (1 - coverage) + value * coverage);
}

// The pixels of a box that the planting moved by more than the visible change.
inline void damaged_pixels(Defect& d, const Kelm<float>& clean, const Kelm<float>& img, int x0, int y0, int x1,
                           int y1) {
  for (int y = std::max(0, y0); y <= std::min(y1, static_cast<int>(img.height) - 1); ++y)
    for (int x = std::max(0, x0); x <= std::min(x1, static_cast<int>(img.width) - 1); ++x)
      if (std::fabs(luma(img, x, y) - luma(clean, x, y)) > visible) {
        d.xs.push_back(x);
        d.ys.push_back(y);
      }
}

// A round speck of the given diameter and value with a soft edge (dust).
inline Defect plant_speck(Kelm<float>& img, const Kelm<float>& clean, double cx, double cy, double diameter,
                          double value) {
  Defect d;
  d.size = diameter;
  const double r = diameter / 2;
  const int x0 = static_cast<int>(std::floor(cx - r)) - 1, x1 = static_cast<int>(std::ceil(cx + r)) + 1,
            y0 = static_cast<int>(std::floor(cy - r)) - 1, y1 = static_cast<int>(std::ceil(cy + r)) + 1;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      cover(img, x, y, std::min(1.0, std::max(0.0, r + 0.5 - std::hypot(x + 0.5 - cx, y + 0.5 - cy))), value);
  damaged_pixels(d, clean, img, x0, y0, x1, y1);
  ground_of(d, clean, static_cast<int>(cx), static_cast<int>(cy), value);
  return d;
}

// The kinds of the squares of a planting of specks, eight in turn: specks
// alone, a cluster of three, a faint speck, a cluster of two.
enum Speck_kind { alone, three, faint, two };
const Speck_kind speck_kinds[8] = {alone, alone, alone, three, alone, faint, alone, two};

// Specks of diameters drawn from smallest to largest, dark (luma 25: dust
// on a print) or light (230: dust on a negative), one at a place drawn in
// each square of the given cell size; of every eight squares one holds
// instead a cluster of three, one a cluster of two (each speck half its
// mean diameter with its neighbour to once it from it, edge to edge: dust
// falls so), and one a faint speck, darker or lighter than the mean of the
// photograph around it by 20 to 40 levels (dust out of focus). Specks that
// moved no pixel visibly (on a ground of their own value) are left out.
inline std::vector<Defect> plant_specks(Kelm<float>& img, int cell, double smallest, double largest,
                                        unsigned long long seed, bool is_dark = true) {
  const Kelm<float> clean = img;
  Generator g(seed);
  std::vector<Defect> specks;
  unsigned int k = 0;
  for (int gy = 0; gy + cell <= static_cast<int>(img.height); gy += cell)
    for (int gx = 0; gx + cell <= static_cast<int>(img.width); gx += cell, ++k) {
      const Speck_kind kind = speck_kinds[k % 8];
      const unsigned int n = kind == three ? 3 : kind == two ? 2 : 1;
      double d[3], x[3] = {0, 0, 0}, y[3] = {0, 0, 0}, gap[3];
      for (unsigned int s = 0; s < n; ++s) d[s] = smallest + (largest - smallest) * g.next();
      for (unsigned int s = 0; s < 3; ++s) gap[s] = 1.5 + 0.5 * g.next();
      const double turn = 6.2832 * g.next();
      // the centres, each pair as far apart as its mean diameter times 1.5
      // to 2; the third to a side of the line through the first two
      if (n >= 2) {
        const double r01 = gap[0] * (d[0] + d[1]) / 2;
        x[1] = r01 * std::cos(turn), y[1] = r01 * std::sin(turn);
        if (n == 3) {
          const double r02 = gap[1] * (d[0] + d[2]) / 2, r12 = gap[2] * (d[1] + d[2]) / 2;
          const double along = (r01 * r01 + r02 * r02 - r12 * r12) / (2 * r01),
                       beside = std::sqrt(std::max(0.0, r02 * r02 - along * along));
          x[2] = along * std::cos(turn) - beside * std::sin(turn);
          y[2] = along * std::sin(turn) + beside * std::cos(turn);
        }
      }
      // the cluster placed in the square, a diameter from its sides
      double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
      for (unsigned int s = 0; s < n; ++s)
        x0 = std::min(x0, x[s]), x1 = std::max(x1, x[s]), y0 = std::min(y0, y[s]), y1 = std::max(y1, y[s]);
      const double px = gx + largest + 2 - x0 + std::max(0.0, cell - 2 * largest - 4 - (x1 - x0)) * g.next(),
                   py = gy + largest + 2 - y0 + std::max(0.0, cell - 2 * largest - 4 - (y1 - y0)) * g.next();
      for (unsigned int s = 0; s < n; ++s) x[s] += px, y[s] += py;
      const double depth = 20 + 20 * g.next();
      for (unsigned int s = 0; s < n; ++s) {
        double value = is_dark ? 25 : 230;
        if (kind == faint) {
          value = ground_mean(clean, static_cast<int>(x[s]), static_cast<int>(y[s])) + (is_dark ? -depth : depth);
          if (value < 0 || value > 255) continue;
        }
        Defect p = plant_speck(img, clean, x[s], y[s], d[s], value);
        p.cluster = n;
        p.is_faint = kind == faint;
        p.is_dark = is_dark;
        if (!p.xs.empty()) specks.push_back(p);
      }
    }
  return specks;
}

// A scratch of the given width from (x0, 0) to (x1, h - 1), with soft edges,
// darker (the picture times 0.4) or lighter (0.6 of the way to white) than
// the picture.
inline Defect plant_scratch(Kelm<float>& img, double x0, double x1, double width, bool is_dark) {
  const Kelm<float> clean = img;
  Defect d;
  d.size = width;
  d.is_dark = is_dark;
  const int h = static_cast<int>(img.height);
  for (int y = 0; y < h; ++y) {
    const double a = x0 + (x1 - x0) * (y + 0.5) / h;
    for (int x = static_cast<int>(a - width / 2) - 1; x <= static_cast<int>(a + width / 2) + 1; ++x) {
      if (x < 0 || x >= static_cast<int>(img.width)) continue;
      const double coverage = std::min(1.0, std::max(0.0, width / 2 + 0.5 - std::fabs(x + 0.5 - a)));
      for (unsigned int c = 0; c < img.spectrum; ++c) {
        const double v = img(x, y, 0, c);
        img(x, y, 0, c) = static_cast<float>(v + (is_dark ? -0.6 * v : 0.6 * (255 - v)) * coverage);
      }
    }
  }
  damaged_pixels(d, clean, img, static_cast<int>(std::min(x0, x1) - width) - 2, 0,
                 static_cast<int>(std::max(x0, x1) + width) + 2, h - 1);
  const int xm = static_cast<int>((x0 + x1) / 2);
  ground_of(d, clean, xm, h / 2, is_dark ? 0.4 * luma(clean, xm, h / 2) : 153 + 0.4 * luma(clean, xm, h / 2));
  return d;
}

// Eight scratches across the picture, 1.5 to 3 pixels wide, slanting by up
// to 11 pixels, dark and light in turn: from the top to the bottom, or from
// the left to the right.
inline std::vector<Defect> plant_scratches(Kelm<float>& img, bool is_horizontal = false) {
  if (is_horizontal) img.permute_axes("yxzc");
  std::vector<Defect> scratches;
  for (int k = 0; k < 8; ++k) {
    const double x0 = img.width * (0.07 + 0.12 * k), slant = (k % 3 - 1) * 11.0 * (k + 1) / 8;
    scratches.push_back(plant_scratch(img, x0, x0 + slant, 1.5 + 1.5 * k / 7, k % 2 == 0));
  }
  if (is_horizontal) {
    img.permute_axes("yxzc");
    for (Defect& d : scratches) std::swap(d.xs, d.ys);
  }
  return scratches;
}

// The mean luma of the clean photograph over the pixels 2 to 4 away from
// the damaged pixels of a speck (in the largest of the two distances along
// the axes), or -1 for a scratch or an empty defect.
inline double ring_mean(const Defect& d, const Kelm<float>& clean) {
  if (d.xs.empty() || d.xs.size() > 400) return -1;
  const int x0 = *std::min_element(d.xs.begin(), d.xs.end()) - 4, x1 = *std::max_element(d.xs.begin(), d.xs.end()) + 4,
            y0 = *std::min_element(d.ys.begin(), d.ys.end()) - 4, y1 = *std::max_element(d.ys.begin(), d.ys.end()) + 4;
  double s = 0, n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      int nearest = 1 << 20;
      for (std::size_t k = 0; k < d.xs.size(); ++k)
        nearest = std::min(nearest, std::max(std::abs(x - d.xs[k]), std::abs(y - d.ys[k])));
      if (nearest >= 2 && nearest <= 4) s += luma(clean, x, y), ++n;
    }
  return n ? s / n : -1;
}

// The pixels of a defect that a repair left damaged: more than the visible
// change away from the clean photograph, or on a textured ground more than
// three times the spread of the ground (a repair gives back a texture like
// the ground's, not the photograph's own: two samples of a texture differ
// by up to about three times its spread, what is left of a defect that
// stands out by six times it does not).
//
// Where a speck hid a small detail of the photograph's own (a faint star or
// galaxy under it, a fleck of the ground), that detail is gone with the
// planting and no repair can bring it back from the damaged picture: there,
// giving the ground around the speck back counts as repaired too (the mean
// of the clean photograph over the pixels 2 to 4 away from the damaged ones,
// within the tolerance, where the clean pixel lies beyond the tolerance from
// that mean).
// (Strictly, only the clean photograph counts: what a repair cannot bring
// back counts as left.)
inline bool is_strict = false;

inline unsigned int left_damaged(const Defect& d, const Kelm<float>& clean, const Kelm<float>& result) {
  const double tolerance = std::max(visible, 3 * d.ground);
  const double around = is_strict ? -1 : ring_mean(d, clean);
  unsigned int n = 0;
  for (std::size_t k = 0; k < d.xs.size(); ++k) {
    const double c = luma(clean, d.xs[k], d.ys[k]), r = luma(result, d.xs[k], d.ys[k]);
    const bool is_repaired = std::fabs(r - c) <= tolerance ||
                             (around >= 0 && std::fabs(c - around) > tolerance && std::fabs(r - around) <= tolerance);
    n += !is_repaired;
  }
  return n;
}

// A defect is gone when at most a tenth of its damaged pixels are left
// damaged (a rim of a pixel or two).
inline bool is_gone(const Defect& d, const Kelm<float>& clean, const Kelm<float>& result) {
  return left_damaged(d, clean, result) <= d.xs.size() / 10;
}

// The share of the pixels of which some channel moved by more than the
// tolerance.
inline double share_changed(const Kelm<float>& a, const Kelm<float>& b, double tolerance) {
  double n = 0;
  for (int y = 0; y < static_cast<int>(a.height); ++y)
    for (int x = 0; x < static_cast<int>(a.width); ++x)
      for (unsigned int c = 0; c < a.spectrum; ++c)
        if (!(std::fabs(a(x, y, 0, c) - b(x, y, 0, c)) <= tolerance)) {
          ++n;
          break;
        }
  return n / (static_cast<double>(a.width) * a.height);
}

// The mean absolute difference of the values of two pictures.
inline double mean_difference(const Kelm<float>& a, const Kelm<float>& b) {
  double s = 0;
  for (unsigned long long k = 0; k < a.size(); ++k) s += std::fabs(a[k] - b[k]);
  return a.size() ? s / a.size() : 0;
}

// The blockiness of a picture compressed in blocks of the given size: the
// mean step of the luma between neighbours across the block borders against
// the mean step between neighbours inside the blocks, along the rows and the
// columns together (1 for a picture never compressed so).
inline double block_edge_ratio(const Kelm<float>& img, int block = 8) {
  double across = 0, inside = 0, n_across = 0, n_inside = 0;
  const int w = static_cast<int>(img.width), h = static_cast<int>(img.height);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double l = luma(img, x, y);
      if (x + 1 < w) {
        const double d = std::fabs(luma(img, x + 1, y) - l);
        if ((x + 1) % block == 0) across += d, ++n_across;
        else inside += d, ++n_inside;
      }
      if (y + 1 < h) {
        const double d = std::fabs(luma(img, x, y + 1) - l);
        if ((y + 1) % block == 0) across += d, ++n_across;
        else inside += d, ++n_inside;
      }
    }
  return n_across && inside > 0 ? across / n_across / (inside / n_inside) : 1;
}

}  // namespace planted_damage
