// The first stages of the software renderer: the projection of the
// vertices (perspective or parallel), the culling of the primitives that
// cannot be seen with their depth keys, and the drawing order (nearest
// first through a depth buffer, transparent primitives last; else farthest
// first). Included only by renderer_impl.h.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "kelm/core/abort.h"
#include "kelm/core/list.h"
#include "kelm/object3d/renderer_state.h"

namespace kelm_library {
namespace kelm {
namespace object3d_detail {

// Fills the projection of r from the vertex image (N x 3).
inline void project(Render_state& r, const Kelm<float>& vertices, float X, float Y, float Z, float focale,
                    bool has_zbuffer) {
  const unsigned int N = vertices.width;
  r.N = N;
  r.X = X;
  r.Y = Y;
  r.Z = Z;
  r.vx = vertices.data;
  r.vy = r.vx + N;
  r.vz = r.vy + N;
  const float *const vx = r.vx, *const vy = r.vy, *const vz = r.vz;
  r.projection.assign(N, 2, 1, 1);
  float *const px = r.projection.data, *const py = px + N;
  r.px = px;
  r.py = py;
  r.is_perspective = focale != 0;
  const float f = std::fabs(focale);
  r.f = f;
  if (r.is_perspective) {
    for (unsigned int i = 0; i < N; ++i) {
      const float d = vz[i] + Z + f;
      px[i] = X + vx[i] * f / d;
      py[i] = Y + vy[i] * f / d;
    }
    r.zshift = f;
    r.zmin = 1.5f - f;
  } else {
    float m = vz[0];
    for (unsigned int i = 0; i < N; ++i) {
      px[i] = vx[i] + X;
      py[i] = vy[i] + Y;
      if (vz[i] < m) m = vz[i];
    }
    r.zmin = -std::numeric_limits<float>::max();
    r.zshift = 100000 - m;
  }
  r.has_zbuffer = has_zbuffer;
  r.zmax = 0;
  r.is_forward = false;
  if (has_zbuffer) {
    float zmax = vz[0];
    for (unsigned int i = 1; i < N; ++i)
      if (vz[i] > zmax) zmax = vz[i];
    r.zmax = zmax;
    r.is_forward = true;
  }
}

// Whether the projected box of the first k vertices of q meets the image
// (fW x fH) and all of them lie past the near limit.
inline bool is_in_view(const Render_state& r, const unsigned int* q, unsigned int k, float fW, float fH) {
  const float *const px = r.px, *const py = r.py;
  float x0 = px[q[0]], x1 = x0, y0 = py[q[0]], y1 = y0;
  for (unsigned int j = 1; j < k; ++j) {
    x0 = std::min(x0, px[q[j]]);
    x1 = std::max(x1, px[q[j]]);
    y0 = std::min(y0, py[q[j]]);
    y1 = std::max(y1, py[q[j]]);
  }
  bool in = x1 >= 0 && y1 >= 0 && x0 < fW && y0 < fH;
  for (unsigned int j = 0; j < k && in; ++j) in = r.vz[q[j]] + r.Z > r.zmin;
  return in;
}

// Whether the face of vertices q runs counter-clockwise on the screen
// (strictly: a zero-area face is a back face).
inline bool is_front(const Render_state& r, const unsigned int* q) {
  const float *const px = r.px, *const py = r.py;
  const unsigned int a = q[0], b = q[1], c = q[2];
  return (px[b] - px[a]) * (py[c] - py[a]) - (py[b] - py[a]) * (px[c] - px[a]) < 0;
}

// The centre, radius and depth of the sphere primitive whose diameter runs
// from vertex a to vertex b, as drawn.
struct Sphere {
  float xc, yc, r, zc;
};
inline Sphere sphere_of(const Render_state& r, unsigned int a, unsigned int b) {
  const float *const vx = r.vx, *const vy = r.vy, *const vz = r.vz;
  const float zc = (vz[a] + vz[b]) / 2 + r.Z, s = r.is_perspective ? r.f / (r.zshift + zc) : 1;
  const float xc = (vx[a] + vx[b]) / 2 * s + r.X, yc = (vy[a] + vy[b]) / 2 * s + r.Y;
  const float ex = vx[b] - vx[a], ey = vy[b] - vy[a], ez = vz[b] - vz[a];
  return { xc, yc, std::sqrt(ex * ex + ey * ey + ez * ez) / 2 * s, zc };
}

// Whether primitive q of size n (a kind) can be seen, and its depth key.
inline bool is_visible(const Render_state& r, const unsigned int* q, uint64 n, bool is_double_sided, float fW,
                       float fH, float& key) {
  const float *const vz = r.vz, Z = r.Z;
  switch (n) {
    case 1:
      key = vz[q[0]] + Z;
      return vz[q[0]] + Z > r.zmin;
    case 2: case 6:
      key = ((vz[q[0]] + Z) + (vz[q[1]] + Z)) * 0.5f;
      return is_in_view(r, q, 2, fW, fH);
    case 3: case 9:
      key = ((vz[q[0]] + Z) + (vz[q[1]] + Z) + (vz[q[2]] + Z)) / 3;
      return is_in_view(r, q, 3, fW, fH) && (is_double_sided || is_front(r, q));
    case 4: case 12:
      key = ((vz[q[0]] + Z) + (vz[q[1]] + Z) + (vz[q[2]] + Z) + (vz[q[3]] + Z)) * 0.25f;
      return is_in_view(r, q, 4, fW, fH) && (is_double_sided || is_front(r, q));
    default: {  // 5
      const Sphere s = sphere_of(r, q[0], q[1]);
      key = s.zc;
      return s.xc + s.r >= 0 && s.yc + s.r >= 0 && s.xc - s.r < fW && s.yc - s.r < fH && s.zc > r.zmin;
    }
  }
}

// Gathers the visible primitives of the list, in primitive order, for a
// target of W x H with S channels; a sphere, a sprite point or a masked
// point turns the order to farthest first. Returns the index of the first
// primitive of no kind (nothing is kept then), else P.
template<typename tc>
unsigned int cull(Render_state& r, const KelmList<unsigned int>& primitives, const KelmList<tc>& colors,
                  const KelmList<float>& opacities, bool is_double_sided, unsigned int W, unsigned int H,
                  unsigned int S) {
  const unsigned int P = primitives.width;
  const float fW = static_cast<float>(W), fH = static_cast<float>(H);
  r.visible.assign(P, 1, 1, 1);
  r.heads.assign(5, P, 1, 1);
  r.keys.assign(P, 1, 1, 1);
  r.nvisible = 0;
  Kelm<float> mask;
  Abort_poll poll;
  for (unsigned int l = 0; l < P; ++l) {
    poll(16);
    const Kelm<unsigned int>& p = primitives[l];
    const uint64 n = p.data ? p.size() : 0;
    if (!is_primitive_kind(n)) {
      r.nvisible = 0;
      return l;
    }
    const unsigned int* const q = p.data;
    if (n == 5) r.is_forward = false;
    if (n == 1 && l < colors.width &&
        (colors[l].size() != S || (Kelm<float>::_object3d_opacity(opacities, l, mask), !mask.is_empty())))
      r.is_forward = false;
    float key = 0;
    if (is_visible(r, q, n, is_double_sided, fW, fH, key)) {
      unsigned int* const h = r.heads.data + 5ULL * r.nvisible;
      h[0] = static_cast<unsigned int>(n);
      for (unsigned int j = 0; j < 4; ++j) h[1 + j] = j < n ? q[j] : 0;
      r.visible[r.nvisible] = l;
      r.keys[r.nvisible++] = key;
    }
  }
  return P;
}

// The drawing order of the visible primitives. Nearest first: the keys of
// transparent primitives are mirrored about the largest raw z, so that they
// come last, farthest first among themselves.
inline void order(Render_state& r, const KelmList<float>& opacities) {
  if (r.is_forward)
    for (unsigned int i = 0; i < r.nvisible; ++i) {
      const unsigned int l = r.visible[i];
      if (l < opacities.width && opacities[l].size() == 1 && opacities[l].data[0] != 1)
        r.keys[i] = 2 * r.zmax - r.keys[i];
    }
  Kelm<float> sorted_keys(r.keys.data, r.nvisible, 1, 1, 1, false);
  sorted_keys.sort(r.permutation, r.is_forward);
}

}  // namespace object3d_detail
}  // namespace kelm
}  // namespace kelm_library
