// The last stage of the software renderer: each visible primitive, in
// drawing order, through the rasterisers of the drawing layer: points and
// sprites, segments, triangles and quadrangles as dots, edges or faces of
// the mode, spheres as circles, textured primitives with their texture
// coordinates. Included only by renderer_impl.h.
#pragma once

#include <algorithm>
#include <cmath>

#include "kelm/core/abort.h"
#include "kelm/core/convert.h"
#include "kelm/core/list.h"
#include "kelm/object3d/renderer_cull_impl.h"
#include "kelm/object3d/renderer_state.h"

namespace kelm_library {
namespace kelm {
namespace object3d_detail {

// One primitive as it is drawn: its values (vertex indices, then texture
// coordinates), kind, drawing position, colour or texture, opacity, and the
// screen positions and shifted depths of its first four vertices.
template<typename tc> struct Drawn_primitive {
  const unsigned int* q;
  unsigned int n, nv, i;
  const Kelm<tc>* color;
  const tc* pcolor;
  float o;
  int x[4], y[4];
  float z[4];
  // Texture coordinates of vertex j of a textured primitive.
  int tu(unsigned int j) const { return texture_coordinate(q[nv + 2 * j]); }
  int tv(unsigned int j) const { return texture_coordinate(q[nv + 2 * j + 1]); }
};

constexpr unsigned int solid_pattern = ~0U;

// The light-texture coordinates (mode 5) of the vertices a, b and c of a
// primitive, truncated: x and y of a, of b, of c.
struct Light_coordinates {
  int la, ma, lb, mb, lc, mc;
};
inline Light_coordinates light_coordinates(const Render_state& r, unsigned int a, unsigned int b, unsigned int c) {
  const auto x = [&r](unsigned int v) { return kelm::cast<int>(r.vertex_values[v]); };
  const auto y = [&r](unsigned int v) { return kelm::cast<int>(r.vertex_values[v + r.N]); };
  return { x(a), y(a), x(b), y(b), x(c), y(c) };
}

template<typename T, typename tc>
void draw_edge(Kelm<T>& img, Kelm<float>& zbuffer, const Render_state& r, const Drawn_primitive<tc>& d,
               unsigned int a, unsigned int b) {
  if (r.has_zbuffer)
    img.draw_line(zbuffer, d.x[a], d.y[a], d.z[a], d.x[b], d.y[b], d.z[b], d.pcolor, d.o, solid_pattern, true);
  else img.draw_line(d.x[a], d.y[a], d.x[b], d.y[b], d.pcolor, d.o, solid_pattern, true);
}

// Face (a, b, c) of a plain triangle or quadrangle, in modes 2 to 5.
template<typename T, typename tc>
void draw_face(Kelm<T>& img, Kelm<float>& zbuffer, const Render_state& r, const Drawn_primitive<tc>& d,
               unsigned int render_type, unsigned int a, unsigned int b, unsigned int c) {
  const int *const x = d.x, *const y = d.y;
  const float* const z = d.z;
  const bool zb = r.has_zbuffer;
  switch (render_type) {
    case 2:
      if (zb) img.draw_triangle(zbuffer, x[a], y[a], z[a], x[b], y[b], z[b], x[c], y[c], z[c], d.pcolor, d.o, 1);
      else img.draw_triangle(x[a], y[a], x[b], y[b], x[c], y[c], d.pcolor, d.o);
      break;
    case 3:
      if (zb)
        img.draw_triangle(zbuffer, x[a], y[a], z[a], x[b], y[b], z[b], x[c], y[c], z[c], d.pcolor, d.o,
                          r.face_values[d.i]);
      else img.fill_triangle(x[a], y[a], x[b], y[b], x[c], y[c], d.pcolor, d.o, r.face_values[d.i]);
      break;
    case 4: {
      const float ba = r.vertex_values[d.q[a]], bb = r.vertex_values[d.q[b]], bc = r.vertex_values[d.q[c]];
      if (zb)
        img.draw_triangle(zbuffer, x[a], y[a], z[a], x[b], y[b], z[b], x[c], y[c], z[c], d.pcolor, ba, bb, bc, d.o);
      else img.draw_triangle(x[a], y[a], x[b], y[b], x[c], y[c], d.pcolor, ba, bb, bc, d.o);
      break;
    }
    case 5: {
      const Light_coordinates l = light_coordinates(r, d.q[a], d.q[b], d.q[c]);
      if (zb)
        img.draw_triangle(zbuffer, x[a], y[a], z[a], x[b], y[b], z[b], x[c], y[c], z[c], d.pcolor, r.light, l.la, l.ma,
                          l.lb, l.mb, l.lc, l.mc, d.o);
      else img.draw_triangle(x[a], y[a], x[b], y[b], x[c], y[c], d.pcolor, r.light, l.la, l.ma, l.lb, l.mb, l.lc,
                             l.mc, d.o);
      break;
    }
    default: break;
  }
}

// A segment, triangle or quadrangle of a plain colour.
template<typename T, typename tc>
void draw_plain(Kelm<T>& img, Kelm<float>& zbuffer, const Render_state& r, const Drawn_primitive<tc>& d,
                unsigned int render_type) {
  const unsigned int n = d.n;
  if (render_type == 0) {
    for (unsigned int j = 0; j < n; ++j) img.draw_point(d.x[j], d.y[j], 0, d.pcolor, d.o);
  } else if (n == 2) {
    draw_edge(img, zbuffer, r, d, 0, 1);
  } else if (render_type == 1) {
    if (n == 3) {
      draw_edge(img, zbuffer, r, d, 0, 1);
      draw_edge(img, zbuffer, r, d, 0, 2);
      draw_edge(img, zbuffer, r, d, 1, 2);
    } else {
      for (unsigned int j = 0; j < 4; ++j) draw_edge(img, zbuffer, r, d, j, (j + 1) % 4);
    }
  } else {
    draw_face(img, zbuffer, r, d, render_type, 0, 1, 2);
    if (n == 4) draw_face(img, zbuffer, r, d, render_type, 0, 2, 3);
  }
}

template<typename T, typename tc>
void draw_texture_edge(Kelm<T>& img, Kelm<float>& zbuffer, const Render_state& r, const Drawn_primitive<tc>& d,
                       unsigned int a, unsigned int b, bool is_affine) {
  const Kelm<tc>& t = *d.color;
  if (r.has_zbuffer)
    img.draw_line(zbuffer, d.x[a], d.y[a], d.z[a], d.x[b], d.y[b], d.z[b], t, d.tu(a), d.tv(a), d.tu(b), d.tv(b), d.o,
                  solid_pattern, true);
  else if (is_affine)
    img.draw_line(d.x[a], d.y[a], d.x[b], d.y[b], t, d.tu(a), d.tv(a), d.tu(b), d.tv(b), d.o, solid_pattern, true);
  else img.draw_line(d.x[a], d.y[a], d.z[a], d.x[b], d.y[b], d.z[b], t, d.tu(a), d.tv(a), d.tu(b), d.tv(b), d.o,
                     solid_pattern, true);
}

// Face (a, b, c) of a textured triangle or quadrangle, in modes 2 to 5.
template<typename T, typename tc>
void draw_texture_face(Kelm<T>& img, Kelm<float>& zbuffer, const Render_state& r, const Drawn_primitive<tc>& d,
                       unsigned int render_type, unsigned int a, unsigned int b, unsigned int c) {
  const int *const x = d.x, *const y = d.y;
  const float* const z = d.z;
  const Kelm<tc>& t = *d.color;
  const bool zb = r.has_zbuffer;
  const int ua = d.tu(a), va = d.tv(a), ub = d.tu(b), vb = d.tv(b), uc = d.tu(c), vc = d.tv(c);
  switch (render_type) {
    case 2: case 3: {
      const float bright = render_type == 2 ? 1 : r.face_values[d.i];
      if (zb)
        img.draw_triangle(zbuffer, x[a], y[a], z[a], x[b], y[b], z[b], x[c], y[c], z[c], t, ua, va, ub, vb, uc, vc, d.o,
                          bright);
      else img.draw_triangle(x[a], y[a], z[a], x[b], y[b], z[b], x[c], y[c], z[c], t, ua, va, ub, vb, uc, vc, d.o,
                             bright);
      break;
    }
    case 4: {
      const float ba = r.vertex_values[d.q[a]], bb = r.vertex_values[d.q[b]], bc = r.vertex_values[d.q[c]];
      if (zb)
        img.draw_triangle(zbuffer, x[a], y[a], z[a], x[b], y[b], z[b], x[c], y[c], z[c], t, ua, va, ub, vb, uc, vc, ba,
                          bb, bc, d.o);
      else img.draw_triangle(x[a], y[a], z[a], x[b], y[b], z[b], x[c], y[c], z[c], t, ua, va, ub, vb, uc, vc, ba, bb,
                             bc, d.o);
      break;
    }
    case 5: {
      const Light_coordinates l = light_coordinates(r, d.q[a], d.q[b], d.q[c]);
      if (zb)
        img.draw_triangle(zbuffer, x[a], y[a], z[a], x[b], y[b], z[b], x[c], y[c], z[c], t, ua, va, ub, vb, uc, vc,
                          r.light, l.la, l.ma, l.lb, l.mb, l.lc, l.mc, d.o);
      else img.draw_triangle(x[a], y[a], z[a], x[b], y[b], z[b], x[c], y[c], z[c], t, ua, va, ub, vb, uc, vc, r.light,
                             l.la, l.ma, l.lb, l.mb, l.lc, l.mc, d.o);
      break;
    }
    default: break;
  }
}

// A point of a texture: its texel at the vertex's coordinates (limited into
// the texture), one value per channel, 0 in the target's missing channels.
template<typename T, typename tc>
void draw_texture_point(Kelm<T>& img, const Drawn_primitive<tc>& d, unsigned int j) {
  const Kelm<tc>& t = *d.color;
  const unsigned int S = img.spectrum;
  const int u = d.tu(j), v = d.tv(j);
  const unsigned int cx = u <= 0 ? 0 : static_cast<unsigned int>(u) >= t.width ? t.width - 1 : u;
  const unsigned int cy = v <= 0 ? 0 : static_cast<unsigned int>(v) >= t.height ? t.height - 1 : v;
  tc texel[64];
  Kelm<tc> many;
  tc* const values = S <= 64 ? texel : many.assign(S, 1, 1, 1).data;
  for (unsigned int k = 0; k < S; ++k) values[k] = k < t.spectrum ? t(cx, cy, 0, k) : static_cast<tc>(0);
  img.draw_point(d.x[j], d.y[j], 0, values, d.o);
}

// A textured segment (n 6), triangle (9) or quadrangle (12).
template<typename T, typename tc>
void draw_textured(Kelm<T>& img, Kelm<float>& zbuffer, const Render_state& r, const Drawn_primitive<tc>& d,
                   unsigned int render_type) {
  const unsigned int nv = d.nv;
  if (render_type == 0) {
    for (unsigned int j = 0; j < nv; ++j) draw_texture_point(img, d, j);
  } else if (nv == 2) {
    draw_texture_edge(img, zbuffer, r, d, 0, 1, true);
  } else if (render_type == 1) {
    if (nv == 3) {
      draw_texture_edge(img, zbuffer, r, d, 0, 1, false);
      draw_texture_edge(img, zbuffer, r, d, 0, 2, false);
      draw_texture_edge(img, zbuffer, r, d, 1, 2, false);
    } else {
      for (unsigned int j = 0; j < 4; ++j) draw_texture_edge(img, zbuffer, r, d, j, (j + 1) % 4, false);
    }
  } else {
    draw_texture_face(img, zbuffer, r, d, render_type, 0, 1, 2);
    if (nv == 4) draw_texture_face(img, zbuffer, r, d, render_type, 0, 2, 3);
  }
}

// A point whose colour is an image, or seen through a mask: the image (or
// the colour blown up to the mask's size) scaled with the depth, centred on
// the point; nothing when it would be over 1.5 times the target's size.
template<typename T, typename tc>
void draw_sprite(Kelm<T>& img, const Render_state& r, const Drawn_primitive<tc>& d, const Kelm<float>& mask,
                 unsigned int render_type, float focale, float sprite_scale) {
  const Kelm<tc>& color = *d.color;
  float k = 1;
  if (focale >= 0) k = sprite_scale * (r.is_perspective ? r.f / (r.vz[d.q[0]] + r.Z + r.f) : 1);
  const bool has_mask = !mask.is_empty();
  const float cw = static_cast<float>(has_mask ? std::max(color.width, mask.width) : color.width),
              ch = static_cast<float>(has_mask ? std::max(color.height, mask.height) : color.height);
  const float fsw = cw * k, fsh = ch * k;
  if (!(fsw < 2147483648.0f) || !(fsh < 2147483648.0f)) return;
  int sw = kelm::cast<int>(fsw), sh = kelm::cast<int>(fsh);
  if (sw <= 0) sw = 1;
  if (sh <= 0) sh = 1;
  if (sw > static_cast<int>(3ULL * img.width / 2) || sh > static_cast<int>(3ULL * img.height / 2)) return;
  const int x0 = d.x[0] - sw / 2, y0 = d.y[0] - sh / 2;
  const int interpolation = render_type <= 3 ? 1 : 3;
  Kelm<tc> resized_sprite;
  const Kelm<tc>* sprite = &color;
  if (color.width != static_cast<unsigned int>(sw) || color.height != static_cast<unsigned int>(sh)) {
    color.get_resize(sw, sh, 1, -100, interpolation).move_to(resized_sprite);
    sprite = &resized_sprite;
  }
  if (has_mask) {
    Kelm<float> resized_mask;
    const Kelm<float>* m = &mask;
    if (mask.width != static_cast<unsigned int>(sw) || mask.height != static_cast<unsigned int>(sh)) {
      mask.get_resize(sw, sh, 1, -100, interpolation).move_to(resized_mask);
      m = &resized_mask;
    }
    img.draw_image(x0, y0, 0, 0, *sprite, *m, 1, 1);
  } else {
    img.draw_image(x0, y0, 0, 0, *sprite, d.o);
  }
}

// A sphere: a dot (mode 0), a circle (mode 1, or when its third value is
// not 0) or a disc.
template<typename T, typename tc>
void draw_sphere(Kelm<T>& img, const Render_state& r, const Drawn_primitive<tc>& d, unsigned int render_type) {
  const Sphere s = sphere_of(r, d.q[0], d.q[1]);
  const int xc = screen(s.xc), yc = screen(s.yc), radius = screen(s.r);
  if (render_type == 0) img.draw_point(xc, yc, 0, d.pcolor, d.o);
  else if (render_type == 1 || d.q[2]) img.draw_circle(xc, yc, radius, d.pcolor, d.o, solid_pattern);
  else img.draw_circle(xc, yc, radius, d.pcolor, d.o);
}

// Draws the visible primitives in drawing order. Returns the index of the
// first textured primitive without texture (those before it are drawn),
// else the primitive count.
template<typename T, typename tc>
unsigned int draw(Kelm<T>& img, Kelm<float>& zbuffer, const Render_state& r, const KelmList<unsigned int>& primitives,
                  const KelmList<tc>& colors, const KelmList<float>& opacities, unsigned int render_type, float focale,
                  float sprite_scale) {
  const unsigned int S = img.spectrum;
  const Kelm<tc> default_color(1, S, 1, 1, static_cast<tc>(200));
  Kelm<tc> extended;  // a colour or texture with channels added
  Kelm<float> mask;
  Abort_poll poll;
  for (unsigned int i = 0; i < r.nvisible; ++i) {
    poll(64);  // a primitive (the large ones poll their own rows)
    const unsigned int l = r.visible[r.permutation[i]];
    const unsigned int* const head = r.heads.data + 5ULL * r.permutation[i];
    Drawn_primitive<tc> d;
    d.n = head[0];
    d.i = i;
    d.q = d.n <= 4 ? head + 1 : primitives[l].data;
    d.color = &default_color;
    if (l < colors.width && !colors[l].is_empty()) {
      d.color = &colors[l];
      if (d.color->spectrum < S && d.color->size() != S) {
        d.color->get_resize(-100, -100, -100, static_cast<int>(S), 0, 0).move_to(extended);
        d.color = &extended;
      }
    } else if (d.n == 6 || d.n == 9 || d.n == 12) {
      return l;
    }
    d.pcolor = d.color->data;
    d.o = Kelm<T>::_object3d_opacity(opacities, l, mask);
    if (!mask.is_empty() && d.n != 1) d.o = 1;
    d.nv = d.n <= 4 ? d.n : d.n == 5 ? 0 : d.n / 3;
    for (unsigned int j = 0; j < 4; ++j) {
      const bool has = j < d.nv;
      d.x[j] = has ? screen(r.px[d.q[j]]) : 0;
      d.y[j] = has ? screen(r.py[d.q[j]]) : 0;
      d.z[j] = has ? r.vz[d.q[j]] + r.Z + r.zshift : 0;
    }
    switch (d.n) {
      case 1:
        if (mask.is_empty() && d.color->size() == S) img.draw_point(d.x[0], d.y[0], 0, d.pcolor, d.o);
        else draw_sprite(img, r, d, mask, render_type, focale, sprite_scale);
        break;
      case 2: case 3: case 4: draw_plain(img, zbuffer, r, d, render_type); break;
      case 5: draw_sphere(img, r, d, render_type); break;
      default: draw_textured(img, zbuffer, r, d, render_type);  // 6, 9, 12
    }
  }
  return primitives.width;
}

}  // namespace object3d_detail
}  // namespace kelm
}  // namespace kelm_library
