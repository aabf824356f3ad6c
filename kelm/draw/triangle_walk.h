// The integer edge stepper of the triangle rasterisers, and the edge walk
// and spans shared by the depth-buffered, shaded and textured triangles: the
// vertices sorted by row, the long edge and the two short edges stepped row
// by row, each row's span ordered on that row, float values (1/z, texture
// coordinates over z) interpolated incrementally and integer values
// (brightness levels, light coordinates) by steppers. (The flat triangle
// filler orders its spans once per triangle and has a walk of its own.)
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "kelm/draw/draw_rules.h"

namespace kelm_library {
namespace kelm {
namespace draw_detail {

// Moves an integer from va to vb over n steps without division at each
// step (n = 0: step 0, the whole difference as remainder, error 0).
struct edge_stepper {
  std::int64_t v = 0, step = 0, rem = 0, sign = 1, err = 0, n = 0;
  void set(std::int64_t va, std::int64_t vb, std::int64_t count) {
    const std::int64_t d = vb - va, ad = d < 0 ? -d : d;
    n = count;
    step = n ? d / n : 0;
    rem = n ? ad % n : ad;
    sign = vb > va ? 1 : -1;
    err = n / 2;
  }
  void advance() {
    v += step;
    err -= rem;
    if (err < 0) {
      err += n;
      v += sign;
    }
  }
};

// A vertex with NF float and NI integer values carried across the face.
template<int NF, int NI>
struct tri_vertex {
  std::int64_t x, y;
  std::array<float, NF> f;
  std::array<std::int64_t, NI> q;
};

// The value at row 0 of an edge from (a, ya) to (b, yb) that starts above
// it (integer: product first, quotient truncated; float likewise in single
// precision).
inline std::int64_t row0_value(std::int64_t a, std::int64_t b, std::int64_t ya, std::int64_t yb) {
  return a - ya * (b - a) / (yb - ya);
}
inline float row0_value(float a, float b, std::int64_t ya, std::int64_t yb) {
  return a - (static_cast<float>(ya) * (b - a)) / static_cast<float>(yb - ya);
}

// Walks the triangle P0, P1, P2 over rows 0 to height - 1 and calls
// pixel(offset, f, q) for every pixel of every span cut to columns 0 to
// width - 1 (offset: x + width*y), left to right.
template<int NF, int NI, typename Pixel>
void walk_triangle(tri_vertex<NF, NI> P0, tri_vertex<NF, NI> P1, tri_vertex<NF, NI> P2, std::int64_t width,
                   std::int64_t height, Pixel&& pixel) {
  typedef tri_vertex<NF, NI> V;
  if (P0.y > P1.y) std::swap(P0, P1);
  if (P0.y > P2.y) std::swap(P0, P2);
  if (P1.y > P2.y) std::swap(P1, P2);
  const std::int64_t Y0 = P0.y, Y1 = P1.y, Y2 = P2.y;
  if (Y0 >= height || Y2 < 0) return;

  struct side {
    edge_stepper x;
    std::array<edge_stepper, NI> q;
    std::array<float, NF> f, fstep;
  } ls, ss;
  // Steppers of the edge a-b over its rows, starting at the given values.
  const auto set_edge = [](side& s, const V& a, const V& b, std::int64_t x, const std::array<std::int64_t, NI>& q) {
    s.x.set(a.x, b.x, b.y - a.y);
    s.x.v = x;
    for (int i = 0; i < NI; ++i) {
      s.q[i].set(a.q[i], b.q[i], b.y - a.y);
      s.q[i].v = q[i];
    }
  };
  const auto float_steps = [](const V& a, const V& b) {
    std::array<float, NF> st{};
    if (b.y != a.y)
      for (int i = 0; i < NF; ++i) st[i] = (b.f[i] - a.f[i]) / static_cast<float>(b.y - a.y);
    return st;
  };

  // Long side P0-P2.
  {
    std::array<std::int64_t, NI> q;
    for (int i = 0; i < NI; ++i) q[i] = Y0 >= 0 ? P0.q[i] : row0_value(P0.q[i], P2.q[i], Y0, Y2);
    set_edge(ls, P0, P2, Y0 >= 0 ? P0.x : row0_value(P0.x, P2.x, Y0, Y2), q);
    for (int i = 0; i < NF; ++i) ls.f[i] = Y0 >= 0 ? P0.f[i] : row0_value(P0.f[i], P2.f[i], Y0, Y2);
    ls.fstep = float_steps(P0, P2);
  }
  // Short side: P0-P1, then P1-P2.
  {
    std::int64_t x;
    std::array<std::int64_t, NI> q;
    if (Y1 >= 0) {
      x = Y0 >= 0 ? (Y0 != Y1 ? P0.x : P1.x) : row0_value(P0.x, P1.x, Y0, Y1);
      for (int i = 0; i < NI; ++i)
        q[i] = Y0 >= 0 ? (Y0 != Y1 ? P0.q[i] : P1.q[i]) : row0_value(P0.q[i], P1.q[i], Y0, Y1);
      for (int i = 0; i < NF; ++i) ss.f[i] = Y0 >= 0 ? P0.f[i] : row0_value(P0.f[i], P1.f[i], Y0, Y1);
      ss.fstep = float_steps(P0, P1);
    } else {
      x = row0_value(P1.x, P2.x, Y1, Y2);
      for (int i = 0; i < NI; ++i) q[i] = row0_value(P1.q[i], P2.q[i], Y1, Y2);
      for (int i = 0; i < NF; ++i) ss.f[i] = row0_value(P1.f[i], P2.f[i], Y1, Y2);
      ss.fstep = float_steps(P1, P2);
    }
    if (Y0 != Y1 && Y1 > 0) set_edge(ss, P0, P1, x, q);
    else set_edge(ss, P1, P2, x, q);
  }

  Abort_poll poll;
  std::array<float, NF> f, fstep;
  std::array<edge_stepper, NI> qs;
  for (std::int64_t y = Y0 > 0 ? Y0 : 0, ye = Y2 < height - 1 ? Y2 : height - 1; y <= ye; ++y) {
    poll(static_cast<uint64>(width));
    if (y == Y1) {
      ss.f = P1.f;
      ss.fstep = float_steps(P1, P2);
    }
    // The span, from the short side unless the long side lies left of it.
    const bool is_long_left = ls.x.v < ss.x.v;
    const side& a = is_long_left ? ls : ss;
    const side& b = is_long_left ? ss : ls;
    std::int64_t xa = a.x.v, xb = b.x.v;
    const std::int64_t dx = xb - xa;
    f = a.f;
    for (int i = 0; i < NF; ++i) fstep[i] = dx ? (b.f[i] - a.f[i]) / static_cast<float>(dx) : 0;
    for (int i = 0; i < NI; ++i) {
      qs[i].set(a.q[i].v, b.q[i].v, dx);
      qs[i].v = a.q[i].v;
    }
    if (xa < 0) {
      // Moved to column 0; the steps keep the values set up from the
      // unclipped ends.
      if (dx) {
        for (int i = 0; i < NF; ++i) f[i] -= (static_cast<float>(xa) * (b.f[i] - a.f[i])) / static_cast<float>(dx);
        for (int i = 0; i < NI; ++i) qs[i].v -= xa * (b.q[i].v - a.q[i].v) / dx;
      }
      xa = 0;
    }
    if (xb > width - 1) xb = width - 1;
    for (std::int64_t x = xa, off = xa + width * y; x <= xb; ++x, ++off) {
      std::array<std::int64_t, NI> q;
      for (int i = 0; i < NI; ++i) q[i] = qs[i].v;
      pixel(off, f, q);
      for (int i = 0; i < NF; ++i) f[i] += fstep[i];
      for (int i = 0; i < NI; ++i) qs[i].advance();
    }
    // The next row.
    ls.x.advance();
    for (int i = 0; i < NI; ++i) ls.q[i].advance();
    if (y + 1 == Y1) {
      std::array<std::int64_t, NI> q = P1.q;
      set_edge(ss, P1, P2, P1.x, q);
    } else {
      ss.x.advance();
      for (int i = 0; i < NI; ++i) ss.q[i].advance();
    }
    for (int i = 0; i < NF; ++i) {
      ls.f[i] += ls.fstep[i];
      ss.f[i] += ss.fstep[i];
    }
  }
}

}  // namespace draw_detail
}  // namespace kelm
}  // namespace kelm_library
