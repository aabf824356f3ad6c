// Compilation of the functions on vectors and list images: copy(), cross(),
// dot(), find(), resize(), reverse(), same(), shift(), size(), sort() and
// stats(). Sizes and defaults are settled here and travel in the records as
// immediates.
#include <cstring>
#include <vector>

#include "kelm/math/compile_text.h"
#include "kelm/math/parser.h"

namespace kelm_library {

typedef Kelm<float>::_kelm_math_parser mparser;

using namespace kelm::compile_text;

unsigned int mparser::compile_fn_vectors(char* ss, char* se, unsigned int depth, bool is_critical,
                                         char saved_char) {
  char* const end = se - 1;
  const unsigned int lvl = level_at(ss) + 1;
  const auto set_label = [&](const char* label) {
    message_label = label;
    message_position = ss;
  };
  const auto compile_arg = [&](const Range& a) { return compile(a.s, a.e, depth + 1, nullptr, is_critical); };
  const auto scalar = [&](unsigned int slot, unsigned int ordinal) {
    check_type(slot, ordinal, 1, 0, ss, se, saved_char);
  };

  switch (*ss) {
    case 'c':
      if (starts_with(ss, se, "copy(")) {
        set_label("Function 'copy()'");
        const std::vector<Range> args = split_arguments(ss + 5, end, lvl, 6);
        unsigned int refs[2 * ref_size];
        const unsigned int target = compile(args[0].s, args[0].e, depth + 1, refs, is_critical);
        const Range src = args.size() > 1 ? args[1] : Range{end, end};
        const unsigned int source = compile(src.s, src.e, depth + 1, refs + ref_size, is_critical);
        unsigned int opts[4] = {is_vector(source) ? constant_slot(size_of(source)) : 1U, 1, 1, 1};
        for (std::size_t k = 2; k < args.size(); ++k) {
          opts[k - 2] = compile_arg(args[k]);
          scalar(opts[k - 2], static_cast<unsigned int>(k + 1));
        }
        const unsigned int first_target = is_vector(target) && !refs[0] ? target + 1 : target;
        const unsigned int first_source = is_vector(source) && !refs[ref_size] ? source + 1 : source;
        uint64* const rec = new_record(22);
        rec[0] = routine_word(mp_memcopy);
        rec[1] = target;
        rec[2] = first_target;
        rec[3] = first_source;
        for (unsigned int k = 0; k < 4; ++k) rec[4 + k] = opts[k];
        for (unsigned int k = 0; k < 2 * ref_size; ++k) rec[8 + k] = refs[k];
        return target;
      }
      if (starts_with(ss, se, "cross(")) {
        set_label("Function 'cross()'");
        const std::vector<Range> args = split_arguments(ss + 6, end, lvl, 2);
        const unsigned int a = compile_arg(args[0]);
        const unsigned int b = compile_arg(args.size() > 1 ? args[1] : Range{end, end});
        check_type(a, 1, 2, 3, ss, se, saved_char);
        check_type(b, 2, 2, 3, ss, se, saved_char);
        const unsigned int res = new_vector_slot(3);
        emit_record({routine_word(mp_cross), res, a, b});
        return res;
      }
      break;
    case 'd':
      if (starts_with(ss, se, "dot(")) {
        set_label("Function 'dot()'");
        const std::vector<Range> args = split_arguments(ss + 4, end, lvl, 2);
        const unsigned int a = compile_arg(args[0]);
        const unsigned int b = compile_arg(args.size() > 1 ? args[1] : Range{end, end});
        check_type(a, 1, 2, 0, ss, se, saved_char);
        // B must have A's size: the routine reads size(A) values of both.
        check_type(b, 2, 2, size_of(a), ss, se, saved_char);
        return emit_scalar(mp_dot, {a, b, size_of(a)}, 4);
      }
      break;
    case 'f':
      if (starts_with(ss, se, "find(")) {
        set_label("Function 'find()'");
        char* const inner = ss + 5;
        const bool is_image = *inner == '#';
        const std::vector<Range> args = split_arguments(is_image ? inner + 1 : inner, end, lvl, 4);
        const unsigned int a = compile_arg(args[0]);
        if (is_image) check_list(false, ss, se, saved_char);
        else check_type(a, 1, 2, 0, ss, se, saved_char);
        const unsigned int b = compile_arg(args.size() > 1 ? args[1] : Range{end, end});
        unsigned int direction = 1, start = nan_slot;
        if (args.size() > 2) {
          direction = compile_arg(args[2]);
          scalar(direction, 3);
        }
        if (args.size() > 3) {
          start = compile_arg(args[3]);
          scalar(start, 4);
        }
        if (is_image) {
          if (is_vector(b)) return emit_scalar(mp_list_find_seq, {a, b, size_of(b), direction, start}, 4);
          return emit_scalar(mp_list_find, {a, b, direction, start});
        }
        if (is_vector(b)) return emit_scalar(mp_find_seq, {a, size_of(a), b, size_of(b), direction, start}, 10);
        return emit_scalar(mp_find, {a, size_of(a), b, direction, start}, 2);
      }
      break;
    case 'r':
      if (starts_with(ss, se, "resize(")) {
        set_label("Function 'resize()'");
        char* const inner = ss + 7;
        if (*inner == '#') {
          std::vector<Range> args = split_arguments(inner + 1, end, lvl);
          const unsigned int index = compile_arg(args[0]);
          check_list(true, ss, se, saved_char);
          if (args.size() < 2 || args.size() > 11) {
            *se = saved_char;
            const Excerpt e = excerpt(ss, se);
            raise("%s: %s arguments, in expression '%s%s%s'.", message_label,
                  args.size() < 2 ? "Missing" : "Too much", e.prefix.data, e.text.data, e.suffix.data);
          }
          uint64 rec[13] = {routine_word(mp_image_resize), nan_slot, index, ~0U, ~0U, ~0U, ~0U, 1, 0, 0, 0, 0, 0};
          for (std::size_t k = 1; k < args.size(); ++k) {
            const unsigned int v = compile_arg(args[k]);
            scalar(v, static_cast<unsigned int>(k + 1));
            rec[2 + k] = v;
          }
          uint64* const r = new_record(13);
          std::memcpy(r, rec, sizeof(rec));
          return nan_slot;
        }
        const std::vector<Range> args = split_arguments(inner, end, lvl, 4);
        const unsigned int a = compile_arg(args[0]);
        const unsigned int size = compile_arg(args.size() > 1 ? args[1] : Range{end, end});
        const unsigned int interpolation = args.size() > 2 ? compile_arg(args[2]) : 1;
        const unsigned int boundary = args.size() > 3 ? compile_arg(args[3]) : 0;
        check_constant(size, 2, 3, ss, se, saved_char);
        scalar(interpolation, 3);
        scalar(boundary, 4);
        const unsigned int N = static_cast<unsigned int>(kelm::math_detail::int32_of(slot_values.data[size]));
        const unsigned int res = new_vector_slot(N);
        emit_record({routine_word(mp_vector_resize), res, N, a, size_of(a), interpolation, boundary});
        return res;
      }
      if (starts_with(ss, se, "reverse(")) {
        set_label("Function 'reverse()'");
        const unsigned int a = compile(ss + 8, end, depth + 1, nullptr, is_critical);
        if (!is_vector(a)) return a;
        const unsigned int res = new_vector_slot(size_of(a));
        emit_record({routine_word(mp_vector_reverse), res, a, size_of(a)});
        return res;
      }
      break;
    case 's':
      if (starts_with(ss, se, "same(")) {
        set_label("Function 'same()'");
        const std::vector<Range> args = split_arguments(ss + 5, end, lvl, 4);
        const unsigned int a = compile_arg(args[0]);
        const unsigned int b = compile_arg(args.size() > 1 ? args[1] : Range{end, end});
        unsigned int count = 11, case_flag = 1;
        if (args.size() > 2) {
          count = compile_arg(args[2]);
          scalar(count, 3);
        }
        if (args.size() > 3) case_flag = compile_arg(args[3]);
        return emit_scalar(mp_vector_eq, {a, size_of(a), b, size_of(b), count, case_flag}, 10);
      }
      if (starts_with(ss, se, "shift(")) {
        set_label("Function 'shift()'");
        const std::vector<Range> args = split_arguments(ss + 6, end, lvl, 3);
        const unsigned int a = compile_arg(args[0]);
        const unsigned int offset = args.size() > 1 ? compile_arg(args[1]) : 1;
        const unsigned int boundary = args.size() > 2 ? compile_arg(args[2]) : 0;
        check_type(a, 1, 2, 0, ss, se, saved_char);
        scalar(offset, 2);
        scalar(boundary, 3);
        const unsigned int res = new_vector_slot(size_of(a));
        emit_record({routine_word(mp_shift), res, a, size_of(a), offset, boundary});
        return res;
      }
      if (starts_with(ss, se, "size(")) {
        set_label("Function 'size()'");
        const unsigned int a = compile(ss + 5, end, depth + 1, nullptr, is_critical);
        return constant_slot(size_of(a));
      }
      if (starts_with(ss, se, "sort(")) {
        set_label("Function 'sort()'");
        char* const inner = ss + 5;
        if (*inner == '#') {
          const std::vector<Range> args = split_arguments(inner + 1, end, lvl, 3);
          const unsigned int index = compile_arg(args[0]);
          const unsigned int increasing = args.size() > 1 ? compile_arg(args[1]) : 1;
          const unsigned int axis = args.size() > 2 ? compile_arg(args[2]) : 11;
          scalar(increasing, 2);
          scalar(axis, 3);
          check_list(true, ss, se, saved_char);
          emit_record({routine_word(mp_image_sort), nan_slot, index, increasing, axis});
          return nan_slot;
        }
        const std::vector<Range> args = split_arguments(inner, end, lvl, 3);
        const unsigned int a = compile_arg(args[0]);
        const unsigned int increasing = args.size() > 1 ? compile_arg(args[1]) : 1;
        const unsigned int chunk = args.size() > 2 ? compile_arg(args[2]) : 1;
        check_type(a, 1, 2, 0, ss, se, saved_char);
        scalar(increasing, 2);
        check_constant(chunk, 3, 3, ss, se, saved_char);
        const unsigned int n = size_of(a);
        const unsigned int c = static_cast<unsigned int>(kelm::math_detail::int32_of(slot_values.data[chunk]));
        if (n % c) {
          *se = saved_char;
          const Kelm<char> tname = type_name(a);
          const Excerpt e = excerpt(ss, se);
          raise("%s: Invalid specified chunk size (%u) for first argument ('%s'), in expression '%s%s%s'.",
                message_label, c, tname.data, e.prefix.data, e.text.data, e.suffix.data);
        }
        const unsigned int res = new_vector_slot(n);
        emit_record({routine_word(mp_sort), res, a, n, increasing, c});
        return res;
      }
      if (starts_with(ss, se, "stats(")) {
        char* const inner = ss + 6;
        if (inner != end && *inner != '#') return ~0U;
        set_label("Function 'stats()'");
        unsigned int index = ~0U;
        if (inner != end) {
          index = compile(inner + 1, end, depth + 1, nullptr, is_critical);
          check_list(false, ss, se, saved_char);
        }
        const unsigned int res = new_vector_slot(14);
        emit_record({routine_word(mp_image_stats), res, index});
        return res;
      }
      break;
    default: break;
  }
  return ~0U;
}

}  // namespace kelm_library
