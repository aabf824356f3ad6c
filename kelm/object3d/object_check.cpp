// The 3D object checker: vertex sizes and list counts (quick check), then
// every primitive's size and vertex indices, every colour's presence and the
// light texture's depth (full check).
#include "kelm/object3d/object_check.h"

#include <climits>

#include "kelm/core/list.h"
#include "kelm/core/mutex.h"
#include "kelm/object3d/buffer_format.h"

namespace kelm_library {
namespace kelm {
namespace object3d_detail {

namespace {

// Bound of every message formatted here; the length of the caller's array cannot be tested, so it
// must be at least this.
const unsigned int message_size = 1024;

// Returns from the enclosing function and uses its message variable. The do-while makes it one
// statement, so it can follow an if without braces.
#define OBJECT3D_FAIL(...)                                                  \
  do {                                                                      \
    if (message) kelm::locked_snprintf(message, message_size, __VA_ARGS__); \
    return false;                                                           \
  } while (0)

// O is the number of opacities (list entries or plain values).
template<typename tc>
bool check(const Kelm<float>& vertices, const KelmList<unsigned int>& primitives, const KelmList<tc>& colors,
           uint64 O, bool full_check, char* message) {
  // Emptied before any test, so that a valid object leaves an empty string and not an earlier
  // reason.
  if (message) *message = 0;
  const unsigned int V = vertices.width, P = primitives.width, K = colors.width;
  if (vertices.is_empty()) {
    // Without vertices the object is valid only when all the lists are empty too.
    if (!P && !K && !O) return true;
    OBJECT3D_FAIL("3d object (%u,%u) defines no vertices but %u primitives, %u colors and %lu opacities", V, P, P, K,
                  static_cast<unsigned long>(O));
  }
  if (vertices.height != 3 || vertices.depth != 1 || vertices.spectrum != 1)
    OBJECT3D_FAIL("3d object (%u,%u) has invalid vertex dimensions (%u,%u,%u,%u)", V, P, vertices.width,
                  vertices.height, vertices.depth, vertices.spectrum);
  // One colour more than the primitives is allowed, for the light texture: 12 primitives take up
  // to 13. The sum is made in 64 bits because P + 1 would wrap to 0 at the largest P.
  if (static_cast<uint64>(K) > static_cast<uint64>(P) + 1) OBJECT3D_FAIL("3d object (%u,%u) defines %u colors", V, P, K);
  // Opacities have no extra entry. The encoder relies on this bound when it computes P - NO
  // without a sign.
  if (O > P) OBJECT3D_FAIL("3d object (%u,%u) defines %lu opacities", V, P, static_cast<unsigned long>(O));
  if (!full_check) return true;

  for (unsigned int i = 0; i < P; ++i) {
    const Kelm<unsigned int>& primitive = primitives[i];
    const uint64 n = primitive.data ? primitive.size() : 0;
    // The size is compared with 12 before it is narrowed, otherwise a size of 2^32 + 3 would pass
    // for 3. A count of 0 marks a size that no primitive has.
    const unsigned int nidx = n <= 12 ? primitive_index_count(static_cast<unsigned int>(n)) : 0;
    if (!nidx)
      OBJECT3D_FAIL("3d object (%u,%u) defines an invalid primitive [%u] of size %u", V, P, i,
                    n > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(n));
    // The callee gets message itself, so a failure returns here without the macro.
    if (!check_vertex_indices("3d object", primitive.data, nidx, static_cast<unsigned int>(n), V, P, i, message))
      return false;
  }
  // Runs to K, so a light texture must hold data too; primitives without a colour entry are no
  // error.
  for (unsigned int i = 0; i < K; ++i)
    if (colors[i].is_empty()) OBJECT3D_FAIL("3d object (%u,%u) defines no color for primitive [%u]", V, P, i);
  if (K == static_cast<uint64>(P) + 1 && colors[P].depth != 1) {
    const Kelm<tc>& light = colors[P];
    OBJECT3D_FAIL("3d object (%u,%u) defines an invalid light texture (%u,%u,%u,%u)", V, P, light.width,
                  light.height, light.depth, light.spectrum);
  }
  return true;
}

#undef OBJECT3D_FAIL

}  // namespace

// Opacity entries are only counted, even by the full check.
bool check_object3d(const Kelm<float>& vertices, const KelmList<unsigned int>& primitives,
                    const KelmList<float>& colors, const KelmList<float>& opacities, bool full_check,
                    char* message) {
  return check(vertices, primitives, colors, opacities.width, full_check, message);
}

bool check_object3d(const Kelm<float>& vertices, const KelmList<unsigned int>& primitives,
                    const KelmList<unsigned char>& colors, const KelmList<float>& opacities, bool full_check,
                    char* message) {
  return check(vertices, primitives, colors, opacities.width, full_check, message);
}

// The count stays in 64 bits until it is compared with P; the encoder narrows it only after this
// check.
bool check_object3d(const Kelm<float>& vertices, const KelmList<unsigned int>& primitives,
                    const KelmList<float>& colors, const Kelm<float>& opacities, bool full_check, char* message) {
  return check(vertices, primitives, colors, opacities.data ? opacities.size() : 0, full_check, message);
}

}  // namespace object3d_detail
}  // namespace kelm
}  // namespace kelm_library
