// Compilation of the functions on strings (vectors of character codes),
// files and dates: cats(), stov(), vtos(), date(), fsize(), and isdir() and
// isfile(), which are settled while compiling. Paths are the literal text of
// the call; the file system is examined with stat() only, so that no path
// (a FIFO, a device) is ever opened.
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "kelm/math/compile_text.h"
#include "kelm/math/parser.h"

namespace kelm_library {

// Turns calls such as cats(), vtos() or date() into records for the routines that do the work
// later. compile_fn_strings() hands the name table to compile_fn_table(); a handler receives the
// range from the name to the closing ')', steps over the name by a fixed offset, compiles its
// arguments, emits its own record and returns the slot of the result. date() and fsize() carry
// their path inside the record, while isdir() and isfile() answer at once with a fixed slot and
// emit nothing.
typedef Kelm<float>::_kelm_math_parser mparser;

using namespace kelm::compile_text;

namespace {

// A record of the given head followed by the characters of [ps, pe) and a 0;
// entry length_row holds the record's height.
void emit_with_path(mparser& mp, std::vector<uint64> head, unsigned int length_row, const char* ps, const char* pe) {
  // One character fills one 64-bit word. A three-word head and the path ab give 3 + 2 + 1 = 6
  // words, and 6 goes into entry length_row; it is stored after the closing 0 is added, so that
  // the count includes it.
  for (const char* p = ps; p < pe; ++p) head.push_back(static_cast<uint64>(static_cast<std::int64_t>(*p)));
  head.push_back(0);
  head[length_row] = head.size();
  uint64* const rec = mp.new_record(static_cast<unsigned int>(head.size()));
  std::memcpy(rec, head.data(), head.size() * sizeof(uint64));
}

}  // namespace

unsigned int mparser::compile_fn_strings(char* ss, char* se, unsigned int depth, unsigned int* p_ref,
                                         bool is_critical, char saved_char) {
  // The handlers skip these names by hard-coded lengths (ss + 5 for "cats("), so a changed name
  // needs a changed offset too. "isdir(" and "isfile(" share one handler, which tells them apart
  // by the third letter.
  static const Fn_entry functions[] = {
    {"cats(", &mparser::fn_cats},   {"stov(", &mparser::fn_stov},    {"vtos(", &mparser::fn_vtos},
    {"date(", &mparser::fn_date},   {"fsize(", &mparser::fn_fsize},  {"isdir(", &mparser::fn_is_path},
    {"isfile(", &mparser::fn_is_path},
  };
  return compile_fn_table(functions, sizeof(functions) / sizeof(*functions), ss, se, depth, p_ref, is_critical,
                          saved_char);
}

unsigned int mparser::fn_cats(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                              char saved_char) {
  set_fn_label(ss, "Function 'cats()'");
  const std::vector<Range> args = split_arguments(ss + 5, se - 1, level_at(ss) + 1);
  // The words are gathered in a local vector, because compiling the arguments can emit records
  // that have to stand before this one. Entries 1 to 3 are placeholders until the result and the
  // height are known.
  std::vector<uint64> rows{routine_word(mp_cats), 0, 0, 0};
  unsigned int last = 0;
  for (const Range& a : args) {
    last = compile(a.s, a.e, depth + 1, nullptr, is_critical);
    rows.push_back(last);
    rows.push_back(size_of(last));
  }
  // The last argument is the size of the result; it has to be a constant, since the slot is
  // allocated below from its value.
  check_constant(last, static_cast<unsigned int>(args.size()), 3, ss, se, saved_char);
  // Drops the pair of the size argument, which is no input. For cats('ab',x,16) the three pairs
  // make 4 + 6 = 10 words; 8 remain, so rows[3] becomes 8 and N is 16.
  rows.resize(rows.size() - 2);
  const unsigned int N = static_cast<unsigned int>(kelm::math_detail::int32_of(slot_values.data[last]));
  const unsigned int res = new_vector_slot(N);
  rows[1] = res;
  rows[2] = N;
  rows[3] = rows.size();
  uint64* const rec = new_record(static_cast<unsigned int>(rows.size()));
  std::memcpy(rec, rows.data(), rows.size() * sizeof(uint64));
  return res;
}

unsigned int mparser::fn_stov(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                              char saved_char) {
  set_fn_label(ss, "Function 'stov()'");
  const std::vector<Range> args = split_arguments(ss + 5, se - 1, level_at(ss) + 1, 3);
  const unsigned int str = compile(args[0].s, args[0].e, depth + 1, nullptr, is_critical);
  // Omitted options fall back to slot 0, the constant 0.
  const unsigned int start = args.size() > 1 ? compile(args[1].s, args[1].e, depth + 1, nullptr, is_critical) : 0;
  const unsigned int strict = args.size() > 2 ? compile(args[2].s, args[2].e, depth + 1, nullptr, is_critical) : 0;
  check_type(start, 2, 1, 0, ss, se, saved_char);
  check_type(strict, 3, 1, 0, ss, se, saved_char);
  return emit_scalar(mp_stov, {str, size_of(str), start, strict}, 2);
}

unsigned int mparser::fn_vtos(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                              char saved_char) {
  set_fn_label(ss, "Function 'vtos()'");
  const std::vector<Range> args = split_arguments(ss + 5, se - 1, level_at(ss) + 1, 3);
  const unsigned int value = compile(args[0].s, args[0].e, depth + 1, nullptr, is_critical);
  const unsigned int digits = args.size() > 1 ? compile(args[1].s, args[1].e, depth + 1, nullptr, is_critical) : 0;
  // ~0U stands for "no size given"; 0 could not, as it is a valid slot.
  unsigned int size = ~0U;
  if (args.size() > 2) size = compile(args[2].s, args[2].e, depth + 1, nullptr, is_critical);
  check_type(digits, 2, 1, 0, ss, se, saved_char);
  uint64 N;
  if (size != ~0U) {
    check_constant(size, 3, 3, ss, se, saved_char);
    N = static_cast<uint64>(kelm::math_detail::int32_of(slot_values.data[size]));
  } else {
    // Room for every value written in full with "%.17g" (at most 24
    // characters) and the commas between them.
    const uint64 M = size_of(value);
    // Three values give 25 * 3 - 1 = 74, which is 3 * 24 characters and 2 commas. A scalar has
    // size 0 and gets 24. The product is formed in 64 bits and then capped, so that it still fits
    // a signed 32-bit size.
    N = M ? 25 * M - 1 : 24;
    if (N > 0x7FFFFFFFULL) N = 0x7FFFFFFFULL;
  }
  const unsigned int res = new_vector_slot(static_cast<unsigned int>(N));
  emit_record({routine_word(mp_vtos), res, N, value, size_of(value), digits});
  return res;
}

unsigned int mparser::fn_date(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical, char) {
  char* const end = se - 1;
  set_fn_label(ss, "Function 'date()'");
  char* const inner = ss + 5;
  // Without arguments the result is a vector of 7, and 4294967295 in the place of the code slot
  // marks that no codes were given.
  if (inner == end) {
    const unsigned int res = new_vector_slot(7);
    emit_record({routine_word(mp_date), res, 5, 4294967295ULL, 7});
    return res;
  }
  // With at most two pieces, everything after the first comma is the path, so a path may itself
  // contain commas.
  const std::vector<Range> args = split_arguments(inner, end, level_at(ss) + 1, 2);
  const unsigned int codes = compile(args[0].s, args[0].e, depth + 1, nullptr, is_critical);
  const unsigned int M = size_of(codes);
  // The result takes the shape of the codes: a vector of codes gives a vector of the same size, a
  // scalar code a scalar.
  const unsigned int res = M ? new_vector_slot(M) : new_scalar_slot();
  const char *ps = end, *pe = end;
  if (args.size() > 1) {
    ps = args[1].s;
    pe = args[1].e;
    trim(ps, pe);
  }
  std::vector<uint64> head{routine_word(mp_date), res, 0, codes, M};
  if (ps < pe) emit_with_path(*this, head, 2, ps, pe);
  else {
    // No path, or one that is blank after trimming: the record ends after its five head words, and
    // its height of 5 tells it from a record with a path, which has at least 7.
    head[2] = 5;
    emit_record({head[0], head[1], head[2], head[3], head[4]});
  }
  return res;
}

unsigned int mparser::fn_fsize(char* ss, char* se, unsigned int, unsigned int*, bool, char) {
  set_fn_label(ss, "Function 'fsize()'");
  // The text between the parentheses is taken literally and never compiled, so the path needs no
  // quotes; blanks around it are dropped.
  const char *ps = ss + 6, *pe = se - 1;
  trim(ps, pe);
  const unsigned int res = new_scalar_slot();
  emit_with_path(*this, {routine_word(mp_fsize), res, 0}, 2, ps, pe);
  return res;
}

// isdir() and isfile(), settled while compiling.
unsigned int mparser::fn_is_path(char* ss, char* se, unsigned int, unsigned int*, bool, char) {
  char* const end = se - 1;
  // The third letter is 'd' in "isdir(" and 'f' in "isfile(".
  const bool is_dir = ss[2] == 'd';
  char* const inner = ss + (is_dir ? 6 : 7);
  if (inner == end) return 0;
  // The range is followed by ')' and not by a 0, so the path is copied to get the terminated
  // string that stat() needs.
  const std::string path(inner, end);
  struct stat st;
  // A failed stat() counts as "no". The returned 0 and 1 are the slots of these constants, so the
  // answer is fixed at this moment and later changes on disk are not seen.
  if (stat(path.c_str(), &st)) return 0;
  if (is_dir) return S_ISDIR(st.st_mode) ? 1 : 0;
  // Whatever is not a directory counts as a file, provided that it is readable.
  return !S_ISDIR(st.st_mode) && !access(path.c_str(), R_OK) ? 1 : 0;
}

}  // namespace kelm_library
