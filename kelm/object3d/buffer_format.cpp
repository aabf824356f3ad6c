// The Kelm3d checker: the quick check (sizes, header, counts, minimal length)
// and the full check, which walks every primitive, colour and opacity entry
// once without reading past the end of the buffer.
#include "kelm/object3d/buffer_format.h"

#include <climits>

#include "kelm/core/image.h"
#include "kelm/core/mutex.h"

namespace kelm_library {
namespace kelm {
namespace object3d_detail {

namespace {

// The buffer is one column of floats: six identifying codes, the vertex count V, the primitive
// count P, then vertices, primitives, colours and opacities in that order. check_head validates
// the part whose size is known and reports through a flag whether that settles the matter;
// otherwise walk moves a cursor over the sections of variable length. The first failure formats
// its message, if the caller gave a buffer, and ends the check with false.
const unsigned int message_size = 1024;

// A count of values past the end, as the messages print it.
unsigned int printable(uint64 n) { return n > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(n); }

// The macro returns from the function around it and uses that function's 'message' pointer. A
// non-null message must have room for message_size characters.
#define KELM3D_FAIL(...)                                                  \
  do {                                                                    \
    if (message) kelm::locked_snprintf(message, message_size, __VA_ARGS__); \
    return false;                                                         \
  } while (0)

// Steps of both checks before the walk: sizes, header, and (quick check
// only) the minimal length; then the empty-object and vertex rules. Sets
// V, P and L; 'done' tells that the result is final.
bool check_head(const Kelm<float>& buffer, bool full_check, char* message, unsigned int& V, unsigned int& P,
                uint64& L, bool& done) {
  // Set from the start so that each early return counts as final, failures included; only the last
  // lines clear it.
  done = true;
  // The dimensions are tested first because the header values are read right after.
  if (buffer.width != 1 || buffer.height < Kelm3d_header_length || buffer.depth != 1 || buffer.spectrum != 1 ||
      !buffer.data)
    KELM3D_FAIL("Kelm3d has invalid dimensions (%u,%u,%u,%u)", buffer.width, buffer.height, buffer.depth,
                buffer.spectrum);
  const float* const buf = buffer.data;
  for (unsigned int k = 0; k < 6; ++k) {
    const float code = static_cast<float>(Kelm3d_magic[k]);
    // Each code may carry a fraction, as anything from code up to but not including code + 1
    // passes. The negated form also rejects NaN.
    if (!(buf[k] >= code && buf[k] < code + 1)) KELM3D_FAIL("Kelm3d header not found");
  }
  V = load_packed(buf[6]);
  P = load_packed(buf[7]);
  L = buffer.height;
  if (!full_check) {
    // A primitive needs at least 6 values: a size and one index, three colour values and one
    // opacity. With V = 4 and P = 2 the minimum is 8 + 12 + 12 = 32.
    const uint64 minimal = Kelm3d_header_length + 3ULL * V + 6ULL * P;
    if (L < minimal)
      KELM3D_FAIL("Kelm3d (%u,%u) has only %lu values, while at least %lu values were expected", V, P,
                  static_cast<unsigned long>(L), static_cast<unsigned long>(minimal));
  }
  if (!V) {
    if (P) KELM3D_FAIL("Kelm3d (%u,%u) defines no vertices but %u primitives", 0U, P, P);
    // An object without vertices is valid only as a bare header.
    if (L == Kelm3d_header_length) return true;
    const uint64 more = L - Kelm3d_header_length;
    KELM3D_FAIL("Kelm3d (%u,%u) is an empty object but contains %u value%s more than expected", 0U, 0U,
                printable(more), more == 1 ? "" : "s");
  }
  const uint64 vertices_end = Kelm3d_header_length + 3ULL * V;
  if (vertices_end > L)
    KELM3D_FAIL("Kelm3d (%u,%u) defines only %u vertices data", V, P,
                printable((L - Kelm3d_header_length) / 3));
  // Requiring something after the vertices lets the walk start with its cursor inside the buffer.
  if (vertices_end == L) KELM3D_FAIL("Kelm3d (%u,%u) defines %u vertices but no primitive", V, P, V);
  done = false;
  return true;
}

// The walk after the vertices (V > 0, 8 + 3V < L).
bool walk(const float* buf, uint64 L, unsigned int V, unsigned int P, bool allow_surplus, char* message) {
  uint64 s = Kelm3d_header_length + 3ULL * V;

  // Primitives.
  for (unsigned int i = 0; i < P; ++i) {
    if (s >= L)
      KELM3D_FAIL("Kelm3d (%u,%u) has incomplete primitive data for primitive [%u], %u values missing", V, P, i,
                  1U);
    unsigned int n = 0;
    // The size n counts the values after it, while nidx counts only the vertex indices among them.
    // A size that cannot be read or is not supported gives 0 and fails.
    const bool is_size = read_size(buf[s], n);
    const unsigned int nidx = is_size ? primitive_index_count(n) : 0;
    if (!nidx) KELM3D_FAIL("Kelm3d (%u,%u) defines an invalid primitive [%u] of size %u", V, P, i, n);
    const uint64 end = s + 1 + n;
    // Only the indices have to fit at this point, so that a wrong index is reported before missing
    // texture coordinates. For n = 9 three indices must be there, although the message counts up
    // to the full end.
    if (s + 1 + nidx > L)
      KELM3D_FAIL("Kelm3d (%u,%u) has incomplete primitive data for primitive [%u], %u values missing", V, P, i,
                  printable(end - L));
    unsigned int idx[4];
    for (unsigned int k = 0; k < nidx; ++k) idx[k] = load_packed(buf[s + 1 + k]);
    if (!check_vertex_indices("Kelm3d", idx, nidx, n, V, P, i, message)) return false;
    // Now the rest of the primitive has to fit too, so the cursor never moves past the end.
    if (end > L)
      KELM3D_FAIL("Kelm3d (%u,%u) has incomplete primitive data for primitive [%u], %u values missing", V, P, i,
                  printable(end - L));
    s = end;
  }

  // Colours.
  if (s >= L) KELM3D_FAIL("Kelm3d (%u,%u) defines no color/texture data", V, P);
  for (unsigned int i = 0; i < P; ++i) {
    if (s >= L)
      KELM3D_FAIL("Kelm3d (%u,%u) has incomplete color/texture data for primitive [%u], %u values missing", V, P,
                  i, 3U);
    const Kelm3d_entry e = read_Kelm3d_entry(buf, s, L, 3);
    // A reference must point to an earlier primitive. The first one therefore cannot refer to
    // anything, and chains cannot form a loop.
    if (e.kind == Kelm3d_reference && (!e.is_valid_j || e.w >= i))
      KELM3D_FAIL("Kelm3d (%u,%u) refers to invalid shared sprite/texture indice %u for primitive [%u]", V, P, e.w,
                  i);
    // The length comes from the data and may be huge; a wrapped sum could fall below L and pass
    // the next test, whereas a saturated one cannot.
    s = saturated_add(s, e.length);
    if (s > L)
      KELM3D_FAIL("Kelm3d (%u,%u) has incomplete color/texture data for primitive [%u], %u values missing", V, P,
                  i, printable(s - L));
  }

  // Opacities.
  if (s >= L) KELM3D_FAIL("Kelm3d (%u,%u) defines no opacity data", V, P);
  // Opacities follow the same steps as colours, with one value instead of three for a plain entry
  // and references checked against opacities of earlier primitives.
  for (unsigned int i = 0; i < P; ++i) {
    if (s >= L) KELM3D_FAIL("Kelm3d (%u,%u) has incomplete opacity data for primitive [%u]", V, P, i);
    const Kelm3d_entry e = read_Kelm3d_entry(buf, s, L, 1);
    if (e.kind == Kelm3d_reference && (!e.is_valid_j || e.w >= i))
      KELM3D_FAIL("Kelm3d (%u,%u) refers to invalid shared opacity indice %u for primitive [%u]", V, P, e.w, i);
    s = saturated_add(s, e.length);
    if (s > L) KELM3D_FAIL("Kelm3d (%u,%u) has incomplete opacity data for primitive [%u]", V, P, i);
  }

  // With allow_surplus the values after the last opacity are ignored.
  if (s < L && !allow_surplus) {
    const uint64 more = L - s;
    KELM3D_FAIL("Kelm3d (%u,%u) contains %u value%s more than expected", V, P, printable(more),
                more == 1 ? "" : "s");
  }
  return true;
}

#undef KELM3D_FAIL

}  // namespace

// The indices are checked the same way for all primitives; n only selects the wording of the
// message. The result is false on a bad index even without a message buffer.
bool check_vertex_indices(const char* object, const unsigned int* idx, unsigned int nidx, unsigned int n,
                          unsigned int V, unsigned int P, unsigned int i, char* message) {
  bool is_inside = true;
  for (unsigned int k = 0; k < nidx; ++k)
    if (idx[k] >= V) is_inside = false;
  if (is_inside) return true;
  if (message) {
    switch (n) {
      case 1:
        kelm::locked_snprintf(message, message_size,
                              "%s (%u,%u) refers to invalid vertex indice %u in point primitive [%u]", object, V, P,
                              idx[0], i);
        break;
      // Sizes 6, 9 and 12 are the textured forms of 2, 3 and 4: the indices plus two values per
      // vertex, such as 2 + 4 = 6.
      case 2: case 6:
        kelm::locked_snprintf(message, message_size,
                              "%s (%u,%u) refers to invalid vertex indices (%u,%u) in segment primitive [%u]", object,
                              V, P, idx[0], idx[1], i);
        break;
      case 3: case 9:
        kelm::locked_snprintf(message, message_size,
                              "%s (%u,%u) refers to invalid vertex indices (%u,%u,%u) in triangle primitive [%u]",
                              object, V, P, idx[0], idx[1], idx[2], i);
        break;
      case 4: case 12:
        kelm::locked_snprintf(message, message_size,
                              "%s (%u,%u) refers to invalid vertex indices (%u,%u,%u,%u) in quadrangle primitive [%u]",
                              object, V, P, idx[0], idx[1], idx[2], idx[3], i);
        break;
      // Any other size is worded as a sphere, so the caller must have filled at least two indices.
      default:
        kelm::locked_snprintf(message, message_size,
                              "%s (%u,%u) refers to invalid vertex indices (%u,%u) in sphere primitive [%u]", object,
                              V, P, idx[0], idx[1], i);
    }
  }
  return false;
}

bool check_Kelm3d(const Kelm<float>& buffer, bool full_check, char* message) {
  // Clearing the text first leaves an empty message on success.
  if (message) *message = 0;
  unsigned int V = 0, P = 0;
  uint64 L = 0;
  bool done = false;
  const bool res = check_head(buffer, full_check, message, V, P, L, done);
  // A quick check ends here with the result of the head; a full one goes on unless the head was
  // final.
  if (done || !full_check) return res;
  return walk(buffer.data, L, V, P, false, message);
}

bool walk_Kelm3d(const Kelm<float>& buffer, bool allow_surplus, char* message) {
  if (message) *message = 0;
  unsigned int V = 0, P = 0;
  uint64 L = 0;
  bool done = false;
  // The head is always checked in full mode here, so a short buffer is reported by the walk at the
  // place where the data ends rather than by the minimal length.
  const bool res = check_head(buffer, true, message, V, P, L, done);
  if (done) return res;
  return walk(buffer.data, L, V, P, allow_surplus, message);
}

}  // namespace object3d_detail
}  // namespace kelm
}  // namespace kelm_library
