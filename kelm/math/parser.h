// The compiled math expression, Kelm<float>::_kelm_math_parser: its slot
// memory, code lists and compile-time tables, the compiler's entry points,
// the emitters and checks, the record loop and the opcode routines. Internal
// to the engine (kelm/math/*.cpp) and its tests.
#pragma once

#include <atomic>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "kelm/core/list.h"

namespace kelm_library {

struct _kelm_math_parser {
  // An opcode routine: reads its record through current_record, returns the
  // value that the record loop stores into the record's result slot.
  typedef double (*mp_func)(_kelm_math_parser&);

  //--- Fields ---------------------------------------------------------------
  Kelm<double> slot_values;        // the slot memory (width = capacity)
  Kelm<int> slot_types;            // type of each slot; compile time only
  KelmList<uint64> main_code;      // run at each evaluation
  KelmList<uint64>& target_code;   // where emitters append (always main_code)
  KelmList<uint64> init_code;      // init(): run once at the end of construction
  KelmList<uint64> end_code;       // end(): run once by the caller after its loops
  Kelm<uint64> current_record;     // shared view of the entries of the record being run
  // The record loop works on positions (record indices) in the code list
  // being run. break_marker is a position above every position of every list.
  const Kelm<uint64>* running_code;
  unsigned int run_end;
  unsigned int run_position;
  static constexpr unsigned int break_marker = ~0U;
  Kelm<char> expression;           // trimmed text, blanks for control characters; compile time only
  Kelm<char> visible_chars;        // last non-blank character at or before each position
  // The images are held by pointer so that ext(), which runs interpreter
  // code that may remove or replace list images, can point them again at
  // live images (never null).
  const Kelm<float>* input_image;
  const KelmList<float>& input_list;
  Kelm<float>* output_image;
  KelmList<float>& output_list;
  Kelm<double> input_stats;
  KelmList<double> list_stats;
  KelmList<double> list_medians;
  Kelm<unsigned int> input_stats_slots;
  Kelm<double> constant_values;           // constant cache, sorted; compile time only
  Kelm<unsigned int> constant_value_slots;
  Kelm<unsigned int> nesting_levels;      // level of each character of expression
  Kelm<unsigned int> variable_slots;
  Kelm<unsigned int> reserved_name_slots;
  KelmList<char> variable_names, macro_names, macro_bodies;
  const char* substituted_macro;
  unsigned int first_free_slot;
  unsigned int input_median_slot;
  unsigned int trace_indent;
  unsigned int result_size;
  unsigned int break_state;
  unsigned int constant_count;
  bool is_fill;
  bool reads_input;
  double* result;
  const char* caller_name;
  const char* message_label;
  const char* message_position;
  // Abort flag of the current run, read by the loop routines.
  std::atomic<bool>* abort_flag;
  // Characters produced by macro substitution so far (capped).
  uint64 substituted_size;

  // Number of reserved slots; slots below it are never reused as results.
  static constexpr unsigned int reserved_slots = 34;
  static constexpr unsigned int nan_slot = 29;
  // Compile depths 0 to max_depth are allowed.
  static constexpr unsigned int max_depth = 256;
  // Most characters that macro substitutions may produce in one expression.
  static constexpr uint64 max_substituted_size = 1ULL << 22;
  // Entries of a reference record (kind, then six values).
  static constexpr unsigned int ref_size = 7;

  //--- Construction and protocol -------------------------------------------
  _kelm_math_parser(const char* expression, const char* caller_name, const Kelm<float>& input_image,
                    Kelm<float>* output_image, const KelmList<float>* input_list, KelmList<float>* output_list,
                    bool is_fill);
  _kelm_math_parser(const _kelm_math_parser&) = delete;
  _kelm_math_parser& operator=(const _kelm_math_parser&) = delete;

  // Runs the records [first, last) of a code list.
  void run_records(const KelmList<uint64>& code, unsigned int first, unsigned int last) {
    running_code = code.data;
    run_block(first, last);
  }
  // Runs the records [first, last) of the list being run; control routines
  // call it for their blocks.
  void run_block(unsigned int first, unsigned int last) {
    for (run_position = first; run_position < last; ++run_position) {
      const uint64* const rec = running_code[run_position].data;
      current_record.data = const_cast<uint64*>(rec);
      const double value = reinterpret_cast<mp_func>(static_cast<std::uintptr_t>(rec[0]))(*this);
      slot_values.data[rec[1]] = value;
    }
  }
  // One evaluation of the main code at (x,y,z,c); the value at result.
  double evaluate(double x, double y, double z, double c) {
    double* const mem = slot_values.data;
    mem[30] = x; mem[31] = y; mem[32] = z; mem[33] = c;
    run_records(main_code, 0, run_end);
    return *result;
  }
  // The end() code, once, with x,y,z,c at the last indices of the input image.
  void run_end_code();
  // Fill of img (the output image) by rows of pixels at once, in memory
  // order or backwards, for an expression whose main code computes from the
  // position, fixed slots and images other than img only (batch.cpp).
  // Returns false, having done nothing, for any other code.
  bool fill_rows(Kelm<float>& img, bool is_backward, const std::atomic<bool>& abort);

  //--- Memory (memory.cpp) -----------------------------------------------------
  unsigned int constant_slot(double value);
  unsigned int new_scalar_slot();
  unsigned int new_vector_slot(unsigned int n);
  unsigned int new_vector_slot(unsigned int n, double value);
  void grow_memory();                       // doubling
  void grow_memory_to(uint64 capacity);     // at least this many slots
  void shrink_memory();
  int type(unsigned int slot) const { return slot_types.data[slot]; }
  unsigned int size_of(unsigned int slot) const {
    const int t = slot_types.data[slot];
    return t > 1 ? static_cast<unsigned int>(t - 1) : 0;
  }
  bool is_constant(unsigned int slot) const { return slot_types.data[slot] == 1; }
  bool is_vector(unsigned int slot) const { return slot_types.data[slot] > 1; }
  bool is_scalar(unsigned int slot) const { return slot_types.data[slot] < 2; }
  bool is_temporary(unsigned int slot) const { return slot >= reserved_slots && slot_types.data[slot] == 0; }

  //--- Records and emitters (records.cpp) ------------------------------------
  // A new record of n entries [routine, result, ...] inserted at pos (the end
  // by default) of target_code; returns its entries.
  uint64* new_record(unsigned int n, unsigned int pos = ~0U);
  // [routine, result, operands...]; the result is the first slot operand
  // that is a temporary, else a new slot. Bit k of immediates marks operand
  // k as an immediate (never taken as the result).
  unsigned int emit_scalar(mp_func f, std::initializer_list<uint64> operands, unsigned int immediates = 0);
  unsigned int emit_copy(unsigned int slot);
  unsigned int emit_vector_v(mp_func f, unsigned int a);
  unsigned int emit_vector_vv(mp_func f, unsigned int a, unsigned int b);
  unsigned int emit_vector_vs(mp_func f, unsigned int a, unsigned int s);
  unsigned int emit_vector_sv(mp_func f, unsigned int s, unsigned int b);
  unsigned int emit_vector_vss(mp_func f, unsigned int a, unsigned int s1, unsigned int s2);
  void emit_self_vector_s(unsigned int v, mp_func f, unsigned int s);
  void emit_self_vector_v(unsigned int v, mp_func f, unsigned int w);
  static uint64 routine_word(mp_func f) { return static_cast<uint64>(reinterpret_cast<std::uintptr_t>(f)); }
  static mp_func routine_of(uint64 w) { return reinterpret_cast<mp_func>(static_cast<std::uintptr_t>(w)); }

  // Checks (the last three arguments locate the construct for messages).
  void check_type(unsigned int slot, unsigned int ordinal, unsigned int allowed, unsigned int size, const char* ss,
                  char* se, char saved_char);
  void check_constant(unsigned int slot, unsigned int ordinal, unsigned int kind, const char* ss, char* se,
                      char saved_char);
  void check_list(bool is_output, const char* ss, char* se, char saved_char);
  void check_vector_size(int size, const char* ss, char* se, char saved_char);
  Kelm<char> caller_text() const;
  Kelm<char> type_name(unsigned int slot) const;

  // Messages: "[nuxa_math_parser] Kelm<float>::<caller>: " followed by the
  // formatted text; the excerpt arguments (prefix, text, suffix) describe the
  // construct from ss (4 characters before it) to the next terminating zero,
  // the suffix telling whether construct_end lies before the expression's
  // end (a null construct_end: the excerpt's own end).
  struct Excerpt {
    Kelm<char> prefix, text, suffix;
  };
  Excerpt excerpt(const char* ss, const char* construct_end) const;
  [[noreturn]] void raise(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  // A text cut to 64 characters, the last five then being "(...)".
  static Kelm<char> cut64(const char* text, const char* text_end);
  const char* expression_end() const { return expression.data + (expression.width ? expression.width - 1 : 0); }

  //--- Compiler (compiler.cpp, grammar.cpp, operators.cpp) --------------------
  Kelm<unsigned int>& compute_nesting_levels();
  unsigned int compile(char* ss, char* se, unsigned int depth, unsigned int* p_ref, bool is_critical);
  // The tests of the grammar on a trimmed range whose end is zero-terminated.
  unsigned int compile_forms(char* ss, char* se, unsigned int depth, unsigned int* p_ref, bool is_critical,
                             char saved_char);
  unsigned int level_at(const char* p) const { return nesting_levels.data[p - expression.data]; }
  char visible_at(const char* p) const { return visible_chars.data[p - expression.data]; }

  // Forms of the grammar; each returns the result slot, or ~0U when the
  // range is not that form. ss..se is the trimmed, zero-terminated range
  // and saved_char the character that its end held.
  unsigned int compile_builtin_name(const char* ss, char* se, char saved_char);
  unsigned int compile_sequence(char* ss, char* se, unsigned int depth, unsigned int* p_ref, bool is_critical);
  unsigned int compile_conditional(char* ss, char* p, char* se, unsigned int depth, bool is_critical,
                                   char saved_char);
  unsigned int compile_if_parts(char* ss, char* se, char* cond_s, char* cond_e, char* then_s, char* then_e,
                                char* else_s, char* else_e, unsigned int depth, bool is_critical, char saved_char);
  unsigned int compile_logical(bool is_or, char* ss, char* p, char* se, unsigned int depth, bool is_critical,
                               char saved_char);
  unsigned int compile_binary(char op, char* ss, char* p, char* se, unsigned int depth, bool is_critical,
                              char saved_char);
  unsigned int compile_unary(char op, char* ss, char* se, unsigned int depth, bool is_critical, char saved_char);
  unsigned int compile_percent(char* ss, char* se, unsigned int depth, bool is_critical);
  unsigned int compile_function(char* ss, char* se, unsigned int depth, unsigned int* p_ref, bool is_critical,
                                char saved_char);
  [[noreturn]] void raise_unrecognized(const char* ss, char* se, char saved_char);

  // Literals and vector initializers (literals.cpp).
  unsigned int compile_string(char* ts, char* te);
  unsigned int compile_char_literal(char* ss, char* se, char saved_char);
  unsigned int compile_vector_initializer(char* ss, char* se, unsigned int depth, bool is_critical, char saved_char);

  // Variables, assignment and unref() (variables.cpp).
  unsigned int compile_assignment(char* ss, char* p, char* se, unsigned int depth, unsigned int* p_ref,
                                  bool is_critical, char saved_char);
  unsigned int compile_variable_assignment(char* ts, char* te, bool is_const, char* rs, char* se,
                                           unsigned int depth, bool is_critical, const char* ss, char saved_char);
  unsigned int compile_element_assignment(char* ts, char* te, char* rs, char* se, unsigned int depth,
                                          unsigned int* p_ref, bool is_critical, const char* ss, char saved_char,
                                          bool& is_done);
  unsigned int compile_lvalue_assignment(char* ts, char* te, char* rs, char* se, unsigned int depth,
                                         unsigned int* p_ref, bool is_critical, const char* ss, char saved_char);
  unsigned int compile_variable(const char* ss, const char* se);
  unsigned int compile_unref(char* ss, char* se, unsigned int depth, bool is_critical);
  // Slot bound to a name (~0U when unbound): reserved entry for one-letter
  // and special names, else the list of named variables.
  unsigned int variable_binding(const char* name, std::size_t len) const;
  void bind_variable(const char* name, std::size_t len, unsigned int slot);
  static int reserved_index(const char* name, std::size_t len);
  static bool is_variable_name(const char* s, const char* e);
  [[noreturn]] void raise_lvalue(const char* text_s, const char* text_e, bool is_const, const char* ss, char* se,
                                 char saved_char);
  // Records writing v into the place of a reference record of kinds 2 to 5
  // (nothing when the target is empty).
  void emit_pixel_write(const unsigned int* ref, unsigned int v);
  bool is_pixel_target_empty(const unsigned int* ref) const;

  // Compound assignments and increments (compound.cpp).
  unsigned int compile_compound(char* ss, char* p, unsigned int oplen, char* se, unsigned int depth,
                                unsigned int* p_ref, bool is_critical, char saved_char);
  unsigned int compile_complex_compound(char op, char* ss, char* p, char* se, unsigned int depth,
                                        unsigned int* p_ref, bool is_critical, char saved_char);
  unsigned int compile_increment(bool is_prefix, bool is_increment, char* ss, char* se, unsigned int depth,
                                 unsigned int* p_ref, bool is_critical, char saved_char);

  // Macros (macros.cpp).
  bool compile_macro_definition(char* ts, char* te, char* rs, char* se, const char* ss, char saved_char);
  unsigned int compile_macro_call(char* ss, char* se, unsigned int depth, unsigned int* p_ref, bool is_critical,
                                  char saved_char);

  // Pixel writes (pixel_writes.cpp).
  unsigned int compile_pixel_write(char* ts, char* te, char* rs, char* se, unsigned int depth, unsigned int* p_ref,
                                   bool is_critical, const char* ss, char saved_char);

  // Pixel and vector-element accessors, crop() (pixel_access.cpp).
  unsigned int compile_bracket_accessor(char* ss, char* se, unsigned int depth, unsigned int* p_ref,
                                        bool is_critical, char saved_char);
  unsigned int compile_paren_accessor(char* ss, char* se, unsigned int depth, unsigned int* p_ref,
                                      bool is_critical, char saved_char);
  unsigned int compile_crop(char* ss, char* se, unsigned int depth, bool is_critical, char saved_char);
  // Default interpolation and boundary: the slots bound to the names, else 0.
  unsigned int default_interpolation() const {
    return reserved_name_slots.data[29] != ~0U ? reserved_name_slots.data[29] : 0;
  }
  unsigned int default_boundary() const {
    return reserved_name_slots.data[30] != ~0U ? reserved_name_slots.data[30] : 0;
  }
  // Spectrum of the image read by a vector accessor: the input image
  // (index ~0U), an image of the input list (constant index), else -1.
  int read_spectrum(unsigned int index) const;
  const Kelm<float>& list_image_at(double index) const;

  // Built-in variables, name#index forms and image properties (builtins.cpp).
  unsigned int compile_list_property(char* ss, char* se, unsigned int depth, bool is_critical, char saved_char);
  unsigned int compile_property_function(char* ss, char* se, unsigned int depth, bool is_critical,
                                         char saved_char);
  unsigned int input_stat_slot(unsigned int entry);
  const Kelm<double>& list_stats_of(unsigned int p);
  double list_median_of(unsigned int p);

  // Control flow, debug() and ext() (control_flow.cpp).
  unsigned int compile_control_function(char* ss, char* se, unsigned int depth, unsigned int* p_ref,
                                        bool is_critical, char saved_char);

  // Argument ranges of a call: the pieces of [beg, end) cut at the commas of
  // the given nesting level (at most max_pieces, the last one taking the
  // rest).
  struct Range {
    char *s, *e;
  };
  std::vector<Range> split_arguments(char* beg, char* end, unsigned int level, unsigned int max_pieces = ~0U) const;
  // A record of the given words appended (or inserted at pos) to target_code.
  void emit_record(std::initializer_list<uint64> words, unsigned int pos = ~0U);

  // Binary operator rules (operators.cpp); l and r are the compiled operands.
  unsigned int op_scalar_or_vectors(mp_func f, unsigned int l, unsigned int r);
  unsigned int op_peephole(char op, unsigned int l, unsigned int r);
  unsigned int new_complex(mp_func f, unsigned int l, unsigned int r);

  //--- Routines ---------------------------------------------------------------
  // Operand k of the current record as a slot value.
  double& arg(unsigned int k) { return slot_values.data[current_record.data[k]]; }
  uint64 word(unsigned int k) const { return current_record.data[k]; }

#define KELM_MP(name) static double name(_kelm_math_parser& mp);
  // Arithmetic, comparison, logical and bitwise operators (routines_operators.cpp).
  KELM_MP(mp_add) KELM_MP(mp_sub) KELM_MP(mp_mul) KELM_MP(mp_div) KELM_MP(mp_modulo) KELM_MP(mp_pow)
  KELM_MP(mp_sqr) KELM_MP(mp_pow3) KELM_MP(mp_pow4) KELM_MP(mp_sqrt) KELM_MP(mp_pow0_25)
  KELM_MP(mp_increment) KELM_MP(mp_decrement) KELM_MP(mp_minus)
  KELM_MP(mp_linear_add) KELM_MP(mp_linear_sub_left) KELM_MP(mp_linear_sub_right) KELM_MP(mp_mul2)
  KELM_MP(mp_eq) KELM_MP(mp_neq) KELM_MP(mp_lt) KELM_MP(mp_gt) KELM_MP(mp_lte) KELM_MP(mp_gte)
  KELM_MP(mp_logical_not) KELM_MP(mp_bool)
  KELM_MP(mp_bitwise_and) KELM_MP(mp_bitwise_or) KELM_MP(mp_bitwise_xor) KELM_MP(mp_bitwise_not)
  KELM_MP(mp_bitwise_left_shift) KELM_MP(mp_bitwise_right_shift)
  KELM_MP(mp_self_increment) KELM_MP(mp_self_decrement)
  KELM_MP(mp_copy)
  // Compound assignments in place (routines_operators.cpp).
  KELM_MP(mp_self_add) KELM_MP(mp_self_sub) KELM_MP(mp_self_mul) KELM_MP(mp_self_div) KELM_MP(mp_self_modulo)
  KELM_MP(mp_self_pow) KELM_MP(mp_self_bitwise_and) KELM_MP(mp_self_bitwise_or)
  KELM_MP(mp_self_bitwise_left_shift) KELM_MP(mp_self_bitwise_right_shift)
  // Vectors, complex numbers and the matrix product (routines_vectors.cpp).
  KELM_MP(mp_vector_copy) KELM_MP(mp_vector_eq) KELM_MP(mp_vector_neq) KELM_MP(mp_matrix_mul)
  KELM_MP(mp_vector_map_v) KELM_MP(mp_vector_map_vv) KELM_MP(mp_vector_map_vs) KELM_MP(mp_vector_map_sv)
  KELM_MP(mp_vector_map_vss) KELM_MP(mp_self_map_vector_s) KELM_MP(mp_self_map_vector_v)
  KELM_MP(mp_vector_off) KELM_MP(mp_vector_crop)
  KELM_MP(mp_complex_mul) KELM_MP(mp_complex_div_vv) KELM_MP(mp_complex_div_sv)
  KELM_MP(mp_complex_pow_ss) KELM_MP(mp_complex_pow_sv) KELM_MP(mp_complex_pow_vs) KELM_MP(mp_complex_pow_vv)
  // Conditionals, short-circuit operators, loops, exits, critical(),
  // breakpoint(), debug() and ext() (routines_control.cpp).
  KELM_MP(mp_if) KELM_MP(mp_logical_or) KELM_MP(mp_logical_and)
  KELM_MP(mp_for) KELM_MP(mp_whiledo) KELM_MP(mp_dowhile) KELM_MP(mp_critical)
  KELM_MP(mp_break) KELM_MP(mp_continue) KELM_MP(mp_breakpoint) KELM_MP(mp_debug) KELM_MP(mp_ext)
  // Reads of the input image and of input-list images (routines_pixels.cpp).
  KELM_MP(mp_ioff) KELM_MP(mp_joff) KELM_MP(mp_list_ioff) KELM_MP(mp_list_joff)
  KELM_MP(mp_i) KELM_MP(mp_ixyzc) KELM_MP(mp_jxyzc) KELM_MP(mp_list_ixyzc) KELM_MP(mp_list_jxyzc)
  KELM_MP(mp_Ioff) KELM_MP(mp_Joff) KELM_MP(mp_list_Ioff) KELM_MP(mp_list_Joff)
  KELM_MP(mp_Ixyz) KELM_MP(mp_Jxyz) KELM_MP(mp_list_Ixyz) KELM_MP(mp_list_Jxyz)
  // Pixel writes, vector filling and strings (routines_writes.cpp).
  KELM_MP(mp_set_ioff) KELM_MP(mp_set_joff) KELM_MP(mp_list_set_ioff) KELM_MP(mp_list_set_joff)
  KELM_MP(mp_set_Ioff_s) KELM_MP(mp_set_Joff_s) KELM_MP(mp_list_set_Ioff_s) KELM_MP(mp_list_set_Joff_s)
  KELM_MP(mp_set_Ioff_v) KELM_MP(mp_set_Joff_v) KELM_MP(mp_list_set_Ioff_v) KELM_MP(mp_list_set_Joff_v)
  KELM_MP(mp_set_ixyzc) KELM_MP(mp_set_jxyzc) KELM_MP(mp_list_set_ixyzc) KELM_MP(mp_list_set_jxyzc)
  KELM_MP(mp_set_Ixyz_s) KELM_MP(mp_set_Jxyz_s) KELM_MP(mp_list_set_Ixyz_s) KELM_MP(mp_list_set_Jxyz_s)
  KELM_MP(mp_set_Ixyz_v) KELM_MP(mp_set_Jxyz_v) KELM_MP(mp_list_set_Ixyz_v) KELM_MP(mp_list_set_Jxyz_v)
  KELM_MP(mp_vector_set_off) KELM_MP(mp_vector_init) KELM_MP(mp_string_init)
  // Sizes, medians and statistics of images, block reads (routines_images.cpp).
  KELM_MP(mp_image_w) KELM_MP(mp_image_h) KELM_MP(mp_image_d) KELM_MP(mp_image_s) KELM_MP(mp_image_wh)
  KELM_MP(mp_image_whd) KELM_MP(mp_image_whds) KELM_MP(mp_image_median) KELM_MP(mp_image_stats)
  KELM_MP(mp_list_l) KELM_MP(mp_list_width) KELM_MP(mp_list_height) KELM_MP(mp_list_depth)
  KELM_MP(mp_list_spectrum) KELM_MP(mp_list_is_shared) KELM_MP(mp_list_wh) KELM_MP(mp_list_whd)
  KELM_MP(mp_list_whds) KELM_MP(mp_list_median) KELM_MP(mp_list_stats) KELM_MP(mp_crop)
  // Scalar mathematical functions (routines_scalar.cpp).
  KELM_MP(mp_abs) KELM_MP(mp_sign) KELM_MP(mp_floor) KELM_MP(mp_ceil) KELM_MP(mp_int) KELM_MP(mp_round)
  KELM_MP(mp_cut) KELM_MP(mp_exp) KELM_MP(mp_log) KELM_MP(mp_log10) KELM_MP(mp_log2) KELM_MP(mp_cbrt)
  KELM_MP(mp_sin) KELM_MP(mp_cos) KELM_MP(mp_tan) KELM_MP(mp_asin) KELM_MP(mp_acos) KELM_MP(mp_atan)
  KELM_MP(mp_sinh) KELM_MP(mp_cosh) KELM_MP(mp_tanh) KELM_MP(mp_atan2) KELM_MP(mp_sinc) KELM_MP(mp_gauss)
  KELM_MP(mp_factorial) KELM_MP(mp_fibonacci) KELM_MP(mp_gcd) KELM_MP(mp_permutations)
  KELM_MP(mp_rol) KELM_MP(mp_ror) KELM_MP(mp_isnan) KELM_MP(mp_isinf) KELM_MP(mp_isint) KELM_MP(mp_isbool)
  KELM_MP(mp_isin) KELM_MP(mp_arg) KELM_MP(mp_lowercase) KELM_MP(mp_uppercase)
  KELM_MP(mp_srand) KELM_MP(mp_srand0) KELM_MP(mp_u) KELM_MP(mp_g)

  //--- Built-in functions of numbers, statistics, strings, files, complex
  // numbers, vectors, matrices and printing (functions_*.cpp for the
  // compiler side, routines_fn_*.cpp for the routines). Each group is a
  // table of names and compilers, tried in the order of compile_fn().
  unsigned int compile_fn(char* ss, char* se, unsigned int depth, unsigned int* p_ref, bool is_critical,
                          char saved_char);
  unsigned int compile_fn_scalar(char* ss, char* se, unsigned int depth, unsigned int* p_ref, bool is_critical,
                                 char saved_char);
  unsigned int compile_fn_stats(char* ss, char* se, unsigned int depth, unsigned int* p_ref, bool is_critical,
                                char saved_char);
  unsigned int compile_fn_strings(char* ss, char* se, unsigned int depth, unsigned int* p_ref, bool is_critical,
                                  char saved_char);
  unsigned int compile_fn_vectors(char* ss, char* se, unsigned int depth, unsigned int* p_ref, bool is_critical,
                                  char saved_char);
  unsigned int compile_fn_matrix(char* ss, char* se, unsigned int depth, unsigned int* p_ref, bool is_critical,
                                 char saved_char);
  unsigned int compile_fn_print(char* ss, char* se, unsigned int depth, unsigned int* p_ref, bool is_critical,
                                char saved_char);
  // The compiler of one function: the call [ss, se) (its closing parenthesis
  // at se - 1), the rest as compile() takes it; ~0U when the call is none of
  // the function's forms (the next group is then tried).
  typedef unsigned int (_kelm_math_parser::*Fn_compiler)(char* ss, char* se, unsigned int depth,
                                                          unsigned int* p_ref, bool is_critical, char saved_char);
  // A row of a group: the function's name with its opening parenthesis (or
  // the common beginning of a family of names, "norm", "vector"), and its
  // compiler.
  struct Fn_entry {
    const char* name;
    Fn_compiler compile;
  };
  // Compiles the call with the rows whose name begins it, in order, until one
  // takes it; ~0U when none does.
  unsigned int compile_fn_table(const Fn_entry* table, std::size_t n, char* ss, char* se, unsigned int depth,
                                unsigned int* p_ref, bool is_critical, char saved_char);
  // Steps the compilers share: the message label of the call at ss; an
  // argument compiled one level down; the check that an argument (ordinal:
  // its position) is a scalar.
  void set_fn_label(const char* ss, const char* label) {
    message_label = label;
    message_position = ss;
  }
  unsigned int compile_fn_arg(const Range& a, unsigned int depth, bool is_critical) {
    return compile(a.s, a.e, depth + 1, nullptr, is_critical);
  }
  void check_fn_scalar(unsigned int slot, unsigned int ordinal, const char* ss, char* se, char saved_char) {
    check_type(slot, ordinal, 1, 0, ss, se, saved_char);
  }
#define KELM_FN(name) \
  unsigned int name(char* ss, char* se, unsigned int depth, unsigned int* p_ref, bool is_critical, char saved_char);
  // Printing (functions_print.cpp).
  KELM_FN(fn_print) KELM_FN(fn_display) KELM_FN(fn_echo)
  // Numbers (functions_scalar.cpp); the functions of one or two arguments
  // are rows of their own tables there.
  KELM_FN(fn_srand) KELM_FN(fn_permut) KELM_FN(fn_arg) KELM_FN(fn_narg) KELM_FN(fn_isval)
  // Strings, files and dates (functions_strings.cpp).
  KELM_FN(fn_cats) KELM_FN(fn_stov) KELM_FN(fn_vtos) KELM_FN(fn_date) KELM_FN(fn_fsize) KELM_FN(fn_is_path)
  // Vectors and list images (functions_vectors.cpp).
  KELM_FN(fn_copy) KELM_FN(fn_cross) KELM_FN(fn_dot) KELM_FN(fn_find) KELM_FN(fn_resize) KELM_FN(fn_reverse)
  KELM_FN(fn_same) KELM_FN(fn_shift) KELM_FN(fn_size) KELM_FN(fn_sort) KELM_FN(fn_stats)
  // Matrices (functions_matrix.cpp); the complex-number functions are rows
  // of their own table there.
  KELM_FN(fn_det_trace) KELM_FN(fn_diag) KELM_FN(fn_eig) KELM_FN(fn_eye) KELM_FN(fn_inv)
  KELM_FN(fn_mul_solve) KELM_FN(fn_by_columns) KELM_FN(fn_rot)
  // isin(), the norms and vector() (functions_stats.cpp); the statistics are
  // rows of their own table there.
  KELM_FN(fn_isin) KELM_FN(fn_norm) KELM_FN(fn_vector)
#undef KELM_FN
  // Side of a square matrix argument (raises the type or square message).
  unsigned int check_matrix_square(unsigned int slot, unsigned int ordinal, const char* ss, char* se,
                                   char saved_char);
  // Runs a routine at compile time on the record rec (folding).
  double run_now(mp_func f, uint64* rec);
  // Variadic statistics and norms (routines_fn_stats.cpp).
  KELM_MP(mp_min) KELM_MP(mp_max) KELM_MP(mp_sum) KELM_MP(mp_prod) KELM_MP(mp_avg) KELM_MP(mp_mean)
  KELM_MP(mp_median) KELM_MP(mp_variance) KELM_MP(mp_std) KELM_MP(mp_kth) KELM_MP(mp_argkth)
  KELM_MP(mp_argmin) KELM_MP(mp_argmax) KELM_MP(mp_norm0) KELM_MP(mp_norm1) KELM_MP(mp_norm2)
  KELM_MP(mp_norminf) KELM_MP(mp_normp) KELM_MP(mp_vector_arg)
  // Complex numbers and matrices (routines_fn_matrix.cpp).
  KELM_MP(mp_complex_abs) KELM_MP(mp_complex_conj) KELM_MP(mp_complex_exp) KELM_MP(mp_complex_log)
  KELM_MP(mp_det) KELM_MP(mp_trace) KELM_MP(mp_diag) KELM_MP(mp_eye) KELM_MP(mp_matrix_eig)
  KELM_MP(mp_matrix_inv) KELM_MP(mp_matrix_pseudoinv) KELM_MP(mp_solve) KELM_MP(mp_matrix_svd)
  KELM_MP(mp_transp) KELM_MP(mp_rot2d) KELM_MP(mp_rot3d)
  // Vectors and list images (routines_fn_vectors.cpp).
  KELM_MP(mp_memcopy) KELM_MP(mp_cross) KELM_MP(mp_dot) KELM_MP(mp_find) KELM_MP(mp_find_seq)
  KELM_MP(mp_list_find) KELM_MP(mp_list_find_seq) KELM_MP(mp_vector_resize) KELM_MP(mp_image_resize)
  KELM_MP(mp_vector_reverse) KELM_MP(mp_shift) KELM_MP(mp_sort) KELM_MP(mp_image_sort)
  // Strings, files and dates (routines_fn_strings.cpp).
  KELM_MP(mp_cats) KELM_MP(mp_stov) KELM_MP(mp_vtos) KELM_MP(mp_date) KELM_MP(mp_fsize)
  // Printing and display (routines_fn_print.cpp).
  KELM_MP(mp_print) KELM_MP(mp_vector_print) KELM_MP(mp_image_print) KELM_MP(mp_display)
  KELM_MP(mp_image_display) KELM_MP(mp_display_memory) KELM_MP(mp_echo)
  // draw(), ellipse() and polygon(), compiler and routines (functions_drawing.cpp).
  unsigned int compile_fn_drawing(char* ss, char* se, unsigned int depth, bool is_critical, char saved_char);
  KELM_MP(mp_draw) KELM_MP(mp_ellipse) KELM_MP(mp_polygon)
#undef KELM_MP
};

namespace kelm {
namespace math_detail {

// Truncations of the expression language (toward zero; NaN, infinities and
// out-of-range values give the most negative value).
inline std::int64_t int64_of(double v) { return conv_detail::trunc_i64(v); }
inline std::int32_t int32_of(double v) { return conv_detail::trunc_i32(v); }
inline double nan_value() { return std::numeric_limits<double>::quiet_NaN(); }

// The pixel reads of the routines (routines_pixels.cpp), shared with the row
// evaluation of fills: the value of img at (x, y, z, c) by the language's
// interpolation and boundary codes; the value at the whole position (x, y,
// z, c), 0 outside (the reading of i); the image of the input list named by
// an index value (none when the list is empty).
double value_at(const Kelm<float>& img, double x, double y, double z, double c, double interpolation,
                double boundary_value);
double value_at_pixel(const Kelm<float>& img, double x, double y, double z, double c);
const Kelm<float>* list_image(const Kelm<float>::_kelm_math_parser& mp, double index);
// All channels of a pixel into the N elements after R (those beyond the
// image's channels left as they are): at (x, y, z) by the interpolation and
// boundary codes, or at linear offset o of the first channel.
void pixel_at(const Kelm<float>& img, double* R, uint64 N, double x, double y, double z, double interpolation,
              double boundary_value);
void pixel_at_offset(const Kelm<float>& img, double* R, uint64 N, std::int64_t o, std::int64_t boundary);

}  // namespace math_detail
}  // namespace kelm

}  // namespace kelm_library
