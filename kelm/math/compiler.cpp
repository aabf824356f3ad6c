// Construction of a compiled expression: preparation of the text, the
// pre-check of strings and brackets (nesting levels), the reserved slots,
// the compile driver, the result slot, the shrink and the init() run.
#include <cstring>

#include "kelm/core/abort.h"
#include "kelm/math/parser.h"

namespace kelm_library {

// Turns an expression text into records and memory slots, and runs the init() and end() parts
// around the main code. The constructor cleans a private copy of the text, checks its strings and
// brackets, fills the reserved slots, compiles the text into the code lists, then prepares the
// result slot and drops the tables used for compiling. The order matters: compiling depends on the
// levels, slots and types set up before it, and the init() records run on the final slot memory.
// run_end_code() later runs the end() records on the same slots.
typedef Kelm<float>::_kelm_math_parser mparser;

namespace {

// Stands in for a missing list_inputs, so that slot 26 then holds 0. The static object outlives
// the call, so returning a reference to it is valid.
const KelmList<float>& empty_input_list() {
  static const KelmList<float> list;
  return list;
}

// Characters read as signed 8-bit values: bytes 128 to 255 are below 33.
inline bool is_blank_code(char c) { return static_cast<signed char>(c) < 33; }

}  // namespace

mparser::_kelm_math_parser(const char* expr, const char* caller, const Kelm<float>& img_input,
                           Kelm<float>* img_output, const KelmList<float>* list_inputs,
                           KelmList<float>* list_outputs, bool fill)
    : target_code(main_code), running_code(nullptr), run_end(0), run_position(0), input_image(&img_input),
      input_list(list_inputs ? *list_inputs : empty_input_list()),
      output_image(img_output ? img_output : &Kelm<float>::empty()),
      output_list(list_outputs ? *list_outputs : KelmList<float>::empty()), substituted_macro(nullptr),
      first_free_slot(0), input_median_slot(~0U), trace_indent(0), result_size(0), break_state(0),
      constant_count(0), is_fill(fill), reads_input(false), result(nullptr),
      caller_name(caller ? caller : "kelm_math_parser"), message_label(""), message_position(nullptr),
      abort_flag(&kelm::abort_flag()), substituted_size(0) {
  current_record.is_shared = true;
  if (!expr || !*expr) raise("Empty expression.");

  // The text: leading and trailing blanks and ';' dropped, control
  // characters turned into blanks.
  while (*expr && (is_blank_code(*expr) || *expr == ';')) ++expr;
  std::size_t len = std::strlen(expr);
  while (len > 1 && (is_blank_code(expr[len - 1]) || expr[len - 1] == ';')) --len;
  // The copy needs len + 1 characters counted in an unsigned int, so one more than 0xFFFFFFFE
  // would wrap that count to 0.
  if (len >= 0xFFFFFFFFU) raise("Empty expression.");
  expression.assign(static_cast<unsigned int>(len + 1), 1, 1, 1);
  std::memcpy(expression.data, expr, len);
  expression.data[len] = 0;
  visible_chars.assign(static_cast<unsigned int>(len + 1), 1, 1, 1);
  char last = ' ';
  for (std::size_t k = 0; k <= len; ++k) {
    char& ch = expression.data[k];
    // A blank keeps the last visible character before it in visible_chars: "a  + b" is stored
    // there as "aaa++b".
    if (k < len && static_cast<signed char>(ch) <= 32) ch = ' ';
    else if (k < len) last = ch;
    visible_chars.data[k] = k < len ? last : 0;
  }
  message_position = expression.data;
  compute_nesting_levels();

  // Reserved slots.
  slot_values.assign(96, 1, 1, 1);
  std::memset(static_cast<void*>(slot_values.data), 0, 96 * sizeof(double));
  double* const mem = slot_values.data;
  // Slots 0 to 10 hold their own number. The compilers of operators rely on it when they compare a
  // slot with 0 or 1 to detect these constants.
  for (unsigned int k = 0; k <= 10; ++k) mem[k] = k;
  for (unsigned int k = 1; k <= 5; ++k) mem[10 + k] = -static_cast<double>(k);
  mem[16] = 0.5;
  mem[17] = 0;
  mem[18] = input_image->width;
  mem[19] = input_image->height;
  mem[20] = input_image->depth;
  mem[21] = input_image->spectrum;
  mem[22] = input_image->is_shared ? 1 : 0;
  // Multiplied as doubles, so that large image sizes do not overflow an integer product.
  mem[23] = static_cast<double>(input_image->width) * static_cast<double>(input_image->height);
  mem[24] = mem[23] * static_cast<double>(input_image->depth);
  mem[25] = mem[24] * static_cast<double>(input_image->spectrum);
  mem[26] = input_list.width;
  mem[27] = 2.718281828459045;
  mem[28] = 3.141592653589793;
  mem[29] = kelm::math_detail::nan_value();
  slot_types.assign(96, 1, 1, 1);
  std::memset(static_cast<void*>(slot_types.data), 0, 96 * sizeof(int));
  // Type 1 marks a value already known while compiling, and types above 1 a vector of type - 1
  // elements. Slot 17 gets 0 because its value is not fixed.
  for (unsigned int k = 0; k < 30; ++k) slot_types.data[k] = k == 17 ? 0 : 1;
  for (unsigned int k = 30; k < 34; ++k) slot_types.data[k] = -2;
  first_free_slot = reserved_slots;

  variable_slots.assign(8, 1, 1, 1);
  reserved_name_slots.assign(128, 1, 1, 1);
  for (unsigned int k = 0; k < 128; ++k) reserved_name_slots.data[k] = ~0U;
  message_label = "";
  message_position = expression.data;

  // Compile the whole text.
  const unsigned int p = compile(expression.data, expression.data + len, 0, nullptr, false);

  // The result slot.
  const int t = slot_types.data[p];
  // A computed scalar starts as NaN, while a constant keeps its value, as no record will write it.
  // A vector of type 4 has 3 elements, in the slots p + 1 to p + 3.
  if (t <= 0) {
    slot_values.data[p] = kelm::math_detail::nan_value();
    result_size = 0;
  } else if (t == 1) {
    result_size = 0;
  } else {
    result_size = static_cast<unsigned int>(t - 1);
    for (unsigned int k = 1; k <= result_size; ++k) slot_values.data[p + k] = kelm::math_detail::nan_value();
  }
  shrink_memory();
  // Taken only after the shrink, since a pointer into slot_values would dangle if its buffer were
  // replaced.
  result = slot_values.data + p;

  // Compile-time tables are no longer needed.
  slot_types.assign();
  constant_values.assign();
  constant_value_slots.assign();
  nesting_levels.assign();
  variable_slots.assign();
  reserved_name_slots.assign();
  expression.assign();
  visible_chars.assign();
  current_record.assign();
  current_record.is_shared = true;

  if (init_code.width) {
    double* const m = slot_values.data;
    m[30] = m[31] = m[32] = m[33] = 0;
    run_records(init_code, 0, init_code.width);
  }
  run_end = main_code.width;
}

// Gives each character its bracket depth: a bracket and its partner get the outer level, their
// contents one more, so "f(a,b)" yields 0 0 1 1 1 0. Splitting at commas or colons can then
// compare levels instead of parsing again.
Kelm<unsigned int>& mparser::compute_nesting_levels() {
  const unsigned int len = expression.width ? expression.width - 1 : 0;
  nesting_levels.assign(len ? len : 1, 1, 1, 1);
  if (!len) nesting_levels.data[0] = 0;
  const char* const s = expression.data;
  int n = 0, state = 0;
  bool is_escaped = false;
  for (unsigned int k = 0; k < len; ++k) {
    const char ch = s[k];
    unsigned int level;
    if (is_escaped) {
      level = static_cast<unsigned int>(state == 1 ? n + 1 : n);
    } else if (ch == '\'') {
      // State 1 is a plain string, state 2 a string opened by [' that ends only at a quote
      // followed by ]. Reading s[k + 1] at the last character is valid, as it meets the
      // terminating zero.
      if (state == 0) state = (k > 0 && s[k - 1] == '[') ? 2 : 1;
      else if (state == 1) state = 0;
      else if (s[k + 1] == ']') state = 0;
      level = static_cast<unsigned int>(n);
    } else if (state) {
      level = static_cast<unsigned int>(state == 1 ? n + 1 : n);
    } else if (ch == '(' || ch == '[') {
      level = static_cast<unsigned int>(n++);
    } else if (ch == ')' || ch == ']') {
      // Leaving with n at -1 makes the check of n below report the surplus closing bracket.
      if (--n < 0) break;
      level = static_cast<unsigned int>(n);
    } else {
      level = static_cast<unsigned int>(n);
    }
    nesting_levels.data[k] = level;
    is_escaped = ch == '\\' && !is_escaped;
  }
  if (state) {
    const Kelm<char> text = cut64(s, s + len);
    raise("Unterminated string literal, in expression '%s'.", text.data);
  }
  if (n) {
    const Kelm<char> text = cut64(s, s + len);
    raise("Unbalanced parentheses/brackets, in expression '%s'.", text.data);
  }
  return nesting_levels;
}

// Sets slots 30 to 33 to the last index along each image dimension, e.g. 99 for a width of 100. An
// empty image gets 0 instead of -1.
void mparser::run_end_code() {
  if (!end_code.width) return;
  double* const mem = slot_values.data;
  if (input_image->is_empty()) {
    mem[30] = mem[31] = mem[32] = mem[33] = 0;
  } else {
    mem[30] = input_image->width - 1.0;
    mem[31] = input_image->height - 1.0;
    mem[32] = input_image->depth - 1.0;
    mem[33] = input_image->spectrum - 1.0;
  }
  run_records(end_code, 0, end_code.width);
}

}  // namespace kelm_library
