// The cut and the walk of a 2D line, shared by the plain, depth-buffered and
// textured lines: the ends are cut against the columns, then the rows (each
// cut moving the values the end carries by the same fraction), and the
// pixels between the cut ends are walked from the first end with an integer
// error term. Coordinates are held in 64 bits, so no cut overflows.
#pragma once

#include <array>
#include <cstdint>

#include "kelm/core/convert.h"

namespace kelm_library {
namespace kelm {
namespace draw_detail {

// One end of a line with NF float values and NI integer values carried
// along it (the integers are moved through single precision and truncated,
// as the coordinates are).
template<int NF, int NI>
struct line_end {
  std::int64_t x, y;
  std::array<float, NF> f;
  std::array<std::int64_t, NI> q;
};

// v minus the truncated amount; an amount that is not a number (only when
// two distinct coordinates meet in single precision) moves nothing, and a
// huge one is limited so that no integer overflows.
inline std::int64_t moved_by(std::int64_t v, float amount) {
  const float limit = 1099511627776.0f;  // 2^40
  return v - kelm::cast_saturate<std::int64_t>(amount > limit ? limit : amount < -limit ? -limit : amount);
}

// Moves the end n (one of a and b, which are the left and right ends, or the
// upper and lower ones) by the fraction num/den of the line: for the other
// coordinate o and every carried value v, v_n -= ((v_b - v_a)*num)/den, the
// product first, in single precision (integers truncated).
template<int NF, int NI>
inline void move_end(line_end<NF, NI>& n, const line_end<NF, NI>& a, const line_end<NF, NI>& b, bool is_x_cut,
                     float num, float den) {
  const std::int64_t oa = is_x_cut ? a.y : a.x, ob = is_x_cut ? b.y : b.x;
  std::int64_t& o = is_x_cut ? n.y : n.x;
  const std::array<float, NF> fa = a.f, fb = b.f;
  const std::array<std::int64_t, NI> qa = a.q, qb = b.q;
  o = moved_by(o, ((static_cast<float>(ob) - static_cast<float>(oa)) * num) / den);
  for (int i = 0; i < NF; ++i) n.f[i] -= ((fb[i] - fa[i]) * num) / den;
  for (int i = 0; i < NI; ++i)
    n.q[i] = moved_by(n.q[i], ((static_cast<float>(qb[i]) - static_cast<float>(qa[i])) * num) / den);
}

// Cuts the two ends to the image. The roles (left, right, upper, lower) are
// fixed once from the ends as given. False when the line lies outside.
template<int NF, int NI>
bool cut_line(line_end<NF, NI>& e0, line_end<NF, NI>& e1, std::int64_t width, std::int64_t height) {
  line_end<NF, NI>& l = e0.x < e1.x ? e0 : e1;
  line_end<NF, NI>& r = e0.x < e1.x ? e1 : e0;
  line_end<NF, NI>& u = e0.y < e1.y ? e0 : e1;
  line_end<NF, NI>& d = e0.y < e1.y ? e1 : e0;
  if (r.x < 0 || l.x >= width) return false;
  if (l.x < 0) {
    move_end(l, l, r, true, static_cast<float>(l.x), static_cast<float>(r.x) - static_cast<float>(l.x));
    l.x = 0;
  }
  if (r.x >= width) {
    move_end(r, l, r, true, static_cast<float>(r.x) - static_cast<float>(width),
             static_cast<float>(r.x) - static_cast<float>(l.x));
    r.x = width - 1;
  }
  if (d.y < 0 || u.y >= height) return false;
  if (u.y < 0) {
    move_end(u, u, d, false, static_cast<float>(u.y), static_cast<float>(d.y) - static_cast<float>(u.y));
    u.y = 0;
  }
  if (d.y >= height) {
    move_end(d, u, d, false, static_cast<float>(d.y) - static_cast<float>(height),
             static_cast<float>(d.y) - static_cast<float>(u.y));
    d.y = height - 1;
  }
  // The cut ends lie in the image; rounding of coordinates beyond 2^24 is
  // kept from ever pointing outside it.
  for (line_end<NF, NI>* e : {&e0, &e1}) {
    e->x = e->x < 0 ? 0 : e->x >= width ? width - 1 : e->x;
    e->y = e->y < 0 ? 0 : e->y >= height ? height - 1 : e->y;
  }
  return true;
}

// The walk of a cut line from e0 to e1: pixel(offset, k) for k = 0 to D,
// offset being x + width*y of the pixel.
struct line_walk {
  std::int64_t D, d, major, minor, offset;
  template<int NF, int NI>
  line_walk(const line_end<NF, NI>& e0, const line_end<NF, NI>& e1, std::int64_t width) {
    const std::int64_t dx = e0.x < e1.x ? e1.x - e0.x : e0.x - e1.x, dy = e0.y < e1.y ? e1.y - e0.y : e0.y - e1.y;
    const std::int64_t sx = e0.x < e1.x ? 1 : -1, sy = e0.y < e1.y ? width : -width;
    const bool is_steep = dy > dx;
    D = is_steep ? dy : dx;
    d = is_steep ? dx : dy;
    major = is_steep ? sy : sx;
    minor = is_steep ? sx : sy;
    offset = e0.x + width * e0.y;
  }
  template<typename F> void run(F&& pixel) const {
    std::int64_t off = offset, error = D / 2;
    for (std::int64_t k = 0; k <= D; ++k) {
      pixel(off, k);
      off += major;
      error -= d;
      if (error < 0) {
        off += minor;
        error += D;
      }
    }
  }
};

// Colour components as floats, for up to 8 channels on the stack.
class channel_values {
 public:
  template<typename tc> channel_values(const tc* color, unsigned int n) : v_(n <= 8 ? local_ : new float[n]) {
    for (unsigned int c = 0; c < n; ++c) v_[c] = static_cast<float>(color[c]);
  }
  explicit channel_values(unsigned int n) : v_(n <= 8 ? local_ : new float[n]) {}
  ~channel_values() {
    if (v_ != local_) delete[] v_;
  }
  channel_values(const channel_values&) = delete;
  channel_values& operator=(const channel_values&) = delete;
  float& operator[](unsigned int c) { return v_[c]; }
  float operator[](unsigned int c) const { return v_[c]; }

 private:
  float local_[8];
  float* v_;
};

}  // namespace draw_detail
}  // namespace kelm
}  // namespace kelm_library
