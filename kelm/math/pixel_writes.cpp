// Compilation of the assignments that write pixels: i[off], j[off], I[off],
// J[off] (linear offsets) and i(x,y,z,c), j(...), I(x,y,z), J(...)
// (coordinates), each optionally on an image of the output list (#index).
// The value is a scalar, or for I and J a vector of the image's spectrum.
#include <cstring>

#include "kelm/math/compile_text.h"
#include "kelm/math/parser.h"

namespace kelm_library {

// Compiles an assignment to pixels: the target text gives a reference record, the right-hand side
// gives a value slot, and emit_pixel_write() receives both. The reference has the layout that the
// pixel readers use, so a caller that passes p_ref gets the same kind of record from either. The
// assigned value's slot is the result of the whole expression. Two helpers shared with the readers
// find a list image and its spectrum at compile time.
typedef Kelm<float>::_kelm_math_parser mparser;

using namespace kelm::compile_text;

// Gives -1 when the index is not constant and 0 when the input list is empty, which
// check_vector_size() turns into errors. Larger spectra are capped to fit the int.
int mparser::read_spectrum(unsigned int index) const {
  if (index == ~0U) return input_image->spectrum > 0x7FFFFFFFU ? 0x7FFFFFFF : static_cast<int>(input_image->spectrum);
  if (!is_constant(index)) return -1;
  if (!input_list.width) return 0;
  const unsigned int S = list_image_at(slot_values.data[index]).spectrum;
  return S > 0x7FFFFFFFU ? 0x7FFFFFFF : static_cast<int>(S);
}

// The index wraps around in both directions: with 4 images, 5 gives 5 % 4 = 1, and -1 gives (-1 +
// 4) % 4 = 3. The list must not be empty, or the modulo divides by zero.
const Kelm<float>& mparser::list_image_at(double index) const {
  const std::int64_t n = input_list.width;
  return input_list.data[((kelm::math_detail::int64_of(index) % n) + n) % n];
}

unsigned int mparser::compile_pixel_write(char* ts, char* te, char* rs, char* se, unsigned int depth,
                                          unsigned int* p_ref, bool is_critical, const char* ss, char saved_char) {
  const char letter = ts[0];
  const bool is_bracket = ts[1] == '[', is_vector_form = letter == 'I' || letter == 'J';
  const bool is_relative = letter == 'j' || letter == 'J';
  const unsigned int arg_level = level_at(ts) + 1;
  char* beg = ts + 2;
  char* const end = te - 1;
  while (beg < end && is_blank(*beg)) ++beg;
  // The image index: #index up to the first comma.
  unsigned int index = ~0U;
  const bool has_index = beg < end && *beg == '#';
  std::vector<Range> args;
  if (has_index) {
    args = split_arguments(beg + 1, end, arg_level, 2);
    index = compile(args[0].s, args[0].e, depth + 1, nullptr, is_critical);
    check_list(true, ss, se, saved_char);
    // From here args holds at most one range, everything after the index.
    args.erase(args.begin());
  } else {
    args.push_back({ts + 2, end});
  }
  unsigned int ref[ref_size] = {0, index, is_relative ? 1U : 0U, ~0U, ~0U, ~0U, ~0U};
  unsigned int v;
  if (is_bracket) {
    // Offset, then value.
    const Range off_range = args.empty() ? Range{end, end} : args[0];
    // The order of compilation is the order of the emitted code: the offset comes before the value
    // here, but the coordinates come after it below.
    const unsigned int off = compile(off_range.s, off_range.e, depth + 1, nullptr, is_critical);
    check_type(off, 0, 1, 0, ss, se, saved_char);
    v = compile(rs, se, depth + 1, nullptr, is_critical);
    ref[0] = 2;
    ref[3] = off;
  } else {
    // Value, then coordinates.
    v = compile(rs, se, depth + 1, nullptr, is_critical);
    unsigned int xyzc[4] = {30, 31, 32, 33};
    if (is_relative) xyzc[0] = xyzc[1] = xyzc[2] = xyzc[3] = 0;
    char *cs = args.empty() ? end : args[0].s, *ce = args.empty() ? end : args[0].e;
    trim(cs, ce);
    if (cs < ce) {
      const std::vector<Range> coords = split_arguments(args[0].s, args[0].e, arg_level, 4);
      const unsigned int first = compile(coords[0].s, coords[0].e, depth + 1, nullptr, is_critical);
      const unsigned int n = size_of(first);
      if (n) {
        for (unsigned int k = 0; k < 4 && k < n; ++k) xyzc[k] = first + 1 + k;
      } else {
        xyzc[0] = first;
        for (unsigned int k = 1; k < coords.size(); ++k)
          xyzc[k] = compile(coords[k].s, coords[k].e, depth + 1, nullptr, is_critical);
      }
    }
    ref[0] = 3;
    for (unsigned int k = 0; k < 4; ++k) ref[3 + k] = xyzc[k];
  }
  // Only a vector value needs the spectrum, so a scalar passes here even if the index is not
  // constant.
  if (is_vector(v)) {
    const int N = read_spectrum(index);
    check_vector_size(N, ss, se, saved_char);
    check_type(v, 2, is_vector_form ? 3 : 1, static_cast<unsigned int>(N), ss, se, saved_char);
  } else {
    check_type(v, 2, 1, 0, ss, se, saved_char);
  }
  if (is_vector_form) ref[0] += 2;
  if (p_ref) {
    std::memcpy(p_ref, ref, sizeof(ref));
    const unsigned int n = size_of(v);
    // With these marks neither the returned value nor the slots named by the reference are reused
    // as scratch; word 2 is a flag and is skipped.
    for (unsigned int k = 1; k <= n; ++k) slot_types.data[v + k] = -1;
    if (slot_types.data[v] == 0) slot_types.data[v] = -2;
    for (unsigned int k = 1; k < ref_size; ++k)
      if (k != 2 && ref[k] != ~0U && ref[k] < first_free_slot && slot_types.data[ref[k]] == 0)
        slot_types.data[ref[k]] = -2;
  }
  emit_pixel_write(ref, v);
  return v;
}

}  // namespace kelm_library
