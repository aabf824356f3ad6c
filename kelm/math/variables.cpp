// User variables of the expression language: the assignment operator with
// its forms tried in order (pixel write, vector element, macro definition,
// const, variable, lvalue through a reference record), the lookup of names
// when they are read, unref(), and the write-back records of pixel places.
#include <cstring>

#include "kelm/math/compile_text.h"
#include "kelm/math/parser.h"

namespace kelm_library {

// Names are resolved to slots while the expression is compiled; what remains for run time are the
// records emitted here, which copy or write values. User names sit in variable_names with their
// slots at the same index in variable_slots, reserved names have a table of their own, and ~0U
// means unbound. compile_assignment classifies the left side and hands it to the function for that
// form, which compiles the right side through the recursive compile(). Places that are not plain
// variables travel as a reference record, which emit_pixel_write or the vector routine turns into
// a store. Slot types decide what may be reused or overwritten, with 0 for a temporary and -1 for
// a variable.
typedef Kelm<float>::_kelm_math_parser mparser;

using namespace kelm::compile_text;

bool mparser::is_variable_name(const char* s, const char* e) {
  // The empty range is rejected first, since *s must not be read then.
  if (s >= e || is_digit(*s)) return false;
  for (const char* p = s; p < e; ++p)
    if (!is_name_char(*p)) return false;
  return true;
}

// Reserved names are searched before user names, the same order as in bind_variable, so both agree
// on where a name lives.
unsigned int mparser::variable_binding(const char* name, std::size_t len) const {
  const int k = reserved_index(name, len);
  if (k >= 0) return reserved_name_slots.data[k];
  for (unsigned int l = 0; l < variable_names.width; ++l) {
    const Kelm<char>& v = variable_names.data[l];
    // The stored width counts the terminating zero. Comparing it with len + 1 keeps a name from
    // matching a longer one that starts with it, such as ab and abc.
    if (v.width == len + 1 && !std::strncmp(v.data, name, len)) return variable_slots.data[l];
  }
  return ~0U;
}

// Rebinding a reserved name overwrites its table entry, but a user name is appended without a
// search for duplicates. Call it for a user name only after variable_binding has returned ~0U.
void mparser::bind_variable(const char* name, std::size_t len, unsigned int slot) {
  const int k = reserved_index(name, len);
  if (k >= 0) {
    reserved_name_slots.data[k] = slot;
    return;
  }
  const unsigned int n = variable_names.width;
  // The slot array grows by doubling, 0 to 8 and then 16, so its width is a capacity. The number
  // of variables is variable_names.width.
  if (n >= variable_slots.width) variable_slots.resize(static_cast<int>(2 * (variable_slots.width ? variable_slots.width : 4)), 1, 1, 1, 0);
  Kelm<char> text(static_cast<unsigned int>(len + 1), 1, 1, 1);
  std::memcpy(text.data, name, len);
  text.data[len] = 0;
  // An empty entry is appended first and the text then moved into it at index n, the old count,
  // which is also the index of its slot.
  variable_names.insert(Kelm<char>());
  text.move_to(variable_names.data[n]);
  variable_slots.data[n] = slot;
}

// This does not return, so callers end with it without giving a value. The saved character goes
// back before the excerpt is taken, because the text was cut at se during compilation.
void mparser::raise_lvalue(const char* text_s, const char* text_e, bool is_const, const char* ss, char* se,
                           char saved_char) {
  *se = saved_char;
  trim(text_s, text_e);
  const Kelm<char> text = cut64(text_s, text_e);
  const Excerpt e = excerpt(ss, se);
  raise("%s: Invalid %slvalue '%s', in expression '%s%s%s'.", message_label, is_const ? "const " : "", text.data,
        e.prefix.data, e.text.data, e.suffix.data);
}

// The assignment sign is at p, with the left side before it and the right side after it. The
// result is the slot holding the assigned value, nan_slot for a macro definition, or ~0U when this
// level holds no assignment and other operators should be tried.
unsigned int mparser::compile_assignment(char* ss, char* p, char* se, unsigned int depth, unsigned int* p_ref,
                                         bool is_critical, char saved_char) {
  message_label = "Operator '='";
  message_position = ss;
  char *ts = ss, *te = p;
  trim(ts, te);
  char* const rs = p + 1;
  const std::size_t l = static_cast<std::size_t>(te - ts);
  bool is_const = false;
  if (l >= 3) {
    // 1. Pixel writes i[...], j(...), I[...], J(...) = value.
    if (is_one_of(ts[0], "ijIJ") && (ts[1] == '[' || ts[1] == '(')) {
      // Once the letter is bound to a vector variable, i[2] = 5 means an element and falls through
      // to form 2. Round brackets always mean a pixel.
      const unsigned int b = reserved_name_slots.data[static_cast<unsigned char>(ts[0])];
      if ((b == ~0U || ts[1] == '(' || !is_vector(b)) && te[-1] == (ts[1] == '[' ? ']' : ')'))
        return compile_pixel_write(ts, te, rs, se, depth, p_ref, is_critical, ss, saved_char);
    }
    // 2. An element of a vector variable.
    if (l >= 4 && te[-1] == ']' && ts[0] != '[') {
      // A returned ~0U alone does not tell whether the form applied, so this flag decides whether
      // to go on with the next forms.
      bool is_done = false;
      const unsigned int s =
          compile_element_assignment(ts, te, rs, se, depth, p_ref, is_critical, ss, saved_char, is_done);
      if (is_done) return s;
    }
    // 3. A macro definition.
    if (te[-1] == ')' && ts[0] != '(' && compile_macro_definition(ts, te, rs, se, ss, saved_char)) return nan_slot;
    // 4. A constant variable.
    if (l >= 7 && starts_with(ts, te, "const ")) {
      // The keyword and its space take six characters and the name at least one, hence the minimum
      // of seven.
      is_const = true;
      ts += 6;
      trim(ts, te);
    }
  }
  // 5. A variable.
  if (is_variable_name(ts, te))
    return compile_variable_assignment(ts, te, is_const, rs, se, depth, is_critical, ss, saved_char);
  // 6. No assignment at this level: c ? a = 1 : b = 2 is a conditional.
  if (std::memchr(ts, '?', static_cast<std::size_t>(te - ts))) return ~0U;
  // 7. A writable place reached through a reference record.
  if (te - ts >= 3 && (std::memchr(ts, '(', static_cast<std::size_t>(te - ts)) ||
                       std::memchr(ts, '[', static_cast<std::size_t>(te - ts))))
    return compile_lvalue_assignment(ts, te, rs, se, depth, p_ref, is_critical, ss, saved_char);
  raise_lvalue(ts, te, false, ss, se, saved_char);
}

// An unbound name takes over or receives a slot; a bound one keeps its slot and gets a record that
// overwrites it, so code compiled earlier sees the new value.
unsigned int mparser::compile_variable_assignment(char* ts, char* te, bool is_const, char* rs, char* se,
                                                  unsigned int depth, bool is_critical, const char* ss,
                                                  char saved_char) {
  const std::size_t len = static_cast<std::size_t>(te - ts);
  // The right side is compiled before the name is looked up: in a = (a = 2) + 1 the inner
  // assignment has already bound a, and the outer one only updates it.
  const unsigned int v = compile(rs, se, depth + 1, nullptr, is_critical);
  if (is_const) check_constant(v, 2, 0, ss, se, saved_char);
  const unsigned int b = variable_binding(ts, len);
  if (b == ~0U) {
    unsigned int var;
    const unsigned int n = size_of(v);
    if (n) {
      // A short vector made only of temporaries can become the variable itself without a copy.
      // Reserved slots, longer vectors and elements that have another role are copied, so later
      // writes to the variable do not change them.
      bool is_adoptable = n <= 8 && v >= reserved_slots;
      for (unsigned int k = 1; k <= n && is_adoptable; ++k) is_adoptable = slot_types.data[v + k] == 0;
      var = is_adoptable ? v : emit_copy(v);
      // Type -1 lets each element be assigned on its own and stops it from being taken as a
      // temporary.
      for (unsigned int k = 1; k <= n; ++k) slot_types.data[var + k] = -1;
    } else if (is_const) {
      // No copy is needed for a constant scalar: the name just points at the slot that
      // check_constant has accepted.
      var = v;
    } else {
      // Without the copy, b = a would make both names share one slot, and a later change of a
      // would also change b.
      var = is_temporary(v) ? v : emit_scalar(mp_copy, {v});
      slot_types.data[var] = -1;
    }
    bind_variable(ts, len, var);
    return var;
  }
  if (is_const || is_constant(b)) {
    *se = saved_char;
    const Kelm<char> name = cut64(ts, te);
    const Excerpt e = excerpt(ss, se);
    // The pieces combine by case: const a = 1 on an ordinary variable reads "non-const variable
    // 'a' as a new const variable".
    raise("%s: Invalid assignment of %sconst variable '%s'%s, in expression '%s%s%s'.", message_label,
          is_constant(b) ? "already-defined " : "non-", name.data,
          is_const && !is_constant(b) ? " as a new const variable" : "", e.prefix.data, e.text.data,
          e.suffix.data);
  }
  // The kind and size of a variable are fixed by its first assignment. A scalar then accepts only
  // a scalar; a vector accepts a vector of the same size, or a scalar that fills it.
  const unsigned int n = size_of(b);
  if (!n) {
    check_type(v, 2, 1, 0, ss, se, saved_char);
    emit_record({routine_word(mp_copy), b, v});
  } else {
    check_type(v, 2, 3, n, ss, se, saved_char);
    if (is_vector(v)) emit_record({routine_word(mp_vector_copy), b, v, n});
    else emit_record({routine_word(mp_vector_init), b, 1, n, v});
  }
  return b;
}

unsigned int mparser::compile_element_assignment(char* ts, char* te, char* rs, char* se, unsigned int depth,
                                                 unsigned int* p_ref, bool is_critical, const char* ss,
                                                 char saved_char, bool& is_done) {
  const unsigned int lvl = level_at(ts);
  char* b = nullptr;
  // The search runs backwards and compares nesting levels, so in a[b[1]] the inner bracket is
  // skipped and the outer one splits name from index.
  for (char* q = te - 2; q >= ts + 1; --q)
    if (*q == '[' && level_at(q) == lvl) {
      b = q;
      break;
    }
  if (!b || !is_variable_name(ts, b)) return ~0U;
  is_done = true;
  // The index is compiled before the value, so its side effects come first at run time.
  const unsigned int k = compile(b + 1, te - 1, depth + 1, nullptr, is_critical);
  const unsigned int v = compile(rs, se, depth + 1, nullptr, is_critical);
  check_type(v, 2, 1, 0, ss, se, saved_char);
  const std::size_t len = static_cast<std::size_t>(b - ts);
  unsigned int V = ~0U;
  if (len == 1) V = reserved_name_slots.data[static_cast<unsigned char>(*ts)];
  else
    for (unsigned int l = 0; l < variable_names.width && V == ~0U; ++l) {
      const Kelm<char>& name = variable_names.data[l];
      if (name.width == len + 1 && !std::strncmp(name.data, ts, len)) V = variable_slots.data[l];
    }
  if (V == ~0U) {
    // An unknown name fails here; a built-in one goes on with the other forms.
    compile(ts, b, depth + 1, nullptr, is_critical);
    is_done = false;
    return ~0U;
  }
  const unsigned int n = size_of(V);
  if (!n) return compile(ts, te, depth + 1, nullptr, is_critical);  // fails: brackets on a scalar
  if (is_constant(k)) {
    // A constant index is settled now: with V = 40 and i = 2 the store becomes a plain copy into
    // slot 43, without a bounds test at run time.
    const std::int32_t i = kelm::math_detail::int32_of(slot_values.data[k]);
    if (i >= 0 && static_cast<unsigned int>(i) < n) {
      emit_record({routine_word(mp_copy), V + 1 + static_cast<unsigned int>(i), v});
      return V + 1 + static_cast<unsigned int>(i);
    }
    return compile(ts, te, depth + 1, nullptr, is_critical);  // fails: out of bounds
  }
  if (p_ref) {
    p_ref[0] = 1;
    p_ref[1] = V;
    p_ref[2] = k;
    // The reference is kept for a later write-back, so value and index must outlive this
    // expression; changing type 0 to -2 stops them from passing as temporaries.
    if (slot_types.data[v] == 0) slot_types.data[v] = -2;
    if (slot_types.data[k] == 0) slot_types.data[k] = -2;
  }
  emit_record({routine_word(mp_vector_set_off), v, V, n, k, v});
  return v;
}

// The left side is compiled as if it were read, and ref receives the place it came from. Kind 1 is
// a vector element, 2 and 3 are one value by offset or coordinates, 4 and 5 a whole pixel by
// offset or coordinates.
unsigned int mparser::compile_lvalue_assignment(char* ts, char* te, char* rs, char* se, unsigned int depth,
                                                unsigned int* p_ref, bool is_critical, const char* ss,
                                                char saved_char) {
  unsigned int ref[ref_size];
  const unsigned int a = compile(ts, te, depth + 1, ref, is_critical);
  const unsigned int v = compile(rs, se, depth + 1, nullptr, is_critical);
  // Handing the reference outward keeps the assignment itself usable as a writable place.
  const auto pass_on = [&]() {
    if (p_ref) std::memcpy(p_ref, ref, sizeof(ref));
  };
  switch (ref[0]) {
    case 1:
      check_type(v, 2, 1, 0, ss, se, saved_char);
      pass_on();
      emit_record({routine_word(mp_vector_set_off), v, ref[1], size_of(ref[1]), ref[2], v});
      return v;
    case 2:
    case 3:
    case 4:
    case 5:
      if (ref[0] <= 3) check_type(v, 2, 1, 0, ss, se, saved_char);
      else check_type(v, 2, 3, size_of(a), ss, se, saved_char);
      pass_on();
      emit_pixel_write(ref, v);
      return v;
    default: break;
  }
  // No reference was recorded, but the slot is a variable, as in (a) = 3, so it is overwritten
  // directly.
  if (type(a) == -1) {
    check_type(v, 2, 1, 0, ss, se, saved_char);
    emit_record({routine_word(mp_copy), a, v});
    return a;
  }
  if (is_vector(a)) {
    const unsigned int n = size_of(a);
    check_type(v, 2, 3, n, ss, se, saved_char);
    if (is_vector(v)) emit_record({routine_word(mp_vector_copy), a, v, n});
    else emit_record({routine_word(mp_vector_init), a, 1, n, v});
    return a;
  }
  raise_lvalue(ts, te, is_constant(a), ss, se, saved_char);
}

// This is the lookup for reading. A single character indexes the reserved table by its code, and
// ~0U means that the name is unknown.
unsigned int mparser::compile_variable(const char* ss, const char* se) {
  const std::size_t len = static_cast<std::size_t>(se - ss);
  if (len == 13 && !std::strncmp(ss, "interpolation", 13)) return default_interpolation();
  if (len == 8 && !std::strncmp(ss, "boundary", 8)) return default_boundary();
  if (len == 1) return reserved_name_slots.data[static_cast<unsigned char>(*ss)];
  for (unsigned int l = 0; l < variable_names.width; ++l) {
    const Kelm<char>& name = variable_names.data[l];
    if (name.width == len + 1 && !std::strncmp(name.data, ss, len)) return variable_slots.data[l];
  }
  return ~0U;
}

// The names are unbound at compile time; their slots stay, so records already emitted remain
// valid. The result is the slot of the last name that was found, or nan_slot when there was none.
unsigned int mparser::compile_unref(char* ss, char* se, unsigned int depth, bool is_critical) {
  message_label = "Function 'unref()'";
  message_position = ss;
  char* const beg = ss + 6;
  char* const end = se - 1;
  unsigned int res = ~0U;
  if (beg == end) return nan_slot;
  // Pieces cut at every comma, taken as written.
  char* s = beg;
  // The loop also visits p == end, which closes the last piece although no comma follows it.
  for (char* p = beg;; ++p) {
    if (p < end && *p != ',') continue;
    const std::size_t len = static_cast<std::size_t>(p - s);
    if (!len) compile(p, p, depth + 1, nullptr, is_critical);  // fails: missing argument
    const int k = reserved_index(s, len);
    if (k >= 0) {
      res = reserved_name_slots.data[k];
      reserved_name_slots.data[k] = ~0U;
    } else {
      for (unsigned int l = 0; l < variable_names.width; ++l) {
        const Kelm<char>& name = variable_names.data[l];
        if (name.width == len + 1 && !std::strncmp(name.data, s, len)) {
          res = variable_slots.data[l];
          variable_names.remove(l);
          // remove() has already lowered the width, so width - l is the number of slots behind the
          // removed one: with 5 names and l = 1, three slots move down.
          std::memmove(variable_slots.data + l, variable_slots.data + l + 1,
                       (variable_names.width - l) * sizeof(unsigned int));
          break;
        }
      }
    }
    if (p >= end) break;
    s = p + 1;
  }
  return res == ~0U ? nan_slot : res;
}

bool mparser::is_pixel_target_empty(const unsigned int* ref) const {
  return ref[1] == ~0U ? output_image->is_empty() : !output_list.width;
}

// ref holds the kind, the slot of the list index or ~0U for the output image, the relative flag,
// and then the positions. An empty target gets no record at all, while the assignment still yields
// its value.
void mparser::emit_pixel_write(const unsigned int* ref, unsigned int v) {
  if (is_pixel_target_empty(ref)) return;
  const bool has_index = ref[1] != ~0U, is_relative = ref[2] == 1;
  const unsigned int n = size_of(v);
  const auto pick = [&](mp_func abs_f, mp_func rel_f, mp_func list_abs_f, mp_func list_rel_f) {
    return routine_word(has_index ? (is_relative ? list_rel_f : list_abs_f) : (is_relative ? rel_f : abs_f));
  };
  // The words are collected in the order in which the write routines read them, since those find
  // each operand by its position alone.
  std::vector<uint64> words;
  switch (ref[0]) {
    case 2: words = {pick(mp_set_ioff, mp_set_joff, mp_list_set_ioff, mp_list_set_joff), v}; break;
    case 3: words = {pick(mp_set_ixyzc, mp_set_jxyzc, mp_list_set_ixyzc, mp_list_set_jxyzc), v}; break;
    case 4:
      words = {n ? pick(mp_set_Ioff_v, mp_set_Joff_v, mp_list_set_Ioff_v, mp_list_set_Joff_v)
                 : pick(mp_set_Ioff_s, mp_set_Joff_s, mp_list_set_Ioff_s, mp_list_set_Joff_s),
               v};
      break;
    default:
      words = {n ? pick(mp_set_Ixyz_v, mp_set_Jxyz_v, mp_list_set_Ixyz_v, mp_list_set_Jxyz_v)
                 : pick(mp_set_Ixyz_s, mp_set_Jxyz_s, mp_list_set_Ixyz_s, mp_list_set_Jxyz_s),
               v};
      break;
  }
  if (has_index) words.push_back(ref[1]);
  const unsigned int positions = ref[0] == 3 ? 4 : ref[0] == 5 ? 3 : 1;
  for (unsigned int k = 0; k < positions; ++k) words.push_back(ref[3 + k]);
  // The length goes last and only for vectors. A list write of kind 5 then has 7 words, with n at
  // index 6, where set_pixel_xyz looks for it.
  if (ref[0] >= 4 && n) words.push_back(n);
  uint64* const rec = new_record(static_cast<unsigned int>(words.size()));
  for (std::size_t k = 0; k < words.size(); ++k) rec[k] = words[k];
}

}  // namespace kelm_library
