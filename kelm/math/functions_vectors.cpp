// Compilation of the functions on vectors and list images: copy(), cross(),
// dot(), find(), resize(), reverse(), same(), shift(), size(), sort() and
// stats(). Sizes and defaults are settled here and travel in the records as
// immediates.
#include <cstring>
#include <vector>

#include "kelm/math/compile_text.h"
#include "kelm/math/parser.h"

namespace kelm_library {

// Compiles calls on vectors and, where a '#' follows the parenthesis, on images of the list. A
// handler splits the text between the parentheses, compiles the pieces, checks their types,
// allocates the result and emits one record with the slots and sizes the routine needs. Sizes are
// part of the record, so an argument that sets the size of a result must be a constant. copy()
// returns its target, the list forms of resize() and sort() return nan_slot, and size() needs no
// record of its own.
typedef Kelm<float>::_kelm_math_parser mparser;

using namespace kelm::compile_text;

unsigned int mparser::compile_fn_vectors(char* ss, char* se, unsigned int depth, unsigned int* p_ref,
                                         bool is_critical, char saved_char) {
  // The handlers step over these names by fixed offsets, such as ss + 7 for "resize(", so name and
  // offset must change together.
  static const Fn_entry functions[] = {
    {"copy(", &mparser::fn_copy},       {"cross(", &mparser::fn_cross},     {"dot(", &mparser::fn_dot},
    {"find(", &mparser::fn_find},       {"resize(", &mparser::fn_resize},   {"reverse(", &mparser::fn_reverse},
    {"same(", &mparser::fn_same},       {"shift(", &mparser::fn_shift},     {"size(", &mparser::fn_size},
    {"sort(", &mparser::fn_sort},       {"stats(", &mparser::fn_stats},
  };
  return compile_fn_table(functions, sizeof(functions) / sizeof(*functions), ss, se, depth, p_ref, is_critical,
                          saved_char);
}

unsigned int mparser::fn_copy(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                              char saved_char) {
  char* const end = se - 1;
  set_fn_label(ss, "Function 'copy()'");
  const std::vector<Range> args = split_arguments(ss + 5, end, level_at(ss) + 1, 6);
  // Room for two reference descriptions, the target's first and the source's after it; compile()
  // resets both before it fills them.
  unsigned int refs[2 * ref_size];
  const unsigned int target = compile(args[0].s, args[0].e, depth + 1, refs, is_critical);
  // A missing source becomes an empty range, on which compile() raises its "Missing argument"
  // error; no separate count of the arguments is needed.
  const Range src = args.size() > 1 ? args[1] : Range{end, end};
  const unsigned int source = compile(src.s, src.e, depth + 1, refs + ref_size, is_critical);
  // The defaults are slots, not values: the count is the size of a vector source, or slot 1 (the
  // constant 1) for a scalar, and the other three options are slot 1 as well.
  unsigned int opts[4] = {is_vector(source) ? constant_slot(size_of(source)) : 1U, 1, 1, 1};
  for (std::size_t k = 2; k < args.size(); ++k) {
    // Argument k lands in opts[k - 2]. The split stops at six pieces, so k is at most 5 and the
    // index at most 3.
    opts[k - 2] = compile_fn_arg(args[k], depth, is_critical);
    check_fn_scalar(opts[k - 2], static_cast<unsigned int>(k + 1), ss, se, saved_char);
  }
  // The elements of a vector begin one slot after the vector's own slot: a target in slot 40 is
  // written from slot 41 on. When refs[0] is set the target is a reference, and the slot is passed
  // unchanged. The source is treated in the same way.
  const unsigned int first_target = is_vector(target) && !refs[0] ? target + 1 : target;
  const unsigned int first_source = is_vector(source) && !refs[ref_size] ? source + 1 : source;
  // The layout is fixed: 4 leading words, 4 options and two descriptions of 7 entries, 4 + 4 + 14
  // = 22. A larger ref_size would need a larger record.
  uint64* const rec = new_record(22);
  rec[0] = routine_word(mp_memcopy);
  rec[1] = target;
  rec[2] = first_target;
  rec[3] = first_source;
  for (unsigned int k = 0; k < 4; ++k) rec[4 + k] = opts[k];
  for (unsigned int k = 0; k < 2 * ref_size; ++k) rec[8 + k] = refs[k];
  // The call has the value of its target, so no new slot is allocated.
  return target;
}

unsigned int mparser::fn_cross(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                               char saved_char) {
  char* const end = se - 1;
  set_fn_label(ss, "Function 'cross()'");
  const std::vector<Range> args = split_arguments(ss + 6, end, level_at(ss) + 1, 2);
  const unsigned int a = compile_fn_arg(args[0], depth, is_critical);
  const unsigned int b = compile_fn_arg(args.size() > 1 ? args[1] : Range{end, end}, depth, is_critical);
  // Both operands must be vectors of size 3, the size given to the result below.
  check_type(a, 1, 2, 3, ss, se, saved_char);
  check_type(b, 2, 2, 3, ss, se, saved_char);
  const unsigned int res = new_vector_slot(3);
  emit_record({routine_word(mp_cross), res, a, b});
  return res;
}

unsigned int mparser::fn_dot(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                             char saved_char) {
  char* const end = se - 1;
  set_fn_label(ss, "Function 'dot()'");
  const std::vector<Range> args = split_arguments(ss + 4, end, level_at(ss) + 1, 2);
  const unsigned int a = compile_fn_arg(args[0], depth, is_critical);
  const unsigned int b = compile_fn_arg(args.size() > 1 ? args[1] : Range{end, end}, depth, is_critical);
  check_type(a, 1, 2, 0, ss, se, saved_char);
  // B must have A's size: the routine reads size(A) values of both.
  check_type(b, 2, 2, size_of(a), ss, se, saved_char);
  // The common size travels once, as the check above has made both sizes equal.
  return emit_scalar(mp_dot, {a, b, size_of(a)}, 4);
}

unsigned int mparser::fn_find(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                              char saved_char) {
  char* const end = se - 1;
  set_fn_label(ss, "Function 'find()'");
  char* const inner = ss + 5;
  // A '#' directly after the parenthesis selects an image of the list. It is skipped before
  // splitting, so that the first piece is the plain index expression.
  const bool is_image = *inner == '#';
  const std::vector<Range> args = split_arguments(is_image ? inner + 1 : inner, end, level_at(ss) + 1, 4);
  const unsigned int a = compile_fn_arg(args[0], depth, is_critical);
  if (is_image) check_list(false, ss, se, saved_char);
  else check_type(a, 1, 2, 0, ss, se, saved_char);
  const unsigned int b = compile_fn_arg(args.size() > 1 ? args[1] : Range{end, end}, depth, is_critical);
  // Defaults are slot 1 for the direction and nan_slot for the start. The NaN lets the routine
  // tell an omitted start from a given position.
  unsigned int direction = 1, start = nan_slot;
  if (args.size() > 2) {
    direction = compile_fn_arg(args[2], depth, is_critical);
    check_fn_scalar(direction, 3, ss, se, saved_char);
  }
  if (args.size() > 3) {
    start = compile_fn_arg(args[3], depth, is_critical);
    check_fn_scalar(start, 4, ss, se, saved_char);
  }
  // Two choices give four routines: a list image or a vector to search, and a single value or a
  // sequence to look for. Sizes are passed for vectors; for a list image the record holds just the
  // index slot.
  if (is_image) {
    if (is_vector(b)) return emit_scalar(mp_list_find_seq, {a, b, size_of(b), direction, start}, 4);
    return emit_scalar(mp_list_find, {a, b, direction, start});
  }
  if (is_vector(b)) return emit_scalar(mp_find_seq, {a, size_of(a), b, size_of(b), direction, start}, 10);
  return emit_scalar(mp_find, {a, size_of(a), b, direction, start}, 2);
}

unsigned int mparser::fn_resize(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                                char saved_char) {
  char* const end = se - 1;
  const unsigned int lvl = level_at(ss) + 1;
  set_fn_label(ss, "Function 'resize()'");
  char* const inner = ss + 7;
  if (*inner == '#') {
    // This split has no limit on the pieces, so that surplus arguments can be counted and reported
    // below rather than run together in the last piece.
    std::vector<Range> args = split_arguments(inner + 1, end, lvl);
    const unsigned int index = compile_fn_arg(args[0], depth, is_critical);
    check_list(true, ss, se, saved_char);
    // The upper limit protects the fixed array below: with 11 pieces the last k is 10 and the last
    // entry written is rec[12], the end of its 13 words. The test must therefore stay before the
    // loop.
    if (args.size() < 2 || args.size() > 11) {
      *se = saved_char;
      const Excerpt e = excerpt(ss, se);
      raise("%s: %s arguments, in expression '%s%s%s'.", message_label, args.size() < 2 ? "Missing" : "Too much",
            e.prefix.data, e.text.data, e.suffix.data);
    }
    // Preset with the defaults, which given arguments then overwrite. Entries 3 to 6 start as ~0U
    // for "not given", entry 7 as slot 1 and the remaining ones as slot 0.
    uint64 rec[13] = {routine_word(mp_image_resize), nan_slot, index, ~0U, ~0U, ~0U, ~0U, 1, 0, 0, 0, 0, 0};
    for (std::size_t k = 1; k < args.size(); ++k) {
      const unsigned int v = compile_fn_arg(args[k], depth, is_critical);
      check_fn_scalar(v, static_cast<unsigned int>(k + 1), ss, se, saved_char);
      // resize(#0,64,32) fills rec[3] and rec[4] and leaves rec[5] and rec[6] at ~0U.
      rec[2 + k] = v;
    }
    uint64* const r = new_record(13);
    std::memcpy(r, rec, sizeof(rec));
    // The list form is used for its effect, and its value is NaN.
    return nan_slot;
  }
  const std::vector<Range> args = split_arguments(inner, end, lvl, 4);
  const unsigned int a = compile_fn_arg(args[0], depth, is_critical);
  const unsigned int size = compile_fn_arg(args.size() > 1 ? args[1] : Range{end, end}, depth, is_critical);
  // Omitted options are slots of constants: 1 for the interpolation, 0 for the boundary.
  const unsigned int interpolation = args.size() > 2 ? compile_fn_arg(args[2], depth, is_critical) : 1;
  const unsigned int boundary = args.size() > 3 ? compile_fn_arg(args[3], depth, is_critical) : 0;
  // The size must be known now, because the result is allocated from its value; reading
  // slot_values below makes sense for a constant only.
  check_constant(size, 2, 3, ss, se, saved_char);
  check_fn_scalar(interpolation, 3, ss, se, saved_char);
  check_fn_scalar(boundary, 4, ss, se, saved_char);
  const unsigned int N = static_cast<unsigned int>(kelm::math_detail::int32_of(slot_values.data[size]));
  const unsigned int res = new_vector_slot(N);
  // The first argument has no type check: a scalar is accepted and travels with size 0.
  emit_record({routine_word(mp_vector_resize), res, N, a, size_of(a), interpolation, boundary});
  return res;
}

unsigned int mparser::fn_reverse(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                                 char) {
  set_fn_label(ss, "Function 'reverse()'");
  // The whole text between the parentheses is compiled as one expression, without a split at
  // commas.
  const unsigned int a = compile(ss + 8, se - 1, depth + 1, nullptr, is_critical);
  // A scalar reversed is itself, so its slot is returned and no record is emitted.
  if (!is_vector(a)) return a;
  const unsigned int res = new_vector_slot(size_of(a));
  emit_record({routine_word(mp_vector_reverse), res, a, size_of(a)});
  return res;
}

unsigned int mparser::fn_same(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                              char saved_char) {
  char* const end = se - 1;
  set_fn_label(ss, "Function 'same()'");
  const std::vector<Range> args = split_arguments(ss + 5, end, level_at(ss) + 1, 4);
  const unsigned int a = compile_fn_arg(args[0], depth, is_critical);
  const unsigned int b = compile_fn_arg(args.size() > 1 ? args[1] : Range{end, end}, depth, is_critical);
  // Both defaults are slot numbers, not values: slot 11 for the count and slot 1 for the case
  // flag.
  unsigned int count = 11, case_flag = 1;
  if (args.size() > 2) {
    count = compile_fn_arg(args[2], depth, is_critical);
    check_fn_scalar(count, 3, ss, se, saved_char);
  }
  if (args.size() > 3) case_flag = compile_fn_arg(args[3], depth, is_critical);
  // Both sizes are passed, so vectors of different sizes, or a vector and a scalar (size 0), may
  // be compared.
  return emit_scalar(mp_vector_eq, {a, size_of(a), b, size_of(b), count, case_flag}, 10);
}

unsigned int mparser::fn_shift(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                               char saved_char) {
  set_fn_label(ss, "Function 'shift()'");
  const std::vector<Range> args = split_arguments(ss + 6, se - 1, level_at(ss) + 1, 3);
  const unsigned int a = compile_fn_arg(args[0], depth, is_critical);
  // shift(v) alone means an offset of 1 and a boundary of 0, again given as slots.
  const unsigned int offset = args.size() > 1 ? compile_fn_arg(args[1], depth, is_critical) : 1;
  const unsigned int boundary = args.size() > 2 ? compile_fn_arg(args[2], depth, is_critical) : 0;
  check_type(a, 1, 2, 0, ss, se, saved_char);
  check_fn_scalar(offset, 2, ss, se, saved_char);
  check_fn_scalar(boundary, 3, ss, se, saved_char);
  const unsigned int res = new_vector_slot(size_of(a));
  emit_record({routine_word(mp_shift), res, a, size_of(a), offset, boundary});
  return res;
}

unsigned int mparser::fn_size(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical, char) {
  set_fn_label(ss, "Function 'size()'");
  const unsigned int a = compile(ss + 5, se - 1, depth + 1, nullptr, is_critical);
  // The answer is a constant that later code can fold; a scalar gives 0. The argument is still
  // compiled in full, since its type is known only afterwards, and records it emits stay in the
  // program.
  return constant_slot(size_of(a));
}

unsigned int mparser::fn_sort(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                              char saved_char) {
  char* const end = se - 1;
  const unsigned int lvl = level_at(ss) + 1;
  set_fn_label(ss, "Function 'sort()'");
  char* const inner = ss + 5;
  // List form: the image is sorted in place of producing a vector, so the value of the call is
  // NaN. The third argument is an axis here, but a chunk size in the vector form below.
  if (*inner == '#') {
    const std::vector<Range> args = split_arguments(inner + 1, end, lvl, 3);
    const unsigned int index = compile_fn_arg(args[0], depth, is_critical);
    const unsigned int increasing = args.size() > 1 ? compile_fn_arg(args[1], depth, is_critical) : 1;
    const unsigned int axis = args.size() > 2 ? compile_fn_arg(args[2], depth, is_critical) : 11;
    check_fn_scalar(increasing, 2, ss, se, saved_char);
    check_fn_scalar(axis, 3, ss, se, saved_char);
    check_list(true, ss, se, saved_char);
    emit_record({routine_word(mp_image_sort), nan_slot, index, increasing, axis});
    return nan_slot;
  }
  const std::vector<Range> args = split_arguments(inner, end, lvl, 3);
  const unsigned int a = compile_fn_arg(args[0], depth, is_critical);
  const unsigned int increasing = args.size() > 1 ? compile_fn_arg(args[1], depth, is_critical) : 1;
  const unsigned int chunk = args.size() > 2 ? compile_fn_arg(args[2], depth, is_critical) : 1;
  check_type(a, 1, 2, 0, ss, se, saved_char);
  check_fn_scalar(increasing, 2, ss, se, saved_char);
  // The chunk size goes into the record as a number, not as a slot, and is tested against the
  // vector size below; both need its value while compiling.
  check_constant(chunk, 3, 3, ss, se, saved_char);
  const unsigned int n = size_of(a);
  const unsigned int c = static_cast<unsigned int>(kelm::math_detail::int32_of(slot_values.data[chunk]));
  // The chunks must fill the vector exactly. For 12 elements a chunk of 3 passes, as 12 % 3 is 0,
  // while a chunk of 5 leaves 2 and is refused. The terminator at *se is put back first, so that
  // the excerpt shows the text as it was written.
  if (n % c) {
    *se = saved_char;
    const Kelm<char> tname = type_name(a);
    const Excerpt e = excerpt(ss, se);
    raise("%s: Invalid specified chunk size (%u) for first argument ('%s'), in expression '%s%s%s'.", message_label,
          c, tname.data, e.prefix.data, e.text.data, e.suffix.data);
  }
  // Sorting goes to a new vector of the same size, and the argument keeps its order.
  const unsigned int res = new_vector_slot(n);
  emit_record({routine_word(mp_sort), res, a, n, increasing, c});
  return res;
}

// stats() of the input image, or stats(#ind) of a list image; any other
// form is left to the next group.
unsigned int mparser::fn_stats(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                               char saved_char) {
  char* const end = se - 1;
  char* const inner = ss + 6;
  // Declines before the label is set or anything is compiled, so the next group starts from an
  // unchanged state.
  if (inner != end && *inner != '#') return ~0U;
  set_fn_label(ss, "Function 'stats()'");
  // ~0U in the record means the input image; otherwise the entry is the slot of the list index.
  unsigned int index = ~0U;
  if (inner != end) {
    index = compile(inner + 1, end, depth + 1, nullptr, is_critical);
    check_list(false, ss, se, saved_char);
  }
  const unsigned int res = new_vector_slot(14);
  emit_record({routine_word(mp_image_stats), res, index});
  return res;
}

}  // namespace kelm_library
