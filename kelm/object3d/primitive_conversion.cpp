// Primitive conversion of a Kelm3d buffer: every primitive replaced by
// points (mode 0), by segments (mode 1) or by its untextured form (mode 2),
// with the colours and opacities sampled from its textures where it had
// them. Works on the decoded object; the buffer is encoded anew.
#include <unordered_map>

#include "kelm/core/list.h"
#include "kelm/object3d/kelm3d_ops.h"

namespace kelm_library {
namespace kelm {
namespace object3d_detail {

namespace {

// A texture coordinate read as a signed integer, limited to 0 .. size - 1.
inline unsigned int limited(unsigned int u, unsigned int size) {
  const int v = static_cast<int>(u);
  if (v <= 0) return 0;
  return static_cast<unsigned int>(v) >= size ? size - 1 : static_cast<unsigned int>(v);
}

// The colour at (u, v) of a texture: a column of its channels; the default
// colour 200, 200, 200 for an empty one.
Kelm<float> colour_sample(const Kelm<float>& texture, unsigned int u, unsigned int v) {
  if (texture.is_empty()) return Kelm<float>(1, 3, 1, 1, 200.0f);
  Kelm<float> res(1, texture.spectrum, 1, 1);
  const unsigned int x = limited(u, texture.width), y = limited(v, texture.height);
  for (unsigned int k = 0; k < texture.spectrum; ++k) res[k] = texture(x, y, 0, k);
  return res;
}

// The opacity at (u, v) of an opacity texture (channel 0); 1 for an empty one.
Kelm<float> opacity_sample(const Kelm<float>& texture, unsigned int u, unsigned int v) {
  if (texture.is_empty()) return Kelm<float>(1, 1, 1, 1, 1.0f);
  return Kelm<float>(1, 1, 1, 1, texture(limited(u, texture.width), limited(v, texture.height), 0, 0));
}

// The value at the centre of an image, as a column of its channels.
Kelm<float> centre_vector(const Kelm<float>& img, float empty_value, unsigned int empty_count) {
  if (img.is_empty()) return Kelm<float>(1, empty_count, 1, 1, empty_value);
  Kelm<float> res(1, img.spectrum, 1, 1);
  for (unsigned int k = 0; k < img.spectrum; ++k) res[k] = img(img.width / 2, img.height / 2, 0, k);
  return res;
}

// The new lists, built while the old ones stay readable.
struct Builder {
  KelmList<unsigned int> primitives;
  KelmList<float> colors, opacities;
  // Buffers of old entries moved unchanged into the new lists, with their new
  // index: an unchanged entry that shares one of them keeps sharing it.
  std::unordered_map<const float*, unsigned int> kept_colors, kept_opacities;

  void add(std::initializer_list<unsigned int> values, const Kelm<float>& color, const Kelm<float>& opacity) {
    const unsigned int l = primitives.width;
    primitives.insert(Kelm<unsigned int>());
    unsigned int* p = primitives[l].assign(1, static_cast<unsigned int>(values.size()), 1, 1).data;
    for (unsigned int v : values) *(p++) = v;
    colors.insert(color);
    opacities.insert(opacity);
  }
  // An unchanged entry: moved when it owns its buffer, a view of the moved
  // owner when it shares one, copied otherwise.
  static void keep(KelmList<float>& to, Kelm<float>& entry, std::unordered_map<const float*, unsigned int>& kept) {
    const unsigned int l = to.width;
    if (entry.is_shared) {
      const auto found = kept.find(entry.data);
      if (found != kept.end()) {
        const Kelm<float>& owner = to[found->second];
        if (owner.width == entry.width && owner.height == entry.height && owner.depth == entry.depth &&
            owner.spectrum == entry.spectrum) {
          const Kelm<float> view(owner.data, owner.width, owner.height, owner.depth, owner.spectrum, true);
          to.insert(view, ~0U, true);
          return;
        }
      }
      to.insert(entry);
      return;
    }
    to.insert(Kelm<float>());
    to[l].swap(entry);
    if (to[l].data) kept.emplace(to[l].data, l);
  }
  void keep(Kelm<unsigned int>& primitive, Kelm<float>& color, Kelm<float>& opacity) {
    const unsigned int l = primitives.width;
    primitives.insert(Kelm<unsigned int>());
    primitives[l].swap(primitive);
    keep(colors, color, kept_colors);
    keep(opacities, opacity, kept_opacities);
  }
};

}  // namespace

void convert_primitives_Kelm3d(Kelm<float>& buffer, unsigned int mode) {
  refuse_Kelm3d(buffer, "convert_primitives_Kelm3d", false);
  KelmList<unsigned int> primitives;
  KelmList<float> colors, opacities;
  Kelm<float> vertices = buffer.get_Kelm3dtoobject3d(primitives, colors, opacities, false);
  const unsigned int J = primitives.width;
  Builder b;
  // Unchanged entries that share a buffer are read before their owner moves.
  for (unsigned int j = 0; j < J; ++j) {
    Kelm<unsigned int>& p = primitives[j];
    Kelm<float>& color = colors[j];
    Kelm<float>& opacity = opacities[j];
    const unsigned int n = static_cast<unsigned int>(p.size());
    const unsigned int* const q = p.data;
    const bool is_plain_opacity = opacity.size() == 1;
    switch (n) {
      case 1:
        if (mode == 2) {
          b.add({ q[0] }, color.size() == 3 ? color : centre_vector(color, 200, 3),
                is_plain_opacity ? opacity : centre_vector(opacity, 1, 1));
        } else {
          b.keep(p, color, opacity);
        }
        break;
      case 2:
        if (mode == 0) {
          b.add({ q[0] }, color, opacity);
          b.add({ q[1] }, color, opacity);
        } else {
          b.keep(p, color, opacity);
        }
        break;
      case 3:
        if (mode == 0) {
          for (unsigned int k = 0; k < 3; ++k) b.add({ q[k] }, color, opacity);
        } else if (mode == 1) {
          b.add({ q[0], q[1] }, color, opacity);
          b.add({ q[1], q[2] }, color, opacity);
          b.add({ q[2], q[0] }, color, opacity);
        } else {
          b.keep(p, color, opacity);
        }
        break;
      case 4:
        if (mode == 0) {
          for (unsigned int k = 0; k < 4; ++k) b.add({ q[k] }, color, opacity);
        } else if (mode == 1) {
          for (unsigned int k = 0; k < 4; ++k) b.add({ q[k], q[(k + 1) % 4] }, color, opacity);
        } else {
          b.keep(p, color, opacity);
        }
        break;
      case 5:
        if (mode == 0) {
          const unsigned int a = q[0], c = q[1];
          for (unsigned int k = 0; k < 3; ++k) vertices(a, k) = (vertices(a, k) + vertices(c, k)) * 0.5f;
          b.add({ a }, color, opacity);
        } else if (mode == 1) {
          b.add({ q[0], q[1], 1, q[3], q[4] }, color, opacity);
        } else {
          b.keep(p, color, opacity);
        }
        break;
      case 6: case 9: case 12: {
        const unsigned int nv = n / 3;  // 2, 3 or 4 vertices, then their coordinates
        const unsigned int* const uv = q + nv;
        if (mode == 0) {
          for (unsigned int k = 0; k < nv; ++k)
            b.add({ q[k] }, colour_sample(color, uv[2 * k], uv[2 * k + 1]),
                  is_plain_opacity ? opacity : opacity_sample(opacity, uv[2 * k], uv[2 * k + 1]));
        } else if (mode == 2) {
          const Kelm<float> k = colour_sample(color, uv[0], uv[1]);
          const Kelm<float> o = is_plain_opacity ? opacity : opacity_sample(opacity, uv[0], uv[1]);
          if (nv == 2) b.add({ q[0], q[1] }, k, o);
          else if (nv == 3) b.add({ q[0], q[1], q[2] }, k, o);
          else b.add({ q[0], q[1], q[2], q[3] }, k, o);
        } else if (nv == 2) {
          b.keep(p, color, opacity);
        } else {
          // Textured segments sharing one copy of the texture.
          const unsigned int first = b.colors.width;
          for (unsigned int k = 0; k < nv; ++k) {
            const unsigned int e = (k + 1) % nv;
            b.add({ q[k], q[e], uv[2 * k], uv[2 * k + 1], uv[2 * e], uv[2 * e + 1] }, Kelm<float>(), opacity);
            const Kelm<float>& texture = b.colors[first];
            if (!k) b.colors[first].assign(color.data, color.width, color.height, color.depth, color.spectrum);
            else if (texture.data)
              b.colors[first + k].assign(texture.data, texture.width, texture.height, texture.depth,
                                         texture.spectrum, true);
          }
        }
        break;
      }
      default: b.keep(p, color, opacity);
    }
  }
  vertices.get_object3dtoKelm3d(b.primitives, b.colors, b.opacities, false).move_to(buffer);
}

}  // namespace object3d_detail
}  // namespace kelm
}  // namespace kelm_library
