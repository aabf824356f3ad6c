// Compilation of the functions that write or show values: print(),
// prints(), print(#ind), display() in its memory, value and image forms, and
// echo(). The records of print() and display() carry the source text of
// their argument, one character per entry, after their fixed entries.
#include <cstring>
#include <string>
#include <vector>

#include "kelm/math/compile_text.h"
#include "kelm/math/parser.h"

namespace kelm_library {

// Compiles the calls that produce output. Each handler compiles its arguments and then appends a
// record whose length varies with the text or the number of arguments. Such a record is first
// gathered in a local vector, since its height is known only at the end and compiling an argument
// may append records of its own. Calls that show a value return that value's slot, so they can
// stand inside a larger expression; the others return nan_slot.
typedef Kelm<float>::_kelm_math_parser mparser;

using namespace kelm::compile_text;

namespace {

// A text-carrying record: the head, the characters of text, then a 0; entry
// 2 holds the record's height.
void emit_with_text(mparser& mp, std::vector<uint64> head, const std::string& text) {
  // Widened through a signed type, so a negative char keeps its sign: -1 is stored with all 64
  // bits set.
  for (const char c : text) head.push_back(static_cast<uint64>(static_cast<std::int64_t>(c)));
  head.push_back(0);
  // Callers leave a 0 at entry 2 as a placeholder, so head needs at least three entries. With four
  // fixed entries and the text "a+b" the height is 4 + 3 + 1 = 8.
  head[2] = head.size();
  uint64* const rec = mp.new_record(static_cast<unsigned int>(head.size()));
  std::memcpy(rec, head.data(), head.size() * sizeof(uint64));
}

std::string source_text(const char* s, const char* e) {
  trim(s, e);
  return std::string(s, e);
}

// A vector's record has its size at entry 3 and the flag at entry 4; a scalar's has the flag at
// entry 3. The text therefore starts at entry 5 or 4.
void emit_print(mparser& mp, unsigned int slot, const std::string& text, bool is_string) {
  const uint64 flag = is_string ? 1 : 0;
  if (mp.is_vector(slot))
    emit_with_text(mp, {mparser::routine_word(mparser::mp_vector_print), slot, 0, mp.size_of(slot), flag}, text);
  else emit_with_text(mp, {mparser::routine_word(mparser::mp_print), slot, 0, flag}, text);
}

}  // namespace

unsigned int mparser::compile_fn_print(char* ss, char* se, unsigned int depth, unsigned int* p_ref,
                                       bool is_critical, char saved_char) {
  static const Fn_entry functions[] = {
    {"print(", &mparser::fn_print}, {"prints(", &mparser::fn_print}, {"display(", &mparser::fn_display},
    {"echo(", &mparser::fn_echo},
  };
  return compile_fn_table(functions, sizeof(functions) / sizeof(*functions), ss, se, depth, p_ref, is_critical,
                          saved_char);
}

// print(), prints() and print(#ind).
unsigned int mparser::fn_print(char* ss, char* se, unsigned int depth, unsigned int* p_ref, bool is_critical,
                               char saved_char) {
  char* const end = se - 1;
  // The character at index 5 is the parenthesis in "print(" and the s in "prints(".
  const bool is_string = ss[5] == 's';
  set_fn_label(ss, is_string ? "Function 'prints()'" : "Function 'print()'");
  char* const inner = ss + (is_string ? 7 : 6);
  if (!is_string && *inner == '#') {
    const unsigned int index = compile(inner + 1, end, depth + 1, nullptr, is_critical);
    check_list(true, ss, se, saved_char);
    emit_record({routine_word(mp_image_print), nan_slot, index});
    return nan_slot;
  }
  // The call has the value of its last argument, whose slot is left here by the loop.
  unsigned int res = nan_slot;
  for (const Range& a : split_arguments(inner, end, level_at(ss) + 1)) {
    const std::string text = source_text(a.s, a.e);
    // Each argument's print record follows its own computation and precedes that of the next
    // argument, so the output appears in the order of the arguments.
    res = compile(a.s, a.e, depth + 1, p_ref, is_critical);
    emit_print(*this, res, text, is_string);
  }
  return res;
}

// The text after the parenthesis selects the form: blank shows the memory, a leading # an image,
// and the rest a value with up to four optional numbers.
unsigned int mparser::fn_display(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical,
                                 char saved_char) {
  char* const end = se - 1;
  set_fn_label(ss, "Function 'display()'");
  char* const inner = ss + 8;
  bool is_empty = true;
  // Stops at the first character that is not blank, so a call holding only spaces counts as empty.
  for (const char* q = inner; q < end && is_empty; ++q) is_empty = is_blank(*q);
  if (is_empty) {
    emit_record({routine_word(mp_display_memory), nan_slot});
    return nan_slot;
  }
  if (*inner == '#') {
    const unsigned int index = compile(inner + 1, end, depth + 1, nullptr, is_critical);
    check_list(true, ss, se, saved_char);
    emit_record({routine_word(mp_image_display), nan_slot, index});
    return nan_slot;
  }
  const std::vector<Range> args = split_arguments(inner, end, level_at(ss) + 1, 5);
  const std::string text = source_text(args[0].s, args[0].e);
  const unsigned int v = compile(args[0].s, args[0].e, depth + 1, nullptr, is_critical);
  // These are slots and not numbers; slots 0 and 1 hold 0 and 1, so the defaults read as 0, 1, 1,
  // 1.
  unsigned int sizes[4] = {0, 1, 1, 1};
  // The split is limited to five pieces, so k - 1 goes up to 3 and stays inside sizes.
  for (std::size_t k = 1; k < args.size(); ++k) {
    sizes[k - 1] = compile(args[k].s, args[k].e, depth + 1, nullptr, is_critical);
    check_type(sizes[k - 1], static_cast<unsigned int>(k + 1), 1, 0, ss, se, saved_char);
  }
  // Two records share the text: the printed value comes first, then the display. A scalar gives
  // size 0 in the second one.
  emit_print(*this, v, text, false);
  emit_with_text(*this, {routine_word(mp_display), v, 0, size_of(v), sizes[0], sizes[1], sizes[2], sizes[3]}, text);
  return v;
}

unsigned int mparser::fn_echo(char* ss, char* se, unsigned int depth, unsigned int*, bool is_critical, char) {
  char* const end = se - 1;
  set_fn_label(ss, "Function 'echo()'");
  char* const inner = ss + 5;
  // Three fixed entries, then a slot and a size for each argument. A scalar and a vector of 3 give
  // 3 + 2 * 2 = 7 entries, the scalar with size 0.
  std::vector<uint64> rows{routine_word(mp_echo), nan_slot, 0};
  if (inner != end)
    for (const Range& a : split_arguments(inner, end, level_at(ss) + 1)) {
      const unsigned int slot = compile(a.s, a.e, depth + 1, nullptr, is_critical);
      rows.push_back(slot);
      rows.push_back(size_of(slot));
    }
  // Set after the loop, when the height is known; new_record() is called last so that the argument
  // records precede this one.
  rows[2] = rows.size();
  uint64* const rec = new_record(static_cast<unsigned int>(rows.size()));
  std::memcpy(rec, rows.data(), rows.size() * sizeof(uint64));
  return nan_slot;
}

}  // namespace kelm_library
