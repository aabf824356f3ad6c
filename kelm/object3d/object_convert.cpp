// Encoding of a 3D object into its Kelm3d buffer (exact length first, one
// allocation) and decoding of a buffer into an object, with back-references
// between colour or opacity entries that share one buffer.
#include "kelm/object3d/object_convert.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "kelm/core/list.h"
#include "kelm/object3d/buffer_format.h"
#include "kelm/object3d/object_check.h"

// Instance prefix arguments of an image other than 'this'.
#define KELM3D_INSTANCE_ARGS(img)                                                                       \
  (img).width, (img).height, (img).depth, (img).spectrum, static_cast<const void*>((img).data),         \
      ::kelm_library::kelm::shared_word((img).is_shared), ::kelm_library::Kelm<float>::pixel_type()

namespace kelm_library {
namespace kelm {
namespace object3d_detail {

namespace {

const unsigned int message_size = 1024;
const unsigned int no_reference = ~0U;
// The largest index that a plain float slot holds exactly.
const unsigned int max_reference = 16777216U;

//--- Encoding ----------------------------------------------------------------------

// Back-references of the first 'count' entries of a colour or opacity list:
// an entry that is a shared view is written as a reference to the first
// earlier entry with the same buffer and the same sizes (so that decoding
// gives it back as it was); plain entries (plain_count values) neither refer
// nor are referred to. no_reference elsewhere.
template<typename t>
Kelm<unsigned int> find_references(const KelmList<t>& list, unsigned int count, uint64 plain_count) {
  Kelm<unsigned int> refs(count, 1, 1, 1, no_reference);
  unsigned int nc = 0;
  for (unsigned int i = 0; i < count; ++i)
    if (list[i].data && list[i].size() != plain_count) ++nc;
  if (nc < 2) return refs;
  Kelm<unsigned int> order(nc, 1, 1, 1);
  nc = 0;
  for (unsigned int i = 0; i < count; ++i)
    if (list[i].data && list[i].size() != plain_count) order[nc++] = i;
  const auto key_less = [&list](unsigned int a, unsigned int b) {
    const Kelm<t> &A = list[a], &B = list[b];
    const std::uintptr_t pa = reinterpret_cast<std::uintptr_t>(A.data), pb = reinterpret_cast<std::uintptr_t>(B.data);
    if (pa != pb) return pa < pb;
    if (A.width != B.width) return A.width < B.width;
    if (A.height != B.height) return A.height < B.height;
    if (A.depth != B.depth) return A.depth < B.depth;
    if (A.spectrum != B.spectrum) return A.spectrum < B.spectrum;
    return a < b;
  };
  std::sort(order.data, order.data + nc, key_less);
  unsigned int first = order[0];
  for (unsigned int k = 1; k < nc; ++k) {
    const unsigned int i = order[k];
    const Kelm<t> &F = list[first], &I = list[i];
    if (F.data != I.data || F.width != I.width || F.height != I.height || F.depth != I.depth ||
        F.spectrum != I.spectrum) {
      first = i;
      continue;
    }
    if (I.is_shared && first <= max_reference) refs[i] = first;
  }
  return refs;
}

template<typename t> inline void put_values(const t* values, uint64 n, float* out) {
  if constexpr (std::is_same<t, float>::value) {
    if (n) std::memcpy(out, values, static_cast<std::size_t>(n * sizeof(float)));
  } else {
    for (uint64 k = 0; k < n; ++k) out[k] = static_cast<float>(values[k]);
  }
}

inline void put_image_head(float w, float h, float s, float* out) {
  out[0] = Kelm3d_marker;
  out[1] = w;
  out[2] = h;
  out[3] = s;
}

// One colour (plain_count 3) or opacity (plain_count 1) entry: its length,
// and its values when out is not null. A plain entry whose first value is
// the marker is written as a 1 x 1 image; an empty image as (marker, 0, 1, 1),
// which does not read as a back-reference; depth is folded into height.
template<typename t>
uint64 put_entry(const Kelm<t>& img, unsigned int ref, unsigned int plain_count, float* out) {
  const uint64 n = img.data ? img.size() : 0;
  if (n && n == plain_count) {
    if (static_cast<float>(img.data[0]) != Kelm3d_marker) {
      if (out) put_values(img.data, n, out);
      return n;
    }
    if (out) {
      put_image_head(1, 1, static_cast<float>(plain_count), out);
      put_values(img.data, n, out + 4);
    }
    return 4 + n;
  }
  if (ref != no_reference) {
    if (out) put_image_head(static_cast<float>(ref), 0, 0, out);
    return 4;
  }
  if (!n) {
    if (out) put_image_head(0, 1, 1, out);
    return 4;
  }
  if (out) {
    put_image_head(static_cast<float>(img.width), static_cast<float>(static_cast<uint64>(img.height) * img.depth),
                   static_cast<float>(img.spectrum), out);
    put_values(img.data, n, out + 4);
  }
  return 4 + n;
}

// A plain opacity of an opacity image.
inline uint64 put_opacity_value(const float& v, float* out) {
  const Kelm<float> one(&v, 1, 1, 1, 1, true);
  return put_entry(one, no_reference, 1, out);
}

// Opacities given as a list or as one image of plain values.
struct List_opacities {
  const KelmList<float>& list;
  Kelm<unsigned int> refs;
  unsigned int count() const { return list.width; }
  uint64 put(unsigned int i, float* out) const { return put_entry(list[i], refs[i], 1, out); }
};
struct Image_opacities {
  const Kelm<float>& img;
  unsigned int count() const { return img.data ? static_cast<unsigned int>(img.size()) : 0; }
  uint64 put(unsigned int i, float* out) const { return put_opacity_value(img.data[i], out); }
};

template<typename tc, typename O>
Kelm<float> encode(const Kelm<float>& vertices, const KelmList<unsigned int>& primitives, const KelmList<tc>& colors,
                   const O& opacities) {
  const unsigned int V = vertices.is_empty() ? 0 : vertices.width, P = primitives.width;
  const unsigned int KC = colors.width < P ? colors.width : P, NO = opacities.count();
  const Kelm<unsigned int> refs = find_references(colors, KC, 3);

  // Exact length.
  uint64 L = Kelm3d_header_length + 3ULL * V;
  if (V) {
    for (unsigned int i = 0; i < P; ++i) {
      const Kelm<unsigned int>& p = primitives[i];
      L = saturated_add(L, 1 + (p.data ? p.size() : 0));
    }
    for (unsigned int i = 0; i < KC; ++i) L = saturated_add(L, put_entry(colors[i], refs[i], 3, nullptr));
    L = saturated_add(L, 3ULL * (P - KC));
    for (unsigned int i = 0; i < NO; ++i) L = saturated_add(L, opacities.put(i, nullptr));
    L = saturated_add(L, static_cast<uint64>(P - NO));
  }
  if (L > UINT_MAX)
    throw KelmInstanceException(KELM_INSTANCE "object3dtoKelm3d(): Failed to allocate memory (%s) for image "
                                              "(%u,%u,%u,%u).",
                                KELM3D_INSTANCE_ARGS(vertices),
                                kelm::strbuffersize(L > SIZE_MAX / sizeof(float) ? SIZE_MAX
                                                                                 : static_cast<std::size_t>(L * sizeof(float))),
                                1U, UINT_MAX, 1U, 1U);
  Kelm<float> res(1, static_cast<unsigned int>(L), 1, 1);
  float* out = res.data;

  for (unsigned int k = 0; k < 6; ++k) out[k] = static_cast<float>(Kelm3d_magic[k]) + 0.5f;
  store_packed(out[6], V);
  store_packed(out[7], P);
  out += Kelm3d_header_length;
  if (!V) return res;

  for (unsigned int i = 0; i < V; ++i) {
    *(out++) = vertices(i, 0);
    *(out++) = vertices(i, 1);
    *(out++) = vertices(i, 2);
  }
  for (unsigned int i = 0; i < P; ++i) {
    const Kelm<unsigned int>& p = primitives[i];
    const uint64 n = p.data ? p.size() : 0;
    *(out++) = static_cast<float>(n);
    for (uint64 k = 0; k < n; ++k) store_packed(*(out++), p.data[k]);
  }
  for (unsigned int i = 0; i < KC; ++i) out += put_entry(colors[i], refs[i], 3, out);
  for (unsigned int i = KC; i < P; ++i) {
    *(out++) = 200;
    *(out++) = 200;
    *(out++) = 200;
  }
  for (unsigned int i = 0; i < NO; ++i) out += opacities.put(i, out);
  for (unsigned int i = NO; i < P; ++i) *(out++) = 1;
  return res;
}

template<typename tc, typename to>
void refuse_object(const Kelm<float>& vertices, const KelmList<unsigned int>& primitives, const KelmList<tc>& colors,
                   const to& opacities, bool full_check) {
  char message[message_size];
  if (check_object3d(vertices, primitives, colors, opacities, full_check, message)) return;
  throw KelmInstanceException(KELM_INSTANCE "object3dtoKelm3d(): Invalid specified 3d object (%u,%u) (%s).",
                              KELM3D_INSTANCE_ARGS(vertices), vertices.width, primitives.width, message);
}

//--- Decoding ------------------------------------------------------------------------

template<typename t> inline t colour_value(float v) {
  if constexpr (std::is_same<t, float>::value) return v;
  else return kelm::cast_wrap<t>(v);  // byte colours: truncated, their low 8 bits kept (300 gives 44)
}

template<typename t> inline void get_values(const float* values, uint64 n, t* out) {
  if constexpr (std::is_same<t, float>::value) {
    if (n) std::memcpy(out, values, static_cast<std::size_t>(n * sizeof(float)));
  } else {
    for (uint64 k = 0; k < n; ++k) out[k] = colour_value<t>(values[k]);
  }
}

// Entries i of a colour or opacity section; returns the position after it.
// With is_view (float images only), an image entry becomes a view of its
// values in the buffer instead of a copy.
template<typename t>
uint64 get_entry(const float* buf, uint64 pos, uint64 L, unsigned int plain_count, KelmList<t>& list, unsigned int i,
                 bool is_view = false) {
  const Kelm3d_entry e = read_Kelm3d_entry(buf, pos, L, plain_count);
  Kelm<t>& img = list[i];
  switch (e.kind) {
    case Kelm3d_plain:
      img.assign(1, 1, 1, plain_count);
      get_values(buf + pos, plain_count, img.data);
      break;
    case Kelm3d_reference: {
      const Kelm<t>& src = list[e.w];
      img.assign(src.data, src.width, src.height, src.depth, src.spectrum, true);
      break;
    }
    case Kelm3d_image:
      if constexpr (std::is_same<t, float>::value) {
        if (is_view && e.length > 4) {
          img.assign(const_cast<float*>(buf + pos + 4), e.w, e.h, 1, e.s, true);
          break;
        }
      }
      if (e.length > 4) {
        img.assign(e.w, e.h, 1, e.s);
        get_values(buf + pos + 4, e.length - 4, img.data);
      }
      break;
  }
  return pos + e.length;
}

// Replaces the images of 'to' by those of 'from'. Entries of 'to' that were
// shared views are detached first, leaving the buffers they borrowed alone;
// views among the new images stay views of the same buffers.
template<typename t> void hand_over(KelmList<t>& from, KelmList<t>& to) {
  if (!from.width) {
    to.assign();
    return;
  }
  to.assign(from.width);
  for (unsigned int l = 0; l < from.width; ++l) {
    to[l].assign();
    to[l].swap(from[l]);
  }
}

template<typename tc>
Kelm<float> decode(const Kelm<float>& buffer, KelmList<unsigned int>& primitives, KelmList<tc>& colors,
                   KelmList<float>& opacities, bool full_check, bool is_colour_view = false) {
  char message[message_size];
  bool is_valid = check_Kelm3d(buffer, full_check, message);
  // The quick check reads the counts only: walk the sections before reading
  // them, and explain a failure with the full check.
  if (is_valid && !full_check && !walk_Kelm3d(buffer, true, nullptr)) {
    check_Kelm3d(buffer, true, message);
    is_valid = false;
  }
  if (!is_valid)
    throw KelmInstanceException(KELM_INSTANCE "Kelm3dtoobject3d(): image instance is not a Kelm3d (%s).",
                                KELM3D_INSTANCE_ARGS(buffer), message);

  const float* const buf = buffer.data;
  const uint64 L = buffer.height;
  const unsigned int V = load_packed(buf[6]), P = load_packed(buf[7]);
  Kelm<float> vertices(V, 3, 1, 1);
  const float* p = buf + Kelm3d_header_length;
  for (unsigned int i = 0; i < V; ++i, p += 3) {
    vertices(i, 0) = p[0];
    vertices(i, 1) = p[1];
    vertices(i, 2) = p[2];
  }
  KelmList<unsigned int> nprimitives(P);
  KelmList<tc> ncolors(P);
  KelmList<float> nopacities(P);
  uint64 pos = Kelm3d_header_length + 3ULL * V;
  for (unsigned int i = 0; i < P; ++i) {
    const unsigned int n = kelm::cast<unsigned int>(buf[pos]);
    Kelm<unsigned int>& prim = nprimitives[i];
    prim.assign(1, n, 1, 1);
    for (unsigned int k = 0; k < n; ++k) prim[k] = load_packed(buf[pos + 1 + k]);
    pos += 1 + n;
  }
  for (unsigned int i = 0; i < P; ++i) pos = get_entry(buf, pos, L, 3, ncolors, i, is_colour_view);
  for (unsigned int i = 0; i < P; ++i) pos = get_entry(buf, pos, L, 1, nopacities, i);

  hand_over(nprimitives, primitives);
  hand_over(ncolors, colors);
  hand_over(nopacities, opacities);
  return vertices;
}

}  // namespace

Kelm<float> encode_object3d(const Kelm<float>& vertices, const KelmList<unsigned int>& primitives,
                            const KelmList<float>& colors, const KelmList<float>& opacities, bool full_check) {
  refuse_object(vertices, primitives, colors, opacities, full_check);
  const List_opacities o = { opacities, find_references(opacities, opacities.width, 1) };
  return encode(vertices, primitives, colors, o);
}

Kelm<float> encode_object3d(const Kelm<float>& vertices, const KelmList<unsigned int>& primitives,
                            const KelmList<unsigned char>& colors, const KelmList<float>& opacities,
                            bool full_check) {
  refuse_object(vertices, primitives, colors, opacities, full_check);
  const List_opacities o = { opacities, find_references(opacities, opacities.width, 1) };
  return encode(vertices, primitives, colors, o);
}

Kelm<float> encode_object3d(const Kelm<float>& vertices, const KelmList<unsigned int>& primitives,
                            const KelmList<float>& colors, const Kelm<float>& opacities, bool full_check) {
  refuse_object(vertices, primitives, colors, opacities, full_check);
  const Image_opacities o = { opacities };
  return encode(vertices, primitives, colors, o);
}

Kelm<float> decode_Kelm3d(const Kelm<float>& buffer, KelmList<unsigned int>& primitives, KelmList<float>& colors,
                          KelmList<float>& opacities, bool full_check, bool is_colour_view) {
  return decode(buffer, primitives, colors, opacities, full_check, is_colour_view);
}

Kelm<float> decode_Kelm3d(const Kelm<float>& buffer, KelmList<unsigned int>& primitives,
                          KelmList<unsigned char>& colors, KelmList<float>& opacities, bool full_check) {
  return decode(buffer, primitives, colors, opacities, full_check);
}

}  // namespace object3d_detail
}  // namespace kelm
}  // namespace kelm_library
