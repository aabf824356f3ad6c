// Literal values of the expression language: strings between apostrophes
// (vectors of character codes, filled by one packed record), characters
// written _'c' (constants) and vector initializers [a,b,...] whose elements
// are expressions, nested vectors being flattened.
#include <string>
#include <vector>

#include "kelm/core/files.h"
#include "kelm/math/compile_text.h"
#include "kelm/math/parser.h"

namespace kelm_library {

typedef Kelm<float>::_kelm_math_parser mparser;

using namespace kelm::compile_text;

namespace {

// The characters of [s, e) with their escape sequences decoded, up to the
// first zero that decoding gives.
std::string decoded(const char* s, const char* e) {
  std::string text(s, e);
  kelm::unescape_c_string(&text[0]);
  text.resize(std::strlen(text.c_str()));
  return text;
}

}  // namespace

unsigned int mparser::compile_string(char* ts, char* te) {
  const std::string text = decoded(ts, te);
  const unsigned int n = static_cast<unsigned int>(text.size());
  if (!n) return 0;
  const unsigned int res = new_vector_slot(n);
  const unsigned int words = (n + 7) / 8;
  uint64* const rec = new_record(3 + words);
  rec[0] = routine_word(mp_string_init);
  rec[1] = res;
  rec[2] = n;
  for (unsigned int k = 0; k < words; ++k) rec[3 + k] = 0;
  for (unsigned int i = 0; i < n; ++i)
    rec[3 + i / 8] |= static_cast<uint64>(static_cast<unsigned char>(text[i])) << (8 * (i % 8));
  return res;
}

unsigned int mparser::compile_char_literal(char* ss, char* se, char saved_char) {
  message_label = "Char initializer";
  message_position = ss;
  const std::string text = decoded(ss + 2, se - 1);
  if (text.empty()) return 0;
  if (text.size() == 1) return constant_slot(static_cast<signed char>(text[0]));
  *se = saved_char;
  const Kelm<char> literal = cut64(ss + 1, se);
  const Excerpt e = excerpt(ss, se);
  raise("%s: Literal %s contains more than one character, in expression '%s%s%s'.", message_label, literal.data,
        e.prefix.data, e.text.data, e.suffix.data);
}

unsigned int mparser::compile_vector_initializer(char* ss, char* se, unsigned int depth, bool is_critical,
                                                 char saved_char) {
  message_label = "Vector initializer";
  message_position = ss;
  char *s = ss + 1, *e = se - 1;
  trim(s, e);
  // A single string between the brackets, commas and apostrophes included.
  if (e - s >= 2 && *s == '\'' && e[-1] == '\'') return compile_string(s + 1, e - 1);
  if (ss[1] == ']') check_vector_size(0, ss, se, saved_char);
  std::vector<uint64> slots;
  for (const Range& a : split_arguments(ss + 1, se - 1, level_at(ss) + 1)) {
    const unsigned int slot = compile(a.s, a.e, depth + 1, nullptr, is_critical);
    const unsigned int n = size_of(slot);
    if (!n) slots.push_back(slot);
    else
      for (unsigned int k = 1; k <= n; ++k) slots.push_back(static_cast<uint64>(slot) + k);
  }
  const uint64 n = slots.size();
  check_vector_size(n > 0x7FFFFFFFULL ? 0x7FFFFFFF : static_cast<int>(n), ss, se, saved_char);
  const unsigned int res = new_vector_slot(static_cast<unsigned int>(n));
  uint64* const rec = new_record(static_cast<unsigned int>(4 + n));
  rec[0] = routine_word(mp_vector_init);
  rec[1] = res;
  rec[2] = 4 + n;
  rec[3] = n;
  for (uint64 k = 0; k < n; ++k) rec[4 + k] = slots[k];
  return res;
}

}  // namespace kelm_library
