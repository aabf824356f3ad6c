// Patch-based inpainting: the hole is filled one target patch at a time, in
// the order of the priorities of its border points (confidence of the
// patch times the strength of the structure that runs into the hole), from
// the source patch that best matches the target's known pixels; then the
// seams between copied patches are blended (patch_blend.cpp).
#include "kelm/analysis/inpaint_patch.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <queue>
#include <vector>

#include "kelm/core/abort.h"

namespace kelm_library {
namespace kelm {
namespace inpaint_patch_detail {

namespace {

typedef std::int64_t i64;
typedef std::uint64_t u64;

// A border point waiting in the queue of targets. An entry is stale once
// the point is known or its version moved on (its terms changed).
struct Target_entry {
  float priority;
  std::uint32_t version;
  std::size_t index;  // in the work box, y * dx + x
};
// The queue's top is the largest priority, the first point in scan order
// among equal ones (as a scan that replaces its choice only on a strictly
// greater priority).
struct Target_order {
  bool operator()(const Target_entry& a, const Target_entry& b) const {
    return a.priority < b.priority || (a.priority == b.priority && a.index > b.index);
  }
};

// Sum of a rectangle [x0, x1] x [y0, y1] of an inclusive summed-area table,
// modulo 2^32 (exact for every count below 2^32).
inline std::uint32_t rectangle_sum(const Kelm<unsigned int>& table, i64 x0, i64 y0, i64 x1, i64 y1) {
  const std::size_t w = table.width;
  const auto at = [&](i64 x, i64 y) -> std::uint32_t {
    return x < 0 || y < 0 ? 0U : table.data[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * w];
  };
  return at(x1, y1) - at(x0 - 1, y1) - at(x1, y0 - 1) + at(x0 - 1, y0 - 1);
}

// Inclusive summed-area table of w x h flags (flag(x, y) is 0 or 1).
template<typename F> Kelm<unsigned int> summed_area(i64 w, i64 h, F flag) {
  Kelm<unsigned int> table(static_cast<unsigned int>(w), static_cast<unsigned int>(h), 1, 1);
  unsigned int* const t = table.data;
  for (i64 y = 0; y < h; ++y) {
    std::uint32_t row = 0;
    for (i64 x = 0; x < w; ++x) {
      row += flag(x, y);
      const std::size_t i = static_cast<std::size_t>(x + y * w);
      t[i] = row + (y ? t[i - static_cast<std::size_t>(w)] : 0U);
    }
  }
  return table;
}

class Patch_filler {
 public:
  Patch_filler(Kelm<float>& image, const unsigned char* masked_pixels, i64 box_x, i64 box_y, i64 box_w, i64 box_h,
               const Patch_parameters& parameters);
  // The filling loop: true when it ended for want of border points, false
  // when the failures ran out.
  bool run();
  const Kelm<unsigned int>& records() const { return records_; }
  unsigned int record_count() const { return nb_records_; }

 private:
  // Image
  float* const data;
  const i64 W, H;
  const unsigned int S;
  const std::size_t plane;
  const unsigned char* const masked;
  // Patch geometry: a patch centred at x covers x - p1 to x + p2.
  const Patch_parameters& par;
  const i64 ps, p2, p1;
  const float P;
  // Work box
  const i64 ox, oy, dx, dy;
  const std::size_t box_size;
  Kelm<unsigned char> known;
  Kelm<float> confidence, priority;  // priority: channel 0 confidence term, 1 data term
  Kelm<unsigned int> versions, stamps, mask_table, unknown_counts;
  Kelm<float> weights;
  Kelm<unsigned int> records_;
  unsigned int nb_records_ = 0;
  bool is_relaxed = false;
  std::priority_queue<Target_entry, std::vector<Target_entry>, Target_order> queue;
  // Scratch
  std::vector<float> patch_values, target_values;
  std::vector<unsigned char> patch_known;
  std::vector<std::size_t> target_offsets;
  std::size_t target_count = 0;
  std::vector<i64> candidates;
  // The records by the work-box cell of their target (cells of at least
  // the patch size, so that the records near a target lie in its cell and
  // the eight around it).
  const i64 cell, grid_w, grid_h;
  std::vector<std::vector<unsigned int>> grid;
  std::vector<unsigned int> nearby;

  std::size_t box_index(i64 x, i64 y) const { return static_cast<std::size_t>(x + y * dx); }
  bool inside_box(i64 x, i64 y) const { return x >= 0 && y >= 0 && x < dx && y < dy; }
  bool is_border(i64 x, i64 y) const;
  float smoothed_known(i64 x, i64 y) const;
  float confidence_term(i64 x, i64 y) const;
  float data_term(i64 x, i64 y);
  void push(std::size_t i);
  void compute_terms(i64 x, i64 y);
  bool pop(Target_entry& e);
  bool is_valid_source(i64 x, i64 y) const;
  float distance(i64 x, i64 y, float best) const;
  void count_unknowns();
  void fill(i64 tx, i64 ty, i64 sx, i64 sy, float target_confidence);
};

Patch_filler::Patch_filler(Kelm<float>& image, const unsigned char* masked_pixels, i64 box_x, i64 box_y, i64 box_w,
                           i64 box_h, const Patch_parameters& parameters)
    : data(image.data), W(image.width), H(image.height), S(image.spectrum),
      plane(static_cast<std::size_t>(image.width) * image.height), masked(masked_pixels), par(parameters),
      ps(parameters.patch_size), p2(ps / 2), p1(ps - p2 - 1),
      P(static_cast<float>(static_cast<u64>(parameters.patch_size) * parameters.patch_size)), ox(box_x), oy(box_y),
      dx(box_w), dy(box_h), box_size(static_cast<std::size_t>(box_w) * static_cast<std::size_t>(box_h)),
      cell(std::max(ps, i64(8))), grid_w((dx + cell - 1) / cell), grid_h((dy + cell - 1) / cell),
      grid(static_cast<std::size_t>(grid_w * grid_h)) {
  const unsigned int bw = static_cast<unsigned int>(dx), bh = static_cast<unsigned int>(dy);
  known.assign(bw, bh, 1, 1);
  confidence.assign(bw, bh, 1, 1);
  for (i64 y = 0; y < dy; ++y)
    for (i64 x = 0; x < dx; ++x) {
      const std::size_t i = box_index(x, y);
      known.data[i] = !masked[static_cast<std::size_t>(ox + x + (oy + y) * W)];
      confidence.data[i] = known.data[i];
    }
  Kelm<float>(bw, bh, 1, 2, -1.0f).move_to(priority);
  Kelm<unsigned int>(bw, bh, 1, 1, 0U).move_to(versions);
  Kelm<unsigned int>(static_cast<unsigned int>(W), static_cast<unsigned int>(H), 1, 1, 0U).move_to(stamps);
  // Known source patches of the strict search: no masked pixel in them.
  summed_area(W, H, [&](i64 x, i64 y) { return masked[static_cast<std::size_t>(x + y * W)] ? 1U : 0U; })
      .move_to(mask_table);
  // w(p, q) = exp(-((p - p1)^2 + (q - p1)^2) / (2 s^2)) / P, s = patch_size / 15.
  const float s = static_cast<float>(ps) / 15, one = 1;
  const float diag[4] = { s, 0, 0, s };
  Kelm<float>(static_cast<unsigned int>(ps), static_cast<unsigned int>(ps), 1, 1, 0.0f).move_to(weights);
  weights.draw_gaussian(static_cast<float>(p1), static_cast<float>(p1), Kelm<float>(diag, 2, 2, 1, 1, false), &one, 1);
  for (float* w = weights.data, *const e = w + weights.size(); w < e; ++w) *w /= P;
  records_.assign(4, 256, 1, 1);
  const std::size_t pp = static_cast<std::size_t>(ps) * static_cast<std::size_t>(ps);
  patch_values.resize(pp * S);
  patch_known.resize(pp);
  target_values.resize(pp * S);
  target_offsets.resize(pp);
}

bool Patch_filler::is_border(i64 x, i64 y) const {
  const std::size_t i = box_index(x, y);
  const unsigned char* const k = known.data;
  if (k[i]) return false;
  // Neighbours clamped to the box: a clamped one is the point itself.
  return k[x ? i - 1 : i] || k[x + 1 < dx ? i + 1 : i] || k[y ? i - static_cast<std::size_t>(dx) : i] ||
         k[y + 1 < dy ? i + static_cast<std::size_t>(dx) : i];
}

// The known map smoothed by (1 2 1; 2 4 2; 1 2 1) / 16, coordinates clamped
// to the box.
float Patch_filler::smoothed_known(i64 x, i64 y) const {
  static const int kernel[3][3] = { { 1, 2, 1 }, { 2, 4, 2 }, { 1, 2, 1 } };
  int sum = 0;
  for (int j = -1; j <= 1; ++j) {
    const i64 yy = std::min(std::max(y + j, i64(0)), dy - 1);
    for (int i = -1; i <= 1; ++i) {
      const i64 xx = std::min(std::max(x + i, i64(0)), dx - 1);
      sum += kernel[j + 1][i + 1] * known.data[box_index(xx, yy)];
    }
  }
  return static_cast<float>(sum) / 16;
}

// Sum of confidence times known over the patch (both 1 outside the box), / P.
float Patch_filler::confidence_term(i64 x, i64 y) const {
  float sum = 0;
  for (i64 q = -p1; q <= p2; ++q)
    for (i64 p = -p1; p <= p2; ++p) {
      const i64 bx = x + p, by = y + q;
      if (inside_box(bx, by)) {
        const std::size_t i = box_index(bx, by);
        sum += confidence.data[i] * static_cast<float>(known.data[i]);
      } else {
        sum += 1;
      }
    }
  return sum / P;
}

// |T n'|: the structure tensor of the patch's known differences applied to
// the direction of the hole's border.
float Patch_filler::data_term(i64 x, i64 y) {
  const i64 xm = x ? x - 1 : x, xp = x + 1 < dx ? x + 1 : x, ym = y ? y - 1 : y, yp = y + 1 < dy ? y + 1 : y;
  float nx = (smoothed_known(xp, y) - smoothed_known(xm, y)) / 2,
        ny = (smoothed_known(x, yp) - smoothed_known(x, ym)) / 2;
  const float norm = std::sqrt(nx * nx + ny * ny + 1e-8f);
  nx /= norm;
  ny /= norm;
  // The patch: known map (1 outside the box) and image values (the nearest
  // pixel outside the image).
  const std::size_t n = static_cast<std::size_t>(ps);
  for (i64 q = 0; q < ps; ++q)
    for (i64 p = 0; p < ps; ++p) {
      const i64 bx = x - p1 + p, by = y - p1 + q;
      patch_known[static_cast<std::size_t>(p + q * ps)] = inside_box(bx, by) ? known.data[box_index(bx, by)] : 1;
    }
  for (unsigned int c = 0; c < S; ++c) {
    const float* const channel = data + c * plane;
    float* const out = patch_values.data() + c * n * n;
    for (i64 q = 0; q < ps; ++q) {
      const i64 Y = std::min(std::max(oy + y - p1 + q, i64(0)), H - 1);
      for (i64 p = 0; p < ps; ++p) {
        const i64 X = std::min(std::max(ox + x - p1 + p, i64(0)), W - 1);
        out[static_cast<std::size_t>(p + q * ps)] = channel[static_cast<std::size_t>(X + Y * W)];
      }
    }
  }
  float Sxx = 0, Sxy = 0, Syy = 0;
  const float* const w = weights.data;
  const unsigned char* const K = patch_known.data();
  for (unsigned int c = 0; c < S; ++c) {
    const float* const I = patch_values.data() + c * n * n;
    for (i64 q = 0; q < ps; ++q) {
      const i64 qm = q ? q - 1 : q, qp = q + 1 < ps ? q + 1 : q;
      for (i64 p = 0; p < ps; ++p) {
        const i64 pm = p ? p - 1 : p, pp = p + 1 < ps ? p + 1 : p;
        const std::size_t o = static_cast<std::size_t>(p + q * ps);
        const std::size_t ofx = static_cast<std::size_t>(pp + q * ps), obx = static_cast<std::size_t>(pm + q * ps),
                          ofy = static_cast<std::size_t>(p + qp * ps), oby = static_cast<std::size_t>(p + qm * ps);
        const float k = K[o];
        const float fx = (I[ofx] - I[o]) * static_cast<float>(K[ofx]) * k,
                    bx = (I[o] - I[obx]) * static_cast<float>(K[obx]) * k,
                    fy = (I[ofy] - I[o]) * static_cast<float>(K[ofy]) * k,
                    by = (I[o] - I[oby]) * static_cast<float>(K[oby]) * k;
        const float ix = std::fabs(bx) < std::fabs(fx) ? fx : bx, iy = std::fabs(by) < std::fabs(fy) ? fy : by;
        Sxx += w[o] * ix * ix;
        Sxy += w[o] * ix * iy;
        Syy += w[o] * iy * iy;
      }
    }
  }
  const float a = nx * Sxy - ny * Sxx, b = nx * Syy - ny * Sxy;
  return std::sqrt(a * a + b * b);
}

void Patch_filler::push(const std::size_t i) {
  const float prio = priority.data[i] * priority.data[i + box_size];
  queue.push(Target_entry{ prio == prio ? prio : 0.0f, ++versions.data[i], i });  // NaN ranks as 0
}

void Patch_filler::compute_terms(const i64 x, const i64 y) {
  const std::size_t i = box_index(x, y);
  priority.data[i] = confidence_term(x, y);
  priority.data[i + box_size] = data_term(x, y);
  push(i);
}

bool Patch_filler::pop(Target_entry& e) {
  while (!queue.empty()) {
    e = queue.top();
    queue.pop();
    // A point stays on the border until it is known.
    if (e.version == versions.data[e.index] && !known.data[e.index]) return true;
  }
  return false;
}

// Strict search: no pixel of the source patch is masked (every mask value
// exactly 0). Relaxed: the patch lies in the work box and is all known.
bool Patch_filler::is_valid_source(const i64 x, const i64 y) const {
  if (!is_relaxed) return !rectangle_sum(mask_table, x - p1, y - p1, x + p2, y + p2);
  const i64 bx = x - ox, by = y - oy;
  if (bx - p1 < 0 || by - p1 < 0 || bx + p2 >= dx || by + p2 >= dy) return false;
  return !unknown_counts.data[box_index(bx, by)];
}

// Squared differences between the source patch centred at (x, y) and the
// target's known pixels, all channels; best once it reaches best.
float Patch_filler::distance(const i64 x, const i64 y, const float best) const {
  const float* const base = data + static_cast<std::size_t>(x - p1) + static_cast<std::size_t>(y - p1) * W;
  const std::size_t n = target_count;
  const float* tv = target_values.data();
  float sum = 0;
  for (std::size_t k = 0; k < n; ++k, tv += S) {
    const float* v = base + target_offsets[k];
    for (unsigned int c = 0; c < S; ++c, v += plane) {
      const float d = *v - tv[c];
      sum += d * d;
    }
    if (sum >= best) return best;
  }
  return sum;
}

// For every box position whose patch lies in the box: the number of
// pixels of its patch still to fill.
void Patch_filler::count_unknowns() {
  const Kelm<unsigned int> table =
      summed_area(dx, dy, [&](i64 x, i64 y) { return known.data[box_index(x, y)] ? 0U : 1U; });
  Kelm<unsigned int>(static_cast<unsigned int>(dx), static_cast<unsigned int>(dy), 1, 1, ~0U).move_to(unknown_counts);
  for (i64 y = p1; y + p2 < dy; ++y)
    for (i64 x = p1; x + p2 < dx; ++x)
      unknown_counts.data[box_index(x, y)] = rectangle_sum(table, x - p1, y - p1, x + p2, y + p2);
}

// Copies the source patch centred at (sx, sy) over the unknown pixels of the
// target patch centred at box position (tx, ty), then updates the maps and
// the border points around it.
void Patch_filler::fill(const i64 tx, const i64 ty, const i64 sx, const i64 sy, const float target_confidence) {
  const i64 TX = ox + tx, TY = oy + ty;
  for (i64 l = -p1; l <= p2; ++l)
    for (i64 k = -p1; k <= p2; ++k) {
      const i64 bx = tx + k, by = ty + l;
      if (!inside_box(bx, by)) continue;
      const std::size_t b = box_index(bx, by);
      if (known.data[b]) continue;
      const std::size_t dst = static_cast<std::size_t>(TX + k + (TY + l) * W),
                        src = static_cast<std::size_t>(sx + k + (sy + l) * W);
      for (unsigned int c = 0; c < S; ++c) data[dst + c * plane] = data[src + c * plane];
      confidence.data[b] = target_confidence;
      known.data[b] = 1;
      if (is_relaxed) {
        // Every position whose patch holds (bx, by) has one unknown less.
        const i64 y0 = std::max(by - p2, p1), y1 = std::min(by + p1, dy - 1 - p2),
                  x0 = std::max(bx - p2, p1), x1 = std::min(bx + p1, dx - 1 - p2);
        for (i64 v = y0; v <= y1; ++v)
          for (i64 u = x0; u <= x1; ++u) --unknown_counts.data[box_index(u, v)];
      }
    }
  // The terms of the points near the fill are out of date.
  const i64 reach = 3 * p2 / 2;
  const i64 x0 = std::max(tx - ps, i64(0)), y0 = std::max(ty - ps, i64(0));
  for (i64 y = y0, y1 = std::min(ty + reach, dy - 1); y <= y1; ++y)
    for (i64 x = x0, x1 = std::min(tx + reach, dx - 1); x <= x1; ++x) {
      const std::size_t i = box_index(x, y);
      priority.data[i] = -1;
      ++versions.data[i];
    }
  // Border points whose terms are to compute: those of the invalidated
  // rectangle and the new ones next to the filled patch.
  const i64 outer = std::max(reach, p2 + 1);
  for (i64 y = y0, y1 = std::min(ty + outer, dy - 1); y <= y1; ++y)
    for (i64 x = x0, x1 = std::min(tx + outer, dx - 1); x <= x1; ++x)
      if (priority.data[box_index(x, y)] < 0 && is_border(x, y)) compute_terms(x, y);
  // The record of the copy.
  if (nb_records_ == records_.height) {
    Kelm<unsigned int> grown(4, records_.height * 2, 1, 1);
    std::memcpy(grown.data, records_.data, records_.size() * sizeof(unsigned int));
    grown.move_to(records_);
  }
  grid[static_cast<std::size_t>(tx / cell + ty / cell * grid_w)].push_back(nb_records_);
  unsigned int* const r = records_.data + 4 * static_cast<std::size_t>(nb_records_++);
  r[0] = static_cast<unsigned int>(sx);
  r[1] = static_cast<unsigned int>(sy);
  r[2] = static_cast<unsigned int>(TX);
  r[3] = static_cast<unsigned int>(TY);
}

bool Patch_filler::run() {
  for (i64 y = 0; y < dy; ++y)
    for (i64 x = 0; x < dx; ++x)
      if (is_border(x, y)) compute_terms(x, y);
  const std::atomic<bool>& abort = kelm::abort_flag();
  Lookup_schedule schedule(par.lookup_size, par.lookup_factor, par.lookup_increment);
  std::uint32_t counter = 0;
  u64 tested = 0;
  Target_entry target;
  while (pop(target)) {
    const std::size_t ti = target.index;
    const i64 tx = static_cast<i64>(ti % static_cast<std::size_t>(dx)),
              ty = static_cast<i64>(ti / static_cast<std::size_t>(dx));
    const i64 TX = ox + tx, TY = oy + ty;
    const float target_confidence = priority.data[ti];
    // Candidate places: where the patches copied near the target came from,
    // shifted by the target's offset to them; then the target itself.
    candidates.clear();
    nearby.clear();
    const i64 gx = tx / cell, gy = ty / cell;
    for (i64 v = std::max(gy - 1, i64(0)); v <= std::min(gy + 1, grid_h - 1); ++v)
      for (i64 u = std::max(gx - 1, i64(0)); u <= std::min(gx + 1, grid_w - 1); ++u)
        for (const unsigned int k : grid[static_cast<std::size_t>(u + v * grid_w)]) {
          const unsigned int* const r = records_.data + 4 * static_cast<std::size_t>(k);
          const i64 rx = r[2], ry = r[3];
          if (rx >= TX - ps && rx <= TX + ps && ry >= TY - ps && ry <= TY + ps) nearby.push_back(k);
        }
    std::sort(nearby.begin(), nearby.end());  // in filling order
    for (const unsigned int k : nearby) {
      const unsigned int* const r = records_.data + 4 * static_cast<std::size_t>(k);
      candidates.push_back(static_cast<i64>(r[0]) + TX - r[2]);
      candidates.push_back(static_cast<i64>(r[1]) + TY - r[3]);
    }
    candidates.push_back(TX);
    candidates.push_back(TY);
    const std::size_t nc = candidates.size() / 2;
    const u64 L = schedule.window(nc);
    const i64 l2 = static_cast<i64>(L / 2), l1 = static_cast<i64>(L) - l2 - 1, step = schedule.step(nc);
    // The target's known pixels (none outside the box).
    target_count = 0;
    for (i64 l = -p1; l <= p2; ++l)
      for (i64 k = -p1; k <= p2; ++k) {
        const i64 bx = tx + k, by = ty + l;
        if (!inside_box(bx, by) || !known.data[box_index(bx, by)]) continue;
        target_offsets[target_count] = static_cast<std::size_t>(k + p1) + static_cast<std::size_t>(l + p1) * W;
        const float* v = data + static_cast<std::size_t>(TX + k + (TY + l) * W);
        for (unsigned int c = 0; c < S; ++c, v += plane) target_values[target_count * S + c] = *v;
        ++target_count;
      }
    ++counter;
    // Search, each position once per target.
    float best = FLT_MAX;
    i64 bsx = -1, bsy = 0;
    for (std::size_t k = 0; k < nc; ++k) {
      const i64 cx = candidates[2 * k], cy = candidates[2 * k + 1];
      const i64 ylo = std::max(cy - l1, p1), yhi = std::min(cy + l2, H - p2 - 1),
                xlo = std::max(cx - l1, p1), xhi = std::min(cx + l2, W - p2 - 1);
      for (i64 y = ylo; y <= yhi; y += step) {
        // Long searches (large lookup sizes) are polled too.
        tested += static_cast<u64>(xhi - xlo + 1);
        if (tested >> 16) {
          tested = 0;
          if (abort.load(std::memory_order_relaxed)) throw KelmAbortException();
        }
        unsigned int* const row = stamps.data + static_cast<std::size_t>(y) * static_cast<std::size_t>(W);
        for (i64 x = xlo; x <= xhi; x += step) {
          if (row[x] == counter) continue;
          row[x] = counter;
          if (!is_valid_source(x, y)) continue;
          const float d = distance(x, y, best);
          if (d < best) {
            best = d;
            bsx = x;
            bsy = y;
          }
        }
      }
    }
    if (bsx >= 0) {
      fill(tx, ty, bsx, bsy, target_confidence);
      schedule.succeed();
    } else {
      priority.data[ti] /= 10;
      push(ti);
      if (!schedule.fail()) return false;
      if (!is_relaxed && !schedule.is_strict()) {
        is_relaxed = true;
        count_unknowns();
      }
    }
    if (abort.load(std::memory_order_relaxed)) throw KelmAbortException();
  }
  return true;
}

}  // namespace

std::uint64_t Lookup_schedule::window(const std::size_t nb_candidates) const {
  if (nb_candidates < 2) return current_;
  const float v = std::ceil(static_cast<float>(current_) * factor_ / std::sqrt(static_cast<float>(nb_candidates)));
  // Far beyond any image, a window is the whole image (NaN gives 5).
  std::uint64_t L = v > 5 ? (v < 1e15f ? static_cast<std::uint64_t>(v) : std::uint64_t(1e15)) : 5;
  return L | 1;
}

std::int64_t Lookup_schedule::step(const std::size_t nb_candidates) const {
  if (increment_ > 0) return increment_;
  return nb_candidates > 1 ? 1 : -static_cast<std::int64_t>(increment_);
}

bool Lookup_schedule::fail() {
  if (++failures_ < 4) return true;
  failures_ = 0;
  current_ += current_ / 2;
  if (++enlargements_ < 3) return true;
  if (!is_strict_) return false;
  is_strict_ = false;
  current_ = size_;
  enlargements_ = 0;
  return true;
}

void inpaint_patch(Kelm<float>& img, const Kelm<float>& mask, const Patch_parameters& par,
                   Kelm<unsigned int>* records) {
  if (records) records->assign(0, 0, 0, 0);
  if (img.is_empty()) return;
  const i64 W = img.width, H = img.height;
  const std::size_t plane = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
  // The pixels to fill, from the first channel of the mask (which may share
  // the image's buffer).
  Kelm<unsigned char> masked(img.width, img.height, 1, 1);
  i64 xmin = W, xmax = -1, ymin = H, ymax = -1;
  for (i64 y = 0; y < H; ++y)
    for (i64 x = 0; x < W; ++x) {
      const std::size_t i = static_cast<std::size_t>(x + y * W);
      masked.data[i] = mask.data[i] != 0;  // NaN too
      if (!masked.data[i]) continue;
      xmin = std::min(xmin, x);
      xmax = std::max(xmax, x);
      ymin = std::min(ymin, y);
      ymax = std::max(ymax, y);
    }
  if (xmax < 0) return;
  // No source position fits an image narrower or lower than a patch: every
  // target would fail and nothing would change.
  if (par.patch_size > img.width || par.patch_size > img.height) return;
  const i64 ox = xmin <= 2 ? 0 : xmin - 2, oy = ymin <= 2 ? 0 : ymin - 2, x1 = std::min(xmax + 2, W - 1),
            y1 = std::min(ymax + 2, H - 1);
  const i64 dx = x1 - ox + 1, dy = y1 - oy + 1;
  const bool is_blending = par.blend_size && par.blend_scales;
  // What filling and blending may change, kept to restore on an abort.
  i64 kx0 = ox, ky0 = oy, kx1 = x1, ky1 = y1;
  if (is_blending && par.is_blend_outer) {
    const i64 c1 = par.blend_size - par.blend_size / 2 - 1;
    kx0 = std::max(i64(0), ox - c1);
    ky0 = std::max(i64(0), oy - c1);
    kx1 = std::min(W - 1, kx0 + dx - 1 + static_cast<i64>(par.blend_size));
    ky1 = std::min(H - 1, ky0 + dy - 1 + static_cast<i64>(par.blend_size));
    kx1 = std::max(kx1, x1);
    ky1 = std::max(ky1, y1);
  }
  const std::size_t kw = static_cast<std::size_t>(kx1 - kx0 + 1), kh = static_cast<std::size_t>(ky1 - ky0 + 1);
  Kelm<float> kept(static_cast<unsigned int>(kw), static_cast<unsigned int>(kh), 1, img.spectrum);
  const auto copy_rows = [&](bool is_restore) {
    for (unsigned int c = 0; c < img.spectrum; ++c)
      for (std::size_t y = 0; y < kh; ++y) {
        float* const in_image = img.data + c * plane + static_cast<std::size_t>(kx0) +
                                (static_cast<std::size_t>(ky0) + y) * static_cast<std::size_t>(W);
        float* const in_kept = kept.data + (c * kh + y) * kw;
        if (is_restore)
          std::memcpy(in_image, in_kept, kw * sizeof(float));
        else
          std::memcpy(in_kept, in_image, kw * sizeof(float));
      }
  };
  copy_rows(false);
  try {
    Patch_filler filler(img, masked.data, ox, oy, dx, dy, par);
    const bool is_ended = filler.run();
    if (records && filler.record_count())
      filler.records().get_crop(0, 0, 0, 0, 3, static_cast<int>(filler.record_count() - 1), 0, 0).move_to(*records);
    if (is_ended && is_blending)
      blend_patches(img, masked.data, static_cast<unsigned int>(ox), static_cast<unsigned int>(oy),
                    static_cast<unsigned int>(dx), static_cast<unsigned int>(dy), par.patch_size, filler.records(),
                    filler.record_count(), par.blend_size, par.blend_threshold, par.blend_decay, par.blend_scales,
                    par.is_blend_outer);
  } catch (...) {
    copy_rows(true);
    throw;
  }
}

}  // namespace inpaint_patch_detail
}  // namespace kelm
}  // namespace kelm_library
