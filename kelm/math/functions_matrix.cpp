// Compilation of the complex-number functions (cabs(), carg(), cconj(),
// cexp(), clog()) and of the matrix functions (det(), diag(), eig(), eye(),
// inv(), mul(), pseudoinv(), rot(), solve(), svd(), trace(), transp()). A
// matrix is a vector of its entries row after row; its shape is worked out
// here, from its size or a given column count, and travels in the record.
#include <cmath>
#include <cstring>
#include <vector>

#include "kelm/math/compile_text.h"
#include "kelm/math/parser.h"

namespace kelm_library {

// Turns calls of complex and matrix functions into records of the compiled program. The dispatcher
// matches the name at the start of the call and passes control to a handler, which compiles the
// arguments first, so that their records come before its own. The handler then checks types and
// sizes, derives the shape, reserves the result's slots, emits one record and returns the result
// slot. Shapes have to be settled at this stage, because the number of result slots depends on
// them. A return of ~0U from the dispatcher means that no name matched.
typedef Kelm<float>::_kelm_math_parser mparser;

using namespace kelm::compile_text;

namespace {

// Argument k of args, or an empty one at the closing parenthesis (reported
// as a missing argument when compiled).
mparser::Range piece(const std::vector<mparser::Range>& args, std::size_t k, char* end) {
  return k < args.size() ? args[k] : mparser::Range{end, end};
}

// A new vector of n elements (a size beyond the slot memory's range raises
// the allocation error).
unsigned int new_vector(mparser& mp, uint64 n) {
  // Callers pass products such as n * n in 64 bits. A size of 65536 * 65536 is 4294967296, which
  // the cast to unsigned int below would turn into 0, so large sizes must be caught before it.
  if (n > 0x7FFFFFFFULL) mp.grow_memory_to(n + mp.first_free_slot + 1);
  return mp.new_vector_slot(static_cast<unsigned int>(n));
}

// Reads the slot's value while compiling, so the slot must already have passed check_constant();
// for other slots the value is known only when the program runs.
unsigned int count_of(const mparser& mp, unsigned int slot) {
  return static_cast<unsigned int>(kelm::math_detail::int32_of(mp.slot_values.data[slot]));
}

// The message of arguments whose shapes do not match (b is ~0U for a message
// about a itself).
[[noreturn]] void shape_error(mparser& mp, const char* format, unsigned int a, unsigned int b, unsigned int p,
                              const char* ss, char* se, char saved_char) {
  *se = saved_char;
  // The type names and the excerpt are kept in local objects because raise() gets bare pointers
  // into them. The format must fit the branch taken: two type names when b is a slot, one when b
  // is ~0U, then the number and the three parts of the excerpt.
  const Kelm<char> ta = mp.type_name(a), tb = b != ~0U ? mp.type_name(b) : Kelm<char>();
  const mparser::Excerpt e = mp.excerpt(ss, se);
  if (b != ~0U) mp.raise(format, mp.message_label, ta.data, tb.data, p, e.prefix.data, e.text.data, e.suffix.data);
  mp.raise(format, mp.message_label, ta.data, p, e.prefix.data, e.text.data, e.suffix.data);
}

}  // namespace

// Returns the side n of a matrix whose n * n entries are held by the vector at slot, or raises an
// error. The ordinal serves only the wording of messages, 0 meaning an argument without a
// position.
unsigned int mparser::check_matrix_square(unsigned int slot, unsigned int ordinal, const char* ss, char* se,
                                          char saved_char) {
  check_type(slot, ordinal, 2, 0, ss, se, saved_char);
  const unsigned int size = size_of(slot);
  // The root is rounded to the nearest integer and the exact product below decides. Size 9 gives 3
  // and passes; size 8 gives 2.83, rounds to 3, and fails because 9 is not 8. The product is taken
  // in 64 bits so that it cannot wrap.
  const unsigned int n = static_cast<unsigned int>(std::floor(std::sqrt(static_cast<float>(size)) + 0.5f));
  if (static_cast<uint64>(n) * n == size) return n;
  *se = saved_char;
  // Labels of functions begin with "Function", so an F selects "argument" and its ordinals; other
  // labels select "operand" with a left or right side. The noun gets its capital only when no word
  // stands before it.
  const bool is_function = *message_label == 'F';
  const char* word = "";
  if (ordinal)
    word = is_function ? (ordinal == 1 ? "First " : ordinal == 2 ? "Second " : ordinal == 3 ? "Third " : "One ")
                       : (ordinal == 1 ? "Left-hand " : "Right-hand ");
  const char* const noun = is_function ? (*word ? "argument" : "Argument") : (*word ? "operand" : "Operand");
  const Kelm<char> tname = type_name(slot);
  const Excerpt e = excerpt(ss, se);
  raise("%s%s %s%s (of type '%s') cannot be considered as a square matrix, in expression '%s%s%s'.", message_label,
        *message_label ? ":" : "", word, noun, tname.data, e.prefix.data, e.text.data, e.suffix.data);
}

// Returns the slot of the result, or ~0U when the call belongs to none of the names here, which
// lets compile_fn() try its next group.
unsigned int mparser::compile_fn_matrix(char* ss, char* se, unsigned int depth, unsigned int* p_ref,
                                        bool is_critical, char saved_char) {
  char* const end = se - 1;

  // Complex numbers.
  static const struct {
    const char* name;
    const char* label;
    mp_func routine;
  } complex_functions[] = {
    {"cabs(", "Function 'cabs()'", mp_complex_abs},   {"carg(", "Function 'carg()'", mp_atan2},
    {"cconj(", "Function 'cconj()'", mp_complex_conj}, {"cexp(", "Function 'cexp()'", mp_complex_exp},
    {"clog(", "Function 'clog()'", mp_complex_log},
  };
  // No name in the second table begins with c, so this test spares other calls the first loop. An
  // unknown name with a c falls through to the table and ends as ~0U.
  if (*ss == 'c')
    for (const auto& f : complex_functions) {
      if (!starts_with(ss, se, f.name)) continue;
      set_fn_label(ss, f.label);
      const unsigned int a = compile(ss + std::strlen(f.name), end, depth + 1, nullptr, is_critical);
      // The argument must be a vector of two entries. They lie at a + 1 and a + 2, the real part
      // first.
      check_type(a, 0, 2, 2, ss, se, saved_char);
      if (f.routine == mp_complex_abs) return emit_scalar(mp_complex_abs, {a + 1U, a + 2U});
      // The imaginary part is passed first, as atan2 takes y before x: for [0,1] the operands are
      // 1 and 0, which gives pi/2.
      if (f.routine == mp_atan2) return emit_scalar(mp_atan2, {a + 2U, a + 1U});
      // The remaining three yield a complex number, so they get a vector of two and read their
      // operand through the slot a of the whole vector.
      const unsigned int res = new_vector_slot(2);
      emit_record({routine_word(f.routine), res, a});
      return res;
    }

  // Names that share a handler are told apart there by their first letter, so a name added to a
  // shared handler needs a first letter of its own or another test.
  static const Fn_entry functions[] = {
    {"det(", &mparser::fn_det_trace},         {"trace(", &mparser::fn_det_trace},
    {"diag(", &mparser::fn_diag},             {"eig(", &mparser::fn_eig},
    {"eye(", &mparser::fn_eye},               {"inv(", &mparser::fn_inv},
    {"mul(", &mparser::fn_mul_solve},         {"solve(", &mparser::fn_mul_solve},
    {"pseudoinv(", &mparser::fn_by_columns},  {"svd(", &mparser::fn_by_columns},
    {"transp(", &mparser::fn_by_columns},     {"rot(", &mparser::fn_rot},
  };
  return compile_fn_table(functions, sizeof(functions) / sizeof(*functions), ss, se, depth, p_ref, is_critical,
                          saved_char);
}

unsigned int mparser::fn_det_trace(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                                   char saved_char) {
  char* const end = se - 1;
  const bool is_det = *ss == 'd';
  set_fn_label(ss, is_det ? "Function 'det()'" : "Function 'trace()'");
  // The offsets 4 and 6 are the lengths of "det(" and "trace(". Below, the record takes the side n
  // as a plain number next to the slot a.
  const unsigned int a = compile(ss + (is_det ? 4 : 6), end, depth + 1, nullptr, is_critical);
  const unsigned int n = check_matrix_square(a, 1, ss, se, saved_char);
  return emit_scalar(is_det ? mp_det : mp_trace, {a, n}, 2);
}

unsigned int mparser::fn_diag(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical, char) {
  char* const end = se - 1;
  set_fn_label(ss, "Function 'diag()'");
  const unsigned int v = compile(ss + 5, end, depth + 1, nullptr, is_critical);
  // A scalar is its own 1 x 1 diagonal matrix, so its slot is returned and no record is needed.
  if (!is_vector(v)) return v;
  const uint64 n = size_of(v);
  const unsigned int res = new_vector(*this, n * n);
  emit_record({routine_word(mp_diag), res, v, n});
  return res;
}

unsigned int mparser::fn_eig(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                             char saved_char) {
  char* const end = se - 1;
  set_fn_label(ss, "Function 'eig()'");
  const unsigned int a = compile(ss + 4, end, depth + 1, nullptr, is_critical);
  // Held in 64 bits so that the size computed from n below is not cut off before new_vector() sees
  // it.
  const uint64 n = check_matrix_square(a, 1, ss, se, saved_char);
  // Room for n eigenvalues and n eigenvectors of n entries: a 3 x 3 matrix gives 3 + 9 = 12.
  const unsigned int res = new_vector(*this, n + n * n);
  emit_record({routine_word(mp_matrix_eig), res, a, n});
  return res;
}

unsigned int mparser::fn_eye(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                             char saved_char) {
  char* const end = se - 1;
  set_fn_label(ss, "Function 'eye()'");
  const unsigned int a = compile(ss + 4, end, depth + 1, nullptr, is_critical);
  // The side must be a constant, since the number of result slots is fixed now and cannot follow a
  // value computed at run time.
  check_constant(a, 1, 3, ss, se, saved_char);
  const uint64 n = count_of(*this, a);
  const unsigned int res = new_vector(*this, n * n);
  emit_record({routine_word(mp_eye), res, n});
  return res;
}

// Inverts a square matrix, or a scalar as the division 1 / a. Slot 1 holds the number 1, so it
// serves as the dividend in both scalar branches.
unsigned int mparser::fn_inv(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                             char saved_char) {
  char* const end = se - 1;
  set_fn_label(ss, "Function 'inv()'");
  const unsigned int a = compile(ss + 4, end, depth + 1, nullptr, is_critical);
  if (is_vector(a)) {
    const uint64 n = check_matrix_square(a, 1, ss, se, saved_char);
    const unsigned int res = new_vector(*this, n * n);
    emit_record({routine_word(mp_matrix_inv), res, a, n});
    return res;
  }
  if (is_constant(a)) {
    // A record built only for run_now(): the routine, an unused result entry, then the operand
    // slots from entry 2 on. With a = 4 the quotient 0.25 goes into a constant slot and no
    // division is left for run time.
    uint64 rec[4] = {routine_word(mp_div), 0, 1, a};
    return constant_slot(run_now(mp_div, rec));
  }
  return emit_scalar(mp_div, {1, a});
}

// Both functions share the argument list (A, B, nb_colsB) and the rules on shapes, and differ only
// in the routine. For a product, A is q x r and B is r x p; for a system, A has r rows and q
// unknowns per column of B. The result has q * p entries in either case.
unsigned int mparser::fn_mul_solve(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                                   char saved_char) {
  char* const end = se - 1;
  // The commas that separate the arguments lie one level deeper than the function's name; commas
  // in nested calls or brackets lie deeper still and do not split.
  const unsigned int lvl = level_at(ss) + 1;
  const bool is_mul = *ss == 'm';
  set_fn_label(ss, is_mul ? "Function 'mul()'" : "Function 'solve()'");
  const std::vector<Range> args = split_arguments(ss + (is_mul ? 4 : 6), end, lvl, 3);
  const unsigned int a = compile_fn_arg(args[0], depth, is_critical);
  const unsigned int b = compile_fn_arg(piece(args, 1, end), depth, is_critical);
  // Without a third argument the slot is 1, whose value is 1, so B is taken as a single column.
  const unsigned int c = args.size() > 2 ? compile_fn_arg(args[2], depth, is_critical) : 1;
  check_type(a, 1, 2, 0, ss, se, saved_char);
  check_type(b, 2, 2, 0, ss, se, saved_char);
  check_constant(c, 3, 3, ss, se, saved_char);
  // p is a divisor below, so the check of c as a constant has to come first.
  const unsigned int p = count_of(*this, c), sa = size_of(a), sb = size_of(b);
  static const char* const format =
      "%s: Types of first and second arguments ('%s' and '%s') do not match with third argument 'nb_colsB=%u', "
      "in expression '%s%s%s'.";
  // Because b has at least one entry, passing this test also means sb >= p: a smaller sb leaves
  // itself as the remainder. So r is at least 1 and can divide sa.
  if (sb % p) shape_error(*this, format, a, b, p, ss, se, saved_char);
  const unsigned int r = sb / p;
  if (sa % r) shape_error(*this, format, a, b, p, ss, se, saved_char);
  // For mul() with 6 entries in each matrix and p = 2, r is 3, q is 2 and the result has 4
  // entries.
  const uint64 q = sa / r;
  if (is_mul) {
    const unsigned int res = new_vector(*this, q * p);
    emit_record({routine_word(mp_matrix_mul), res, a, b, q, r, p});
    return res;
  }
  // For solve() with 6 entries in A, 3 in B and p = 1, r is 3 and q is 2, so the solution has 2
  // entries.
  const unsigned int res = new_vector(*this, q * p);
  emit_record({routine_word(mp_solve), res, a, b, q, r, p});
  return res;
}

// Handles the functions that take a matrix and its number of columns. The first letter selects
// kind, which indexes the labels, name lengths and routines, so these three arrays must keep the
// same order.
unsigned int mparser::fn_by_columns(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                                    char saved_char) {
  char* const end = se - 1;
  const unsigned int lvl = level_at(ss) + 1;
  const int kind = *ss == 'p' ? 0 : *ss == 's' ? 1 : 2;
  static const char* const labels[] = {"Function 'pseudoinv()'", "Function 'svd()'", "Function 'transp()'"};
  static const unsigned int offsets[] = {10, 4, 7};
  set_fn_label(ss, labels[kind]);
  const std::vector<Range> args = split_arguments(ss + offsets[kind], end, lvl, 2);
  const unsigned int a = compile_fn_arg(args[0], depth, is_critical);
  // transp() has no default for its column count: a missing one compiles the empty range and is
  // reported. The other two fall back to slot 1, a single column.
  const unsigned int c = kind == 2 || args.size() > 1 ? compile_fn_arg(piece(args, 1, end), depth, is_critical) : 1;
  check_type(a, 1, 2, 0, ss, se, saved_char);
  check_constant(c, 2, 3, ss, se, saved_char);
  const unsigned int k = count_of(*this, c), size = size_of(a);
  if (size % k)
    shape_error(*this,
                kind == 2 ? "%s: Size of first argument ('%s') does not match second argument 'nb_cols=%u', "
                            "in expression '%s%s%s'."
                          : "%s: Type of first argument ('%s') does not match with second argument "
                            "'nb_colsA=%u', in expression '%s%s%s'.",
                a, ~0U, k, ss, se, saved_char);
  const uint64 m = size / k;
  static const mp_func routines[] = {mp_matrix_pseudoinv, mp_matrix_svd, mp_transp};
  // The decomposition returns a matrix as large as the input, k singular values and a k x k
  // matrix: 6 entries in 2 columns give 6 + 2 + 4 = 12. The other results are as large as the
  // input.
  const unsigned int res = new_vector(*this, kind == 1 ? size + k + static_cast<uint64>(k) * k : size);
  emit_record({routine_word(routines[kind]), res, a, k, m});
  return res;
}

// Accepts an angle alone (2 x 2 result), an axis vector and an angle, or three axis coordinates
// and an angle (both 3 x 3). The type of the first argument tells the last two apart, so it is
// compiled before the rest is split.
unsigned int mparser::fn_rot(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                             char saved_char) {
  char* const end = se - 1;
  const unsigned int lvl = level_at(ss) + 1;
  set_fn_label(ss, "Function 'rot()'");
  // With a limit of two, the second piece holds all the text after the first comma, further commas
  // included.
  const std::vector<Range> args = split_arguments(ss + 4, end, lvl, 2);
  if (args.size() == 1) {
    const unsigned int angle = compile_fn_arg(args[0], depth, is_critical);
    check_type(angle, 1, 1, 0, ss, se, saved_char);
    const unsigned int res = new_vector_slot(4);
    emit_record({routine_word(mp_rot2d), res, angle});
    return res;
  }
  const unsigned int x = compile_fn_arg(args[0], depth, is_critical);
  // Accepts a scalar or a vector of exactly three entries.
  check_type(x, 1, 3, 3, ss, se, saved_char);
  if (is_vector(x)) {
    const unsigned int angle = compile_fn_arg(args[1], depth, is_critical);
    check_type(angle, 2, 1, 0, ss, se, saved_char);
    const unsigned int res = new_vector_slot(9);
    // The axis entries are passed one by one, so the record has the same layout as the one for
    // separate coordinates and one routine serves both.
    emit_record({routine_word(mp_rot3d), res, x + 1U, x + 2U, x + 3U, angle});
    return res;
  }
  // Splits the remainder again: for rot(x,y,z,angle) it is "y,z,angle". Missing pieces become
  // empty ranges and are reported when compiled.
  const std::vector<Range> rest = split_arguments(args[1].s, end, lvl, 3);
  const unsigned int y = compile_fn_arg(rest[0], depth, is_critical);
  const unsigned int z = compile_fn_arg(piece(rest, 1, end), depth, is_critical);
  const unsigned int angle = compile_fn_arg(piece(rest, 2, end), depth, is_critical);
  check_type(y, 2, 1, 0, ss, se, saved_char);
  check_type(z, 3, 1, 0, ss, se, saved_char);
  check_type(angle, 4, 1, 0, ss, se, saved_char);
  const unsigned int res = new_vector_slot(9);
  emit_record({routine_word(mp_rot3d), res, x, y, z, angle});
  return res;
}

}  // namespace kelm_library
