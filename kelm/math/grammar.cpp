// The grammar of the expression language: compile() trims a text range,
// reads numbers and tries the forms in their fixed order (names, sequences,
// conditionals, operators by level, prefixes, suffixes, accessors,
// parentheses, functions), then reports what matched nothing.
#include <cstring>
#include <utility>

#include "kelm/core/mutex.h"
#include "kelm/math/parser.h"

namespace kelm_library {

typedef Kelm<float>::_kelm_math_parser mparser;

namespace {

inline bool is_blank(char c) { return static_cast<signed char>(c) < 33; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_one_of(char c, const char* set) { return c && std::strchr(set, c); }

// Exchanges the contents of two code lists (init() and end() compile into
// the list that target_code designates).
void swap_lists(KelmList<uint64>& a, KelmList<uint64>& b) {
  std::swap(a.width, b.width);
  std::swap(a.allocated_width, b.allocated_width);
  std::swap(a.data, b.data);
}

}  // namespace

unsigned int mparser::compile(char* ss, char* se, unsigned int depth, unsigned int* p_ref, bool is_critical) {
  if (depth > max_depth) {
    const Excerpt e = excerpt(ss, se);
    raise("Call stack overflow (infinite recursion?), in expression '%s%s%s'.", e.prefix.data, e.text.data,
          e.suffix.data);
  }
  // Blanks, ';' and enclosing parentheses.
  for (;;) {
    while (ss < se && *ss && (is_blank(*ss) || *ss == ';')) ++ss;
    while (se > ss && (is_blank(se[-1]) || se[-1] == ';')) --se;
    bool is_dropped = false;
    while (se - ss >= 2 && *ss == '(' && se[-1] == ')') {
      const char* q = ss;
      while (q < se && *q != ')') ++q;
      if (q != se - 1) break;
      ++ss;
      --se;
      is_dropped = true;
    }
    if (!is_dropped || ss >= se) break;
  }
  if (ss >= se || !*ss) {
    const Excerpt e = excerpt(message_position, nullptr);
    raise("%s%s Missing %s, in expression '%s%s%s'.", message_label, *message_label ? ":" : "",
          *message_label == 'F' ? "argument" : "item", e.prefix.data, e.text.data, e.suffix.data);
  }
  if (p_ref) {
    p_ref[0] = 0;
    for (unsigned int k = 1; k < 7; ++k) p_ref[k] = ~0U;
  }
  const char* const saved_label = message_label;
  const char* const saved_position = message_position;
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
    const int n = kelm::locked_sscanf(ss, "%lf%c%c", &value, &c1, &c2);
    if (n == 1) return constant_slot(value);
    if (n == 2 && c1 == '%') return constant_slot(value / 100);
  }
  const unsigned int lvl = level_at(ss);
  const std::size_t len = static_cast<std::size_t>(se - ss);
  const auto top = [&](const char* p) { return level_at(p) == lvl; };

  // 1. Built-in variable names.
  if (len <= 4) {
    const unsigned int s = compile_builtin_name(ss, se);
    if (s != ~0U) return s;
  }
  // 2. Sequence a;b;...
  if (len >= 3)
    for (char* p = ss + 1; p <= se - 2; ++p)
      if (*p == ';' && top(p)) return compile_sequence(ss, se, depth, p_ref, is_critical);
  // 3 to 5. Assignments and compound assignments: not available in this
  // version of the language; such a range is reported as unrecognized.
  if (len >= 3)
    for (char* p = ss + 1; p <= se - 2; ++p)
      if (*p == '=' && top(p) && p[1] != '=' && !is_one_of(p[-1], "!%&*+-/<=>^|"))
        raise_unrecognized(ss, se, saved_char);
  if (len >= 3)
    for (char* p = se - 2; p >= ss + 1; --p)
      if (*p == '=' && top(p) &&
          (is_one_of(p[-1], "%&*+-/^|") ||
           (p - 2 >= ss && ((p[-1] == '<' && p[-2] == '<') || (p[-1] == '>' && p[-2] == '>')))))
        raise_unrecognized(ss, se, saved_char);
  // 6. Conditional c?a:b.
  if (len >= 3)
    for (char* p = ss + 1; p <= se - 2; ++p)
      if (*p == '?' && top(p)) return compile_conditional(ss, p, se, depth, is_critical, saved_char);
  // 7, 8. Short-circuit operators.
  if (len >= 4) {
    for (char* p = se - 3; p >= ss + 1; --p)
      if (p[0] == '|' && p[1] == '|' && top(p)) return compile_logical(true, ss, p, se, depth, is_critical, saved_char);
    for (char* p = se - 3; p >= ss + 1; --p)
      if (p[0] == '&' && p[1] == '&' && top(p))
        return compile_logical(false, ss, p, se, depth, is_critical, saved_char);
  }
  // 9 to 25. Binary operators, each level found from the right.
  const auto find1 = [&](char c) -> char* {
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
    if ((p = find2('!', '='))) return compile_binary('!', ss, p, se, depth, is_critical, saved_char);
    if ((p = find2('=', '='))) return compile_binary('=', ss, p, se, depth, is_critical, saved_char);
    if ((p = find2('<', '='))) return compile_binary('l', ss, p, se, depth, is_critical, saved_char);
    if ((p = find2('>', '='))) return compile_binary('g', ss, p, se, depth, is_critical, saved_char);
  }
  if (len >= 3) {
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
  if (len >= 3)
    for (const char sign : {'+', '-'})
      for (p = se - 2; p >= ss + 1; --p) {
        if (*p != sign) continue;
        if (p == se - 2 && se[-1] == sign) continue;  // x++ and x--
        const char before = visible_at(p - 1);
        if (is_one_of(before, "!#%&*+-/^|~")) continue;  // a unary sign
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
    for (p = se - 2; p >= ss + 1; --p)
      if (*p == '%' && p[1] != '^' && top(p)) return compile_binary('%', ss, p, se, depth, is_critical, saved_char);
  }
  // 26. Unary prefixes.
  if (len >= 2) {
    switch (*ss) {
      case '!':
        if (ss[1] == '!') return compile_unary('b', ss, se, depth, is_critical, saved_char);
        return compile_unary('!', ss, se, depth, is_critical, saved_char);
      case '+':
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
  // 30, 31. Increments and decrements: not available in this version.
  if (len >= 3 && ((ss[0] == '+' && ss[1] == '+') || (ss[0] == '-' && ss[1] == '-') ||
                   (se[-1] == '+' && se[-2] == '+') || (se[-1] == '-' && se[-2] == '-')))
    raise_unrecognized(ss, se, saved_char);
  // 32. Value accessor "[]".
  if (se[-1] == ']' && *ss != '[') {
    const unsigned int s = compile_offset_reader(ss, se, depth, p_ref, is_critical, saved_char);
    if (s != ~0U) return s;
  }
  // 33. Ranges that end with ')'.
  if (se[-1] == ')') {
    // 34. Parenthesised range.
    if (*ss == '(') return compile(ss + 1, se - 1, depth + 1, p_ref, is_critical);
    // Blanks between a name and its '(' move inside the parentheses.
    char* const q = static_cast<char*>(std::memchr(ss, '(', len));
    if (q && q > ss) {
      char* r = q - 1;
      while (r >= ss && is_blank(*r)) --r;
      if (r >= ss && r + 1 < q) std::swap(*q, r[1]);
    }
    // 35. The accessors i(), j(), I(), J() are not available in this version.
    // 36. Comment.
    if (ss[0] == '_' && ss[1] == '(') return nan_slot;
    // 37. Built-in functions.
    const unsigned int s = compile_function(ss, se, depth, p_ref, is_critical);
    if (s != ~0U) return s;
    // 38, 39. Variadic functions and macros: not available in this version.
  }
  // 40 to 43. Literals and image-list properties: not available in this version.
  // 44. Variables: the two special names, unbound, read 0.
  if (len == 13 && !std::strncmp(ss, "interpolation", 13))
    return reserved_name_slots.data[29] != ~0U ? reserved_name_slots.data[29] : 0;
  if (len == 8 && !std::strncmp(ss, "boundary", 8))
    return reserved_name_slots.data[30] != ~0U ? reserved_name_slots.data[30] : 0;
  // 45. Nothing matched.
  raise_unrecognized(ss, se, saved_char);
}

unsigned int mparser::compile_builtin_name(const char* ss, const char* se) {
  unsigned int k = ~0U, slot = ~0U;
  const std::size_t len = static_cast<std::size_t>(se - ss);
  if (len == 1) {
    switch (*ss) {
      case 'x': k = 'x'; slot = 30; break;
      case 'y': k = 'y'; slot = 31; break;
      case 'z': k = 'z'; slot = 32; break;
      case 'c': k = 'c'; slot = 33; break;
      case 't': k = 't'; slot = 17; break;
      case 'w': k = 'w'; slot = 18; break;
      case 'h': k = 'h'; slot = 19; break;
      case 'd': k = 'd'; slot = 20; break;
      case 's': k = 's'; slot = 21; break;
      case 'r': k = 'r'; slot = 22; break;
      case 'l': k = 'l'; slot = 26; break;
      case 'e': k = 'e'; slot = 27; break;
      default: break;
    }
  } else if (len == 2 && ss[0] == 'w' && ss[1] == 'h') {
    k = 0; slot = 23;
  } else if (len == 2 && ss[0] == 'p' && ss[1] == 'i') {
    k = 3; slot = 28;
  } else if (len == 3 && !std::strncmp(ss, "whd", 3)) {
    k = 1; slot = 24;
  } else if (len == 4 && !std::strncmp(ss, "whds", 4)) {
    k = 2; slot = 25;
  }
  if (k == ~0U) return ~0U;
  return reserved_name_slots.data[k] != ~0U ? reserved_name_slots.data[k] : slot;
}

unsigned int mparser::compile_sequence(char* ss, char* se, unsigned int depth, unsigned int* p_ref,
                                       bool is_critical) {
  const unsigned int lvl = level_at(ss);
  // A statement that adds records to the end() code does not give the sequence
  // its value; when every statement does, the value is NaN.
  unsigned int res = nan_slot;
  char* s = ss;
  for (char* p = ss + 1; p <= se - 2; ++p) {
    if (*p != ';' || level_at(p) != lvl) continue;
    const unsigned int w = end_code.width;
    const unsigned int slot = compile(s, p, depth + 1, nullptr, is_critical);
    if (end_code.width == w) res = slot;
    s = p + 1;
    while (s < se && (is_blank(*s) || *s == ';')) ++s;
    p = s - 1;
  }
  const unsigned int w = end_code.width;
  const unsigned int slot = compile(s, se, depth + 1, p_ref, is_critical);
  if (end_code.width == w) res = slot;
  return res;
}

unsigned int mparser::compile_conditional(char* ss, char* p, char* se, unsigned int depth, bool is_critical,
                                          char saved_char) {
  message_label = "Operator '?:'";
  message_position = ss;
  const unsigned int lvl = level_at(ss);
  char* colon = nullptr;
  for (char* q = p + 1; q < se; ++q)
    if (*q == ':' && level_at(q) == lvl) {
      colon = q;
      break;
    }
  char* const then_end = colon ? colon : se;
  const unsigned int cond = compile(ss, p, depth + 1, nullptr, is_critical);
  check_type(cond, 1, 1, 0, ss, se, saved_char);
  if (is_constant(cond)) {
    if (slot_values.data[cond] != 0) return compile(p + 1, then_end, depth + 1, nullptr, is_critical);
    return colon ? compile(colon + 1, se, depth + 1, nullptr, is_critical) : 0;
  }
  const unsigned int p2 = target_code.width;
  const unsigned int then_slot = compile(p + 1, then_end, depth + 1, nullptr, is_critical);
  const unsigned int p3 = target_code.width;
  const unsigned int n = size_of(then_slot);
  unsigned int else_slot;
  if (colon) else_slot = compile(colon + 1, se, depth + 1, nullptr, is_critical);
  else else_slot = n ? new_vector_slot(n, 0.0) : 0;
  check_type(else_slot, 3, n ? 2 : 1, n, ss, se, saved_char);
  const unsigned int res = n ? new_vector_slot(n) : new_scalar_slot();
  const unsigned int then_length = p3 - p2, else_length = target_code.width - p3;
  uint64* const rec = new_record(8, p2);
  rec[0] = routine_word(mp_if);
  rec[1] = res;
  rec[2] = cond;
  rec[3] = then_slot;
  rec[4] = else_slot;
  rec[5] = then_length;
  rec[6] = else_length;
  rec[7] = n;
  return res;
}

unsigned int mparser::compile_logical(bool is_or, char* ss, char* p, char* se, unsigned int depth,
                                      bool is_critical, char saved_char) {
  message_label = is_or ? "Operator '||'" : "Operator '&&'";
  message_position = ss;
  const unsigned int l = compile(ss, p, depth + 1, nullptr, is_critical);
  check_type(l, 1, 1, 0, ss, se, saved_char);
  const bool is_fixed_nonzero = l >= 1 && l <= 16;
  if (is_or && is_fixed_nonzero) return 1;
  if (!is_or && l == 0) return 0;
  const unsigned int p2 = target_code.width;
  const unsigned int r = compile(p + 2, se, depth + 1, nullptr, is_critical);
  check_type(r, 2, 1, 0, ss, se, saved_char);
  if (is_constant(l) && is_constant(r)) {
    const bool a = slot_values.data[l] != 0, b = slot_values.data[r] != 0;
    return constant_slot((is_or ? (a || b) : (a && b)) ? 1 : 0);
  }
  if (is_or && l == 0) return r;
  if (!is_or && is_fixed_nonzero) return r;
  const unsigned int res = new_scalar_slot();
  const unsigned int length = target_code.width - p2;
  uint64* const rec = new_record(5, p2);
  rec[0] = routine_word(is_or ? mp_logical_or : mp_logical_and);
  rec[1] = res;
  rec[2] = l;
  rec[3] = r;
  rec[4] = length;
  return res;
}

unsigned int mparser::compile_offset_reader(char* ss, char* se, unsigned int depth, unsigned int* p_ref,
                                            bool is_critical, char saved_char) {
  const char* const saved_label = message_label;
  const char* const saved_position = message_position;
  message_label = "Value accessor '[]'";
  message_position = ss;
  // The first '[' moves left over the blanks before it: I [0] reads as I[0].
  char* const q = static_cast<char*>(std::memchr(ss, '[', static_cast<std::size_t>(se - ss)));
  if (q) {
    char* b = q;
    while (b > ss && is_blank(b[-1])) --b;
    if (b < q) std::swap(*b, *q);
  }
  const char c0 = ss[0];
  const auto is_bound_to_vector = [&](char c) {
    const unsigned int s = reserved_name_slots.data[static_cast<unsigned char>(c)];
    return s != ~0U && slot_types.data[s] >= 2;
  };
  if (ss[1] == '[' && (c0 == 'I' || c0 == 'J') && !is_bound_to_vector(c0))
    raise_unrecognized(ss, se, saved_char);  // vector reads: not available in this version
  if (!(ss[1] == '[' && (c0 == 'i' || c0 == 'j') && !is_bound_to_vector(c0))) {
    // Vector elements: not available in this version.
    const unsigned int lvl = level_at(ss);
    for (char* p = se - 1; p >= ss; --p)
      if (*p == '[' && level_at(p) == lvl) raise_unrecognized(ss, se, saved_char);
    message_label = saved_label;
    message_position = saved_position;
    return ~0U;
  }

  // i[#index, offset, boundary] and j[...]: one value of the input image (or
  // of an image of the input list) at a linear offset.
  const bool is_relative = c0 == 'j';
  char* const beg = ss + 2;
  char* const end = se - 1;
  const unsigned int arg_level = level_at(ss) + 1;
  char* s = beg;
  while (s < end && is_blank(*s)) ++s;
  const bool has_index = s < end && *s == '#';
  // Argument ranges: [#]index, offset, boundary (the last one runs to the
  // closing bracket).
  char* args[4];
  unsigned int n = 0;
  args[n++] = has_index ? s + 1 : beg;
  const unsigned int max_args = has_index ? 3 : 2;
  for (char* p = args[0]; p < end && n < max_args; ++p)
    if (*p == ',' && level_at(p) == arg_level) args[n++] = p + 1;
  const auto piece_end = [&](unsigned int i) { return i + 1 < n ? args[i + 1] - 1 : end; };
  unsigned int k = 0, index = ~0U;
  if (has_index) index = compile(args[k], piece_end(k), depth + 1, nullptr, is_critical), ++k;
  const unsigned int off = k < n ? compile(args[k], piece_end(k), depth + 1, nullptr, is_critical)
                                 : compile(end, end, depth + 1, nullptr, is_critical);
  const bool has_boundary = k + 1 < n;
  unsigned int boundary = 0;
  if (has_boundary) boundary = compile(args[k + 1], end, depth + 1, nullptr, is_critical);
  if (p_ref && !has_boundary) {
    p_ref[0] = 2;
    p_ref[1] = index;
    p_ref[2] = is_relative ? 1 : 0;
    p_ref[3] = off;
    if (index != ~0U && slot_types.data[index] == 0) slot_types.data[index] = -2;
    if (slot_types.data[off] == 0) slot_types.data[off] = -2;
  }
  if (!has_index) {
    if (input_image.is_empty()) return 0;
    reads_input = true;
  } else if (!input_list.width) {
    return 0;
  }
  if (!has_boundary) boundary = reserved_name_slots.data[30] != ~0U ? reserved_name_slots.data[30] : 0;
  const unsigned int res = has_index ? emit_scalar(is_relative ? mp_list_joff : mp_list_ioff, {index, off, boundary})
                                     : emit_scalar(is_relative ? mp_joff : mp_ioff, {off, boundary});
  slot_types.data[res] = -2;
  return res;
}

unsigned int mparser::compile_function(char* ss, char* se, unsigned int depth, unsigned int* p_ref,
                                       bool is_critical) {
  if (!std::strncmp(ss, "end(", 4)) {
    message_label = "Function 'end()'";
    message_position = ss;
    swap_lists(target_code, end_code);
    compile(ss + 4, se - 1, depth + 1, p_ref, true);
    swap_lists(target_code, end_code);
    return nan_slot;
  }
  if (!std::strncmp(ss, "init(", 5)) {
    message_label = "Function 'init()'";
    message_position = ss;
    swap_lists(target_code, init_code);
    const unsigned int res = compile(ss + 5, se - 1, depth + 1, p_ref, true);
    swap_lists(target_code, init_code);
    return res;
  }
  return ~0U;
}

void mparser::raise_unrecognized(const char* ss, char* se, char saved_char) {
  const char* const end = se;
  *se = saved_char;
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
