// Kelm3d operations on the flat buffer, without decoding it: vertex shift,
// scale and rotation, orientation reversal, overwriting of plain colours and
// opacities, merging of several buffers and splitting into the six sections.
#include "kelm/object3d/kelm3d_ops.h"

#include <cstring>

#include "kelm/core/list.h"
#include "kelm/object3d/buffer_format.h"

namespace kelm_library {
namespace kelm {
namespace object3d_detail {

namespace {

// Edits, merges and splits a flat float buffer whose parts follow one another: header, vertices,
// primitives, colours, opacities. Vertex transforms need only the vertex count and write straight
// after the header. The other operations find their parts through sections_of, which steps over
// entries of varying length and so relies on an earlier validity walk. In-place edits keep entry
// lengths, so positions stay true, while merging writes a new buffer section by section and
// renumbers vertex indices and back-references.
const unsigned int message_size = 1024;

// Section starts of a buffer that passed the walk: primitives, colours,
// opacities, end of the last opacity.
struct Sections {
  unsigned int V, P;
  // Positions are 64-bit because 3 * V alone passes 32 bits once V exceeds 1431655765.
  uint64 primitives, colors, opacities, end;
};

// Positions past each entry of a section of P entries from pos.
uint64 skip_entries(const float* buf, uint64 pos, uint64 L, unsigned int P, unsigned int plain_length) {
  // Entry lengths vary, so a position is known only after reading the entries before it.
  for (unsigned int i = 0; i < P; ++i) pos += read_Kelm3d_entry(buf, pos, L, plain_length).length;
  return pos;
}

// Only the start of the primitives follows from the header; the later starts come from stepping
// over P entries per section. Without vertices the stepping is skipped and all four positions
// coincide. One triangle with a plain colour and opacity, after an eight-slot header, gives 17,
// 21, 24 and 25.
Sections sections_of(const Kelm<float>& buffer) {
  const float* const buf = buffer.data;
  const uint64 L = buffer.height;
  Sections s;
  s.V = load_packed(buf[6]);
  s.P = load_packed(buf[7]);
  s.primitives = Kelm3d_header_length + 3ULL * s.V;
  uint64 pos = s.primitives;
  // An entry is a value count followed by that many values, so a triangle takes 1 + 3 slots.
  if (s.V)
    for (unsigned int i = 0; i < s.P; ++i) pos += 1 + kelm::cast<unsigned int>(buf[pos]);
  s.colors = pos;
  s.opacities = s.V ? skip_entries(buf, s.colors, L, s.P, 3) : pos;
  s.end = s.V ? skip_entries(buf, s.opacities, L, s.P, 1) : pos;
  return s;
}

// Exchanges raw bits through integers, because a slot may hold a packed index whose bit pattern
// need not survive handling as a float value.
inline void swap_slots(float* a, float* b) {
  std::uint32_t x, y;
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  std::memcpy(a, &y, 4);
  std::memcpy(b, &x, 4);
}

}  // namespace

void refuse_Kelm3d(const Kelm<float>& buffer, const char* method, bool is_walked) {
  char message[message_size];
  bool is_valid = buffer.is_valid_Kelm3d(false, message);
  // The walk decides without producing a text, so the full check runs afterwards just to fill
  // message; the buffer is refused whatever that second check returns.
  if (is_valid && is_walked && !walk_Kelm3d(buffer, true, nullptr)) {
    buffer.is_valid_Kelm3d(true, message);
    is_valid = false;
  }
  if (!is_valid)
    throw KelmInstanceException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<float>::%s(): image instance is not a "
                                "Kelm3d (%s).",
                                buffer.width, buffer.height, buffer.depth, buffer.spectrum,
                                static_cast<const void*>(buffer.data), shared_word(buffer.is_shared), method, message);
}

// The quick check is enough here because nothing beyond the vertices is touched.
void shift_Kelm3d(Kelm<float>& buffer, float tx, float ty, float tz) {
  refuse_Kelm3d(buffer, "shift_Kelm3d", false);
  const unsigned int V = load_packed(buffer.data[6]);
  float* p = buffer.data + Kelm3d_header_length;
  for (unsigned int i = 0; i < V; ++i, p += 3) {
    p[0] += tx;
    p[1] += ty;
    p[2] += tz;
  }
}

// Scales about the origin. An odd number of negative factors mirrors the object while the vertex
// order in its primitives stays, so the orientation flips; reverse_Kelm3d turns it back.
void scale_Kelm3d(Kelm<float>& buffer, float sx, float sy, float sz) {
  refuse_Kelm3d(buffer, "scale_Kelm3d", false);
  const unsigned int V = load_packed(buffer.data[6]);
  float* p = buffer.data + Kelm3d_header_length;
  for (unsigned int i = 0; i < V; ++i, p += 3) {
    p[0] *= sx;
    p[1] *= sy;
    p[2] *= sz;
  }
}

// Applies any 3x3 matrix to column vectors, without testing that it is a rotation. Rows (0,-1,0),
// (1,0,0), (0,0,1) take (1,0,0) to (0,1,0).
void rotate_Kelm3d(Kelm<float>& buffer, const Kelm<float>& rot) {
  refuse_Kelm3d(buffer, "rotate_Kelm3d", false);
  const unsigned int W = rot.width;
  // The last value read is at 2 * W + 2, hence the size limit. Wider matrices are accepted: with W
  // = 4, values 0-2, 4-6 and 8-10 are used.
  if (!rot.data || W < 3 || rot.size() < 2ULL * W + 3)
    throw KelmArgumentException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<float>::rotate_Kelm3d(): Specified "
                                "rotation matrix (%u,%u,%u,%u,%p) has fewer than 3x3 values.",
                                buffer.width, buffer.height, buffer.depth, buffer.spectrum,
                                static_cast<const void*>(buffer.data), shared_word(buffer.is_shared), rot.width,
                                rot.height, rot.depth, rot.spectrum, static_cast<const void*>(rot.data));
  const unsigned int V = load_packed(buffer.data[6]);
  if (!V) return;
  float m[3][3];
  // The local copy keeps the matrix fixed even if rot shares memory with the vertices being
  // overwritten.
  for (unsigned int r = 0; r < 3; ++r)
    for (unsigned int c = 0; c < 3; ++c) m[r][c] = rot.data[r * W + c];
  float* p = buffer.data + Kelm3d_header_length;
  for (unsigned int i = 0; i < V; ++i, p += 3) {
    // All three old coordinates are needed by each row, so they are saved before the first write.
    const float x = p[0], y = p[1], z = p[2];
    p[0] = (m[0][0] * x + m[0][1] * y) + m[0][2] * z;
    p[1] = (m[1][0] * x + m[1][1] * y) + m[1][2] * z;
    p[2] = (m[2][0] * x + m[2][1] * y) + m[2][2] * z;
  }
}

// Reorders values inside each primitive and leaves the primitives in their order, so colours and
// opacities still match by position.
void reverse_Kelm3d(Kelm<float>& buffer) {
  refuse_Kelm3d(buffer, "reverse_Kelm3d", true);
  const Sections s = sections_of(buffer);
  if (!s.V) return;
  float* p = buffer.data + s.primitives;
  for (unsigned int i = 0; i < s.P; ++i) {
    const unsigned int n = kelm::cast<unsigned int>(p[0]);
    float* const q = p;  // q[1] is the primitive's first value
    switch (n) {
      case 2: case 3: swap_slots(q + 1, q + 2); break;
      // Two exchanges reverse the cycle of a quadrangle: (a,b,c,d) becomes (b,a,d,c).
      case 4: swap_slots(q + 1, q + 2); swap_slots(q + 3, q + 4); break;
      // With 6, 9 or 12 values, two numbers per vertex follow the indices and must move with them;
      // here the pairs at q[3] and q[5] change places.
      case 6: swap_slots(q + 1, q + 2); swap_slots(q + 3, q + 5); swap_slots(q + 4, q + 6); break;
      case 9: swap_slots(q + 1, q + 2); swap_slots(q + 4, q + 6); swap_slots(q + 5, q + 7); break;
      case 12:
        swap_slots(q + 1, q + 2);
        swap_slots(q + 3, q + 4);
        swap_slots(q + 5, q + 7);
        swap_slots(q + 6, q + 8);
        swap_slots(q + 9, q + 11);
        swap_slots(q + 10, q + 12);
        break;
      // Other counts, such as 1 and 5, have no order to reverse here.
      default: break;
    }
    p += 1 + n;
  }
}

// Overwrites plain entries only; image and reference entries keep their values, and no entry
// changes length.
void color_Kelm3d(Kelm<float>& buffer, float red, float green, float blue, float opacity, bool set_colors,
                  bool set_opacities) {
  refuse_Kelm3d(buffer, "color_Kelm3d", true);
  const Sections s = sections_of(buffer);
  if (!s.P) return;
  float* const buf = buffer.data;
  const uint64 L = buffer.height;
  uint64 pos = s.colors;
  // This loop runs even when set_colors is false, because it also brings pos to the first opacity.
  for (unsigned int i = 0; i < s.P; ++i) {
    const Kelm3d_entry e = read_Kelm3d_entry(buf, pos, L, 3);
    if (e.kind == Kelm3d_plain && set_colors) {
      buf[pos] = red;
      buf[pos + 1] = green;
      buf[pos + 2] = blue;
    }
    pos += e.length;
  }
  if (!set_opacities) return;
  for (unsigned int i = 0; i < s.P; ++i) {
    const Kelm3d_entry e = read_Kelm3d_entry(buf, pos, L, 1);
    if (e.kind == Kelm3d_plain) buf[pos] = opacity;
    pos += e.length;
  }
}

// Merges in passes over the whole list, one per section, since the format keeps all vertices
// together, then all primitives, and so on.
Kelm<float> append_Kelm3d(const KelmList<float>& objects) {
  if (!objects.width) return Kelm<float>();
  // A single object is returned without the validity checks made below.
  if (objects.width == 1) return Kelm<float>(objects[0], false);
  char message[message_size];
  uint64 L = Kelm3d_header_length, V = 0, P = 0;
  for (unsigned int l = 0; l < objects.width; ++l) {
    const Kelm<float>& obj = objects[l];
    bool is_valid = obj.is_valid_Kelm3d(false, message);
    if (is_valid && !walk_Kelm3d(obj, true, nullptr)) {
      obj.is_valid_Kelm3d(true, message);
      is_valid = false;
    }
    if (!is_valid)
      throw KelmArgumentException("append_Kelm3d(): image [%d] (%u,%u,%u,%u,%p) is not a Kelm3d (%s).",
                                  static_cast<int>(l), obj.width, obj.height, obj.depth, obj.spectrum,
                                  static_cast<const void*>(obj.data), message);
    // The result has one header, so each input adds its height less its own: heights 30 and 50
    // with eight-slot headers give 8 + 22 + 42 = 72.
    L += obj.height - Kelm3d_header_length;
    V += load_packed(obj.data[6]);
    P += load_packed(obj.data[7]);
  }
  // The sums are 64-bit so that they can be compared with the 32-bit limit of the image height and
  // the stored counts before anything is allocated.
  if (L > 4294967295ULL || V > 4294967295ULL || P > 4294967295ULL)
    throw KelmArgumentException("append_Kelm3d(): merged object of %lu values, %lu vertices and %lu primitives "
                                "is too large.",
                                static_cast<unsigned long>(L), static_cast<unsigned long>(V),
                                static_cast<unsigned long>(P));
  // Values an input holds after its last opacity (the quick check lets them
  // pass) make the result longer; those places stay 0.
  Kelm<float> res(1, static_cast<unsigned int>(L), 1, 1, 0.0f);
  float* const out = res.data;
  for (unsigned int k = 0; k < 6; ++k) out[k] = static_cast<float>(Kelm3d_magic[k]) + 0.5f;
  store_packed(out[6], static_cast<unsigned int>(V));
  store_packed(out[7], static_cast<unsigned int>(P));
  uint64 o = Kelm3d_header_length;
  for (unsigned int l = 0; l < objects.width; ++l) {
    const Sections s = sections_of(objects[l]);
    // Three floats of four bytes make 12 bytes per vertex.
    std::memcpy(out + o, objects[l].data + Kelm3d_header_length, 12ULL * s.V);
    o += 3ULL * s.V;
  }
  // Number of vertices in the objects already written, added to each vertex index; with 4 before
  // it, index 0 of the next object becomes 4.
  unsigned int base = 0;
  for (unsigned int l = 0; l < objects.width; ++l) {
    const Sections s = sections_of(objects[l]);
    const float* p = objects[l].data + s.primitives;
    for (unsigned int i = 0; s.V && i < s.P; ++i) {
      const unsigned int n = kelm::cast<unsigned int>(p[0]);
      // Number of leading values that are vertex indices: all of them up to 4, two for 5, and a
      // third for 6, 9 and 12, which gives 2, 3 and 4.
      const unsigned int k = n <= 4 ? n : n == 5 ? 2 : n / 3;
      out[o] = p[0];
      for (unsigned int j = 0; j < n; ++j) {
        // Indices are renumbered in packed form; the remaining values are copied bit for bit.
        if (j < k) store_packed(out[o + 1 + j], load_packed(p[1 + j]) + base);
        else std::memcpy(out + o + 1 + j, p + 1 + j, 4);
      }
      o += 1 + n;
      p += 1 + n;
    }
    base += s.V;
  }
  // Colours, then opacities: images copied, back-references renumbered.
  for (unsigned int section = 0; section < 2; ++section) {
    const unsigned int plain_length = section ? 1 : 3;
    // Back-references count primitives, not slots, and restart with each section: after an object
    // of 10 primitives, a reference to 3 becomes 13.
    unsigned int pbase = 0;
    for (unsigned int l = 0; l < objects.width; ++l) {
      const Sections s = sections_of(objects[l]);
      const float* const buf = objects[l].data;
      uint64 pos = section ? s.opacities : s.colors;
      for (unsigned int i = 0; s.V && i < s.P; ++i) {
        const Kelm3d_entry e = read_Kelm3d_entry(buf, pos, objects[l].height, plain_length);
        if (e.kind == Kelm3d_reference) {
          out[o] = Kelm3d_marker;
          out[o + 1] = static_cast<float>(pbase + e.w);
          out[o + 2] = out[o + 3] = 0;
        } else if (e.kind == Kelm3d_image) {
          out[o] = Kelm3d_marker;
          out[o + 1] = static_cast<float>(e.w);
          out[o + 2] = static_cast<float>(e.h);
          out[o + 3] = static_cast<float>(e.s);
          // The first four slots hold the marker and the dimensions, so only the values after them
          // are copied here.
          std::memcpy(out + o + 4, buf + pos + 4, 4 * (e.length - 4));
        } else {
          std::memcpy(out + o, buf + pos, 4 * e.length);
        }
        o += e.length;
        pos += e.length;
      }
      pbase += s.P;
    }
  }
  return res;
}

// Returns the six parts as one-column images, leaving out values after the last opacity. A lone
// triangle with plain colour and opacity gives lengths 6, 2, 9, 4, 3 and 1.
KelmList<float> split_Kelm3d(const Kelm<float>& buffer) {
  refuse_Kelm3d(buffer, "get_split_Kelm3d", true);
  const Sections s = sections_of(buffer);
  const uint64 starts[7] = { 0, 6, 8, s.primitives, s.colors, s.opacities, s.end };
  KelmList<float> res(6);
  for (unsigned int k = 0; k < 6; ++k) {
    const uint64 n = starts[k + 1] - starts[k];
    // An empty section keeps its place in the list, so the later parts stay at fixed positions.
    if (n) res[k].assign(buffer.data + starts[k], 1, static_cast<unsigned int>(n), 1, 1);
  }
  return res;
}

}  // namespace object3d_detail
}  // namespace kelm
}  // namespace kelm_library
