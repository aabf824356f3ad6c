// What the stages of the software renderer hand on to each other: the
// projected vertices, the visible primitives and their drawing order, and
// the shading values. The stages, in order: renderer_cull_impl.h
// (projection, culling, ordering), renderer_shade_impl.h (shading values),
// renderer_draw_impl.h (the drawing of each primitive); renderer_impl.h
// runs them. Included only by those headers.
#pragma once

#include <cstring>

#include "kelm/core/convert.h"
#include "kelm/core/image.h"

namespace kelm_library {
namespace kelm {
namespace object3d_detail {

struct Render_state {
  // The object's vertex rows (raw x, y, z), their count, and the position
  // and depth offset it is drawn at.
  const float *vx = nullptr, *vy = nullptr, *vz = nullptr;
  unsigned int N = 0;
  float X = 0, Y = 0, Z = 0;
  // Projection: screen x and y of each vertex (rows of projection), f =
  // |focale|, the shift that makes z + Z a depth for the depth buffer, the
  // near limit and the largest raw z (with a depth buffer only).
  Kelm<float> projection;
  const float *px = nullptr, *py = nullptr;
  bool is_perspective = false;
  float f = 0, zshift = 0, zmin = 0, zmax = 0;
  // Nearest first (through a depth buffer, with no sphere, sprite or mask),
  // else farthest first.
  bool has_zbuffer = false, is_forward = false;
  // Culling: the visible primitives in primitive order, each with its size
  // and first four values (a row of 5 in heads), and their depth keys.
  Kelm<unsigned int> visible, heads;
  Kelm<float> keys;
  unsigned int nvisible = 0;
  // Ordering: drawing position i draws visible primitive permutation[i].
  Kelm<unsigned int> permutation;
  // Shading: per vertex (mode 4 its brightness; mode 5 its light-texture
  // coordinates, in two rows), per drawing position (mode 3), and the light
  // texture of mode 5 (a shared view of a cached one).
  Kelm<float> vertex_values, face_values, light;
};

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

// Faces: the primitives with a normal.
inline bool is_face(uint64 n) { return n == 3 || n == 4 || n == 9 || n == 12; }

}  // namespace object3d_detail
}  // namespace kelm
}  // namespace kelm_library
