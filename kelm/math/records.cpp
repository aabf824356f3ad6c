// Code records of a compiled expression: the emitters that build records and
// choose their result slots (scalar, copy, element-wise vector and compound
// forms), the operand checks and the texts of compile-time messages.
#include <cstdarg>
#include <cstring>
#include <string>

#include "kelm/core/mutex.h"
#include "kelm/math/parser.h"

namespace kelm_library {

// Appends the records that make up a compiled expression and holds the checks that guard them. A
// record is a column of words: the routine, the result slot, then operands that are slots or plain
// numbers. The emitters save slots by writing a result over a temporary operand, so a slot that
// must survive needs a nonzero type before the next emit call. Vectors of up to 24 elements become
// one record per element, longer ones a single map record. The checks return silently or restore
// the character at se and throw through raise(), so code after a check can rely on it.
typedef Kelm<float>::_kelm_math_parser mparser;

namespace {

Kelm<char> text_of(const char* s) {
  const std::size_t n = std::strlen(s);
  Kelm<char> res(static_cast<unsigned int>(n + 1), 1, 1, 1);
  std::memcpy(res.data, s, n + 1);
  return res;
}

// The first pass writes nothing and only measures, the second fills the buffer. A va_list cannot
// be read twice, hence the copy. One extra byte holds the terminator and is cut off afterwards; an
// empty or failed format gives an empty string.
std::string vformat(const char* format, std::va_list args) {
  std::va_list args2;
  va_copy(args2, args);
  const int len = kelm::locked_vsnprintf(nullptr, 0, format, args);
  std::string res;
  if (len > 0) {
    res.resize(static_cast<std::size_t>(len) + 1);
    kelm::locked_vsnprintf(&res[0], res.size(), format, args2);
    res.resize(static_cast<std::size_t>(len));
  }
  va_end(args2);
  return res;
}

}  // namespace

//--- Records -------------------------------------------------------------------

uint64* mparser::new_record(unsigned int n, unsigned int pos) {
  // The position ~0U appends; another one inserts before the record now there. The caller has to
  // fill all n words of the column.
  const unsigned int at = pos == ~0U ? target_code.width : pos;
  target_code.insert(Kelm<uint64>(), at);
  Kelm<uint64>& rec = target_code.data[at];
  rec.assign(1, n, 1, 1);
  return rec.data;
}

// The result takes the slot of the first operand that is a temporary, or else a new one. Bit k of
// immediates marks operand k as a number, which must not be looked up as a slot. The test against
// first_free_slot also keeps ~0U, an absent index, from being used as one.
unsigned int mparser::emit_scalar(mp_func f, std::initializer_list<uint64> operands, unsigned int immediates) {
  unsigned int res = ~0U;
  // A plain copy has to end in a slot of its own, so its operand is not reused.
  if (!(f == mp_copy && operands.size() == 1)) {
    unsigned int k = 0;
    for (const uint64 op : operands) {
      if (!((immediates >> k) & 1) && op < first_free_slot && is_temporary(static_cast<unsigned int>(op))) {
        res = static_cast<unsigned int>(op);
        break;
      }
      ++k;
    }
  }
  if (res == ~0U) res = new_scalar_slot();
  uint64* const rec = new_record(2 + static_cast<unsigned int>(operands.size()));
  rec[0] = routine_word(f);
  rec[1] = res;
  unsigned int k = 2;
  for (const uint64 op : operands) rec[k++] = op;
  return res;
}

// p must be a vector. The copy takes n + 1 slots, a header holding NaN and then the elements, and
// its type n + 1 encodes the length: 3 elements give type 4.
unsigned int mparser::emit_copy(unsigned int p) {
  const unsigned int n = size_of(p);
  // The sum is made in 64 bits so that it cannot wrap. Doubling the width and adding n leaves room
  // for the header and all elements.
  if (static_cast<uint64>(first_free_slot) + n >= slot_values.width) grow_memory_to(2ULL * slot_values.width + n);
  const unsigned int q = first_free_slot;
  slot_values.data[q] = kelm::math_detail::nan_value();
  slot_types.data[q] = static_cast<int>(n + 1);
  first_free_slot += n + 1;
  uint64* const rec = new_record(4);
  rec[0] = routine_word(mp_vector_copy);
  rec[1] = q;
  rec[2] = p;
  rec[3] = n;
  return q;
}

namespace {
// Can the vector at p hold the result of an element-wise operation on it?
bool is_reusable_vector(const mparser& mp, unsigned int p) {
  // Only short vectors outside the reserved slots qualify, and every element must still have type
  // 0. One constant or kept element rules the vector out, because the result would overwrite it.
  const unsigned int n = mp.size_of(p);
  if (!n || n > 8 || p < mparser::reserved_slots) return false;
  for (unsigned int k = 1; k <= n; ++k)
    if (mp.slot_types.data[p + k] != 0) return false;
  return true;
}
}  // namespace

// A scalar has no elements and comes back unchanged without any code. Working in place is possible
// because element j of the result depends only on element j of a.
unsigned int mparser::emit_vector_v(mp_func f, unsigned int a) {
  const unsigned int n = size_of(a);
  if (!n) return a;
  const unsigned int r = is_reusable_vector(*this, a) ? a : new_vector_slot(n);
  // For n = 3 this gives three records of 3 words, for n = 100 one record of 5 words, in which the
  // length and the routine are plain words and the result and operand are header slots.
  if (n <= 24) {
    for (unsigned int j = 1; j <= n; ++j) {
      uint64* const rec = new_record(3);
      rec[0] = routine_word(f); rec[1] = r + j; rec[2] = a + j;
    }
  } else {
    uint64* const rec = new_record(5);
    rec[0] = routine_word(mp_vector_map_v); rec[1] = r; rec[2] = n; rec[3] = routine_word(f); rec[4] = a;
  }
  return r;
}

// The length is taken from a alone, so b must have as many elements. Either operand may give its
// slots to the result, a being tried first.
unsigned int mparser::emit_vector_vv(mp_func f, unsigned int a, unsigned int b) {
  const unsigned int n = size_of(a);
  if (!n) return a;
  const unsigned int r = is_reusable_vector(*this, a) ? a : is_reusable_vector(*this, b) ? b : new_vector_slot(n);
  if (n <= 24) {
    for (unsigned int j = 1; j <= n; ++j) {
      uint64* const rec = new_record(4);
      rec[0] = routine_word(f); rec[1] = r + j; rec[2] = a + j; rec[3] = b + j;
    }
  } else {
    uint64* const rec = new_record(6);
    rec[0] = routine_word(mp_vector_map_vv); rec[1] = r; rec[2] = n; rec[3] = routine_word(f);
    rec[4] = a; rec[5] = b;
  }
  return r;
}

// All elements read the same scalar slot s, so only a can be reused for the result.
unsigned int mparser::emit_vector_vs(mp_func f, unsigned int a, unsigned int s) {
  const unsigned int n = size_of(a);
  if (!n) return a;
  const unsigned int r = is_reusable_vector(*this, a) ? a : new_vector_slot(n);
  if (n <= 24) {
    for (unsigned int j = 1; j <= n; ++j) {
      uint64* const rec = new_record(4);
      rec[0] = routine_word(f); rec[1] = r + j; rec[2] = a + j; rec[3] = s;
    }
  } else {
    uint64* const rec = new_record(6);
    rec[0] = routine_word(mp_vector_map_vs); rec[1] = r; rec[2] = n; rec[3] = routine_word(f);
    rec[4] = a; rec[5] = s;
  }
  return r;
}

// The scalar stays the first operand, which matters for operations such as a subtraction, where s
// - b differs from b - s.
unsigned int mparser::emit_vector_sv(mp_func f, unsigned int s, unsigned int b) {
  const unsigned int n = size_of(b);
  if (!n) return b;
  const unsigned int r = is_reusable_vector(*this, b) ? b : new_vector_slot(n);
  if (n <= 24) {
    for (unsigned int j = 1; j <= n; ++j) {
      uint64* const rec = new_record(4);
      rec[0] = routine_word(f); rec[1] = r + j; rec[2] = s; rec[3] = b + j;
    }
  } else {
    uint64* const rec = new_record(6);
    rec[0] = routine_word(mp_vector_map_sv); rec[1] = r; rec[2] = n; rec[3] = routine_word(f);
    rec[4] = s; rec[5] = b;
  }
  return r;
}

// Both scalars are shared by all elements and follow the vector operand, in the single records as
// in the map record.
unsigned int mparser::emit_vector_vss(mp_func f, unsigned int a, unsigned int s1, unsigned int s2) {
  const unsigned int n = size_of(a);
  if (!n) return a;
  const unsigned int r = is_reusable_vector(*this, a) ? a : new_vector_slot(n);
  if (n <= 24) {
    for (unsigned int j = 1; j <= n; ++j) {
      uint64* const rec = new_record(5);
      rec[0] = routine_word(f); rec[1] = r + j; rec[2] = a + j; rec[3] = s1; rec[4] = s2;
    }
  } else {
    uint64* const rec = new_record(7);
    rec[0] = routine_word(mp_vector_map_vss); rec[1] = r; rec[2] = n; rec[3] = routine_word(f);
    rec[4] = a; rec[5] = s1; rec[6] = s2;
  }
  return r;
}

// The vector is both operand and target, so no result slot is chosen and nothing is returned.
// Since s is read again for each element, it should not be an element of v.
void mparser::emit_self_vector_s(unsigned int v, mp_func f, unsigned int s) {
  const unsigned int n = size_of(v);
  if (!n) return;
  if (n <= 24) {
    for (unsigned int j = 1; j <= n; ++j) {
      uint64* const rec = new_record(3);
      rec[0] = routine_word(f); rec[1] = v + j; rec[2] = s;
    }
  } else {
    uint64* const rec = new_record(5);
    rec[0] = routine_word(mp_self_map_vector_s); rec[1] = v; rec[2] = n; rec[3] = routine_word(f); rec[4] = s;
  }
}

// The length comes from v, so w needs at least as many elements.
void mparser::emit_self_vector_v(unsigned int v, mp_func f, unsigned int w) {
  const unsigned int n = size_of(v);
  if (!n) return;
  if (n <= 24) {
    for (unsigned int j = 1; j <= n; ++j) {
      uint64* const rec = new_record(3);
      rec[0] = routine_word(f); rec[1] = v + j; rec[2] = w + j;
    }
  } else {
    uint64* const rec = new_record(5);
    rec[0] = routine_word(mp_self_map_vector_v); rec[1] = v; rec[2] = n; rec[3] = routine_word(f); rec[4] = w;
  }
}

//--- Texts of messages -------------------------------------------------------------

Kelm<char> mparser::cut64(const char* text, const char* text_end) {
  // A text of up to 64 characters is kept whole. A longer one keeps its first 59, and the 5 of
  // "(...)" bring it to 64; the 6 bytes copied include the terminator.
  const std::size_t n = static_cast<std::size_t>(text_end - text);
  if (n <= 64) {
    Kelm<char> res(static_cast<unsigned int>(n + 1), 1, 1, 1);
    std::memcpy(res.data, text, n);
    res.data[n] = 0;
    return res;
  }
  Kelm<char> res(65, 1, 1, 1);
  std::memcpy(res.data, text, 59);
  std::memcpy(res.data + 59, "(...)", 6);
  return res;
}

Kelm<char> mparser::caller_text() const {
  const char* const name = caller_name ? caller_name : "kelm_math_parser";
  std::string s;
  if (substituted_macro && *substituted_macro)
    s = std::string(name) + "(): When substituting function '" + substituted_macro + "()'";
  else
    s = std::string(name) + "()";
  return text_of(s.c_str());
}

Kelm<char> mparser::type_name(unsigned int slot) const {
  const int t = slot_types.data[slot];
  // Types below 2, negative ones included, are all scalars. Type 4 is shown as vector3.
  if (t < 2) return text_of("scalar");
  char buf[32];
  kelm::locked_snprintf(buf, sizeof(buf), "vector%u", static_cast<unsigned int>(t - 1));
  return text_of(buf);
}

// Call it after the character at se is restored, since the text runs to the terminating null. It
// starts 4 characters before ss for context: 10 characters into the expression, it begins at 6
// after "...", but 3 characters in, it begins at the start with no prefix.
mparser::Excerpt mparser::excerpt(const char* ss, const char* construct_end) const {
  const char* const beg = expression.data;
  const char* const end = expression_end();
  const char* start = ss;
  if (ss >= beg && ss <= end) start = static_cast<std::size_t>(ss - beg) >= 4 ? ss - 4 : beg;
  const char* stop = start + std::strlen(start);
  Excerpt res;
  res.prefix = text_of(start != beg ? "..." : "");
  res.text = cut64(start, stop);
  const char* const ce = construct_end ? construct_end : stop;
  res.suffix = text_of(ce < end ? "..." : "");
  return res;
}

void mparser::raise(const char* format, ...) const {
  std::va_list ap;
  va_start(ap, format);
  // The message is formatted first and then passed as an argument, so a percent sign in the user's
  // expression is not read as a format.
  const std::string body = vformat(format, ap);
  va_end(ap);
  const Kelm<char> caller = caller_text();
  throw KelmArgumentException("[nuxa_math_parser] Kelm<float>::%s: %s", caller.data, body.c_str());
}

//--- Checks ---------------------------------------------------------------------------

namespace {
const char* function_ordinal(unsigned int ordinal) {
  static const char* const words[] = {"", "First ", "Second ", "Third ", "Fourth ", "Fifth ",
                                      "Sixth ", "Seventh ", "Eighth ", "Ninth "};
  return ordinal <= 9 ? words[ordinal] : "One of the ";
}
}  // namespace

// allowed is a mask, 1 for a scalar and 2 for a vector, and size 0 accepts any length. On failure
// the label decides the wording: if it starts with 'F', ordinal 2 reads "Second argument",
// otherwise "Right-hand operand". Ordinal 0 names no position.
void mparser::check_type(unsigned int slot, unsigned int ordinal, unsigned int allowed, unsigned int size,
                         const char* ss, char* se, char saved_char) {
  const int t = slot_types.data[slot];
  if (((allowed & 1) && t < 2) || ((allowed & 2) && t >= 2 && (!size || size == static_cast<unsigned int>(t - 1))))
    return;
  *se = saved_char;
  const bool is_function = *message_label == 'F';
  const char *word, *noun;
  if (is_function) {
    word = function_ordinal(ordinal);
    noun = *word ? "argument" : "Argument";
  } else {
    word = !ordinal ? "" : ordinal == 1 ? "Left-hand " : "Right-hand ";
    noun = *word ? "operand" : "Operand";
  }
  // The longest text, with a 10-digit length, has 30 characters and a terminator, so 32 bytes are
  // enough.
  char expected[32];
  if (allowed == 1) kelm::locked_snprintf(expected, sizeof(expected), "'scalar'");
  else if (allowed == 2) {
    if (size) kelm::locked_snprintf(expected, sizeof(expected), "'vector%u'", size);
    else kelm::locked_snprintf(expected, sizeof(expected), "'vector'");
  } else {
    if (size) kelm::locked_snprintf(expected, sizeof(expected), "'scalar' or 'vector%u'", size);
    else kelm::locked_snprintf(expected, sizeof(expected), "'scalar' or 'vector'");
  }
  const Kelm<char> tname = type_name(slot);
  const Excerpt e = excerpt(ss, se);
  raise("%s%s %s%s has invalid type '%s' (should be %s), in expression '%s%s%s'.", message_label,
        *message_label ? ":" : "", word, noun, tname.data, expected, e.prefix.data, e.text.data, e.suffix.data);
}

void mparser::check_constant(unsigned int slot, unsigned int ordinal, unsigned int kind, const char* ss, char* se,
                             char saved_char) {
  // A vector is reported as a wrong type first, so the message below concerns scalars only.
  check_type(slot, ordinal, 1, 0, ss, se, saved_char);
  if (slot_types.data[slot] == 1) {
    const double v = slot_values.data[slot];
    const bool is_int = v == static_cast<double>(kelm::math_detail::int32_of(v));
    // kind 0 takes any constant, 1 an integer, 2 an integer from 0 and 3 one from 1. The
    // comparison with the value converted to 32 bits rejects fractions such as 2.5.
    if (kind == 0 || (kind == 1 && is_int) || (kind == 2 && is_int && v >= 0) || (kind == 3 && is_int && v >= 1))
      return;
  }
  *se = saved_char;
  const char* const word = function_ordinal(ordinal);
  const char* const noun = *word ? "argument" : "Argument";
  // Each piece continues "is not a", so kind 1 reads "is not an integer constant" and kind 0 "is
  // not a constant".
  static const char* const kinds[] = {"", "n integer", " positive integer", " strictly positive integer"};
  const Kelm<char> tname = type_name(slot);
  const Excerpt e = excerpt(ss, se);
  raise("%s%s %s%s (of type '%s') is not a%s constant, in expression '%s%s%s'.", message_label,
        *message_label ? ":" : "", word, noun, tname.data, kinds[kind <= 3 ? kind : 0], e.prefix.data, e.text.data,
        e.suffix.data);
}

void mparser::check_list(bool is_output, const char* ss, char* se, char saved_char) {
  if (is_output ? output_list.width : input_list.width) return;
  *se = saved_char;
  const Excerpt e = excerpt(ss, se);
  raise("%s%s Invalid call with an empty image list, in expression '%s%s%s'.", message_label,
        *message_label ? ":" : "", e.prefix.data, e.text.data, e.suffix.data);
}

void mparser::check_vector_size(int size, const char* ss, char* se, char saved_char) {
  // These are the two special results of read_spectrum(): -1 for a length known only at run time,
  // 0 for no channels.
  if (size != -1 && size != 0) return;
  *se = saved_char;
  const Excerpt e = excerpt(ss, se);
  if (size == -1)
    raise("%s%s Invalid construction of a vector with possible dynamic size, in expression '%s%s%s'.",
          message_label, *message_label ? ":" : "", e.prefix.data, e.text.data, e.suffix.data);
  raise("%s%s Invalid construction of a 0-dimensional vector, in expression '%s%s%s'.", message_label,
        *message_label ? ":" : "", e.prefix.data, e.text.data, e.suffix.data);
}

}  // namespace kelm_library
