// Compilation of the readers of pixels and vector elements: i[off], j[off],
// I[off], J[off] (linear offsets), i(x,y,z,c), j(...), I(x,y,z), J(...)
// (coordinates, nearest or linear, with a boundary condition), V[k] and
// V[start,length], and crop(). Readers fill the caller's reference record so
// that the same text can be written to.
#include <cstring>

#include "kelm/math/compile_text.h"
#include "kelm/math/parser.h"

namespace kelm_library {

// Turns the text of a pixel read, a vector element read or a crop into code records and returns
// the slot of the result. The two accessor compilers return ~0U when the text has another form, so
// that a caller can try something else, while operands of a wrong type end in raise(). Arguments
// are compiled first, then the caller's reference record is filled, and the read is emitted last.
// That order matters because emitting may reuse a temporary operand as the result. An image index
// of ~0U stands for the input image.
typedef Kelm<float>::_kelm_math_parser mparser;

using namespace kelm::compile_text;

namespace {

// Temporaries that a reference record names are no longer reused.
void keep_slots(mparser& mp, const unsigned int* ref) {
  // Word 0 is the kind and word 2 the relative flag, so neither names a slot; a flag of 1 could
  // otherwise retype slot 1. Only type 0 is changed. Marking one element of a temporary vector is
  // enough for is_reusable_vector() to refuse the whole vector.
  for (unsigned int k = 1; k < mparser::ref_size; ++k)
    if (k != 2 && ref[k] != ~0U && ref[k] < mp.first_free_slot && mp.slot_types.data[ref[k]] == 0)
      mp.slot_types.data[ref[k]] = -2;
}

}  // namespace

// Tries the offset readers first, then the elements of a vector expression. se is one past the
// closing bracket, and saved_char is the character that belongs there, put back only before an
// error message is built. The result is a slot, or ~0U if no bracket applies.
unsigned int mparser::compile_bracket_accessor(char* ss, char* se, unsigned int depth, unsigned int* p_ref,
                                               bool is_critical, char saved_char) {
  // Kept so that a text which proves not to be an accessor leaves the caller's message context as
  // it was.
  const char* const saved_label = message_label;
  const char* const saved_position = message_position;
  message_label = "Value accessor '[]'";
  message_position = ss;
  // The first '[' moves left over the blanks before it: I [0] reads as I[0].
  char* const q = static_cast<char*>(std::memchr(ss, '[', static_cast<std::size_t>(se - ss)));
  // A swap keeps the length of the text, so later positions stay valid: "I [0]" becomes "I[ 0]",
  // and the test of ss[1] below can succeed.
  if (q) {
    char* b = q;
    while (b > ss && is_blank(b[-1])) --b;
    if (b < q) std::swap(*b, *q);
  }
  const char c0 = ss[0];
  // If the letter is bound to a slot of type 2 or more (length plus one), it names a vector, and
  // i[k] must read an element of it instead of a pixel.
  const unsigned int bound = reserved_name_slots.data[static_cast<unsigned char>(c0)];
  const bool is_bound_to_vector = bound != ~0U && slot_types.data[bound] >= 2;
  const unsigned int lvl = level_at(ss);

  if (ss[1] == '[' && is_one_of(c0, "ijIJ") && !is_bound_to_vector) {
    // Offset readers: [#index,] offset [, boundary].
    const bool is_vector_form = c0 == 'I' || c0 == 'J', is_relative = c0 == 'j' || c0 == 'J';
    char* const end = se - 1;
    char* s = ss + 2;
    while (s < end && is_blank(*s)) ++s;
    const bool has_index = s < end && *s == '#';
    const std::vector<Range> args =
        split_arguments(has_index ? s + 1 : ss + 2, end, lvl + 1, has_index ? 3 : 2);
    unsigned int k = 0, index = ~0U;
    if (has_index) {
      index = compile(args[0].s, args[0].e, depth + 1, nullptr, is_critical);
      if (is_vector_form) check_list(false, ss, se, saved_char);
      k = 1;
    }
    // k is the place of the offset, 0 or 1, so k + 1 is its ordinal in messages. If #index stands
    // alone, the empty range at end is compiled as the offset.
    const unsigned int off = k < args.size() ? compile(args[k].s, args[k].e, depth + 1, nullptr, is_critical)
                                             : compile(end, end, depth + 1, nullptr, is_critical);
    if (is_vector_form) check_type(off, k + 1, 1, 0, ss, se, saved_char);
    const bool has_boundary = k + 1 < args.size();
    unsigned int boundary = default_boundary();
    if (has_boundary) {
      boundary = compile(args[k + 1].s, args[k + 1].e, depth + 1, nullptr, is_critical);
      if (is_vector_form) check_type(boundary, k + 2, 1, 0, ss, se, saved_char);
    }
    // A boundary belongs to reading, so a form that gives one yields no reference. Kind 2 is a
    // scalar offset, kind 4 a vector one. The slots must be kept before the record is emitted:
    // emit_scalar() could otherwise take the slot of off for its result, and the reference would
    // then name a pixel value as the offset.
    if (p_ref && !has_boundary) {
      const unsigned int ref[ref_size] = {is_vector_form ? 4U : 2U, index, is_relative ? 1U : 0U, off, ~0U, ~0U, ~0U};
      std::memcpy(p_ref, ref, sizeof(ref));
      keep_slots(*this, ref);
    }
    if (is_vector_form) {
      // The slots of the result are reserved now, so its length must be known now. read_spectrum()
      // gives -1 for an index that is not constant, and check_vector_size() refuses that as well
      // as 0.
      const int N = read_spectrum(index);
      check_vector_size(N, ss, se, saved_char);
      const unsigned int res = new_vector_slot(static_cast<unsigned int>(N));
      if (!has_index) {
        reads_input = true;
        emit_record({routine_word(is_relative ? mp_Joff : mp_Ioff), res, off, boundary, static_cast<uint64>(N)});
      } else {
        emit_record({routine_word(is_relative ? mp_list_Joff : mp_list_Ioff), res, index, off, boundary,
                     static_cast<uint64>(N)});
      }
      return res;
    }
    if (!has_index) {
      // Without an image the result is slot 0 and no read is emitted; the reference has been
      // filled already.
      if (input_image->is_empty()) return 0;
      reads_input = true;
    } else if (!input_list.width) {
      return 0;
    }
    const unsigned int res = has_index
                                 ? emit_scalar(is_relative ? mp_list_joff : mp_list_ioff, {index, off, boundary})
                                 : emit_scalar(is_relative ? mp_joff : mp_ioff, {off, boundary});
    // The result may be a reused operand of type 0. Type -2 takes it out of further reuse.
    slot_types.data[res] = -2;
    return res;
  }

  // Elements of a vector: V[k], V[start,length].
  char* b = nullptr;
  // Going backwards finds the last bracket at the level of ss: in V[1,4][2], the part V[1,4] is
  // compiled as the vector and [2] applies to it. Brackets inside an index lie deeper and are
  // passed over.
  for (char* p = se - 1; p >= ss; --p)
    if (*p == '[' && level_at(p) == lvl) {
      b = p;
      break;
    }
  if (!b || b == ss) {
    message_label = saved_label;
    message_position = saved_position;
    return ~0U;
  }
  const unsigned int V = compile(ss, b, depth + 1, nullptr, is_critical);
  if (!is_vector(V)) {
    *se = saved_char;
    const Kelm<char> name = cut64(ss, b);
    const Excerpt e = excerpt(ss, se);
    raise("%s: Array brackets used on non-vector variable '%s', in expression '%s%s%s'.", message_label, name.data,
          e.prefix.data, e.text.data, e.suffix.data);
  }
  const unsigned int n = size_of(V);
  const std::vector<Range> args = split_arguments(b + 1, se - 1, lvl + 1, 2);
  if (args.size() == 2) {
    const unsigned int start = compile(args[0].s, args[0].e, depth + 1, nullptr, is_critical);
    const unsigned int length = compile(args[1].s, args[1].e, depth + 1, nullptr, is_critical);
    // The length must be a constant of at least 1, since it sets how many slots the result takes,
    // while start may vary at run time. In the record n and L are plain numbers, V and start are
    // slots.
    check_constant(length, 2, 3, ss, se, saved_char);
    const unsigned int L = static_cast<unsigned int>(kelm::math_detail::int32_of(slot_values.data[length]));
    const unsigned int res = new_vector_slot(L);
    emit_record({routine_word(mp_vector_crop), res, V, n, start, L});
    return res;
  }
  const unsigned int k = compile(args[0].s, args[0].e, depth + 1, nullptr, is_critical);
  // The elements lie in slots V + 1 to V + n, so a constant index needs no record. With V at 50
  // and n = 3, V[2] is slot 53, while V[3] and V[-1] are refused.
  if (is_constant(k)) {
    const std::int32_t i = kelm::math_detail::int32_of(slot_values.data[k]);
    if (i >= 0 && static_cast<unsigned int>(i) < n) return V + 1 + static_cast<unsigned int>(i);
    *se = saved_char;
    const Kelm<char> name = cut64(ss, b);
    const Excerpt e = excerpt(ss, se);
    raise("Out-of-bounds reference '%s[%d]' (vector '%s' has dimension %u), in expression '%s%s%s'.", name.data,
          static_cast<int>(i), name.data, n, e.prefix.data, e.text.data, e.suffix.data);
  }
  // In kind 1, word 2 is a slot, the index, which keep_slots() would skip as a flag; so it is
  // marked here, before emit_scalar() can pick it as the result. Only three words are set.
  if (p_ref) {
    p_ref[0] = 1;
    p_ref[1] = V;
    p_ref[2] = k;
    if (slot_types.data[k] == 0) slot_types.data[k] = -2;
  }
  // The mask 2 has bit 1 set, which tells that operand 1, the length n, is a number. Without it a
  // length of 60 could be taken for slot 60, and a temporary there would be overwritten.
  const unsigned int res = emit_scalar(mp_vector_off, {V, n, k}, 2);
  slot_types.data[res] = -2;
  return res;
}

// Returns ~0U before touching the message context unless one of ijIJ is directly followed by '('.
// Coordinates and options that are not given keep their default slots.
unsigned int mparser::compile_paren_accessor(char* ss, char* se, unsigned int depth, unsigned int* p_ref,
                                             bool is_critical, char saved_char) {
  const char c0 = ss[0];
  if (ss[1] != '(' || !is_one_of(c0, "ijIJ")) return ~0U;
  message_label = "Value accessor '()'";
  message_position = ss;
  const bool is_vector_form = c0 == 'I' || c0 == 'J', is_relative = c0 == 'j' || c0 == 'J';
  const unsigned int lvl = level_at(ss);
  char* const end = se - 1;
  char* s = ss + 2;
  while (s < end && is_blank(*s)) ++s;
  const bool has_index = s < end && *s == '#';
  unsigned int index = ~0U;
  char* args_start = ss + 2;
  if (has_index) {
    const std::vector<Range> first = split_arguments(s + 1, end, lvl + 1, 2);
    index = compile(first[0].s, first[0].e, depth + 1, nullptr, is_critical);
    if (is_vector_form) check_list(false, ss, se, saved_char);
    // The text after the index is split again below, so only its start is needed. With #index
    // alone it equals end and every default stays.
    args_start = first.size() > 1 ? first[1].s : end;
  }
  // Positions, then interpolation and boundary.
  const unsigned int n_positions = is_vector_form ? 3 : 4;
  // Absent coordinates use slots 30 to 33 in the absolute form and slot 0 in the relative one.
  unsigned int pos[4] = {30, 31, 32, 33};
  if (is_relative) pos[0] = pos[1] = pos[2] = pos[3] = 0;
  unsigned int interpolation = default_interpolation(), boundary = default_boundary();
  bool has_options = false;
  char *as = args_start, *ae = end;
  trim(as, ae);
  if (as < ae) {
    // The right limit for the split depends on whether the first value is a vector, which is known
    // only once it is compiled. The text is therefore split again afterwards, but argument 0 is
    // not compiled twice, as that would emit its code twice.
    std::vector<Range> args = split_arguments(args_start, end, lvl + 1);
    const unsigned int X = compile(args[0].s, args[0].e, depth + 1, nullptr, is_critical);
    const unsigned int n = size_of(X);
    unsigned int next;
    if (n) {
      // A short vector leaves the other coordinates at their defaults. In i([5,6],1), x and y come
      // from the vector, z and c stay slots 32 and 33, and 1 is the interpolation.
      for (unsigned int k = 0; k < n_positions && k < n; ++k) pos[k] = X + 1 + k;
      args = split_arguments(args_start, end, lvl + 1, 3);
      next = 1;
    } else {
      args = split_arguments(args_start, end, lvl + 1, n_positions + 2);
      pos[0] = X;
      // With scalars, an option can follow only a full set of coordinates: i(1,2) stops at next =
      // 2 without options, while I(1,2,3,0) stops at 3 and takes 0 as the interpolation.
      for (next = 1; next < n_positions && next < args.size(); ++next)
        pos[next] = compile(args[next].s, args[next].e, depth + 1, nullptr, is_critical);
    }
    if (next < args.size()) {
      interpolation = compile(args[next].s, args[next].e, depth + 1, nullptr, is_critical);
      has_options = true;
    }
    if (next + 1 < args.size()) boundary = compile(args[next + 1].s, args[next + 1].e, depth + 1, nullptr, is_critical);
  }
  // A boundary cannot be given without an interpolation, so one flag covers both, and either makes
  // the form read-only. Kind 3 is scalar, kind 5 a vector without a channel, hence ~0U in the last
  // word.
  if (p_ref && !has_options) {
    const unsigned int ref[ref_size] = {is_vector_form ? 5U : 3U, index, is_relative ? 1U : 0U, pos[0], pos[1], pos[2],
                                        is_vector_form ? ~0U : pos[3]};
    std::memcpy(p_ref, ref, sizeof(ref));
    keep_slots(*this, ref);
  }
  if (is_vector_form) {
    const int N = read_spectrum(index);
    check_vector_size(N, ss, se, saved_char);
    const unsigned int res = new_vector_slot(static_cast<unsigned int>(N));
    if (!has_index) {
      reads_input = true;
      emit_record({routine_word(is_relative ? mp_Jxyz : mp_Ixyz), res, pos[0], pos[1], pos[2], interpolation, boundary,
                   static_cast<uint64>(N)});
    } else {
      emit_record({routine_word(is_relative ? mp_list_Jxyz : mp_list_Ixyz), res, index, pos[0], pos[1], pos[2],
                   interpolation, boundary, static_cast<uint64>(N)});
    }
    return res;
  }
  unsigned int res;
  if (!has_index) {
    if (input_image->is_empty()) return 0;
    reads_input = true;
    res = emit_scalar(is_relative ? mp_jxyzc : mp_ixyzc, {pos[0], pos[1], pos[2], pos[3], interpolation, boundary});
  } else {
    if (!input_list.width) return 0;
    res = emit_scalar(is_relative ? mp_list_jxyzc : mp_list_ixyzc,
                      {index, pos[0], pos[1], pos[2], pos[3], interpolation, boundary});
  }
  slot_types.data[res] = -2;
  return res;
}

// Sorts a flat list of values into positions, sizes and boundary by their count alone, then emits
// one record whose result is a vector of all the cropped values. Positions may vary at run time,
// but sizes may not, as their product is the length of that vector.
unsigned int mparser::compile_crop(char* ss, char* se, unsigned int depth, bool is_critical, char saved_char) {
  message_label = "Function 'crop()'";
  message_position = ss;
  const unsigned int lvl = level_at(ss);
  char* const end = se - 1;
  const bool has_index = ss[5] == '#';
  // ordinal is the place of an argument as the user wrote it, for messages. An index is argument
  // 1, so the values then start at 2.
  unsigned int index = ~0U, ordinal = 1;
  char* args_start = ss + 5;
  if (has_index) {
    const std::vector<Range> first = split_arguments(ss + 6, end, lvl + 1, 2);
    index = compile(first[0].s, first[0].e, depth + 1, nullptr, is_critical);
    check_list(false, ss, se, saved_char);
    args_start = first.size() > 1 ? first[1].s : end;
    ordinal = 2;
  } else {
    reads_input = true;
  }
  // The values given, a vector first argument giving up to four.
  std::vector<unsigned int> a;
  std::vector<unsigned int> ordinals;
  char *as = args_start, *ae = end;
  trim(as, ae);
  if (as < ae) {
    const std::vector<Range> args = split_arguments(args_start, end, lvl + 1);
    for (std::size_t k = 0; k < args.size(); ++k, ++ordinal) {
      const unsigned int slot = compile(args[k].s, args[k].e, depth + 1, nullptr, is_critical);
      if (!k && is_vector(slot)) {
        const unsigned int n = size_of(slot);
        // Elements of the vector share its ordinal: crop([1,2],8,9) gives four values with
        // ordinals 1, 1, 2, 3.
        for (unsigned int l = 0; l < n && l < 4; ++l) {
          a.push_back(slot + 1 + l);
          ordinals.push_back(ordinal);
        }
      } else {
        check_type(slot, ordinal, 1, 0, ss, se, saved_char);
        a.push_back(slot);
        ordinals.push_back(ordinal);
      }
    }
  }
  if (a.size() > 9) {
    *se = saved_char;
    const Excerpt e = excerpt(ss, se);
    raise("%s: Too much arguments specified, in expression '%s%s%s'.", message_label, e.prefix.data, e.text.data,
          e.suffix.data);
  }
  // [x, y, z, c, dx, dy, dz, dc, boundary]; ~0U: a size of the image.
  const unsigned int none = ~0U;
  unsigned int m[9] = {0, 0, 0, 0, none, none, none, none, 0};
  std::size_t size_at[4] = {0, 0, 0, 0};  // positions of the sizes among the values
  const std::size_t k = a.size();
  if (k >= 2) {
    // Positions come first, then as many sizes, and an odd count ends with the boundary. Five
    // values give n_pos = (5 - 2) / 2 + 1 = 2, so they are x, y, dx, dy, boundary.
    const unsigned int n_pos = static_cast<unsigned int>((k - 2) / 2 + 1);  // 1 to 4 coordinates
    for (unsigned int l = 0; l < n_pos; ++l) {
      m[l] = a[l];
      m[4 + l] = a[n_pos + l];
      size_at[l] = n_pos + l;
    }
    m[8] = k % 2 ? a[k - 1] : default_boundary();
  }
  unsigned int sizes[4] = {0, 0, 0, 0};
  bool has_absent = false;
  for (unsigned int l = 0; l < 4; ++l) {
    if (m[4 + l] == none) {
      has_absent = true;
      continue;
    }
    // size_at leads from a size back to its value, and ordinals from there to the argument that
    // the message should name.
    check_constant(m[4 + l], ordinals[size_at[l]], 3, ss, se, saved_char);
    sizes[l] = static_cast<unsigned int>(kelm::math_detail::int32_of(slot_values.data[m[4 + l]]));
  }
  if (has_absent) {
    const Kelm<float>* img = input_image;
    if (has_index) {
      // The index has to be constant only when a size is taken from the image, because that image
      // must then be found while compiling.
      check_constant(index, 1, 1, ss, se, saved_char);
      img = &list_image_at(slot_values.data[index]);
    }
    if (img->is_empty()) {
      *se = saved_char;
      const Excerpt e = excerpt(ss, se);
      raise("%s: Cannot crop empty image when some xyzc-coordinates are unspecified, in expression '%s%s%s'.",
            message_label, e.prefix.data, e.text.data, e.suffix.data);
    }
    const unsigned int dims[4] = {img->width, img->height, img->depth, img->spectrum};
    for (unsigned int l = 0; l < 4; ++l)
      if (m[4 + l] == none) sizes[l] = dims[l];
  }
  // Widening the first factor makes the product 64-bit: sizes of 65536, 65536, 1 and 1 would give
  // 0 in 32 bits and pass the test below.
  const uint64 N = static_cast<uint64>(sizes[0]) * sizes[1] * sizes[2] * sizes[3];
  if (N > 0x7FFFFFFFULL) grow_memory_to(first_free_slot + N + 1);  // fails: too many values
  const unsigned int res = new_vector_slot(static_cast<unsigned int>(N));
  emit_record({routine_word(mp_crop), res, index, m[0], m[1], m[2], m[3], sizes[0], sizes[1], sizes[2], sizes[3],
               m[8]});
  return res;
}

}  // namespace kelm_library
