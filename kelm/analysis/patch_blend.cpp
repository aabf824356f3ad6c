// Multi-scale blending of inpainted patches: the seams where neighbouring
// filled pixels came from unrelated places are found from the copy offsets
// and the image gradients; each pixel near a seam becomes the weighted
// average of every copied patch that reaches it, re-drawn through a
// Gaussian window that is wider the closer the pixel lies to a seam.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <vector>

#include "kelm/analysis/inpaint_patch.h"
#include "kelm/core/abort.h"

namespace kelm_library {
namespace kelm {
namespace inpaint_patch_detail {

namespace {

typedef std::int64_t i64;
typedef std::uint64_t u64;

inline i64 clamped(i64 v, i64 last) { return v < 0 ? 0 : v > last ? last : v; }

// The blending box in the image (the work box, or with outer blending the
// box grown by the blending window) and the indexing of the box's pixels.
struct Blend_box {
  i64 W, H;  // the image's width and height
  unsigned int S;
  std::size_t plane;
  i64 ox, oy, dx, dy;
  std::size_t n;
  const unsigned char* masked;
  std::size_t box_index(i64 x, i64 y) const { return static_cast<std::size_t>(x + y * dx); }
  std::size_t image_index(i64 x, i64 y) const { return static_cast<std::size_t>(x + y * W); }
  bool is_masked(i64 x, i64 y) const { return masked[image_index(ox + x, oy + y)] != 0; }
  unsigned int width() const { return static_cast<unsigned int>(dx); }
  unsigned int height() const { return static_cast<unsigned int>(dy); }
};

Blend_box blend_box(const Kelm<float>& img, const unsigned char* masked, unsigned int box_x, unsigned int box_y,
                    unsigned int box_w, unsigned int box_h, unsigned int blend_size, bool is_blend_outer) {
  Blend_box b;
  b.W = img.width;
  b.H = img.height;
  b.S = img.spectrum;
  b.plane = static_cast<std::size_t>(b.W) * static_cast<std::size_t>(b.H);
  b.masked = masked;
  b.ox = box_x;
  b.oy = box_y;
  b.dx = box_w;
  b.dy = box_h;
  if (is_blend_outer) {
    const i64 c1 = static_cast<i64>(blend_size) - blend_size / 2 - 1;
    const i64 x0 = std::max(i64(0), b.ox - c1), y0 = std::max(i64(0), b.oy - c1);
    const i64 x1 = std::min(b.W - 1, x0 + b.dx - 1 + blend_size), y1 = std::min(b.H - 1, y0 + b.dy - 1 + blend_size);
    b.ox = x0;
    b.oy = y0;
    b.dx = x1 - x0 + 1;
    b.dy = y1 - y0 + 1;
  }
  b.n = static_cast<std::size_t>(b.dx) * static_cast<std::size_t>(b.dy);
  return b;
}

// 1. Where each box pixel's value came from (x in channel 0, y in 1): the
// earliest record that covers a masked pixel; every other pixel holds its
// own value.
Kelm<unsigned int> copy_offsets(const Blend_box& b, unsigned int patch_size, const Kelm<unsigned int>& records,
                                unsigned int nb_records) {
  const i64 p2 = patch_size / 2, p1 = static_cast<i64>(patch_size) - p2 - 1;
  Kelm<unsigned int> offsets(b.width(), b.height(), 1, 2);
  unsigned int *const X = offsets.data, *const Y = X + b.n;
  for (i64 y = 0; y < b.dy; ++y)
    for (i64 x = 0; x < b.dx; ++x) {
      X[b.box_index(x, y)] = static_cast<unsigned int>(b.ox + x);
      Y[b.box_index(x, y)] = static_cast<unsigned int>(b.oy + y);
    }
  for (unsigned int r = nb_records; r-- > 0;) {
    const unsigned int* const rec = records.data + 4 * static_cast<std::size_t>(r);
    const i64 sx = rec[0], sy = rec[1], tx = rec[2], ty = rec[3];
    for (i64 l = -p1; l <= p2; ++l)
      for (i64 k = -p1; k <= p2; ++k) {
        const i64 x = tx + k, y = ty + l;
        if (x < 0 || y < 0 || x >= b.W || y >= b.H || !b.masked[b.image_index(x, y)]) continue;
        const i64 bx = x - b.ox, by = y - b.oy;
        if (bx < 0 || by < 0 || bx >= b.dx || by >= b.dy) continue;
        X[b.box_index(bx, by)] = static_cast<unsigned int>(sx + k);
        Y[b.box_index(bx, by)] = static_cast<unsigned int>(sy + l);
      }
  }
  return offsets;
}

// 2. Seam measure at the masked pixels: jumps of the offsets times the mean
// log-gradient of the image (neighbours clamped to the box); 0 elsewhere.
Kelm<float> seam_measure(const Blend_box& b, const Kelm<float>& img, const Kelm<unsigned int>& offsets) {
  const unsigned int *const X = offsets.data, *const Y = X + b.n;
  Kelm<float> blend_map(b.width(), b.height(), 1, 1, 0.0f);
  float* const B = blend_map.data;
  for (i64 y = 0; y < b.dy; ++y) {
    const i64 ym = y ? y - 1 : y, yp = y + 1 < b.dy ? y + 1 : y;
    for (i64 x = 0; x < b.dx; ++x) {
      if (!b.is_masked(x, y)) continue;
      const i64 xm = x ? x - 1 : x, xp = x + 1 < b.dx ? x + 1 : x;
      const std::size_t i = b.box_index(x, y);
      const float Xc = static_cast<float>(X[i]), Yc = static_cast<float>(Y[i]);
      const float dX = std::max(Xc - static_cast<float>(X[b.box_index(xm, y)]),
                                static_cast<float>(X[b.box_index(xp, y)]) - Xc),
                  dY = std::max(Yc - static_cast<float>(Y[b.box_index(x, ym)]),
                                static_cast<float>(Y[b.box_index(x, yp)]) - Yc);
      const float u = std::sqrt(dX * dX + dY * dY);
      float v = 0;
      for (unsigned int c = 0; c < b.S; ++c) {
        const float* const I = img.data + c * b.plane;
        const auto at = [&](i64 px, i64 py) { return I[b.image_index(b.ox + px, b.oy + py)]; };
        const float Ic = at(x, y);
        const float gx = std::max(Ic - at(xm, y), at(xp, y) - Ic), gy = std::max(Ic - at(x, ym), at(x, yp) - Ic);
        v += std::log(1 + gx * gx + gy * gy);
      }
      B[i] = u * (v / static_cast<float>(b.S));
    }
  }
  return blend_map;
}

// 3 to 6. The level of each box pixel, 0 to blend_scales (the highest on
// the seams): the seams are the measures of at least the threshold times
// the largest one; the closeness to them, 1 / (1 + decay d) of the
// Euclidean distance, is cut into levels. A constant map is all at the
// highest level. The map is used up.
Kelm<unsigned int> blend_levels(Kelm<float>& blend_map, float blend_threshold, float blend_decay,
                                unsigned int blend_scales) {
  float* const B = blend_map.data;
  const std::size_t n = blend_map.size();
  float largest = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (B[i] > largest) largest = B[i];
  const float t = (blend_threshold > 0 ? (blend_threshold < 1 ? blend_threshold : 1.0f) : 0.0f) * largest;
  for (std::size_t i = 0; i < n; ++i) B[i] = B[i] >= t ? 1.0f : 0.0f;  // NaN gives 0
  blend_map.distance(1.0f, 2);
  for (std::size_t i = 0; i < n; ++i) B[i] = 1 / (1 + blend_decay * B[i]);
  float m = B[0], M = B[0];
  for (std::size_t i = 1; i < n; ++i) {
    if (B[i] < m) m = B[i];
    if (B[i] > M) M = B[i];
  }
  const float range = M - m, levels = static_cast<float>(static_cast<u64>(blend_scales) + 1);
  Kelm<unsigned int> level(blend_map.width, blend_map.height, 1, 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (!(range > 0)) {
      level.data[i] = blend_scales;
      continue;
    }
    const u64 q = kelm::cast<u64>(((B[i] - m) * levels) / range);
    level.data[i] = q > blend_scales ? blend_scales : static_cast<unsigned int>(q);
  }
  blend_map.assign(0, 0, 0, 0);
  return level;
}

// The scales that change a pixel, increasing (a scale whose level no pixel
// holds leaves the result as it is).
std::vector<unsigned int> used_scales(const Kelm<unsigned int>& level) {
  std::vector<unsigned int> scales;
  for (std::size_t i = 0, n = level.size(); i < n; ++i)
    if (level.data[i]) scales.push_back(level.data[i]);
  std::sort(scales.begin(), scales.end());
  scales.erase(std::unique(scales.begin(), scales.end()), scales.end());
  return scales;
}

// The window of side bw, W(i, j) = exp(-((i - b1)^2 + (j - b1)^2) / (2 r^2)),
// r = bw / 4; only its part within an image's extent (W x H) of its centre
// is ever read, so that part alone is drawn, from (wi0, wj0).
struct Blend_window {
  Kelm<float> values;
  i64 b1, b2, wi0, wj0;
};
Blend_window blend_window(u64 bw, i64 W, i64 H) {
  Blend_window w;
  w.b2 = static_cast<i64>(bw / 2);
  w.b1 = static_cast<i64>(bw) - w.b2 - 1;
  const i64 b1 = w.b1;
  const i64 wi0 = std::max(i64(0), b1 - (W - 1)), wi1 = std::min(static_cast<i64>(bw) - 1, b1 + W - 1),
            wj0 = std::max(i64(0), b1 - (H - 1)), wj1 = std::min(static_cast<i64>(bw) - 1, b1 + H - 1);
  w.wi0 = wi0;
  w.wj0 = wj0;
  const float r = static_cast<float>(bw) / 4, one = 1, diag[4] = { r, 0, 0, r };
  Kelm<float>(static_cast<unsigned int>(wi1 - wi0 + 1), static_cast<unsigned int>(wj1 - wj0 + 1), 1, 1, 0.0f)
      .move_to(w.values);
  w.values.draw_gaussian(static_cast<float>(b1 - wi0), static_cast<float>(b1 - wj0),
                         Kelm<float>(diag, 2, 2, 1, 1, false), &one, 1);
  return w;
}

// The weighted sums of one scale: every known pixel its own value with
// weight 1, then each record's source window drawn where it was copied.
// Only the pixels that some window reaches are summed (the others keep
// their own value at every scale); they are listed in touched, and marked
// with the scale in marks.
void accumulate_copies(const Blend_box& b, const Kelm<float>& img, const Kelm<unsigned int>& records,
                       unsigned int nb_records, const Blend_window& window, const std::atomic<bool>& abort,
                       unsigned int scale, Kelm<unsigned int>& marks, std::vector<std::size_t>& touched,
                       Kelm<float>& accumulated, Kelm<float>& weight_sum) {
  const std::size_t n = b.n;
  const i64 ww = window.values.width, b1 = window.b1, b2 = window.b2;
  touched.clear();
  // The landing box of a record's window, clipped to the image and the box.
  const auto landing = [&](const unsigned int* rec, i64& x0, i64& x1, i64& y0, i64& y1, i64& shift_x, i64& shift_y) {
    const i64 sx = rec[0], sy = rec[1], tx = rec[2], ty = rec[3];
    x0 = std::max(sx - b1, i64(0));
    x1 = std::min(sx + b2, b.W - 1);
    y0 = std::max(sy - b1, i64(0));
    y1 = std::min(sy + b2, b.H - 1);
    shift_x = tx - sx - b.ox;
    shift_y = ty - sy - b.oy;
    x0 = std::max(x0, -shift_x);
    x1 = std::min(x1, b.dx - 1 - shift_x);
    y0 = std::max(y0, -shift_y);
    y1 = std::min(y1, b.dy - 1 - shift_y);
  };
  for (unsigned int k = 0; k < nb_records; ++k) {
    i64 cx0, cx1, cy0, cy1, shift_x, shift_y;
    landing(records.data + 4 * static_cast<std::size_t>(k), cx0, cx1, cy0, cy1, shift_x, shift_y);
    for (i64 y = cy0; y <= cy1; ++y)
      for (i64 x = cx0; x <= cx1; ++x) {
        const i64 bx = x + shift_x, by = y + shift_y;
        const std::size_t i = b.box_index(bx, by);
        if (marks.data[i] == scale) continue;
        marks.data[i] = scale;
        touched.push_back(i);
        const bool is_known = !b.is_masked(bx, by);
        weight_sum.data[i] = is_known;
        for (unsigned int c = 0; c < b.S; ++c)
          accumulated.data[c * n + i] = is_known ? img.data[c * b.plane + b.image_index(b.ox + bx, b.oy + by)] : 0.0f;
      }
  }
  for (unsigned int k = 0; k < nb_records; ++k) {
    if (!(k & 1023) && k && abort.load(std::memory_order_relaxed)) throw KelmAbortException();
    const unsigned int* const rec = records.data + 4 * static_cast<std::size_t>(k);
    const i64 sx = rec[0], sy = rec[1];
    i64 cx0, cx1, cy0, cy1, shift_x, shift_y;
    landing(rec, cx0, cx1, cy0, cy1, shift_x, shift_y);
    for (i64 y = cy0; y <= cy1; ++y) {
      const i64 by = y + shift_y;
      const float* const wrow = window.values.data + static_cast<std::size_t>((y - (sy - b1) - window.wj0) * ww);
      for (i64 x = cx0; x <= cx1; ++x) {
        const i64 bx = x + shift_x;
        const float w = wrow[x - (sx - b1) - window.wi0];
        const std::size_t i = b.box_index(bx, by), src = b.image_index(x, y);
        for (unsigned int c = 0; c < b.S; ++c) accumulated.data[c * n + i] += w * img.data[c * b.plane + src];
        weight_sum.data[i] += w;
      }
    }
  }
}

// The box of the image, channel by channel.
Kelm<float> box_of(const Blend_box& b, const Kelm<float>& img) {
  Kelm<float> result(b.width(), b.height(), 1, b.S);
  for (unsigned int c = 0; c < b.S; ++c)
    for (i64 y = 0; y < b.dy; ++y)
      for (i64 x = 0; x < b.dx; ++x)
        result.data[c * b.n + b.box_index(x, y)] = img.data[c * b.plane + b.image_index(b.ox + x, b.oy + y)];
  return result;
}

}  // namespace

std::uint64_t blend_window_size(const std::uint64_t s, const unsigned int blend_size, const unsigned int blend_scales) {
  const std::uint64_t bw = s * blend_size / blend_scales;
  return bw ? bw | 1 : 0;
}

void blend_patches(Kelm<float>& img, const unsigned char* masked, const unsigned int box_x, const unsigned int box_y,
                   const unsigned int box_w, const unsigned int box_h, const unsigned int patch_size,
                   const Kelm<unsigned int>& records, const unsigned int nb_records, const unsigned int blend_size,
                   const float blend_threshold, const float blend_decay, const unsigned int blend_scales,
                   const bool is_blend_outer) {
  if (!blend_size || !blend_scales || img.is_empty()) return;
  const std::atomic<bool>& abort = kelm::abort_flag();
  const Blend_box b = blend_box(img, masked, box_x, box_y, box_w, box_h, blend_size, is_blend_outer);
  const std::size_t n = b.n;
  Kelm<unsigned int> level;
  {
    const Kelm<unsigned int> offsets = copy_offsets(b, patch_size, records, nb_records);
    Kelm<float> blend_map = seam_measure(b, img, offsets);
    level = blend_levels(blend_map, blend_threshold, blend_decay, blend_scales);
  }
  // 7. The result starts as the box of the image; 8. every scale re-draws
  // the copied patches through its window at the pixels of its level.
  // (A pixel that no window reaches is its own value at every scale, as
  // the result holds it already.)
  Kelm<float> result = box_of(b, img), accumulated(b.width(), b.height(), 1, b.S),
              weight_sum(b.width(), b.height(), 1, 1);
  Kelm<unsigned int> marks(b.width(), b.height(), 1, 1, 0U);
  std::vector<std::size_t> touched;
  for (const unsigned int s : used_scales(level)) {
    if (abort.load(std::memory_order_relaxed)) throw KelmAbortException();
    const u64 bw = blend_window_size(s, blend_size, blend_scales);
    if (!bw) continue;
    accumulate_copies(b, img, records, nb_records, blend_window(bw, b.W, b.H), abort, s, marks, touched, accumulated,
                      weight_sum);
    for (const std::size_t i : touched) {
      if (level.data[i] != s || !(weight_sum.data[i] > 0)) continue;
      if (!is_blend_outer && !b.is_masked(static_cast<i64>(i % static_cast<std::size_t>(b.dx)),
                                          static_cast<i64>(i / static_cast<std::size_t>(b.dx))))
        continue;
      for (unsigned int c = 0; c < b.S; ++c)
        result.data[c * n + i] = accumulated.data[c * n + i] / weight_sum.data[i];
    }
  }
  // 9. Write back: the whole box with outer blending, else the masked pixels.
  for (i64 y = 0; y < b.dy; ++y)
    for (i64 x = 0; x < b.dx; ++x) {
      if (!is_blend_outer && !b.is_masked(x, y)) continue;
      for (unsigned int c = 0; c < b.S; ++c)
        img.data[c * b.plane + b.image_index(b.ox + x, b.oy + y)] = result.data[c * n + b.box_index(x, y)];
    }
}

}  // namespace inpaint_patch_detail
}  // namespace kelm
}  // namespace kelm_library
