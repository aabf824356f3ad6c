// The Kelm3d buffer: a 3D object packed into one float column. This header
// holds the layout constants, the packing of unsigned integers into float
// slots, the range-checked reading of sizes and the reader of colour and
// opacity entries, shared by the checker, the conversions and the Kelm3d
// operations; buffer_format.cpp holds the checker's walk and the vertex-index
// check both checkers make.
#pragma once

#include <cstring>

#include "kelm/core/convert.h"
#include "kelm/core/types.h"

namespace kelm_library {
namespace kelm {

// Magic values (character codes of "Kelm3d" plus 0.5), then V and P: the
// buffer's first 8 values.
static const unsigned int Kelm3d_header_length = 8;
static const char* const Kelm3d_magic = "Kelm3d";
// First value of an image entry or a back-reference.
static const float Kelm3d_marker = -128.0f;

//--- Packed unsigned integers ----------------------------------------------------
// Values below 2^19 are stored as exact floats; others as their bit pattern
// with bit 31 set (bit 31 of the value is lost). The slots are read and
// written as raw 32-bit patterns, never through float arithmetic.

inline void store_packed(float& slot, unsigned int value) {
  if (value < 524288U) {
    slot = static_cast<float>(value);
  } else {
    const std::uint32_t bits = value | 0x80000000U;
    std::memcpy(&slot, &bits, sizeof(bits));
  }
}

inline unsigned int load_packed(const float& slot) {
  std::uint32_t bits;
  std::memcpy(&bits, &slot, sizeof(bits));
  if (bits & 0x80000000U) return bits & 0x7FFFFFFFU;
  // Sign bit clear: the value truncated toward zero, its low 32 bits.
  return kelm::cast<unsigned int>(slot);
}

//--- Sizes read from plain float slots ------------------------------------------
// A size or an index field (primitive size n, entry sizes w, h, s, reference
// j) is valid when its value truncates to an integer of 0 to 2^32 - 1; NaN,
// infinities, negative and larger values are not. 'value' always receives a
// printable truncation.
inline bool read_size(float v, unsigned int& value) {
  value = kelm::cast<unsigned int>(v);
  return v >= 0.0f && v < 4294967296.0f;
}

// Vertex indices at the head of a primitive of n values; 0 for a size that
// is no primitive kind.
inline unsigned int primitive_index_count(unsigned int n) {
  switch (n) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 5: return 2;
    case 6: return 2;
    case 9: return 3;
    case 12: return 4;
    default: return 0;
  }
}

//--- Colour and opacity entries ------------------------------------------------------

enum Kelm3d_entry_kind { Kelm3d_plain, Kelm3d_reference, Kelm3d_image };

struct Kelm3d_entry {
  Kelm3d_entry_kind kind;
  unsigned int w, h, s;  // image sizes; w is j for a reference
  bool is_valid_j;       // reference index field in range
  // Values spanned from the entry's first value; ~0 when a size field is out
  // of range or the entry's four leading values pass the end (both make the
  // entry end past any buffer).
  uint64 length;
};

// Reads the entry that begins at pos (pos < L) of a buffer of L values;
// plain_length is 3 for colours, 1 for opacities. Reads nothing at or past L.
inline Kelm3d_entry read_Kelm3d_entry(const float* buf, uint64 pos, uint64 L, unsigned int plain_length) {
  Kelm3d_entry e;
  e.w = e.h = e.s = 0;
  e.is_valid_j = false;
  if (buf[pos] != Kelm3d_marker) {
    e.kind = Kelm3d_plain;
    e.length = plain_length;
    return e;
  }
  e.kind = Kelm3d_image;
  if (pos + 4 > L) {
    e.length = 4;  // its own leading values are missing
    return e;
  }
  const bool vw = read_size(buf[pos + 1], e.w), vh = read_size(buf[pos + 2], e.h), vs = read_size(buf[pos + 3], e.s);
  if (vh && vs && !e.h && !e.s) {
    e.kind = Kelm3d_reference;
    e.is_valid_j = vw;
    e.length = 4;
    return e;
  }
  if (!vw || !vh || !vs) {
    e.length = ~static_cast<uint64>(0);
    return e;
  }
  const unsigned __int128 n = static_cast<unsigned __int128>(e.w) * e.h * e.s + 4;
  e.length = n >> 64 ? ~static_cast<uint64>(0) : static_cast<uint64>(n);
  return e;
}

// pos + n without wrapping.
inline uint64 saturated_add(uint64 pos, uint64 n) {
  return n > ~static_cast<uint64>(0) - pos ? ~static_cast<uint64>(0) : pos + n;
}

namespace object3d_detail {
// The checks and the decoder's walk (buffer_format.cpp). check_Kelm3d is
// the body of Kelm<float>::is_valid_Kelm3d. walk_Kelm3d checks every section
// after the vertices of a buffer whose quick check passed and, with
// allow_surplus, accepts values after the last opacity; message is null or
// 1024 characters.
bool check_Kelm3d(const Kelm<float>& buffer, bool full_check, char* message);
bool walk_Kelm3d(const Kelm<float>& buffer, bool allow_surplus, char* message);

// The vertex-index check of primitive i (n values, the first nidx of them,
// idx, its vertex indices) of an object of V vertices and P primitives, for
// both checkers: false when an index is V or more, with the message naming
// the object ("Kelm3d", "3d object") and the primitive's kind; message is
// null or 1024 characters.
bool check_vertex_indices(const char* object, const unsigned int* idx, unsigned int nidx, unsigned int n,
                          unsigned int V, unsigned int P, unsigned int i, char* message);
}  // namespace object3d_detail

}  // namespace kelm
}  // namespace kelm_library
