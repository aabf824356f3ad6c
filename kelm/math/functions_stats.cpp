// Compilation of the built-in functions that take any number of arguments,
// scalars and vectors mixed, as one record listing every value: the
// statistics (min() to argkth()), isin(), the norms and vector(). A
// statistics call whose arguments are all constant scalars is folded by
// running its routine on the record at compile time.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "kelm/core/mutex.h"
#include "kelm/math/compile_text.h"
#include "kelm/math/parser.h"

namespace kelm_library {

// Compiles calls whose arguments are spread out into one list of value slots. A handler starts a
// row of fixed entries, lets flatten() compile the arguments and add their slots, sets the height
// at entry 2 and appends the row as a record. The order matters: compiling an argument may append
// records and reserve slots, so the call's own record is written last. The norm and vector
// handlers also work out a number from the name itself, and return ~0U when no opening parenthesis
// follows.
typedef Kelm<float>::_kelm_math_parser mparser;

using namespace kelm::compile_text;

namespace {

struct Statistic {
  const char* name;
  const char* label;
  mparser::mp_func routine;
};

const Statistic statistics[] = {
  {"min(", "Function 'min()'", mparser::mp_min},
  {"max(", "Function 'max()'", mparser::mp_max},
  {"med(", "Function 'med()'", mparser::mp_median},
  {"kth(", "Function 'kth()'", mparser::mp_kth},
  {"sum(", "Function 'sum()'", mparser::mp_sum},
  {"avg(", "Function 'avg()'", mparser::mp_avg},
  {"std(", "Function 'std()'", mparser::mp_std},
  {"variance(", "Function 'variance()'", mparser::mp_variance},
  {"prod(", "Function 'prod()'", mparser::mp_prod},
  {"mean(", "Function 'mean()'", mparser::mp_mean},
  {"argmin(", "Function 'argmin()'", mparser::mp_argmin},
  {"argmax(", "Function 'argmax()'", mparser::mp_argmax},
  {"argkth(", "Function 'argkth()'", mparser::mp_argkth},
};

// The flat value list of the arguments of the call at ss, from inner to the
// closing parenthesis; is_const stays set while every argument is a
// constant scalar.
void flatten(mparser& mp, char* ss, char* se, char* inner, unsigned int depth, bool is_critical,
             std::vector<uint64>& rows, bool& is_const) {
  for (const mparser::Range& a : mp.split_arguments(inner, se - 1, mp.level_at(ss) + 1)) {
    // The argument's own records are appended here, ahead of the record being gathered in rows.
    const unsigned int slot = mp.compile(a.s, a.e, depth + 1, nullptr, is_critical);
    const unsigned int n = mp.size_of(slot);
    if (n) {
      is_const = false;
      // The entries of a vector follow its slot: slot 20 with size 3 adds 21, 22 and 23. A vector
      // clears is_const even if its entries are constants, so such a call is not folded.
      for (unsigned int k = 1; k <= n; ++k) rows.push_back(static_cast<uint64>(slot) + k);
    } else {
      if (!mp.is_constant(slot)) is_const = false;
      rows.push_back(slot);
    }
  }
}

// To be called after flatten(), when the row is complete and the argument records are in place.
void append(mparser& mp, const std::vector<uint64>& rows) {
  uint64* const rec = mp.new_record(static_cast<unsigned int>(rows.size()));
  std::memcpy(rec, rows.data(), rows.size() * sizeof(uint64));
}

}  // namespace

unsigned int mparser::compile_fn_stats(char* ss, char* se, unsigned int depth, unsigned int* p_ref,
                                       bool is_critical, char saved_char) {
  // norm<p>(), norminf(), norm(), vector<n>() and vector(): rows of their
  // common beginnings.
  static const Fn_entry functions[] = {
    {"isin(", &mparser::fn_isin}, {"norm", &mparser::fn_norm}, {"vector", &mparser::fn_vector},
  };
  const unsigned int s = compile_fn_table(functions, sizeof(functions) / sizeof(*functions), ss, se, depth, p_ref,
                                          is_critical, saved_char);
  if (s != ~0U) return s;

  for (const Statistic& st : statistics) {
    if (!starts_with(ss, se, st.name)) continue;
    message_label = st.label;
    message_position = ss;
    const unsigned int r = new_scalar_slot();
    std::vector<uint64> rows{routine_word(st.routine), r, 0};
    bool is_const = true;
    flatten(*this, ss, se, ss + std::strlen(st.name), depth, is_critical, rows, is_const);
    // The height covers the fixed entries too: with two scalars it is 3 + 2 = 5. It has to be set
    // before run_now(), since the routine runs on this very row.
    rows[2] = rows.size();
    // The folded call leaves no record behind; its value goes to a constant slot and r is not
    // returned.
    if (is_const) return constant_slot(run_now(st.routine, rows.data()));
    append(*this, rows);
    return r;
  }
  return ~0U;
}

// Unlike the statistics, this call gets a record even when all its arguments are constants.
unsigned int mparser::fn_isin(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical, char) {
  message_label = "Function 'isin()'";
  message_position = ss;
  const unsigned int r = new_scalar_slot();
  std::vector<uint64> rows{routine_word(mp_isin), r, 0};
  bool is_const = true;
  flatten(*this, ss, se, ss + 5, depth, is_critical, rows, is_const);
  rows[2] = rows.size();
  append(*this, rows);
  return r;
}

// Reads the order p from the name, then emits the routine suited to it. inner stays null if no
// form of the name fits, and the call is then declined with ~0U.
unsigned int mparser::fn_norm(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                              char saved_char) {
  char* const end = se - 1;
  // The order: a number written after "norm", "inf", none (2), or a
  // constant expression up to the next '('.
  const double infinite = std::numeric_limits<double>::infinity();
  double p = -1;
  char* inner = nullptr;
  unsigned int order = 0;
  char c = 0;
  // Two conversions ending in a parenthesis mean plain digits, as in norm2(...). With anything
  // else after "norm" the following forms are tried.
  if (kelm::locked_sscanf(ss, "norm%u%c", &order, &c) == 2 && c == '(') {
    p = order;
    inner = static_cast<char*>(std::memchr(ss + 4, '(', static_cast<std::size_t>(end - ss - 4))) + 1;
  } else if (starts_with(ss, se, "norminf(")) {
    p = infinite;
    inner = ss + 8;
  } else if (starts_with(ss, se, "norm(")) {
    p = 2;
    inner = ss + 5;
  } else if (ss + 5 < end) {
    // The order expression ends at the first parenthesis found, so it cannot contain parentheses
    // itself.
    char* const q = static_cast<char*>(std::memchr(ss + 5, '(', static_cast<std::size_t>(end - ss - 5)));
    if (q) {
      message_label = "Function 'normP()'";
      message_position = ss;
      const unsigned int e = compile(ss + 4, q, depth + 1, nullptr, is_critical);
      // The order selects the routine and is stored in the record as a number, so it must be known
      // while compiling.
      check_constant(e, 0, 2, ss, se, saved_char);
      p = static_cast<double>(kelm::math_detail::int32_of(slot_values.data[e]));
      inner = q + 1;
    }
  }
  if (inner) {
    message_label = "Function 'normP()'";
    message_position = ss;
    const unsigned int r = new_scalar_slot();
    std::vector<uint64> rows;
    // Orders 0, 1, 2 and infinity have routines of their own. Any other order is stored as a
    // number at entry 3, which moves the values to entry 4.
    if (p == 0) rows = {routine_word(mp_norm0), r, 0};
    else if (p == 1) rows = {routine_word(mp_norm1), r, 0};
    else if (p == 2) rows = {routine_word(mp_norm2), r, 0};
    else if (p == infinite) rows = {routine_word(mp_norminf), r, 0};
    else rows = {routine_word(mp_normp), r, 0, static_cast<uint64>(p)};
    // Must be read before flatten(), because three fixed entries and one value also make four
    // rows.
    const bool has_order = rows.size() == 4;
    bool is_const = true;
    flatten(*this, ss, se, inner, depth, is_critical, rows, is_const);
    rows[2] = rows.size();
    // For a single value these norms are all its absolute value: norm2(-3) is 3. Order 0 is left
    // out because its result is not the absolute value.
    if (p != 0 && !has_order && rows.size() == 4) return emit_scalar(mp_abs, {rows[3]});
    append(*this, rows);
    return r;
  }
  return ~0U;
}

// Finds the size from the name, or from the values if the name gives none, and emits one record
// holding the size and the list. The two may differ in length, so the record carries both its
// height and the size.
unsigned int mparser::fn_vector(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                                char saved_char) {
  char* const end = se - 1;
  // The size: a number written after "vector", none (from the values), or
  // a constant expression up to the next '('.
  long size = -1;
  char* inner = nullptr;
  unsigned int n = 0;
  char c = 0;
  const bool is_number = kelm::locked_sscanf(ss, "vector%u%c", &n, &c) == 2 && c == '(';
  // A size of 0 does not enter here; it goes on to the last branch, which keeps it as 0.
  if (is_number && n) {
    // Capped so that the conversion to int further down cannot turn a large size negative.
    size = n > 0x7FFFFFFFU ? 0x7FFFFFFF : static_cast<long>(n);
    inner = static_cast<char*>(std::memchr(ss + 6, '(', static_cast<std::size_t>(end - ss - 6))) + 1;
  } else if (starts_with(ss, se, "vector(")) {
    inner = ss + 7;
  } else if (ss + 7 < end) {
    char* const q = static_cast<char*>(std::memchr(ss + 7, '(', static_cast<std::size_t>(end - ss - 7)));
    if (q) {
      message_label = "Function 'vector()'";
      message_position = ss;
      if (is_number) {
        size = 0;  // vector0(...): the size read as a number stays
      } else {
        const unsigned int e = compile(ss + 6, q, depth + 1, nullptr, is_critical);
        check_constant(e, 0, 3, ss, se, saved_char);
        size = kelm::math_detail::int32_of(slot_values.data[e]);
      }
      inner = q + 1;
    }
  }
  if (inner) {
    message_label = "Function 'vector()'";
    message_position = ss;
    std::vector<uint64> rows{routine_word(mp_vector_init), 0, 0, 0};
    bool is_const = true;
    // With a given size the value list may be empty, so nothing is compiled then. Without a size,
    // an empty list still goes through flatten().
    if (!(size >= 0 && inner == end)) flatten(*this, ss, se, inner, depth, is_critical, rows, is_const);
    // Rows beyond the four fixed entries are values: vector(1,[2,3]) has 7 rows and so size 3.
    if (size < 0) size = static_cast<long>(rows.size() - 4 > 0x7FFFFFFF ? 0x7FFFFFFF : rows.size() - 4);
    check_vector_size(static_cast<int>(size), ss, se, saved_char);
    // Reserved after the size check and after the values are compiled, which is why entries 1 to 3
    // were left at 0 until now.
    const unsigned int res = new_vector_slot(static_cast<unsigned int>(size));
    rows[1] = res;
    rows[2] = rows.size();
    rows[3] = static_cast<uint64>(size);
    append(*this, rows);
    return res;
  }
  return ~0U;
}

}  // namespace kelm_library
