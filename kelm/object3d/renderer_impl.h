// The software renderer of Kelm<float>: projection (perspective or
// parallel), culling, depth ordering, the shading values of the six modes
// and the drawing of every primitive through the rasterisers of the drawing
// layer, for float and byte colour lists. Included only by instantiation
// units.
#pragma once

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "kelm/core/convert.h"
#include "kelm/core/list.h"
#include "kelm/core/mutex.h"
#include "kelm/object3d/light_texture.h"

namespace kelm_library {

namespace kelm {
namespace object3d_detail {

// A projected coordinate taken to the int the rasterisers take: truncated
// toward zero, far values limited to the int range (NaN gives 0).
inline int screen(float v) { return kelm::cast_saturate<int>(v); }

// A primitive value read as the signed texture coordinate it stands for.
inline int texture_coordinate(unsigned int u) {
  int v;
  std::memcpy(&v, &u, sizeof(v));
  return v;
}

inline bool is_primitive_kind(uint64 n) {
  return (n >= 1 && n <= 6) || n == 9 || n == 12;
}

}  // namespace object3d_detail
}  // namespace kelm

template<typename T>
float Kelm<T>::_object3d_opacity(const KelmList<float>& opacities, unsigned int n, Kelm<float>& mask) {
  if (n < opacities.width && !opacities[n].is_empty()) {
    const Kelm<float>& o = opacities[n];
    if (o.size() == 1) {
      mask.assign();
      return o.data[0];
    }
    mask.assign();
    mask.assign(o.data, o.width, o.height, o.depth, o.spectrum, true);
    return 1;
  }
  mask.assign();
  return 1;
}

template<typename T>
template<typename tc>
Kelm<T>& Kelm<T>::_draw_object3d(void* pboard, Kelm<float>& zbuffer, float X, float Y, float Z,
                                 const Kelm<float>& vertices, const KelmList<unsigned int>& primitives,
                                 const KelmList<tc>& colors, const KelmList<float>& opacities,
                                 unsigned int render_type, bool is_double_sided, float focale, float lightx,
                                 float lighty, float lightz, float specular_lightness, float specular_shininess,
                                 float sprite_scale) {
  using namespace kelm::object3d_detail;
  if (is_empty() || !vertices.data || !primitives.data) return *this;
  const unsigned int N = vertices.width, P = primitives.width;
  {
    char message[1024];
    bool is_valid = vertices.is_valid_object3d(primitives, colors, opacities, false, message);
    // The quick check reads sizes only: the vertex indices are checked here,
    // up to the first primitive of no kind (culling reports it).
    for (unsigned int l = 0; is_valid && l < P; ++l) {
      const Kelm<unsigned int>& p = primitives[l];
      const uint64 n = p.data ? p.size() : 0;
      if (!is_primitive_kind(n)) break;
      const unsigned int k = n <= 4 ? static_cast<unsigned int>(n) : n == 5 ? 2 : static_cast<unsigned int>(n / 3);
      for (unsigned int j = 0; j < k; ++j)
        if (p.data[j] >= N) {
          vertices.is_valid_object3d(primitives, colors, opacities, true, message);
          is_valid = false;
          break;
        }
    }
    if (!is_valid)
      throw KelmArgumentException(KELM_INSTANCE "draw_object3d(): Invalid specified 3d object (%u,%u) (%s).",
                                  KELM_INSTANCE_ARGS, N, P, message);
  }
  if (pboard) return *this;

  // Mode 5 reads and writes the process-wide light-texture caches: it holds
  // their slot to the end of the call, released on every way out (before
  // the renderer's own exceptions are made).
  std::optional<kelm::Mutex_lock> lock;
  if (render_type == 5) lock.emplace(kelm::mutex_light_texture);
  const auto release = [&lock]() {
    if (lock) lock->unlock();
  };

  const Specular g(specular_lightness, specular_shininess);
  const unsigned int S = spectrum;
  Kelm<float> light;  // a shared view of a cached texture (mode 5)
  if (render_type == 5) {
    const Kelm<float>& cached =
        colors.width == P + 1 ? Light_cache<tc>::instance().user(colors[P], S)
                              : Light_cache<tc>::instance().generated(lightx, lighty, lightz, X, Y, Z,
                                                                      specular_lightness, specular_shininess, g, S);
    light.assign(cached.data, cached.width, cached.height, cached.depth, cached.spectrum, true);
  }

  // Projection.
  const float* const vx = vertices.data;
  const float *const vy = vx + N, *const vz = vy + N;
  Kelm<float> projection(N, 2, 1, 1);
  float *const px = projection.data, *const py = px + N;
  const bool is_perspective = focale != 0;
  const float f = std::fabs(focale);
  float zshift, zmin;
  if (is_perspective) {
    for (unsigned int i = 0; i < N; ++i) {
      const float d = vz[i] + Z + f;
      px[i] = X + vx[i] * f / d;
      py[i] = Y + vy[i] * f / d;
    }
    zshift = f;
    zmin = 1.5f - f;
  } else {
    float m = vz[0];
    for (unsigned int i = 0; i < N; ++i) {
      px[i] = vx[i] + X;
      py[i] = vy[i] + Y;
      if (vz[i] < m) m = vz[i];
    }
    zmin = -std::numeric_limits<float>::max();
    zshift = 100000 - m;
  }
  const bool has_zbuffer = zbuffer.data != nullptr;
  float zmax = 0;
  bool is_forward = false;
  if (has_zbuffer) {
    zmax = vz[0];
    for (unsigned int i = 1; i < N; ++i)
      if (vz[i] > zmax) zmax = vz[i];
    is_forward = true;
  }

  // Culling and depth keys.
  const float fW = static_cast<float>(width), fH = static_cast<float>(height);
  Kelm<unsigned int> visible(P, 1, 1, 1);
  // The size and first four values of each visible primitive, gathered once
  // (the later passes read them without visiting every primitive's image).
  Kelm<unsigned int> heads(5, P, 1, 1);
  Kelm<float> keys(P, 1, 1, 1);
  unsigned int nvisible = 0;
  Kelm<float> mask;
  for (unsigned int l = 0; l < P; ++l) {
    const Kelm<unsigned int>& p = primitives[l];
    const uint64 n = p.data ? p.size() : 0;
    const unsigned int* const q = p.data;
    bool is_visible = false;
    float key = 0;
    const auto box = [&](unsigned int k) {
      float x0 = px[q[0]], x1 = x0, y0 = py[q[0]], y1 = y0;
      for (unsigned int j = 1; j < k; ++j) {
        x0 = std::min(x0, px[q[j]]);
        x1 = std::max(x1, px[q[j]]);
        y0 = std::min(y0, py[q[j]]);
        y1 = std::max(y1, py[q[j]]);
      }
      bool in = x1 >= 0 && y1 >= 0 && x0 < fW && y0 < fH;
      for (unsigned int j = 0; j < k && in; ++j) in = vz[q[j]] + Z > zmin;
      return in;
    };
    const auto front = [&]() {
      const unsigned int a = q[0], b = q[1], c = q[2];
      return (px[b] - px[a]) * (py[c] - py[a]) - (py[b] - py[a]) * (px[c] - px[a]) < 0;
    };
    switch (n) {
      case 1:
        is_visible = vz[q[0]] + Z > zmin;
        key = vz[q[0]] + Z;
        if (l < colors.width && (colors[l].size() != S || (_object3d_opacity(opacities, l, mask), !mask.is_empty())))
          is_forward = false;
        break;
      case 2: case 6:
        is_visible = box(2);
        key = ((vz[q[0]] + Z) + (vz[q[1]] + Z)) * 0.5f;
        break;
      case 3: case 9:
        is_visible = box(3) && (is_double_sided || front());
        key = ((vz[q[0]] + Z) + (vz[q[1]] + Z) + (vz[q[2]] + Z)) / 3;
        break;
      case 4: case 12:
        is_visible = box(4) && (is_double_sided || front());
        key = ((vz[q[0]] + Z) + (vz[q[1]] + Z) + (vz[q[2]] + Z) + (vz[q[3]] + Z)) * 0.25f;
        break;
      case 5: {
        const unsigned int a = q[0], b = q[1];
        const float zc = (vz[a] + vz[b]) / 2 + Z, s = is_perspective ? f / (zshift + zc) : 1;
        const float xc = (vx[a] + vx[b]) / 2 * s + X, yc = (vy[a] + vy[b]) / 2 * s + Y;
        const float ex = vx[b] - vx[a], ey = vy[b] - vy[a], ez = vz[b] - vz[a];
        const float r = std::sqrt(ex * ex + ey * ey + ez * ez) / 2 * s;
        is_visible = xc + r >= 0 && yc + r >= 0 && xc - r < fW && yc - r < fH && zc > zmin;
        key = zc;
        is_forward = false;
        break;
      }
      default:
        release();
        throw KelmArgumentException(KELM_INSTANCE "draw_object3d(): Invalid primitive[%u] with size %u (should have "
                                                  "size 1,2,3,4,5,6,9 or 12).",
                                    KELM_INSTANCE_ARGS, l, kelm::cast_saturate<unsigned int>(n));
    }
    if (is_visible) {
      unsigned int* const h = heads.data + 5ULL * nvisible;
      h[0] = static_cast<unsigned int>(n);
      for (unsigned int j = 0; j < 4; ++j) h[1 + j] = j < n ? q[j] : 0;
      visible[nvisible] = l;
      keys[nvisible++] = key;
    }
  }
  if (!nvisible) return *this;
  // Transparent primitives last, farthest first among themselves.
  if (is_forward)
    for (unsigned int i = 0; i < nvisible; ++i) {
      const unsigned int l = visible[i];
      if (l < opacities.width && opacities[l].size() == 1 && opacities[l].data[0] != 1) keys[i] = 2 * zmax - keys[i];
    }

  // Ordering.
  Kelm<float> sorted_keys(keys.data, nvisible, 1, 1, 1, false);
  Kelm<unsigned int> permutation;
  sorted_keys.sort(permutation, is_forward);

  // Shading values.
  Kelm<float> normals, vertex_values;
  Kelm<float> face_values;
  if (render_type == 4 || render_type == 5) {
    normals.assign(N, 6, 1, 1);
    std::fill(normals.data, normals.data + normals.size(), 0.0f);
    float* const nrm = normals.data;
    for (unsigned int i = 0; i < nvisible; ++i) {
      const unsigned int* const p = heads.data + 5ULL * i + 1;
      const uint64 n = p[-1];
      if (n != 3 && n != 4 && n != 9 && n != 12) continue;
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
        float* const fr = nrm + v;
        const uint64 w = N;
        const float fx = fr[0], fy = fr[w], fz = fr[2 * w], bx = fr[3 * w], by = fr[4 * w], bz = fr[5 * w];
        if (bx * bx + by * by + bz * bz > fx * fx + fy * fy + fz * fz) {
          fr[0] = -bx;
          fr[w] = -by;
          fr[2 * w] = -bz;
        }
      }
    if (render_type == 4) {
      vertex_values.assign(N, 1, 1, 1);
      for (unsigned int v = 0; v < N; ++v) {
        const float nx = nrm[v], ny = nrm[v + N], nz = nrm[v + 2ULL * N];
        const float Lx = vx[v] + X - lightx, Ly = vy[v] + Y - lighty, Lz = vz[v] + Z - lightz;
        const float nL = std::sqrt(Lx * Lx + Ly * Ly + Lz * Lz), nn = std::sqrt(nx * nx + ny * ny + nz * nz);
        float value = -(nx * Lx + ny * Ly + nz * Lz) / ((nL + 1e-5f) * (nn + 1e-5f));
        if (!(value > 0)) value = 0;
        vertex_values[v] = g(value);
      }
    } else {
      vertex_values.assign(N, 2, 1, 1);
      const float hw = static_cast<float>(static_cast<int>(light.width >> 1) - 1),
                  hh = static_cast<float>(static_cast<int>(light.height >> 1) - 1);
      for (unsigned int v = 0; v < N; ++v) {
        const float nx = nrm[v], ny = nrm[v + N], nz = nrm[v + 2ULL * N];
        const float w = std::sqrt(nx * nx + ny * ny + nz * nz) + 1e-5f;
        vertex_values[v] = (nx / w + 1) * hw;
        vertex_values[v + N] = (ny / w + 1) * hh;
      }
    }
  }
  if (render_type == 3) {
    face_values.assign(nvisible, 1, 1, 1);
    for (unsigned int i = 0; i < nvisible; ++i) {
      const unsigned int* const p = heads.data + 5ULL * permutation[i] + 1;
      const uint64 n = p[-1];
      if (n != 3 && n != 4 && n != 9 && n != 12) {
        face_values[i] = 1;
        continue;
      }
      const unsigned int a = p[0], b = p[1], c = p[2];
      const float ux = vx[b] - vx[a], uy = vy[b] - vy[a], uz = vz[b] - vz[a];
      const float wx = vx[c] - vx[a], wy = vy[c] - vy[a], wz = vz[c] - vz[a];
      const float mx = uy * wz - uz * wy, my = uz * wx - ux * wz, mz = ux * wy - uy * wx;
      const float Lx = (vx[a] + vx[b] + vx[c]) / 3 + X - lightx, Ly = (vy[a] + vy[b] + vy[c]) / 3 + Y - lighty,
                  Lz = (vz[a] + vz[b] + vz[c]) / 3 + Z - lightz;
      const float nm = std::sqrt(mx * mx + my * my + mz * mz), nL = std::sqrt(Lx * Lx + Ly * Ly + Lz * Lz);
      face_values[i] = g(std::fabs(mx * Lx + my * Ly + mz * Lz) / ((nm + 1e-5f) * (nL + 1e-5f)));
    }
  }

  // Drawing.
  const Kelm<tc> default_color(1, S, 1, 1, static_cast<tc>(200));
  const int sprite_interpolation = render_type <= 3 ? 1 : 3;
  Kelm<tc> extended;  // a colour or texture with channels added
  const unsigned int pattern = ~0U;
  for (unsigned int i = 0; i < nvisible; ++i) {
    const unsigned int l = visible[permutation[i]];
    const unsigned int* const head = heads.data + 5ULL * permutation[i];
    const unsigned int n = head[0];
    const unsigned int* const q = n <= 4 ? head + 1 : primitives[l].data;
    // Colour.
    const Kelm<tc>* color = &default_color;
    if (l < colors.width && !colors[l].is_empty()) {
      color = &colors[l];
      if (color->spectrum < S && color->size() != S) {
        color->get_resize(-100, -100, -100, static_cast<int>(S), 0, 0).move_to(extended);
        color = &extended;
      }
    } else if (n == 6 || n == 9 || n == 12) {
      release();
      throw KelmArgumentException(KELM_INSTANCE "draw_object3d(): Undefined texture for %s primitive [%u].",
                                  KELM_INSTANCE_ARGS, n == 6 ? "line" : n == 9 ? "triangle" : "quadrangle", l);
    }
    const tc* const pcolor = color->data;
    float o = _object3d_opacity(opacities, l, mask);
    if (!mask.is_empty() && n != 1) o = 1;
    // Screen positions and shifted depths of the first four vertices.
    int x[4] = {}, y[4] = {};
    float z[4] = {};
    const unsigned int nv = n <= 4 ? n : n == 5 ? 0 : n / 3;
    for (unsigned int j = 0; j < nv; ++j) {
      x[j] = screen(px[q[j]]);
      y[j] = screen(py[q[j]]);
      z[j] = vz[q[j]] + Z + zshift;
    }
    const auto line = [&](unsigned int a, unsigned int b) {
      if (has_zbuffer) draw_line(zbuffer, x[a], y[a], z[a], x[b], y[b], z[b], pcolor, o, pattern, true);
      else draw_line(x[a], y[a], x[b], y[b], pcolor, o, pattern, true);
    };
    // Texture coordinates of vertex j of a textured primitive.
    const auto tu = [&](unsigned int j) { return texture_coordinate(q[nv + 2 * j]); };
    const auto tv = [&](unsigned int j) { return texture_coordinate(q[nv + 2 * j + 1]); };
    const auto triangle = [&](unsigned int a, unsigned int b, unsigned int c) {
      switch (render_type) {
        case 2:
          if (has_zbuffer) draw_triangle(zbuffer, x[a], y[a], z[a], x[b], y[b], z[b], x[c], y[c], z[c], pcolor, o, 1);
          else draw_triangle(x[a], y[a], x[b], y[b], x[c], y[c], pcolor, o);
          break;
        case 3:
          if (has_zbuffer)
            draw_triangle(zbuffer, x[a], y[a], z[a], x[b], y[b], z[b], x[c], y[c], z[c], pcolor, o, face_values[i]);
          else fill_triangle(x[a], y[a], x[b], y[b], x[c], y[c], pcolor, o, face_values[i]);
          break;
        case 4: {
          const float ba = vertex_values[q[a]], bb = vertex_values[q[b]], bc = vertex_values[q[c]];
          if (has_zbuffer)
            draw_triangle(zbuffer, x[a], y[a], z[a], x[b], y[b], z[b], x[c], y[c], z[c], pcolor, ba, bb, bc, o);
          else draw_triangle(x[a], y[a], x[b], y[b], x[c], y[c], pcolor, ba, bb, bc, o);
          break;
        }
        case 5: {
          const int la = kelm::cast<int>(vertex_values[q[a]]), lb = kelm::cast<int>(vertex_values[q[b]]),
                    lc = kelm::cast<int>(vertex_values[q[c]]), ma = kelm::cast<int>(vertex_values[q[a] + N]),
                    mb = kelm::cast<int>(vertex_values[q[b] + N]), mc = kelm::cast<int>(vertex_values[q[c] + N]);
          if (has_zbuffer)
            draw_triangle(zbuffer, x[a], y[a], z[a], x[b], y[b], z[b], x[c], y[c], z[c], pcolor, light, la, ma, lb,
                          mb, lc, mc, o);
          else draw_triangle(x[a], y[a], x[b], y[b], x[c], y[c], pcolor, light, la, ma, lb, mb, lc, mc, o);
          break;
        }
        default: break;
      }
    };
    const auto texture_line = [&](unsigned int a, unsigned int b, bool is_affine) {
      if (has_zbuffer)
        draw_line(zbuffer, x[a], y[a], z[a], x[b], y[b], z[b], *color, tu(a), tv(a), tu(b), tv(b), o, pattern, true);
      else if (is_affine)
        draw_line(x[a], y[a], x[b], y[b], *color, tu(a), tv(a), tu(b), tv(b), o, pattern, true);
      else draw_line(x[a], y[a], z[a], x[b], y[b], z[b], *color, tu(a), tv(a), tu(b), tv(b), o, pattern, true);
    };
    const auto texture_triangle = [&](unsigned int a, unsigned int b, unsigned int c) {
      const int ua = tu(a), va = tv(a), ub = tu(b), vb = tv(b), uc = tu(c), vc = tv(c);
      switch (render_type) {
        case 2: case 3: {
          const float bright = render_type == 2 ? 1 : face_values[i];
          if (has_zbuffer)
            draw_triangle(zbuffer, x[a], y[a], z[a], x[b], y[b], z[b], x[c], y[c], z[c], *color, ua, va, ub, vb, uc,
                          vc, o, bright);
          else draw_triangle(x[a], y[a], z[a], x[b], y[b], z[b], x[c], y[c], z[c], *color, ua, va, ub, vb, uc, vc, o,
                             bright);
          break;
        }
        case 4: {
          const float ba = vertex_values[q[a]], bb = vertex_values[q[b]], bc = vertex_values[q[c]];
          if (has_zbuffer)
            draw_triangle(zbuffer, x[a], y[a], z[a], x[b], y[b], z[b], x[c], y[c], z[c], *color, ua, va, ub, vb, uc,
                          vc, ba, bb, bc, o);
          else draw_triangle(x[a], y[a], z[a], x[b], y[b], z[b], x[c], y[c], z[c], *color, ua, va, ub, vb, uc, vc, ba,
                             bb, bc, o);
          break;
        }
        case 5: {
          const int la = kelm::cast<int>(vertex_values[q[a]]), lb = kelm::cast<int>(vertex_values[q[b]]),
                    lc = kelm::cast<int>(vertex_values[q[c]]), ma = kelm::cast<int>(vertex_values[q[a] + N]),
                    mb = kelm::cast<int>(vertex_values[q[b] + N]), mc = kelm::cast<int>(vertex_values[q[c] + N]);
          if (has_zbuffer)
            draw_triangle(zbuffer, x[a], y[a], z[a], x[b], y[b], z[b], x[c], y[c], z[c], *color, ua, va, ub, vb, uc,
                          vc, light, la, ma, lb, mb, lc, mc, o);
          else draw_triangle(x[a], y[a], z[a], x[b], y[b], z[b], x[c], y[c], z[c], *color, ua, va, ub, vb, uc, vc,
                             light, la, ma, lb, mb, lc, mc, o);
          break;
        }
        default: break;
      }
    };
    // A point of a texture: its texel at the vertex's coordinates (limited
    // into the texture), one value per channel, 0 in the target's missing
    // channels.
    const auto texture_point = [&](unsigned int j) {
      const Kelm<tc>& t = *color;
      const int u = tu(j), v = tv(j);
      const unsigned int cx = u <= 0 ? 0 : static_cast<unsigned int>(u) >= t.width ? t.width - 1 : u;
      const unsigned int cy = v <= 0 ? 0 : static_cast<unsigned int>(v) >= t.height ? t.height - 1 : v;
      tc texel[64];
      Kelm<tc> many;
      tc* const values = S <= 64 ? texel : many.assign(S, 1, 1, 1).data;
      for (unsigned int k = 0; k < S; ++k) values[k] = k < t.spectrum ? t(cx, cy, 0, k) : static_cast<tc>(0);
      draw_point(x[j], y[j], 0, values, o);
    };

    switch (n) {
      case 1: {
        if (mask.is_empty() && color->size() == S) {
          draw_point(x[0], y[0], 0, pcolor, o);
          break;
        }
        // A sprite, scaled with the depth.
        float k = 1;
        if (focale >= 0) k = sprite_scale * (is_perspective ? f / (vz[q[0]] + Z + f) : 1);
        const bool has_mask = !mask.is_empty();
        const float cw = static_cast<float>(has_mask ? std::max(color->width, mask.width) : color->width),
                    ch = static_cast<float>(has_mask ? std::max(color->height, mask.height) : color->height);
        const float fsw = cw * k, fsh = ch * k;
        if (!(fsw < 2147483648.0f) || !(fsh < 2147483648.0f)) break;
        int sw = kelm::cast<int>(fsw), sh = kelm::cast<int>(fsh);
        if (sw <= 0) sw = 1;
        if (sh <= 0) sh = 1;
        if (sw > static_cast<int>(3ULL * width / 2) || sh > static_cast<int>(3ULL * height / 2)) break;
        const int x0 = x[0] - sw / 2, y0 = y[0] - sh / 2;
        Kelm<tc> resized_sprite;
        const Kelm<tc>* sprite = color;
        if (color->width != static_cast<unsigned int>(sw) || color->height != static_cast<unsigned int>(sh)) {
          color->get_resize(sw, sh, 1, -100, sprite_interpolation).move_to(resized_sprite);
          sprite = &resized_sprite;
        }
        if (has_mask) {
          Kelm<float> resized_mask;
          const Kelm<float>* m = &mask;
          if (mask.width != static_cast<unsigned int>(sw) || mask.height != static_cast<unsigned int>(sh)) {
            mask.get_resize(sw, sh, 1, -100, sprite_interpolation).move_to(resized_mask);
            m = &resized_mask;
          }
          draw_image(x0, y0, 0, 0, *sprite, *m, 1, 1);
        } else {
          draw_image(x0, y0, 0, 0, *sprite, o);
        }
        break;
      }
      case 2:
        if (render_type == 0) {
          draw_point(x[0], y[0], 0, pcolor, o);
          draw_point(x[1], y[1], 0, pcolor, o);
        } else {
          line(0, 1);
        }
        break;
      case 3: case 4:
        if (render_type == 0) {
          for (unsigned int j = 0; j < n; ++j) draw_point(x[j], y[j], 0, pcolor, o);
        } else if (render_type == 1) {
          if (n == 3) {
            line(0, 1);
            line(0, 2);
            line(1, 2);
          } else {
            line(0, 1);
            line(1, 2);
            line(2, 3);
            line(3, 0);
          }
        } else {
          triangle(0, 1, 2);
          if (n == 4) triangle(0, 2, 3);
        }
        break;
      case 5: {
        const unsigned int a = q[0], b = q[1];
        const float zc = (vz[a] + vz[b]) / 2 + Z, s = is_perspective ? f / (zshift + zc) : 1;
        const float ex = vx[b] - vx[a], ey = vy[b] - vy[a], ez = vz[b] - vz[a];
        const int xc = screen((vx[a] + vx[b]) / 2 * s + X), yc = screen((vy[a] + vy[b]) / 2 * s + Y);
        const int r = screen(std::sqrt(ex * ex + ey * ey + ez * ez) / 2 * s);
        if (render_type == 0) draw_point(xc, yc, 0, pcolor, o);
        else if (render_type == 1 || q[2]) draw_circle(xc, yc, r, pcolor, o, pattern);
        else draw_circle(xc, yc, r, pcolor, o);
        break;
      }
      case 6:
        if (render_type == 0) {
          texture_point(0);
          texture_point(1);
        } else {
          texture_line(0, 1, true);
        }
        break;
      default:  // 9, 12
        if (render_type == 0) {
          for (unsigned int j = 0; j < nv; ++j) texture_point(j);
        } else if (render_type == 1) {
          if (nv == 3) {
            texture_line(0, 1, false);
            texture_line(0, 2, false);
            texture_line(1, 2, false);
          } else {
            texture_line(0, 1, false);
            texture_line(1, 2, false);
            texture_line(2, 3, false);
            texture_line(3, 0, false);
          }
        } else {
          texture_triangle(0, 1, 2);
          if (nv == 4) texture_triangle(0, 2, 3);
        }
    }
  }
  return *this;
}

}  // namespace kelm_library
