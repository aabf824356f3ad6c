// Texture mapping: every segment, triangle and quadrangle of an object
// becomes textured, with one (u, v) pair per vertex given or computed from
// the object's x-y bounding rectangle, all of them sharing one copy of the
// texture; points take the texel under them.
#include <algorithm>
#include <cmath>

#include "kelm/core/list.h"
#include "kelm/object3d/kelm3d_ops.h"
#include "kelm/object3d/object_convert.h"

namespace kelm_library {
namespace kelm {
namespace object3d_detail {

namespace {

// Replaces entry by img, detaching entry first when it is a view.
void replace(Kelm<float>& entry, Kelm<float>& img) {
  entry.assign();
  entry.swap(img);
}

inline unsigned int limited(int v, unsigned int size) {
  return v <= 0 ? 0 : static_cast<unsigned int>(v) >= size ? size - 1 : static_cast<unsigned int>(v);
}

}  // namespace

void texturize_object3d(const Kelm<float>& vertices, KelmList<unsigned int>& primitives, KelmList<float>& colors,
                        const Kelm<float>& texture, const Kelm<float>& coords) {
  if (vertices.is_empty()) return;
  if (vertices.height != 3)
    throw KelmInstanceException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<float>::texturize_object3d(): image "
                                "instance is not a set of 3d points.",
                                vertices.width, vertices.height, vertices.depth, vertices.spectrum,
                                static_cast<const void*>(vertices.data), shared_word(vertices.is_shared));
  const unsigned int N = vertices.width, W = texture.width, H = texture.height, S = texture.spectrum;
  Kelm<int> uv(N, 2, 1, 1);
  if (coords.data) {
    if (coords.width != N || coords.height != 2)
      throw KelmArgumentException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<float>::texturize_object3d(): Invalid "
                                  "specified texture coordinates (%u,%u,%u,%u,%p).",
                                  vertices.width, vertices.height, vertices.depth, vertices.spectrum,
                                  static_cast<const void*>(vertices.data), shared_word(vertices.is_shared),
                                  coords.width, coords.height, coords.depth, coords.spectrum,
                                  static_cast<const void*>(coords.data));
    // Negative coordinates are limited to 0 (a buffer could not keep them:
    // packed values lose bit 31).
    for (unsigned int i = 0; i < N; ++i) {
      const int u = kelm::cast<int>(coords(i, 0)), v = kelm::cast<int>(coords(i, 1));
      uv(i, 0) = u < 0 ? 0 : u;
      uv(i, 1) = v < 0 ? 0 : v;
    }
  } else {
    float xmin = vertices(0, 0), xmax = xmin, ymin = vertices(0, 1), ymax = ymin;
    for (unsigned int i = 1; i < N; ++i) {
      const float x = vertices(i, 0), y = vertices(i, 1);
      if (x < xmin) xmin = x;
      if (x > xmax) xmax = x;
      if (y < ymin) ymin = y;
      if (y > ymax) ymax = y;
    }
    const float dx = xmin < xmax ? xmax - xmin : 1, dy = ymin < ymax ? ymax - ymin : 1;
    for (unsigned int i = 0; i < N; ++i) {
      uv(i, 0) = kelm::cast<int>(W * (vertices(i, 0) - xmin) / dx);
      uv(i, 1) = kelm::cast<int>(H * (vertices(i, 1) - ymin) / dy);
    }
  }
  // One colour entry per primitive (missing ones are the default colour).
  while (colors.width < primitives.width) colors.insert(Kelm<float>(1, 1, 1, 3, 200.0f));
  // Entries kept as they are must not borrow from an entry that is replaced.
  for (unsigned int j = 0; j < primitives.width; ++j) {
    const uint64 n = primitives[j].size();
    if (colors[j].is_shared && (n == 5 || !n || n == 7 || n == 8 || n == 10 || n == 11 || n > 12)) {
      Kelm<float> own(colors[j], false);
      replace(colors[j], own);
    }
  }
  int first = -1;
  for (unsigned int j = 0; j < primitives.width; ++j) {
    Kelm<unsigned int>& p = primitives[j];
    const uint64 n = p.size();
    const unsigned int nv = n == 1 ? 1 : (n == 2 || n == 6) ? 2 : (n == 3 || n == 9) ? 3 : (n == 4 || n == 12) ? 4 : 0;
    if (!nv) continue;
    if (nv == 1) {
      const unsigned int a = p[0];
      Kelm<float> k;
      if (texture.is_empty()) {
        k.assign(1, 3, 1, 1);
        k.data[0] = k.data[1] = k.data[2] = 200;
      } else {
        k.assign(1, S, 1, 1);
        const unsigned int x = limited(uv(a, 0), W), y = limited(uv(a, 1), H);
        for (unsigned int c = 0; c < S; ++c) k[c] = texture(x, y, 0, c);
      }
      replace(colors[j], k);
      continue;
    }
    Kelm<unsigned int> q(1, nv * 3, 1, 1);
    for (unsigned int k = 0; k < nv; ++k) {
      q[k] = p[k];
      q[nv + 2 * k] = static_cast<unsigned int>(uv(p[k], 0));
      q[nv + 2 * k + 1] = static_cast<unsigned int>(uv(p[k], 1));
    }
    p.assign();
    p.swap(q);
    Kelm<float> k;
    if (first < 0) {
      first = static_cast<int>(j);
      if (!texture.is_empty()) {
        // The texture's first slice (the buffer format holds no depth).
        k.assign(W, H, 1, S);
        const uint64 wh = static_cast<uint64>(W) * H;
        for (unsigned int c = 0; c < S; ++c)
          std::copy(texture.data + wh * texture.depth * c, texture.data + wh * texture.depth * c + wh,
                    k.data + wh * c);
      }
    } else if (colors[first].data) {
      const Kelm<float>& t = colors[first];
      k.assign(t.data, t.width, t.height, t.depth, t.spectrum, true);
    }
    replace(colors[j], k);
  }
}

Kelm<float> texturize_Kelm3d(const Kelm<float>& buffer, const Kelm<float>& texture, const Kelm<float>& coords) {
  KelmList<unsigned int> primitives;
  KelmList<float> colors, opacities;
  // The object's own textures are read in place (they are replaced or
  // written into the new buffer, the given one unchanged).
  const Kelm<float> vertices = decode_Kelm3d(buffer, primitives, colors, opacities, false, true);
  Kelm<float> uv;
  if (coords.data) {
    const uint64 n = coords.size() / 2;
    if (n) {
      uv.assign(static_cast<unsigned int>(n), 2, 1, 1);
      for (uint64 i = 0; i < n; ++i) {
        uv.data[i] = coords.data[2 * i];
        uv.data[n + i] = coords.data[2 * i + 1];
      }
    }
  }
  texturize_object3d(vertices, primitives, colors, texture, uv);
  return vertices.get_object3dtoKelm3d(primitives, colors, opacities, false);
}

}  // namespace object3d_detail
}  // namespace kelm
}  // namespace kelm_library
