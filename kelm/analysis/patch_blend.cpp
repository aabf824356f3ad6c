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
  const i64 W = img.width, H = img.height;
  const unsigned int S = img.spectrum;
  const std::size_t plane = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
  const i64 p2 = patch_size / 2, p1 = static_cast<i64>(patch_size) - p2 - 1;
  // The blending box: the work box, or with outer blending the box grown
  // by the blending window.
  i64 ox = box_x, oy = box_y, dx = box_w, dy = box_h;
  if (is_blend_outer) {
    const i64 c1 = static_cast<i64>(blend_size) - blend_size / 2 - 1;
    const i64 x0 = std::max(i64(0), ox - c1), y0 = std::max(i64(0), oy - c1);
    const i64 x1 = std::min(W - 1, x0 + dx - 1 + blend_size), y1 = std::min(H - 1, y0 + dy - 1 + blend_size);
    ox = x0;
    oy = y0;
    dx = x1 - x0 + 1;
    dy = y1 - y0 + 1;
  }
  const std::size_t n = static_cast<std::size_t>(dx) * static_cast<std::size_t>(dy);
  const auto box_index = [&](i64 x, i64 y) { return static_cast<std::size_t>(x + y * dx); };
  const auto image_index = [&](i64 x, i64 y) { return static_cast<std::size_t>(x + y * W); };
  const auto is_masked = [&](i64 x, i64 y) { return masked[image_index(ox + x, oy + y)] != 0; };
  const unsigned int bw32 = static_cast<unsigned int>(dx), bh32 = static_cast<unsigned int>(dy);

  // 1. Where each box pixel's value came from: the earliest record that
  // covers a masked pixel; every other pixel holds its own value.
  Kelm<unsigned int> offsets(bw32, bh32, 1, 2);
  unsigned int *const X = offsets.data, *const Y = X + n;
  for (i64 y = 0; y < dy; ++y)
    for (i64 x = 0; x < dx; ++x) {
      X[box_index(x, y)] = static_cast<unsigned int>(ox + x);
      Y[box_index(x, y)] = static_cast<unsigned int>(oy + y);
    }
  for (unsigned int r = nb_records; r-- > 0;) {
    const unsigned int* const rec = records.data + 4 * static_cast<std::size_t>(r);
    const i64 sx = rec[0], sy = rec[1], tx = rec[2], ty = rec[3];
    for (i64 l = -p1; l <= p2; ++l)
      for (i64 k = -p1; k <= p2; ++k) {
        const i64 x = tx + k, y = ty + l;
        if (x < 0 || y < 0 || x >= W || y >= H || !masked[image_index(x, y)]) continue;
        const i64 bx = x - ox, by = y - oy;
        if (bx < 0 || by < 0 || bx >= dx || by >= dy) continue;
        X[box_index(bx, by)] = static_cast<unsigned int>(sx + k);
        Y[box_index(bx, by)] = static_cast<unsigned int>(sy + l);
      }
  }

  // 2. Seam measure at the masked pixels: jumps of the offsets times the
  // mean log-gradient of the image (neighbours clamped to the box).
  Kelm<float> blend_map(bw32, bh32, 1, 1, 0.0f);
  float* const B = blend_map.data;
  for (i64 y = 0; y < dy; ++y) {
    const i64 ym = y ? y - 1 : y, yp = y + 1 < dy ? y + 1 : y;
    for (i64 x = 0; x < dx; ++x) {
      if (!is_masked(x, y)) continue;
      const i64 xm = x ? x - 1 : x, xp = x + 1 < dx ? x + 1 : x;
      const std::size_t i = box_index(x, y);
      const float Xc = static_cast<float>(X[i]), Yc = static_cast<float>(Y[i]);
      const float dX = std::max(Xc - static_cast<float>(X[box_index(xm, y)]),
                                static_cast<float>(X[box_index(xp, y)]) - Xc),
                  dY = std::max(Yc - static_cast<float>(Y[box_index(x, ym)]),
                                static_cast<float>(Y[box_index(x, yp)]) - Yc);
      const float u = std::sqrt(dX * dX + dY * dY);
      float v = 0;
      for (unsigned int c = 0; c < S; ++c) {
        const float* const I = img.data + c * plane;
        const float Ic = I[image_index(ox + x, oy + y)];
        const float gx = std::max(Ic - I[image_index(ox + xm, oy + y)], I[image_index(ox + xp, oy + y)] - Ic),
                    gy = std::max(Ic - I[image_index(ox + x, oy + ym)], I[image_index(ox + x, oy + yp)] - Ic);
        v += std::log(1 + gx * gx + gy * gy);
      }
      B[i] = u * (v / static_cast<float>(S));
    }
  }

  // 3. Seams: the values at least the threshold times the largest one.
  float largest = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (B[i] > largest) largest = B[i];
  const float t = (blend_threshold > 0 ? (blend_threshold < 1 ? blend_threshold : 1.0f) : 0.0f) * largest;
  for (std::size_t i = 0; i < n; ++i) B[i] = B[i] >= t ? 1.0f : 0.0f;  // NaN gives 0
  // 4, 5. Closeness to the seams: 1 / (1 + decay d) of the Euclidean distance.
  blend_map.distance(1.0f, 2);
  for (std::size_t i = 0; i < n; ++i) B[i] = 1 / (1 + blend_decay * B[i]);
  // 6. Levels 0 to blend_scales (the highest on the seams); a constant map
  // is all at the highest level.
  float m = B[0], M = B[0];
  for (std::size_t i = 1; i < n; ++i) {
    if (B[i] < m) m = B[i];
    if (B[i] > M) M = B[i];
  }
  const float range = M - m, levels = static_cast<float>(static_cast<u64>(blend_scales) + 1);
  Kelm<unsigned int> level(bw32, bh32, 1, 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (!(range > 0)) {
      level.data[i] = blend_scales;
      continue;
    }
    const u64 q = kelm::cast<u64>(((B[i] - m) * levels) / range);
    level.data[i] = q > blend_scales ? blend_scales : static_cast<unsigned int>(q);
  }
  blend_map.assign(0, 0, 0, 0);

  // 7. The result starts as the box of the image.
  Kelm<float> result(bw32, bh32, 1, S), accumulated(bw32, bh32, 1, S), weight_sum(bw32, bh32, 1, 1);
  for (unsigned int c = 0; c < S; ++c)
    for (i64 y = 0; y < dy; ++y)
      for (i64 x = 0; x < dx; ++x)
        result.data[c * n + box_index(x, y)] = img.data[c * plane + image_index(ox + x, oy + y)];
  // The scales that change a pixel (a scale whose level no pixel holds
  // leaves the result as it is).
  std::vector<unsigned int> scales;
  for (std::size_t i = 0; i < n; ++i)
    if (level.data[i]) scales.push_back(level.data[i]);
  std::sort(scales.begin(), scales.end());
  scales.erase(std::unique(scales.begin(), scales.end()), scales.end());

  // 8. Every scale: the copied patches re-drawn through its window.
  for (const unsigned int s : scales) {
    if (abort.load(std::memory_order_relaxed)) throw KelmAbortException();
    const u64 bw = blend_window_size(s, blend_size, blend_scales);
    if (!bw) continue;
    const i64 b2 = static_cast<i64>(bw / 2), b1 = static_cast<i64>(bw) - b2 - 1;
    for (i64 y = 0; y < dy; ++y)
      for (i64 x = 0; x < dx; ++x) {
        const std::size_t i = box_index(x, y);
        const bool is_known = !is_masked(x, y);
        weight_sum.data[i] = is_known;
        for (unsigned int c = 0; c < S; ++c)
          accumulated.data[c * n + i] = is_known ? img.data[c * plane + image_index(ox + x, oy + y)] : 0.0f;
      }
    // The window W(i, j) = exp(-((i - b1)^2 + (j - b1)^2) / (2 r^2)),
    // r = bw / 4; only its part within an image's extent of its centre is
    // ever read, so that part alone is drawn.
    const i64 wi0 = std::max(i64(0), b1 - (W - 1)), wi1 = std::min(static_cast<i64>(bw) - 1, b1 + W - 1),
              wj0 = std::max(i64(0), b1 - (H - 1)), wj1 = std::min(static_cast<i64>(bw) - 1, b1 + H - 1);
    const float r = static_cast<float>(bw) / 4, one = 1, diag[4] = { r, 0, 0, r };
    Kelm<float> window(static_cast<unsigned int>(wi1 - wi0 + 1), static_cast<unsigned int>(wj1 - wj0 + 1), 1, 1, 0.0f);
    window.draw_gaussian(static_cast<float>(b1 - wi0), static_cast<float>(b1 - wj0),
                         Kelm<float>(diag, 2, 2, 1, 1, false), &one, 1);
    const i64 ww = window.width;
    for (unsigned int k = 0; k < nb_records; ++k) {
      if (!(k & 1023) && k && abort.load(std::memory_order_relaxed)) throw KelmAbortException();
      const unsigned int* const rec = records.data + 4 * static_cast<std::size_t>(k);
      const i64 sx = rec[0], sy = rec[1], tx = rec[2], ty = rec[3];
      // The source window clipped to the image, and where it lands in the box.
      const i64 cx0 = std::max(sx - b1, i64(0)), cx1 = std::min(sx + b2, W - 1),
                cy0 = std::max(sy - b1, i64(0)), cy1 = std::min(sy + b2, H - 1);
      const i64 shift_x = tx - sx - ox, shift_y = ty - sy - oy;
      for (i64 y = cy0; y <= cy1; ++y) {
        const i64 by = y + shift_y;
        if (by < 0 || by >= dy) continue;
        const float* const wrow = window.data + static_cast<std::size_t>((y - (sy - b1) - wj0) * ww);
        for (i64 x = cx0; x <= cx1; ++x) {
          const i64 bx = x + shift_x;
          if (bx < 0 || bx >= dx) continue;
          const float w = wrow[x - (sx - b1) - wi0];
          const std::size_t i = box_index(bx, by), src = image_index(x, y);
          for (unsigned int c = 0; c < S; ++c) accumulated.data[c * n + i] += w * img.data[c * plane + src];
          weight_sum.data[i] += w;
        }
      }
    }
    for (i64 y = 0; y < dy; ++y)
      for (i64 x = 0; x < dx; ++x) {
        const std::size_t i = box_index(x, y);
        if (level.data[i] != s || !(weight_sum.data[i] > 0) || (!is_blend_outer && !is_masked(x, y))) continue;
        for (unsigned int c = 0; c < S; ++c)
          result.data[c * n + i] = accumulated.data[c * n + i] / weight_sum.data[i];
      }
  }

  // 9. Write back: the whole box with outer blending, else the masked pixels.
  for (i64 y = 0; y < dy; ++y)
    for (i64 x = 0; x < dx; ++x) {
      if (!is_blend_outer && !is_masked(x, y)) continue;
      for (unsigned int c = 0; c < S; ++c)
        img.data[c * plane + image_index(ox + x, oy + y)] = result.data[c * n + box_index(x, y)];
    }
}

}  // namespace inpaint_patch_detail
}  // namespace kelm
}  // namespace kelm_library
