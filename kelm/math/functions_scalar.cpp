// Compilation of the built-in functions that compute a number from a few
// numbers (elementary, integer, rounding and test functions, random numbers,
// arg(), narg(), isval(), permut(), character case), the dispatch of every
// built-in function of this family and the folding of calls whose arguments
// are constants: the routine itself runs at compile time, so a folded call
// gives the very bits that the record would give.
#include <cstring>
#include <vector>

#include "kelm/core/mutex.h"
#include "kelm/math/compile_text.h"
#include "kelm/math/parser.h"

namespace kelm_library {

// Matches a call against tables of names, compiles its arguments and picks one of three outcomes:
// an element-wise vector record, a constant computed at once, or a scalar record. The dispatcher
// for all function groups, the table walk they share and run_now(), on which folding rests, are
// here too. Throughout, ~0U means "not mine, try the next", while any other value is the slot of
// the result. Slots 0 and 1 hold the numbers 0 and 1 and serve as ready-made results and default
// arguments.
typedef Kelm<float>::_kelm_math_parser mparser;

using namespace kelm::compile_text;

// Runs a routine on a record that is not part of the program, by pointing current_record at rec
// for the length of the call. The record must be laid out as the routine expects, with operand
// slots that already hold their values.
double mparser::run_now(mp_func f, uint64* rec) {
  // The destructor puts the old pointer back on each way out, including when the routine raises an
  // error.
  struct Restore {
    Kelm<uint64>& view;
    uint64* const saved;
    ~Restore() { view.data = saved; }
  } restore{current_record, current_record.data};
  current_record.data = rec;
  return f(*this);
}

// Asks the groups in order and stops at the first that claims the call. ~0U tells the caller that
// the text is not a call of a built-in function.
unsigned int mparser::compile_fn(char* ss, char* se, unsigned int depth, unsigned int* p_ref, bool is_critical,
                                 char saved_char) {
  static const Fn_compiler groups[] = {
    &mparser::compile_fn_print,   &mparser::compile_fn_scalar, &mparser::compile_fn_strings,
    &mparser::compile_fn_vectors, &mparser::compile_fn_matrix, &mparser::compile_fn_stats,
  };
  for (const Fn_compiler group : groups) {
    const unsigned int s = (this->*group)(ss, se, depth, p_ref, is_critical, saved_char);
    if (s != ~0U) return s;
  }
  return ~0U;
}

// A handler may still decline after its name has matched, by returning ~0U; the walk then goes on.
// fn_norm() and fn_vector() use this, since their table entries are only the beginnings of names.
unsigned int mparser::compile_fn_table(const Fn_entry* table, std::size_t n, char* ss, char* se, unsigned int depth,
                                       unsigned int* p_ref, bool is_critical, char saved_char) {
  for (std::size_t k = 0; k < n; ++k) {
    if (!starts_with(ss, se, table[k].name)) continue;
    const unsigned int s = (this->*table[k].compile)(ss, se, depth, p_ref, is_critical, saved_char);
    if (s != ~0U) return s;
  }
  return ~0U;
}

namespace {

struct Unary {
  const char* name;
  const char* label;
  mparser::mp_func routine;
  bool is_test;  // may be empty, yields 0 or 1
};

// Each name includes its parenthesis, so "cos(" does not match "cosh(" and the order of the rows
// does not matter.
const Unary unary_functions[] = {
  {"abs(", "Function 'abs()'", mparser::mp_abs, false},
  {"acos(", "Function 'acos()'", mparser::mp_acos, false},
  {"asin(", "Function 'asin()'", mparser::mp_asin, false},
  {"atan(", "Function 'atan()'", mparser::mp_atan, false},
  {"bool(", "Function 'bool()'", mparser::mp_bool, false},
  {"cbrt(", "Function 'cbrt()'", mparser::mp_cbrt, false},
  {"ceil(", "Function 'ceil()'", mparser::mp_ceil, false},
  {"cos(", "Function 'cos()'", mparser::mp_cos, false},
  {"cosh(", "Function 'cosh()'", mparser::mp_cosh, false},
  {"exp(", "Function 'exp()'", mparser::mp_exp, false},
  {"fact(", "Function 'fact()'", mparser::mp_factorial, false},
  {"fibo(", "Function 'fibo()'", mparser::mp_fibonacci, false},
  {"floor(", "Function 'floor()'", mparser::mp_floor, false},
  {"int(", "Function 'int()'", mparser::mp_int, false},
  {"log(", "Function 'log()'", mparser::mp_log, false},
  {"log10(", "Function 'log10()'", mparser::mp_log10, false},
  {"log2(", "Function 'log2()'", mparser::mp_log2, false},
  {"sign(", "Function 'sign()'", mparser::mp_sign, false},
  {"sin(", "Function 'sin()'", mparser::mp_sin, false},
  {"sinc(", "Function 'sinc()'", mparser::mp_sinc, false},
  {"sinh(", "Function 'sinh()'", mparser::mp_sinh, false},
  {"sqr(", "Function 'sqr()'", mparser::mp_sqr, false},
  {"sqrt(", "Function 'sqrt()'", mparser::mp_sqrt, false},
  {"tan(", "Function 'tan()'", mparser::mp_tan, false},
  {"tanh(", "Function 'tanh()'", mparser::mp_tanh, false},
  {"isnan(", "Function 'isnan()'", mparser::mp_isnan, true},
  {"isint(", "Function 'isint()'", mparser::mp_isint, true},
  {"isinf(", "Function 'isinf()'", mparser::mp_isinf, true},
  {"isbool(", "Function 'isbool()'", mparser::mp_isbool, true},
  {"lowercase(", "Function 'lowercase()'", mparser::mp_lowercase, false},
  {"uppercase(", "Function 'uppercase()'", mparser::mp_uppercase, false},
};

// Functions of two or three arguments.
enum Shape {
  two_any,      // atan2, xor, u: second scalar or vector of the first's size
  two_scalars,  // gcd
  second_opt,   // gauss, rol, ror: second scalar, default 1
  three,        // round (defaults 1 and 0), cut (all required)
};

struct Binary {
  const char* name;
  const char* label;
  mparser::mp_func routine;
  Shape shape;
};

const Binary binary_functions[] = {
  {"atan2(", "Function 'atan2()'", mparser::mp_atan2, two_any},
  {"xor(", "Function 'xor()'", mparser::mp_bitwise_xor, two_any},
  {"u(", "Function 'u()'", mparser::mp_u, two_any},
  {"gcd(", "Function 'gcd()'", mparser::mp_gcd, two_scalars},
  {"gauss(", "Function 'gauss()'", mparser::mp_gauss, second_opt},
  {"rol(", "Function 'rol()'", mparser::mp_rol, second_opt},
  {"ror(", "Function 'ror()'", mparser::mp_ror, second_opt},
  {"round(", "Function 'round()'", mparser::mp_round, three},
  {"cut(", "Function 'cut()'", mparser::mp_cut, three},
};

// The constant result of f on constant operands, computed now.
unsigned int fold(mparser& mp, mparser::mp_func f, std::initializer_list<uint64> operands) {
  std::vector<uint64> rec(2 + operands.size(), 0);
  rec[0] = mparser::routine_word(f);
  std::size_t k = 2;
  for (const uint64 op : operands) rec[k++] = op;
  return mp.constant_slot(mp.run_now(f, rec.data()));
}

}  // namespace

// Tries the one-argument table, then the table of two or three arguments, then the functions with
// handlers of their own.
unsigned int mparser::compile_fn_scalar(char* ss, char* se, unsigned int depth, unsigned int* p_ref,
                                        bool is_critical, char saved_char) {
  char* const end = se - 1;
  const unsigned int lvl = level_at(ss) + 1;

  for (const Unary& u : unary_functions) {
    if (!starts_with(ss, se, u.name)) continue;
    set_fn_label(ss, u.label);
    char* const inner = ss + std::strlen(u.name);
    // A test without an argument answers 0 through slot 0, with nothing compiled.
    if (u.is_test && inner == end) return 0;
    const unsigned int x = compile(inner, end, depth + 1, nullptr, is_critical);
    // The vector test comes first, so a vector is handled entry by entry at run time; only a
    // constant scalar is folded.
    if (is_vector(x)) return emit_vector_v(u.routine, x);
    if (is_constant(x)) return fold(*this, u.routine, {x});
    return emit_scalar(u.routine, {x});
  }

  for (const Binary& b : binary_functions) {
    if (!starts_with(ss, se, b.name)) continue;
    set_fn_label(ss, b.label);
    char* const inner = ss + std::strlen(b.name);
    // Without arguments the bounds are slots 0 and 1, so the draw lies between 0 and 1.
    if (b.routine == mp_u && inner == end) return emit_scalar(mp_u, {0, 1});
    const std::vector<Range> args = split_arguments(inner, end, lvl, b.shape == three ? 3 : 2);
    const auto piece = [&](std::size_t k) { return k < args.size() ? args[k] : Range{end, end}; };
    unsigned int a1, a2, a3 = 0;
    // A single argument is the upper bound, with 0 as the lower one: u(5) gets the operands 0 and
    // 5.
    if (b.routine == mp_u && args.size() == 1) {
      a1 = 0;
      a2 = compile(args[0].s, args[0].e, depth + 1, nullptr, is_critical);
    } else {
      a1 = compile(args[0].s, args[0].e, depth + 1, nullptr, is_critical);
      // Where the second argument is required, a missing one compiles the empty range at end and
      // so raises the error. For gauss(), rol(), ror() and round() it becomes slot 1.
      if (args.size() > 1 || b.shape == two_any || b.shape == two_scalars || b.routine == mp_cut)
        a2 = compile(piece(1).s, piece(1).e, depth + 1, nullptr, is_critical);
      else a2 = 1;
      if (b.shape == three) {
        if (args.size() > 2 || b.routine == mp_cut)
          a3 = compile(piece(2).s, piece(2).e, depth + 1, nullptr, is_critical);
        else
          a3 = 0;
      }
    }
    switch (b.shape) {
      // The size of a vector a1 binds a2. A scalar a1 has size 0, which sets no size, so a2 may
      // then be a vector of any length.
      case two_any: check_type(a2, 2, 3, size_of(a1), ss, se, saved_char); break;
      case two_scalars:
        check_type(a1, 1, 1, 0, ss, se, saved_char);
        check_type(a2, 2, 1, 0, ss, se, saved_char);
        break;
      case second_opt: check_type(a2, 2, 1, 0, ss, se, saved_char); break;
      case three:
        check_type(a2, 2, 1, 0, ss, se, saved_char);
        check_type(a3, 3, 1, 0, ss, se, saved_char);
        break;
    }
    // The checks above decide which pairs reach this point: outside two_any, a2 and a3 are
    // scalars, so only atan2(), xor() and u() get to the vector-vector and scalar-vector records.
    if (is_vector(a1)) {
      if (b.shape == three) return emit_vector_vss(b.routine, a1, a2, a3);
      if (is_vector(a2)) return emit_vector_vv(b.routine, a1, a2);
      return emit_vector_vs(b.routine, a1, a2);
    }
    if (is_vector(a2)) return emit_vector_sv(b.routine, a1, a2);
    if (b.shape == three) {
      if (is_constant(a1) && is_constant(a2) && is_constant(a3)) return fold(*this, b.routine, {a1, a2, a3});
      return emit_scalar(b.routine, {a1, a2, a3});
    }
    // u() must draw a new number at each run, so it gets a record even when both bounds are
    // constants.
    if (b.routine != mp_u && is_constant(a1) && is_constant(a2)) return fold(*this, b.routine, {a1, a2});
    return emit_scalar(b.routine, {a1, a2});
  }

  static const Fn_entry functions[] = {
    {"srand(", &mparser::fn_srand}, {"permut(", &mparser::fn_permut}, {"arg(", &mparser::fn_arg},
    {"narg(", &mparser::fn_narg},   {"isval(", &mparser::fn_isval},
  };
  return compile_fn_table(functions, sizeof(functions) / sizeof(*functions), ss, se, depth, p_ref, is_critical,
                          saved_char);
}

// Emits a record even for a constant seed, because the call acts on the random generator when the
// program runs; without a seed a separate routine is used.
unsigned int mparser::fn_srand(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                               char saved_char) {
  char* const end = se - 1;
  set_fn_label(ss, "Function 'srand()'");
  char* const inner = ss + 6;
  if (inner == end) return emit_scalar(mp_srand0, {});
  const unsigned int seed = compile(inner, end, depth + 1, nullptr, is_critical);
  check_type(seed, 1, 1, 0, ss, se, saved_char);
  return emit_scalar(mp_srand, {seed});
}

unsigned int mparser::fn_permut(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                                char saved_char) {
  char* const end = se - 1;
  const unsigned int lvl = level_at(ss) + 1;
  set_fn_label(ss, "Function 'permut()'");
  const std::vector<Range> args = split_arguments(ss + 7, end, lvl, 3);
  // All three arguments are required: a missing one becomes the empty range at end, and compiling
  // it raises the error.
  const auto piece = [&](std::size_t k) { return k < args.size() ? args[k] : Range{end, end}; };
  const unsigned int k = compile(piece(0).s, piece(0).e, depth + 1, nullptr, is_critical);
  const unsigned int n = compile(piece(1).s, piece(1).e, depth + 1, nullptr, is_critical);
  const unsigned int o = compile(piece(2).s, piece(2).e, depth + 1, nullptr, is_critical);
  check_type(k, 1, 1, 0, ss, se, saved_char);
  check_type(n, 2, 1, 0, ss, se, saved_char);
  check_type(o, 3, 1, 0, ss, se, saved_char);
  if (is_constant(k) && is_constant(n) && is_constant(o)) return fold(*this, mp_permutations, {k, n, o});
  return emit_scalar(mp_permutations, {k, n, o});
}

// Selects one of the choices by position, counted from 1, with negative positions counted from the
// end. All choices are compiled, so their records are in the program whichever one is selected.
unsigned int mparser::fn_arg(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                             char saved_char) {
  char* const end = se - 1;
  const unsigned int lvl = level_at(ss) + 1;
  set_fn_label(ss, "Function 'arg()'");
  const std::vector<Range> args = split_arguments(ss + 4, end, lvl);
  const unsigned int sel = compile(args[0].s, args[0].e, depth + 1, nullptr, is_critical);
  check_type(sel, 1, 1, 0, ss, se, saved_char);
  const Range c1 = args.size() > 1 ? args[1] : Range{end, end};
  std::vector<unsigned int> choices;
  choices.push_back(compile(c1.s, c1.e, depth + 1, nullptr, is_critical));
  // The first choice fixes the type: if it is a scalar (p = 0) the others must be scalars,
  // otherwise vectors of the same size p.
  const unsigned int p = size_of(choices[0]);
  for (std::size_t k = 2; k < args.size(); ++k) {
    const unsigned int c = compile(args[k].s, args[k].e, depth + 1, nullptr, is_critical);
    check_type(c, static_cast<unsigned int>(k + 1), p ? 2 : 1, p, ss, se, saved_char);
    choices.push_back(c);
  }
  const uint64 n = choices.size();
  if (is_constant(sel)) {
    const double v = slot_values.data[sel];
    // With 3 choices, -1 becomes -1 + 3 + 1 = 3, the last one.
    const double w = v < 0 ? v + static_cast<double>(n) + 1 : v;
    // A position still negative wraps to a large number and fails the range test: with 3 choices,
    // -5 becomes -1, then 4294967295.
    const uint64 m = static_cast<std::uint32_t>(static_cast<uint64>(kelm::math_detail::int64_of(w)));
    // A vector call never yields its selector: position 0 is out of range
    // there, like any other position without a choice.
    if (m < n + 1 && (m || !p)) return m ? choices[m - 1] : sel;
    // A scalar call whose position is out of range yields 0, from slot 0.
    if (!p) return 0;
    // Zeros, written by a record (a result vector is reset after compiling).
    const unsigned int res = new_vector_slot(p, 0.0);
    // The layout is that of fn_vector(): entry 2 is the height, 4, and entry 3 the size. The
    // height leaves no room for values.
    emit_record({routine_word(mp_vector_init), res, 4, p});
    return res;
  }
  const unsigned int res = p ? new_vector_slot(p) : new_scalar_slot();
  // Five fixed entries and one per choice: arg(i,a,b) has n = 2 and a height of 7.
  const unsigned int L = static_cast<unsigned int>(5 + n);
  uint64* const rec = new_record(L);
  rec[0] = routine_word(p ? mp_vector_arg : mp_arg);
  rec[1] = res;
  rec[2] = L;
  rec[3] = p;
  rec[4] = sel;
  for (uint64 k = 0; k < n; ++k) rec[5 + k] = choices[k];
  return res;
}

// Counts the pieces without compiling them, so the arguments are neither evaluated nor checked,
// and the count is a constant.
unsigned int mparser::fn_narg(char* ss, char* se, unsigned int, unsigned int*, bool, char) {
  char* const end = se - 1;
  const unsigned int lvl = level_at(ss) + 1;
  char* const inner = ss + 5;
  if (inner == end) return 0;
  return constant_slot(static_cast<double>(split_arguments(inner, end, lvl).size()));
}

unsigned int mparser::fn_isval(char* ss, char*, unsigned int, unsigned int*, bool, char) {
  // The text up to the end of the call, its closing parenthesis included.
  double value = 0;
  char c1 = 0, c2 = 0;
  // Exactly two conversions mean a number, then one character, then the end of the text. "3)"
  // gives 2 and yields 1; "3+1)" also fills c2, gives 3 and yields 0; text that does not begin
  // with a number gives 0 conversions.
  const int n = kelm::locked_sscanf(ss + 6, "%lf%c%c", &value, &c1, &c2);
  return n == 2 && c1 == ')' ? 1 : 0;
}

}  // namespace kelm_library
