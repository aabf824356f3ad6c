// The shading stage of the software renderer: vertex normals summed from
// the visible faces (front and back apart when double-sided), the Gouraud
// brightness (mode 4) or light-texture coordinates (mode 5) of each vertex,
// and the flat brightness of each face in drawing order (mode 3). Included
// only by renderer_impl.h.
#pragma once

#include <algorithm>
#include <cmath>

#include "kelm/core/abort.h"
#include "kelm/object3d/light_texture.h"
#include "kelm/object3d/renderer_state.h"

namespace kelm_library {
namespace kelm {
namespace object3d_detail {

// The normal sums of every vertex (N x 6: front x, y, z, then back x, y, z)
// from the visible faces; with is_double_sided a vertex whose back sum is
// the longer takes it, reversed, as its front. Only rows 0 to 2 are read
// afterwards.
inline Kelm<float> vertex_normals(const Render_state& r, bool is_double_sided) {
  const unsigned int N = r.N;
  const float *const vx = r.vx, *const vy = r.vy, *const vz = r.vz;
  Kelm<float> normals(N, 6, 1, 1);
  std::fill(normals.data, normals.data + normals.size(), 0.0f);
  float* const nrm = normals.data;
  Abort_poll poll;
  for (unsigned int i = 0; i < r.nvisible; ++i) {
    poll(32);
    const unsigned int* const p = r.heads.data + 5ULL * i + 1;
    const uint64 n = p[-1];
    if (!is_face(n)) continue;
    const unsigned int a = p[0], b = p[1], c = p[2];
    const float ux = vx[b] - vx[a], uy = vy[b] - vy[a], uz = vz[b] - vz[a];
    const float wx = vx[c] - vx[a], wy = vy[c] - vy[a], wz = vz[c] - vz[a];
    const float mx = uy * wz - uz * wy, my = uz * wx - ux * wz, mz = ux * wy - uy * wx;
    const float m = std::sqrt(mx * mx + my * my + mz * mz) + 1e-5f;
    const float nx = mx / m, ny = my / m, nz = mz / m;
    const unsigned int s = is_double_sided && nz > 0 ? 3 : 0;
    const unsigned int corners = (n == 4 || n == 12) ? 4 : 3;
    for (unsigned int j = 0; j < corners; ++j) {
      const unsigned int v = p[j];
      nrm[v + static_cast<uint64>(N) * s] += nx;
      nrm[v + static_cast<uint64>(N) * (s + 1)] += ny;
      nrm[v + static_cast<uint64>(N) * (s + 2)] += nz;
    }
  }
  if (is_double_sided)
    for (unsigned int v = 0; v < N; ++v) {
      poll(16);
      float* const fr = nrm + v;
      const uint64 w = N;
      const float fx = fr[0], fy = fr[w], fz = fr[2 * w], bx = fr[3 * w], by = fr[4 * w], bz = fr[5 * w];
      if (bx * bx + by * by + bz * bz > fx * fx + fy * fy + fz * fz) {
        fr[0] = -bx;
        fr[w] = -by;
        fr[2 * w] = -bz;
      }
    }
  return normals;
}

// Mode 4: the lit brightness of each vertex, through the specular curve.
inline void gouraud_values(Render_state& r, const Kelm<float>& normals, float lightx, float lighty, float lightz,
                           const Specular& g) {
  const unsigned int N = r.N;
  const float* const nrm = normals.data;
  r.vertex_values.assign(N, 1, 1, 1);
  Abort_poll poll;
  for (unsigned int v = 0; v < N; ++v) {
    poll(32);
    const float nx = nrm[v], ny = nrm[v + N], nz = nrm[v + 2ULL * N];
    const float Lx = r.vx[v] + r.X - lightx, Ly = r.vy[v] + r.Y - lighty, Lz = r.vz[v] + r.Z - lightz;
    const float nL = std::sqrt(Lx * Lx + Ly * Ly + Lz * Lz), nn = std::sqrt(nx * nx + ny * ny + nz * nz);
    float value = -(nx * Lx + ny * Ly + nz * Lz) / ((nL + 1e-5f) * (nn + 1e-5f));
    if (!(value > 0)) value = 0;
    r.vertex_values[v] = g(value);
  }
}

// Mode 5: where each vertex's normal lands in the light texture.
inline void phong_coordinates(Render_state& r, const Kelm<float>& normals) {
  const unsigned int N = r.N;
  const float* const nrm = normals.data;
  r.vertex_values.assign(N, 2, 1, 1);
  const float hw = static_cast<float>(static_cast<int>(r.light.width >> 1) - 1),
              hh = static_cast<float>(static_cast<int>(r.light.height >> 1) - 1);
  Abort_poll poll;
  for (unsigned int v = 0; v < N; ++v) {
    poll(16);
    const float nx = nrm[v], ny = nrm[v + N], nz = nrm[v + 2ULL * N];
    const float w = std::sqrt(nx * nx + ny * ny + nz * nz) + 1e-5f;
    r.vertex_values[v] = (nx / w + 1) * hw;
    r.vertex_values[v + N] = (ny / w + 1) * hh;
  }
}

// Mode 3: the brightness of each face in drawing order (lit the same from
// both sides), 1 at the positions of other primitives.
inline void face_values(Render_state& r, float lightx, float lighty, float lightz, const Specular& g) {
  const float *const vx = r.vx, *const vy = r.vy, *const vz = r.vz;
  r.face_values.assign(r.nvisible, 1, 1, 1);
  Abort_poll poll;
  for (unsigned int i = 0; i < r.nvisible; ++i) {
    poll(32);
    const unsigned int* const p = r.heads.data + 5ULL * r.permutation[i] + 1;
    if (!is_face(p[-1])) {
      r.face_values[i] = 1;
      continue;
    }
    const unsigned int a = p[0], b = p[1], c = p[2];
    const float ux = vx[b] - vx[a], uy = vy[b] - vy[a], uz = vz[b] - vz[a];
    const float wx = vx[c] - vx[a], wy = vy[c] - vy[a], wz = vz[c] - vz[a];
    const float mx = uy * wz - uz * wy, my = uz * wx - ux * wz, mz = ux * wy - uy * wx;
    const float Lx = (vx[a] + vx[b] + vx[c]) / 3 + r.X - lightx, Ly = (vy[a] + vy[b] + vy[c]) / 3 + r.Y - lighty,
                Lz = (vz[a] + vz[b] + vz[c]) / 3 + r.Z - lightz;
    const float nm = std::sqrt(mx * mx + my * my + mz * mz), nL = std::sqrt(Lx * Lx + Ly * Ly + Lz * Lz);
    r.face_values[i] = g(std::fabs(mx * Lx + my * Ly + mz * Lz) / ((nm + 1e-5f) * (nL + 1e-5f)));
  }
}

// The shading values of the mode (none in modes 0 to 2).
inline void shade(Render_state& r, unsigned int render_type, bool is_double_sided, float lightx, float lighty,
                  float lightz, const Specular& g) {
  if (render_type == 4 || render_type == 5) {
    const Kelm<float> normals = vertex_normals(r, is_double_sided);
    if (render_type == 4) gouraud_values(r, normals, lightx, lighty, lightz, g);
    else phong_coordinates(r, normals);
  }
  if (render_type == 3) face_values(r, lightx, lighty, lightz, g);
}

}  // namespace object3d_detail
}  // namespace kelm
}  // namespace kelm_library
