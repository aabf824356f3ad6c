// The grammar of the expression language: compile() trims a text range,
// reads numbers and tries the forms in their fixed order (names, sequences,
// assignments, conditionals, operators by level, prefixes, suffixes,
// accessors, parentheses, functions, macros, literals, variables), then
// reports what matched nothing.
#include <cstring>
#include <utility>

#include "kelm/core/mutex.h"
#include "kelm/math/compile_text.h"
#include "kelm/math/parser.h"

namespace kelm_library {

// Recursive descent directly on the text, with no token list. compile() trims a range, puts a 0 at
// its end and passes it to compile_forms(), which tries one form after the other; a match splits
// the range and sends the parts back to compile(). The order of the tests is the grammar: what is
// tested earlier binds more loosely. Results are slot numbers, and ~0U from a helper means that
// the form does not apply and the next one is tried. message_label and message_position describe
// the current construct for error messages and are restored when compile() returns.
typedef Kelm<float>::_kelm_math_parser mparser;

using namespace kelm::compile_text;

unsigned int mparser::compile(char* ss, char* se, unsigned int depth, unsigned int* p_ref, bool is_critical) {
  // Every form compiles its parts through here, and every macro call its
  // substituted text: an abort request (Cancel, a restarted preview) ends a
  // long compilation as it ends a long evaluation.
  if (abort_flag->load(std::memory_order_relaxed)) throw KelmAbortException();
  // Bounds the recursion, which macros that call themselves would otherwise continue without end.
  if (depth > max_depth) {
    const Excerpt e = excerpt(ss, se);
    raise("Call stack overflow (infinite recursion?), in expression '%s%s%s'.", e.prefix.data, e.text.data,
          e.suffix.data);
  }
  // Blanks, ';' and enclosing parentheses.
  for (;;) {
    while (ss < se && *ss && (is_blank(*ss) || *ss == ';')) ++ss;
    while (se > ss && (is_blank(se[-1]) || se[-1] == ';')) --se;
    // Dropping parentheses can expose new blanks or ';', so the outer loop runs again after a
    // drop: "( a )" becomes " a " and then "a".
    bool is_dropped = false;
    while (se - ss >= 2 && *ss == '(' && se[-1] == ')') {
      // The pair is dropped only if the first ')' is the last character. In "(a)+(b)" the outer
      // parentheses do not belong together. "((a))" stops here as well and loses its outer pair
      // later, in form 34.
      const char* q = ss;
      while (q < se && *q != ')') ++q;
      if (q != se - 1) break;
      ++ss;
      --se;
      is_dropped = true;
    }
    if (!is_dropped || ss >= se) break;
  }
  // Empty ranges end up here, be it "()" or an argument left out by the caller. The label's first
  // letter chooses the word: labels that start with 'F' ("Function ...") report a missing
  // argument, others a missing item.
  if (ss >= se || !*ss) {
    const Excerpt e = excerpt(message_position, nullptr);
    raise("%s%s Missing %s, in expression '%s%s%s'.", message_label, *message_label ? ":" : "",
          *message_label == 'F' ? "argument" : "item", e.prefix.data, e.text.data, e.suffix.data);
  }
  // The description starts as "no reference" (entry 0 is 0), so a caller may test entry 0 even
  // when the matching form never touches the array.
  if (p_ref) {
    p_ref[0] = 0;
    for (unsigned int k = 1; k < 7; ++k) p_ref[k] = ~0U;
  }
  const char* const saved_label = message_label;
  const char* const saved_position = message_position;
  // The character after the range belongs to the enclosing expression. It is replaced by 0 to let
  // string functions stop there, and is handed down as saved_char so that error paths can put it
  // back before quoting the text.
  const char saved_char = *se;
  *se = 0;
  const unsigned int res = compile_forms(ss, se, depth, p_ref, is_critical, saved_char);
  *se = saved_char;
  message_label = saved_label;
  message_position = saved_position;
  return res;
}

unsigned int mparser::compile_forms(char* ss, char* se, unsigned int depth, unsigned int* p_ref, bool is_critical,
                                    char saved_char) {
  // Numbers, as formatted input reads them; "%" after a number divides by 100.
  {
    double value = 0;
    char c1 = 0, c2 = 0;
    // The count tells how much text follows the number: "50" gives 1, "50%" gives 2 and becomes
    // 0.5, and "50%3" gives 3 and is left to the modulo operator below. The 0 at *se keeps the
    // scan inside the range.
    const int n = kelm::locked_sscanf(ss, "%lf%c%c", &value, &c1, &c2);
    if (n == 1) return constant_slot(value);
    if (n == 2 && c1 == '%') return constant_slot(value / 100);
  }
  const unsigned int lvl = level_at(ss);
  const std::size_t len = static_cast<std::size_t>(se - ss);
  // True for characters at the nesting level of the range's start, which keeps operators inside
  // nested brackets from splitting it.
  const auto top = [&](const char* p) { return level_at(p) == lvl; };
  unsigned int s;

  // 1. Built-in variable names.
  if (len <= 4 && (s = compile_builtin_name(ss, se, saved_char)) != ~0U) return s;
  // 2. Sequence a;b;...
  if (len >= 3)
    for (char* p = ss + 1; p <= se - 2; ++p)
      if (*p == ';' && top(p)) return compile_sequence(ss, se, depth, p_ref, is_critical);
  // 3. Assignment: the first '=' that is no comparison and no compound
  // operator; a target holding '?' leaves the range to the conditional.
  if (len >= 3)
    for (char* p = ss + 1; p <= se - 2; ++p)
      if (*p == '=' && top(p) && p[1] != '=' && !is_one_of(p[-1], "!%&*+-/<=>^|")) {
        // The leftmost '=' is taken, so a=b=c assigns b=c to a. If the target is refused, no later
        // '=' is tried.
        if ((s = compile_assignment(ss, p, se, depth, p_ref, is_critical, saved_char)) != ~0U) return s;
        break;
      }
  // 4, 5. Compound assignments, the rightmost first: complex ones, then the
  // others.
  if (len >= 4) {
    // The doubled operators come first, because a**=b would otherwise match below as "*=" with the
    // target a*.
    for (char* p = se - 2; p >= ss + 2; --p)
      if (*p == '=' && top(p) && p[-1] == p[-2] && (p[-1] == '*' || p[-1] == '/' || p[-1] == '^'))
        return compile_complex_compound(p[-1], ss, p, se, depth, p_ref, is_critical, saved_char);
    for (char* p = se - 2; p >= ss + 2; --p)
      if (*p == '=' && top(p)) {
        // The number passed on is the length of the operator before the '='. A plain "<=" or ">="
        // matches neither test and is left to the comparisons.
        if (is_one_of(p[-1], "%&*+-/^|"))
          return compile_compound(ss, p, 1, se, depth, p_ref, is_critical, saved_char);
        if ((p[-1] == '<' && p[-2] == '<') || (p[-1] == '>' && p[-2] == '>'))
          return compile_compound(ss, p, 2, se, depth, p_ref, is_critical, saved_char);
      }
  }
  // 6. Conditional c?a:b.
  if (len >= 3)
    for (char* p = ss + 1; p <= se - 2; ++p)
      if (*p == '?' && top(p)) return compile_conditional(ss, p, se, depth, is_critical, saved_char);
  // 7, 8. Short-circuit operators.
  if (len >= 4) {
    // Splitting at '||' before '&&' makes '&&' bind tighter: a||b&&c splits into a and b&&c. The
    // bounds leave at least one character on either side.
    for (char* p = se - 3; p >= ss + 1; --p)
      if (p[0] == '|' && p[1] == '|' && top(p)) return compile_logical(true, ss, p, se, depth, is_critical, saved_char);
    for (char* p = se - 3; p >= ss + 1; --p)
      if (p[0] == '&' && p[1] == '&' && top(p))
        return compile_logical(false, ss, p, se, depth, is_critical, saved_char);
  }
  // 9 to 25. Binary operators, each level found from the right.
  const auto find1 = [&](char c) -> char* {
    // The search from the right makes operators of one level group to the left: a/b/c splits into
    // a/b and c.
    for (char* p = se - 2; p >= ss + 1; --p)
      if (*p == c && top(p)) return p;
    return nullptr;
  };
  const auto find2 = [&](char c0, char c1) -> char* {
    for (char* p = se - 3; p >= ss + 1; --p)
      if (p[0] == c0 && p[1] == c1 && top(p)) return p;
    return nullptr;
  };
  char* p;
  if (len >= 3) {
    if ((p = find1('|'))) return compile_binary('|', ss, p, se, depth, is_critical, saved_char);
    if ((p = find1('&'))) return compile_binary('&', ss, p, se, depth, is_critical, saved_char);
  }
  if (len >= 4) {
    // compile_binary() is told the operator by one character; where a single one would be
    // ambiguous a letter stands in, such as 'l' for "<=" and 'L' for "<<".
    if ((p = find2('!', '='))) return compile_binary('!', ss, p, se, depth, is_critical, saved_char);
    if ((p = find2('=', '='))) return compile_binary('=', ss, p, se, depth, is_critical, saved_char);
    if ((p = find2('<', '='))) return compile_binary('l', ss, p, se, depth, is_critical, saved_char);
    if ((p = find2('>', '='))) return compile_binary('g', ss, p, se, depth, is_critical, saved_char);
  }
  if (len >= 3) {
    // A '<' that is half of a "<<" is passed over, as shifts bind tighter and are looked for
    // later: a<b<<2 splits into a and b<<2.
    for (p = se - 2; p >= ss + 1; --p)
      if (*p == '<' && p[-1] != '<' && p[1] != '<' && top(p))
        return compile_binary('<', ss, p, se, depth, is_critical, saved_char);
    for (p = se - 2; p >= ss + 1; --p)
      if (*p == '>' && p[-1] != '>' && p[1] != '>' && top(p))
        return compile_binary('>', ss, p, se, depth, is_critical, saved_char);
  }
  if (len >= 4) {
    if ((p = find2('<', '<'))) return compile_binary('L', ss, p, se, depth, is_critical, saved_char);
    if ((p = find2('>', '>'))) return compile_binary('G', ss, p, se, depth, is_critical, saved_char);
  }
  // The whole range is searched for '+' before any '-' is considered. a-b+c splits into a-b and c,
  // and a+b-c into a and b-c, which is the same sum.
  if (len >= 3)
    for (const char sign : {'+', '-'})
      for (p = se - 2; p >= ss + 1; --p) {
        if (*p != sign) continue;
        if (p == se - 2 && se[-1] == sign) continue;  // x++ and x--
        // The character before the sign decides whether it is binary. In a*-b the '-' follows '*'
        // and belongs to b, so the range is split at '*' afterwards.
        const char before = visible_at(p - 1);
        if (is_one_of(before, "!#%&*+-/^|~")) continue;  // a unary sign
        // In 1.5e-3*x the 'e' follows a digit, so '-' is part of the number. In e-3 the 'e' is the
        // first character of the range, and the '-' subtracts.
        if (before == 'e' && p - 1 > ss && (visible_at(p - 2) == '.' || is_digit(visible_at(p - 2))))
          continue;  // the sign of an exponent
        if (!top(p)) continue;
        return compile_binary(sign, ss, p, se, depth, is_critical, saved_char);
      }
  if (len >= 4) {
    if ((p = find2('*', '*'))) return compile_binary('M', ss, p, se, depth, is_critical, saved_char);
    if ((p = find2('/', '/'))) return compile_binary('D', ss, p, se, depth, is_critical, saved_char);
  }
  if (len >= 3) {
    if ((p = find1('*'))) return compile_binary('*', ss, p, se, depth, is_critical, saved_char);
    if ((p = find1('/'))) return compile_binary('/', ss, p, se, depth, is_critical, saved_char);
    // A '%' right before '^' is the percent suffix of the base, not a modulo: 50%^2 is left to the
    // powers, where the base "50%" is read as 0.5.
    for (p = se - 2; p >= ss + 1; --p)
      if (*p == '%' && p[1] != '^' && top(p)) return compile_binary('%', ss, p, se, depth, is_critical, saved_char);
  }
  // 26. Unary prefixes.
  if (len >= 2) {
    // Prefixes are taken off before powers are looked for, so -x^2 is the negative of x^2.
    switch (*ss) {
      case '!':
        if (ss[1] == '!') return compile_unary('b', ss, se, depth, is_critical, saved_char);
        return compile_unary('!', ss, se, depth, is_critical, saved_char);
      case '+':
        // Two signs are an increment unless a digit follows: ++x is left to forms 30 and 31,
        // whereas ++3 is read as two unary signs. A single '+' changes nothing and needs no
        // record.
        if (!(ss[1] == '+' && (len < 3 || !is_digit(ss[2])))) return compile(ss + 1, se, depth + 1, nullptr, is_critical);
        break;
      case '-':
        if (!(ss[1] == '-' && (len < 3 || !is_digit(ss[2])))) return compile_unary('-', ss, se, depth, is_critical, saved_char);
        break;
      case '~': return compile_unary('~', ss, se, depth, is_critical, saved_char);
      default: break;
    }
  }
  // 27, 28. Powers.
  if (len >= 4 && (p = find2('^', '^'))) return compile_binary('P', ss, p, se, depth, is_critical, saved_char);
  if (len >= 3 && (p = find1('^'))) return compile_binary('^', ss, p, se, depth, is_critical, saved_char);
  // 29. Percent suffix.
  if (se[-1] == '%') return compile_percent(ss, se, depth, is_critical);
  // 30, 31. Increments and decrements, prefix then postfix.
  if (len >= 3 && ((ss[0] == '+' && ss[1] == '+') || (ss[0] == '-' && ss[1] == '-')))
    return compile_increment(true, ss[0] == '+', ss, se, depth, p_ref, is_critical, saved_char);
  if (len >= 3 && ((se[-1] == '+' && se[-2] == '+') || (se[-1] == '-' && se[-2] == '-')))
    return compile_increment(false, se[-1] == '+', ss, se, depth, p_ref, is_critical, saved_char);
  // 32. Value accessor "[]".
  if (se[-1] == ']' && *ss != '[' &&
      (s = compile_bracket_accessor(ss, se, depth, p_ref, is_critical, saved_char)) != ~0U)
    return s;
  // 33. Ranges that end with ')'.
  if (se[-1] == ')') {
    // 34. Parenthesised range.
    if (*ss == '(') return compile(ss + 1, se - 1, depth + 1, p_ref, is_critical);
    // Blanks between a name and its '(' move inside the parentheses.
    char* const q = static_cast<char*>(std::memchr(ss, '(', len));
    // "sin  (x)" becomes "sin(  x)" by swapping the '(' with the first blank, so that name tests
    // that include the '(' match. The length of the range stays the same, and the change remains
    // in the text.
    if (q && q > ss) {
      char* r = q - 1;
      while (r >= ss && is_blank(*r)) --r;
      if (r >= ss && r + 1 < q) std::swap(*q, r[1]);
    }
    // 35. Value accessor "()".
    if ((s = compile_paren_accessor(ss, se, depth, p_ref, is_critical, saved_char)) != ~0U) return s;
    // 36. Comment.
    if (ss[0] == '_' && ss[1] == '(') return nan_slot;
    // 37. Built-in functions.
    if ((s = compile_function(ss, se, depth, p_ref, is_critical, saved_char)) != ~0U) return s;
    // 39. Macro calls.
    if (std::memchr(ss, '(', len) && (s = compile_macro_call(ss, se, depth, p_ref, is_critical, saved_char)) != ~0U)
      return s;
  }
  // 40. String literal.
  if (len >= 2 && ss[0] == '\'' && se[-1] == '\'') {
    // Set here since compile_string() does not pass through compile(); the enclosing compile()
    // restores both on return.
    message_label = "String initializer";
    message_position = ss;
    return compile_string(ss + 1, se - 1);
  }
  // 41. Character literal.
  if (len >= 3 && ss[0] == '_' && ss[1] == '\'' && se[-1] == '\'') return compile_char_literal(ss, se, saved_char);
  // 42. Vector initializer.
  if (ss[0] == '[' && se[-1] == ']') return compile_vector_initializer(ss, se, depth, is_critical, saved_char);
  // 43. Properties of images of the input list: name#index.
  if ((s = compile_list_property(ss, se, depth, is_critical, saved_char)) != ~0U) return s;
  // 44. Variables.
  if ((s = compile_variable(ss, se)) != ~0U) return s;
  // 45. Nothing matched.
  raise_unrecognized(ss, se, saved_char);
}

unsigned int mparser::compile_sequence(char* ss, char* se, unsigned int depth, unsigned int* p_ref,
                                       bool is_critical) {
  const unsigned int lvl = level_at(ss);
  // A statement that adds records to the end() code does not give the sequence
  // its value; when every statement does, the value is NaN.
  unsigned int res = nan_slot;
  // Only the last statement receives p_ref, so the sequence can stand for a reference just through
  // its final statement.
  char* s = ss;
  for (char* p = ss + 1; p <= se - 2; ++p) {
    if (*p != ';' || level_at(p) != lvl) continue;
    const unsigned int w = end_code.width;
    const unsigned int slot = compile(s, p, depth + 1, nullptr, is_critical);
    // The width is compared with the one before the statement; if it grew, the statement went into
    // the end() code and res keeps the earlier value.
    if (end_code.width == w) res = slot;
    // Repeated separators are skipped, because an empty statement, as in a;;b, would raise the
    // missing item error. p is then set one back for the ++p of the loop.
    s = p + 1;
    while (s < se && (is_blank(*s) || *s == ';')) ++s;
    p = s - 1;
  }
  const unsigned int w = end_code.width;
  const unsigned int slot = compile(s, se, depth + 1, p_ref, is_critical);
  if (end_code.width == w) res = slot;
  return res;
}

unsigned int mparser::compile_logical(bool is_or, char* ss, char* p, char* se, unsigned int depth,
                                      bool is_critical, char saved_char) {
  message_label = is_or ? "Operator '||'" : "Operator '&&'";
  message_position = ss;
  const unsigned int l = compile(ss, p, depth + 1, nullptr, is_critical);
  check_type(l, 1, 1, 0, ss, se, saved_char);
  // Slots 1 to 16 hold non-zero constants and slot 0 holds 0. With such a left side that decides
  // the result, the right side is not even compiled, so errors in it go unreported.
  const bool is_fixed_nonzero = l >= 1 && l <= 16;
  if (is_or && is_fixed_nonzero) return 1;
  if (!is_or && l == 0) return 0;
  // Marks where the code of the right side begins; the operator's record is inserted there below.
  const unsigned int p2 = target_code.width;
  const unsigned int r = compile(p + 2, se, depth + 1, nullptr, is_critical);
  check_type(r, 2, 1, 0, ss, se, saved_char);
  // Both sides known: the result is folded to 0 or 1, as 0||5 gives 1.
  if (is_constant(l) && is_constant(r)) {
    const bool a = slot_values.data[l] != 0, b = slot_values.data[r] != 0;
    return constant_slot((is_or ? (a || b) : (a && b)) ? 1 : 0);
  }
  // The left side is known but leaves the decision to the right one, whose slot is the result.
  if (is_or && l == 0) return r;
  if (!is_or && is_fixed_nonzero) return r;
  const unsigned int res = new_scalar_slot();
  // The record goes in front of the right side's records and holds their number, so that the
  // routine can run or pass over them after looking at l. The number is taken before the insertion
  // and does not count the record itself.
  emit_record({routine_word(is_or ? mp_logical_or : mp_logical_and), res, l, r, target_code.width - p2}, p2);
  return res;
}

unsigned int mparser::compile_function(char* ss, char* se, unsigned int depth, unsigned int* p_ref,
                                       bool is_critical, char saved_char) {
  // The groups are asked in turn and the first that accepts wins. If none does, ~0U lets
  // compile_forms() try macro calls, so a macro cannot replace a call that a group accepts.
  unsigned int s;
  if ((s = compile_control_function(ss, se, depth, p_ref, is_critical, saved_char)) != ~0U) return s;
  if ((s = compile_property_function(ss, se, depth, is_critical, saved_char)) != ~0U) return s;
  if (starts_with(ss, se, "crop(")) return compile_crop(ss, se, depth, is_critical, saved_char);
  if ((s = compile_fn_drawing(ss, se, depth, is_critical, saved_char)) != ~0U) return s;
  if (starts_with(ss, se, "unref(")) return compile_unref(ss, se, depth, is_critical);
  if ((s = compile_fn(ss, se, depth, p_ref, is_critical, saved_char)) != ~0U) return s;
  return ~0U;
}

std::vector<mparser::Range> mparser::split_arguments(char* beg, char* end, unsigned int level,
                                                     unsigned int max_pieces) const {
  std::vector<Range> res;
  char* s = beg;
  // The loop stops one piece short of the limit, and the last piece takes the remaining text:
  // "a,b,c" with a limit of 2 gives "a" and "b,c". There is at least one piece, possibly empty, so
  // args[0] exists for the callers; "a," gives "a" and an empty piece.
  for (char* p = beg; p < end && res.size() + 1 < max_pieces; ++p)
    if (*p == ',' && level_at(p) == level) {
      res.push_back({s, p});
      s = p + 1;
    }
  res.push_back({s, end});
  return res;
}

void mparser::emit_record(std::initializer_list<uint64> words, unsigned int pos) {
  // The words are stored in the order given, which is therefore the layout the routine reads; the
  // length of the list becomes the height.
  uint64* const rec = new_record(static_cast<unsigned int>(words.size()), pos);
  unsigned int k = 0;
  for (const uint64 w : words) rec[k++] = w;
}

void mparser::raise_unrecognized(const char* ss, char* se, char saved_char) {
  const char* const end = se;
  *se = saved_char;
  // A first character other than a digit, followed by letters, digits and '_' alone, reads as a
  // name: foo is reported as an undefined variable, foo(1) as a function call and a$b as an item.
  bool is_name = !is_digit(*ss);
  for (const char* p = ss; p < end && is_name; ++p) is_name = is_alpha(*p) || is_digit(*p) || *p == '_';
  const Kelm<char> text = cut64(ss, end);
  const Excerpt e = excerpt(ss, end);
  if (is_name)
    raise("Undefined variable '%s' in expression '%s%s%s'.", text.data, e.prefix.data, e.text.data, e.suffix.data);
  const bool is_call = end[-1] == ')' && std::memchr(ss, '(', static_cast<std::size_t>(end - ss));
  raise("Unrecognized %s '%s' in expression '%s%s%s'.", is_call ? "function call" : "item", text.data,
        e.prefix.data, e.text.data, e.suffix.data);
}

}  // namespace kelm_library
