// User macros of the expression language: f(a,b) = body stores the body with
// its arguments turned into marker bytes (newest definition first, one per
// number of arguments reachable); a call substitutes the argument texts and
// compiles the result in place. Substitutions are capped in total size.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "kelm/math/compile_text.h"
#include "kelm/math/parser.h"

namespace kelm_library {

// Definitions and calls meet in two parallel lists: macro_names holds the name and argument count,
// and macro_bodies holds, at the same index, the body with bytes 1 to 24 in place of the
// arguments. A call looks up its name and count, expands the body into a text, and compiles that
// text after swapping it in for the parser's current expression, which is swapped back afterwards.
// Error paths first write saved_char back to *se, so that the excerpt is cut from the full text.
typedef Kelm<float>::_kelm_math_parser mparser;

using namespace kelm::compile_text;

namespace {

// The extra element holds the terminating zero, so width is the text length plus one; the loops
// over such an image stop at k + 1 < width to leave it alone.
Kelm<char> text_image(const std::string& s) {
  Kelm<char> res(static_cast<unsigned int>(s.size() + 1), 1, 1, 1);
  std::memcpy(res.data, s.c_str(), s.size() + 1);
  return res;
}

// Puts argument k (name a) into the body: a plain occurrence becomes "(k)",
// a '#' glues it to its neighbours.
void put_argument(std::string& body, const std::string& a, char k) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = body.find(a, from);
    if (at == std::string::npos) return;
    const std::size_t after = at + a.size();
    // A match inside a longer name is no occurrence: argument a leaves max untouched.
    const bool is_longer = (at > 0 && is_name_char(body[at - 1])) || (after < body.size() && is_name_char(body[after]));
    if (is_longer) {
      from = at + 1;
    } else if (at > 0 && body[at - 1] == '#') {
      // Replaces the '#' before the name, the name, and a '#' after it if there is one. For a in
      // x#a#y, at is 2 and n is 2, so three characters from position 1 become the marker, which
      // leaves x, the marker and y.
      const std::size_t n = a.size() + (after < body.size() && body[after] == '#' ? 1 : 0);
      body.replace(at - 1, n + 1, 1, k);
      from = at;
    } else if (after < body.size() && body[after] == '#') {
      body.replace(at, a.size() + 1, 1, k);
      from = at + 1;
    } else {
      body.replace(at, a.size(), std::string{'(', k, ')'});
      from = at + 3;
    }
  }
}

}  // namespace

// [ts, te) is the head, ending in the closing parenthesis, and [rs, se) the body. False means that
// the text is not a macro definition and nothing was stored; a bad argument list raises instead.
bool mparser::compile_macro_definition(char* ts, char* te, char* rs, char* se, const char* ss, char saved_char) {
  if (starts_with(ts, te, "debug(") || starts_with(ts, te, "print(")) return false;
  char* open = nullptr;
  // Stopping at ts + 1 leaves at least one character for the name.
  for (char* q = te - 2; q >= ts + 1; --q)
    if (*q == '(') {
      open = q;
      break;
    }
  if (!open || !is_variable_name(ts, open)) return false;
  const std::string name(ts, open);
  while (rs < se && is_blank(*rs)) ++rs;
  std::string body(rs, se);

  // A null word selects the message about too many arguments; otherwise word says what is wrong
  // with argument k.
  const auto fail = [&](const char* word, unsigned int k) {
    *se = saved_char;
    const Kelm<char> shown = cut64(name.c_str(), name.c_str() + name.size());
    const Excerpt e = excerpt(ss, se);
    if (!word)
      raise("%s: Too much specified arguments (>24) in macro definition '%s()', in expression '%s%s%s'.",
            message_label, shown.data, e.prefix.data, e.text.data, e.suffix.data);
    raise("%s: %s name specified for argument %u when defining macro '%s()', in expression '%s%s%s'.", message_label,
          word, k, shown.data, e.prefix.data, e.text.data, e.suffix.data);
  };
  char* const close = te - 1;
  unsigned int count = 0;
  char* s = open + 1;
  for (unsigned int k = 1;; ++k) {
    if (k > 24) fail(nullptr, k);
    while (s < close && is_blank(*s)) ++s;
    // Only an empty first argument is accepted, so f() defines a macro of zero arguments while an
    // empty place after a comma raises.
    if (k == 1 && s == close) break;
    char* e = s;
    while (e < close && *e != ',' && !is_blank(*e)) ++e;
    const bool is_empty = e == s, is_valid = is_variable_name(s, e);
    char* after = e;
    while (after < close && is_blank(*after)) ++after;
    if (is_empty || !is_valid || (after < close && *after != ','))
      fail(!is_empty && !is_valid ? "Invalid" : "Empty", k);
    // Each argument is put in as soon as it is read. Names already replaced are marker bytes by
    // then, so a later name cannot match them.
    put_argument(body, std::string(s, e), static_cast<char>(k));
    count = k;
    if (after >= close) break;
    s = after + 1;
  }
  // The entry is the name, a zero and the count byte: f(a,b) gives 'f', 0, 2. strcmp stops at the
  // zero, and the count is read from the last byte.
  std::string entry = name;
  entry.push_back(0);
  entry.push_back(static_cast<char>(count));
  Kelm<char> entry_text(static_cast<unsigned int>(entry.size()), 1, 1, 1);
  std::memcpy(entry_text.data, entry.data(), entry.size());
  // Both insertions go to index 0, which keeps the lists aligned and lets a new definition hide an
  // older one with the same name and count.
  macro_names.insert(Kelm<char>(), 0);
  entry_text.move_to(macro_names.data[0]);
  macro_bodies.insert(Kelm<char>(), 0);
  text_image(body).move_to(macro_bodies.data[0]);
  return true;
}

// Returns the slot of the compiled result, or ~0U if no macro has this name. The range has to
// contain a '(', since the name is taken up to it.
unsigned int mparser::compile_macro_call(char* ss, char* se, unsigned int depth, unsigned int* p_ref,
                                         bool is_critical, char saved_char) {
  if (!macro_names.width) return ~0U;
  char* const open = static_cast<char*>(std::memchr(ss, '(', static_cast<std::size_t>(se - ss)));
  const std::string name(ss, open);
  // The arguments: each runs to a comma inside the parentheses or to the
  // closing parenthesis.
  const unsigned int lvl = level_at(ss);
  std::vector<std::pair<char*, char*>> args;
  for (char* p = open + 1; p < se;) {
    while (p < se && is_blank(*p)) ++p;
    if (args.empty() && p < se && *p == ')') break;
    // Commas nested deeper do not separate: f(1,[2,3]) has the two arguments 1 and [2,3]. An empty
    // text after a comma still counts, so f(1,) also has two.
    char* q = p;
    while (q < se && !((*q == ',' && level_at(q) == lvl + 1) || (*q == ')' && level_at(q) == lvl))) ++q;
    args.push_back({p, q});
    p = q + 1;
  }
  const unsigned int n_args = static_cast<unsigned int>(args.size());
  std::vector<unsigned int> counts;
  for (unsigned int l = 0; l < macro_names.width; ++l) {
    const Kelm<char>& entry = macro_names.data[l];
    if (std::strcmp(entry.data, name.c_str())) continue;
    const unsigned int count = static_cast<unsigned char>(entry.data[entry.width - 1]);
    // Every count defined for the name is kept for the error message, in case none of them fits
    // the call.
    counts.push_back(count);
    if (count != n_args) continue;

    // Substitution of the argument texts for the marker bytes.
    std::string text;
    for (const char* b = macro_bodies.data[l].data; *b; ++b) {
      const unsigned char c = static_cast<unsigned char>(*b);
      if (c >= 1 && c <= 24 && c <= n_args) text.append(args[c - 1].first, args[c - 1].second);
      else text.push_back(*b);
      if (substituted_size + text.size() > max_substituted_size) break;
    }
    // The total is not lowered after a call, so nested and repeated substitutions all draw on the
    // same cap.
    substituted_size += text.size();
    if (substituted_size > max_substituted_size) {
      *se = saved_char;
      const Kelm<char> shown = cut64(name.c_str(), name.c_str() + name.size());
      const Excerpt e = excerpt(ss, se);
      raise("Function '%s()': Macro substitutions exceed %lu characters, in expression '%s%s%s'.", shown.data,
            static_cast<unsigned long>(max_substituted_size), e.prefix.data, e.text.data, e.suffix.data);
    }
    // The substituted text becomes the text compiled, with its companion
    // texts, until the call is compiled.
    Kelm<char> sub = text_image(text);
    // Compared as signed char, bytes from 128 up become blanks along with the control characters.
    for (unsigned int k = 0; k + 1 < sub.width; ++k)
      if (static_cast<signed char>(sub.data[k]) <= 32) sub.data[k] = ' ';
    // Each position gets the last nonblank character at or before it: "a  +" gives "aaa+".
    Kelm<char> sub_visible(sub.width, 1, 1, 1);
    char last = ' ';
    for (unsigned int k = 0; k < sub.width; ++k) {
      if (k + 1 < sub.width && sub.data[k] != ' ') last = sub.data[k];
      sub_visible.data[k] = k + 1 < sub.width ? last : 0;
    }
    // From here to the swaps back, sub, sub_visible and saved_levels hold the caller's texts. The
    // levels have to be computed after the swap, because they belong to the new expression.
    expression.swap(sub);
    visible_chars.swap(sub_visible);
    Kelm<unsigned int> saved_levels;
    nesting_levels.swap(saved_levels);
    const char* const saved_macro = substituted_macro;
    const char* const saved_label = message_label;
    const char* const saved_position = message_position;
    const std::string macro_name = name;
    substituted_macro = macro_name.c_str();
    message_position = expression.data;
    compute_nesting_levels();
    const unsigned int res = compile(expression.data, expression.data + text.size(), depth + 1, p_ref, is_critical);
    expression.swap(sub);
    visible_chars.swap(sub_visible);
    nesting_levels.swap(saved_levels);
    // substituted_macro points into the local macro_name, so the earlier pointer has to be back
    // before returning.
    substituted_macro = saved_macro;
    message_label = saved_label;
    message_position = saved_position;
    return res;
  }
  if (counts.empty()) return ~0U;
  *se = saved_char;
  const Kelm<char> shown = cut64(name.c_str(), name.c_str() + name.size());
  const Excerpt e = excerpt(ss, se);
  if (counts.size() == 1)
    raise("Function '%s()': Number of specified arguments (%u) does not match macro declaration (defined for %u "
          "argument%s), in expression '%s%s%s'.",
          shown.data, n_args, counts[0], counts[0] == 1 ? "" : "s", e.prefix.data, e.text.data, e.suffix.data);
  // Sorted so that the largest count comes last: counts 3, 1, 2 read "1,2 or 3".
  std::sort(counts.begin(), counts.end());
  std::string others;
  for (std::size_t k = 0; k + 1 < counts.size(); ++k) {
    if (k) others += ',';
    others += std::to_string(counts[k]);
  }
  raise("Function '%s()': Number of specified arguments (%u) does not match macro declaration (defined for %s or %u "
        "arguments), in expression '%s%s%s'.",
        shown.data, n_args, others.c_str(), counts.back(), e.prefix.data, e.text.data, e.suffix.data);
}

}  // namespace kelm_library
