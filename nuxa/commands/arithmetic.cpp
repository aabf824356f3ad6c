// Pointwise arithmetic, bitwise and comparison commands (add, sub, mul, div,
// pow, mod, min, max, and, or, xor, bsl, bsr, rol, ror, eq, neq, gt, ge, lt,
// le, mmul, mdiv), all carried by one handler driven by a table of
// operations, and atan2 with its image operand.
#include <cstdint>
#include <cstring>
#include <string>

#include "kelm/core/abort.h"
#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

// Applies pointwise operators to the selected images through a single handler and a static table
// of operations. The handler looks up the row for the command name, then tries the argument as a
// number or percentage, an image reference and an expression, in that order, and calls the
// matching function pointer of the row. When none matches, the selected images are combined with
// each other through the image form. Small wrapper functions give the library's operators and
// methods the uniform signatures the table needs. The two-argument arc-tangent has its own
// handler, since it accepts an image operand alone. A second table at the end binds the command
// names to the two handlers.
typedef void (*Number_form)(Image& img, double value);
typedef void (*Image_form)(Image& img, const Image& operand);
typedef void (*Expression_form)(Image& img, const char* expression, Images& images);

// One operator: its messages (number, image, expression and no-argument
// forms) and its three library forms. With is_operand_first, the number,
// index or expression comes before the selection in the first three
// messages ("Add %g%s to image%s."); otherwise after it.
struct Operation {
  // Key of the row, compared with the command name as a whole.
  const char* name;
  // Must agree with the conversions in the three messages below, because the print helpers order
  // their variadic arguments by it.
  bool is_operand_first;
  const char* number_message;
  const char* image_message;
  const char* expression_message;
  // Takes the selection label as its one conversion, so is_operand_first has no effect on it.
  const char* fold_message;
  Number_form number;
  // Serves two cases: an explicit image operand, and the fold of the selection when no operand is
  // given.
  Image_form image;
  // Receives the image list as well, so that the expression can refer to other images.
  Expression_form expression;
};

// The number form through the image form with a one-value view of the
// number (converted to single precision): every value meets the same
// operand, in one pass over the buffer, without allocating.
template<Image_form form> void through_image_form(Image& img, double value) {
  const float v = static_cast<float>(value);
  // The last argument makes the image share v instead of copying it, so v has to stay alive until
  // form returns.
  const Image operand(&v, 1, 1, 1, 1, true);
  form(img, operand);
}

// Goes straight to the library's scalar power. The round trip through float gives the exponent the
// same rounding as the other number forms: 0.1 becomes about 0.10000000149.
void number_pow(Image& img, double value) { img.pow(static_cast<double>(static_cast<float>(value))); }

// c replaces x when x > c (min) or c > x (max): a NaN value stays.
void number_min(Image& img, double value) {
  // With v = 3, a value of 5 becomes 3 and a value of 2 is kept. If v itself is NaN the comparison
  // is false for every value, so the image is unchanged.
  const float v = static_cast<float>(value);
  float* const d = img.data;
  // The work arrives as half-open runs [begin, end), so the lambda must handle any sub-range on
  // its own. It captures the pointer and the number by value and keeps no state between runs.
  kelm::for_polled_runs(img.size(), 1, [d, v](const uint64 begin, const uint64 end) {
    for (uint64 k = begin; k < end; ++k)
      if (d[k] > v) d[k] = v;
  });
}
void number_max(Image& img, double value) {
  const float v = static_cast<float>(value);
  float* const d = img.data;
  kelm::for_polled_runs(img.size(), 1, [d, v](const uint64 begin, const uint64 end) {
    // The operands are written in this order so that NaN on either side makes the test false and
    // leaves the value alone; negating the opposite comparison would overwrite NaN values.
    for (uint64 k = begin; k < end; ++k)
      if (v > d[k]) d[k] = v;
  });
}

// Rotations count from the number truncated to 32 bits; a count of 0 leaves
// the values as they are (fractions included), any other count is taken
// modulo 32 by the image form.
template<Image_form form> void number_rotation(Image& img, double value) {
  // The test for 0 comes after the truncation, so a number such as 0.7 also returns early and
  // leaves the image untouched.
  const std::int32_t n = kelm::cast<std::int32_t>(value);
  if (!n) return;
  // Masking as unsigned maps negative counts too: 33 becomes 1 and -1 becomes 31, a full turn less
  // one. It also has to happen before the conversion to float, which cannot hold every large
  // count: 16777217 masks to 1, but as a float it would first round to 16777216 and give 0. A
  // count of 32 becomes 0 here yet still goes through the image form, unlike a plain 0.
  through_image_form<form>(img, static_cast<double>(static_cast<std::uint32_t>(n) & 31u));
}

// Wraps one statement on a and b in a function of type Image_form. The library's operators and
// methods differ in kind and are overloaded, so the table holds addresses of these wrappers
// instead.
#define NUXA_IMAGE_FORM(name, statement) \
  void name(Image& a, const Image& b) { statement; }
// The statement must use the parameter names e and l. The list is passed on by address, so the
// expression works with the live image list and not with a snapshot.
#define NUXA_EXPRESSION_FORM(name, statement) \
  void name(Image& a, const char* e, Images& l) { statement; }

// The pointwise product and quotient use the mul and div methods, while the operators *= and /=
// with an image operand are kept for matrix_mul and matrix_div. In the table, mmul and mdiv differ
// from mul and div in their image form alone: a number or an expression takes the same pointwise
// route for both. As the fold uses the image form, mmul without an operand chains matrix products.
NUXA_IMAGE_FORM(image_add, a += b)
NUXA_IMAGE_FORM(image_sub, a -= b)
NUXA_IMAGE_FORM(image_mul, a.mul(b))
NUXA_IMAGE_FORM(image_div, a.div(b))
NUXA_IMAGE_FORM(image_pow, a.pow(b))
NUXA_IMAGE_FORM(image_mod, a %= b)
NUXA_IMAGE_FORM(image_min, a.min(b))
NUXA_IMAGE_FORM(image_max, a.max(b))
NUXA_IMAGE_FORM(image_and, a &= b)
NUXA_IMAGE_FORM(image_or, a |= b)
NUXA_IMAGE_FORM(image_xor, a ^= b)
NUXA_IMAGE_FORM(image_bsl, a <<= b)
NUXA_IMAGE_FORM(image_bsr, a >>= b)
NUXA_IMAGE_FORM(image_rol, a.rol(b))
NUXA_IMAGE_FORM(image_ror, a.ror(b))
NUXA_IMAGE_FORM(image_eq, a.operator_eq(b))
NUXA_IMAGE_FORM(image_neq, a.operator_neq(b))
NUXA_IMAGE_FORM(image_gt, a.operator_gt(b))
NUXA_IMAGE_FORM(image_ge, a.operator_ge(b))
NUXA_IMAGE_FORM(image_lt, a.operator_lt(b))
NUXA_IMAGE_FORM(image_le, a.operator_le(b))
NUXA_IMAGE_FORM(matrix_mul, a *= b)
NUXA_IMAGE_FORM(matrix_div, a /= b)

NUXA_EXPRESSION_FORM(expression_add, a += (Image::expression_operand{e, &l}))
NUXA_EXPRESSION_FORM(expression_sub, a -= (Image::expression_operand{e, &l}))
NUXA_EXPRESSION_FORM(expression_mul, a *= (Image::expression_operand{e, &l}))
NUXA_EXPRESSION_FORM(expression_div, a /= (Image::expression_operand{e, &l}))
NUXA_EXPRESSION_FORM(expression_pow, a.pow(e, &l))
NUXA_EXPRESSION_FORM(expression_mod, a %= (Image::expression_operand{e, &l}))
NUXA_EXPRESSION_FORM(expression_min, a.min(e, &l))
NUXA_EXPRESSION_FORM(expression_max, a.max(e, &l))
NUXA_EXPRESSION_FORM(expression_and, a &= (Image::expression_operand{e, &l}))
NUXA_EXPRESSION_FORM(expression_or, a |= (Image::expression_operand{e, &l}))
NUXA_EXPRESSION_FORM(expression_xor, a ^= (Image::expression_operand{e, &l}))
NUXA_EXPRESSION_FORM(expression_bsl, a <<= (Image::expression_operand{e, &l}))
NUXA_EXPRESSION_FORM(expression_bsr, a >>= (Image::expression_operand{e, &l}))
NUXA_EXPRESSION_FORM(expression_rol, a.rol(e, &l))
NUXA_EXPRESSION_FORM(expression_ror, a.ror(e, &l))
NUXA_EXPRESSION_FORM(expression_eq, a.operator_eq(e, &l))
NUXA_EXPRESSION_FORM(expression_neq, a.operator_neq(e, &l))
NUXA_EXPRESSION_FORM(expression_gt, a.operator_gt(e, &l))
NUXA_EXPRESSION_FORM(expression_ge, a.operator_ge(e, &l))
NUXA_EXPRESSION_FORM(expression_lt, a.operator_lt(e, &l))
NUXA_EXPRESSION_FORM(expression_le, a.operator_le(e, &l))

#undef NUXA_IMAGE_FORM
#undef NUXA_EXPRESSION_FORM

#define NUXA_COMPARISON(name, what, image_form, expression_form)                                              \
  {name, false, "Compute boolean " what " between image%s and %g%s.",                                        \
   "Compute boolean " what " between image%s and image [%d].",                                                \
   "Compute boolean " what " between image%s and expression %s'.", "Compute boolean " what " between image%s.", \
   &through_image_form<&image_form>, &image_form, &expression_form}
#define NUXA_BITWISE(name, what, number_form, image_form, expression_form)                               \
  {name, false, "Compute bitwise " what " of image%s by %g%s.", "Compute bitwise " what " of image%s by image [%d].", \
   "Compute bitwise " what " of image%s by expression %s.", "Compute sequential bitwise " what " of image%s.",      \
   number_form, &image_form, &expression_form}

const Operation operations[] = {
    {"add", true, "Add %g%s to image%s.", "Add image [%d] to image%s.", "Add expression %s to image%s.",
     "Add image%s.", &through_image_form<&image_add>, &image_add, &expression_add},
    {"sub", true, "Subtract %g%s to image%s.", "Subtract image [%d] to image%s.",
     "Subtract expression %s to image%s.", "Subtract image%s.", &through_image_form<&image_sub>, &image_sub,
     &expression_sub},
    {"mul", false, "Multiply image%s by %g%s.", "Multiply image%s by image [%d].",
     "Multiply image%s by expression %s.", "Multiply image%s.", &through_image_form<&image_mul>, &image_mul,
     &expression_mul},
    {"div", false, "Divide image%s by %g%s.", "Divide image%s by image [%d].", "Divide image%s by expression %s.",
     "Divide image%s.", &through_image_form<&image_div>, &image_div, &expression_div},
    {"pow", false, "Compute image%s to the power of %g%s.", "Compute image%s to the power of image [%d].",
     "Compute image%s to the power of expression %s.", "Compute sequential power of image%s.", &number_pow,
     &image_pow, &expression_pow},
    {"mod", false, "Compute pointwise modulo of image%s by %g%s.",
     "Compute pointwise modulo of image%s by image [%d].", "Compute pointwise modulo of image%s by expression %s.",
     "Compute sequential pointwise modulo of image%s.", &through_image_form<&image_mod>, &image_mod,
     &expression_mod},
    {"min", false, "Compute pointwise minimum between image%s and %g%s.",
     "Compute pointwise minimum between image%s and image [%d].",
     "Compute pointwise minimum between image%s and expression %s.", "Compute pointwise minimum of image%s.",
     &number_min, &image_min, &expression_min},
    {"max", false, "Compute pointwise maximum between image%s and %g%s.",
     "Compute pointwise maximum between image%s and image [%d].",
     "Compute pointwise maximum between image%s and expression %s.",
     "Compute pointwise maximum of all image%s together.", &number_max, &image_max, &expression_max},
    NUXA_BITWISE("and", "AND", &through_image_form<&image_and>, image_and, expression_and),
    NUXA_BITWISE("or", "OR", &through_image_form<&image_or>, image_or, expression_or),
    NUXA_BITWISE("xor", "XOR", &through_image_form<&image_xor>, image_xor, expression_xor),
    NUXA_BITWISE("bsl", "left shift", &through_image_form<&image_bsl>, image_bsl, expression_bsl),
    NUXA_BITWISE("bsr", "right shift", &through_image_form<&image_bsr>, image_bsr, expression_bsr),
    NUXA_BITWISE("rol", "left rotation", &number_rotation<&image_rol>, image_rol, expression_rol),
    NUXA_BITWISE("ror", "right rotation", &number_rotation<&image_ror>, image_ror, expression_ror),
    NUXA_COMPARISON("eq", "equality", image_eq, expression_eq),
    NUXA_COMPARISON("neq", "inequality", image_neq, expression_neq),
    NUXA_COMPARISON("gt", "'greater than'", image_gt, expression_gt),
    NUXA_COMPARISON("ge", "'greater or equal than'", image_ge, expression_ge),
    NUXA_COMPARISON("lt", "'less than'", image_lt, expression_lt),
    NUXA_COMPARISON("le", "'less or equal than'", image_le, expression_le),
    {"mmul", false, "Multiply matrix/vector%s by %g%s.", "Multiply matrix/vector%s by matrix/vector image [%d].",
     "Multiply matrix/vector%s by expression %s.", "Multiply matrix/vector%s.", &through_image_form<&image_mul>,
     &matrix_mul, &expression_mul},
    {"mdiv", false, "Divide matrix/vector%s by %g%s.", "Divide matrix/vector%s by matrix/vector image [%d].",
     "Divide matrix/vector%s by expression %s.", "Divide matrix/vector%s.", &through_image_form<&image_div>,
     &matrix_div, &expression_div},
};

#undef NUXA_COMPARISON
#undef NUXA_BITWISE

// Linear search by name. The returned reference points into the static table and stays valid after
// the call. Any name registered for pointwise_operator needs a row here, otherwise it would be
// carried out as the first row.
const Operation& operation_of(const std::string& name) {
  for (const Operation& op : operations)
    if (name == op.name) return op;
  return operations[0];  // not reached: only the names of the table are registered
}

// Messages whose operand (number, index or expression) and selection come in
// the operator's order.
void print_number(Command& c, const Operation& op, double value, bool is_percent) {
  // The sign is passed as a string argument, so it needs no escaping in the message formats and is
  // simply empty for a plain number.
  const char* const percent = is_percent ? "%" : "";
  // The formats are chosen at run time, so the argument order must follow the flag: a swap would
  // hand a double to %s.
  if (op.is_operand_first)
    c.print(op.number_message, value, percent, c.label());
  else
    c.print(op.number_message, c.label(), value, percent);
}
void print_index(Command& c, const Operation& op, unsigned int index) {
  // The index is cast to int to match the %d of the image messages.
  if (op.is_operand_first)
    c.print(op.image_message, static_cast<int>(index), c.label());
  else
    c.print(op.image_message, c.label(), static_cast<int>(index));
}
void print_expression(Command& c, const Operation& op, const char* argument) {
  // Copied into a string because the buffer behind shown() is valid only until its next call.
  const std::string shown = c.shown(argument);
  if (op.is_operand_first)
    c.print(op.expression_message, shown.c_str(), c.label());
  else
    c.print(op.expression_message, c.label(), shown.c_str());
}
void print_fold(Command& c, const Operation& op) { c.print(op.fold_message, c.label()); }

// Without an operand: the selected images folded into the first one, in
// selection order; the others are removed (with '+', the result is a new
// image and nothing is removed).
void fold_selected(Command& c, const Operation& op) {
  // The fold runs from left to right: sub on images A, B, C gives (A - B) - C, so the selection
  // order matters for operators that are not commutative.
  const unsigned int n = c.selected_count();
  // Nothing to fold, and selection[0] below would not exist.
  if (!c.images.width || !n) return;
  const unsigned int first = c.selection[0];
  if (c.is_get) {
    // The accumulator is an own copy, not a shared view, so the first selected image keeps its
    // values. With a single selected image the loop does not run and a plain copy is appended.
    Image result(c.images[first], false);
    for (unsigned int l = 1; l < n; ++l) op.image(result, c.selected(l));
    c.append_image(result, c.image_names[first].get_mark_copy());
    return;
  }
  // In place, one image is already its own result.
  if (n < 2) return;
  for (unsigned int l = 1; l < n; ++l) op.image(c.images[first], c.selected(l));
  // The arguments are positions in the selection, not list indices. For the selection 0, 2, 5 the
  // call removes positions 1 to 2, which are images 2 and 5. It has to follow the loop, which
  // still reads those images.
  c.remove_selected(1, n - 1);
}

// Each matching branch consumes the argument, prints its message and then computes, so the message
// comes out before any error of the computation.
void pointwise_operator(Command& c) {
  const Operation& op = operation_of(c.name);
  // Fetched before any image is touched, since substituting the argument may run commands that
  // change the image list.
  const char* const arg = c.argument(true);
  double value = 0;
  bool is_percent = false;
  unsigned int index = 0;
  std::string expression;
  if (read_number_or_percent(arg, value, is_percent)) {
    c.consume();
    print_number(c, op, value, is_percent);
    // A percentage is converted separately for each image, so the same text can give a different
    // operand from one image to the next. An empty image has no values to relate it to and gets
    // the raw number.
    c.for_each_selected([&](Image& img, unsigned int) {
      op.number(img, is_percent && !img.is_empty() ? value_of_percent(img, value) : value);
    });
  } else if (read_image_reference(c, arg, index)) {
    c.consume();
    print_index(c, op, index);
    // Held in a local for the whole loop. A reference into the list would be fragile here, as the
    // '+' form appends to that list while the loop runs.
    const Image operand = operand_image(c, index);
    c.for_each_selected([&](Image& img, unsigned int) { op.image(img, operand); });
  } else if (read_expression(arg, expression)) {
    c.consume();
    print_expression(c, op, arg);
    // The operation uses the text that read_expression filled in, while the message above shows
    // the argument as it was given.
    c.for_each_selected([&](Image& img, unsigned int) { op.expression(img, expression.c_str(), c.images); });
  } else {
    // The argument is not consumed here, so the run goes on with it as the next item.
    print_fold(c, op);
    fold_selected(c, op);
  }
}

void atan2_command(Command& c) {
  unsigned int index = 0;
  // The operand is mandatory: invalid_argument does not return, so index is valid from here on and
  // a wrong argument is never consumed.
  if (!read_image_reference(c, c.argument(true), index)) c.invalid_argument("atan2");
  c.consume();
  c.print("Compute pointwise oriented arc-tangent of image%s, with x-argument [%u].", c.label(), index);
  const Image operand = operand_image(c, index);
  // The selected image supplies the y values and is overwritten with the angles, while the operand
  // supplies x.
  c.for_each_selected([&](Image& img, unsigned int) { img.atan2(operand); });
}

}  // namespace

Command_family arithmetic_commands() {
  // Static because the returned family stores a pointer to these entries. The flags are 0, so no
  // special recognition rule applies to these names.
  static const Command_entry table[] = {
      {"add", &pointwise_operator, 0}, {"sub", &pointwise_operator, 0},  {"mul", &pointwise_operator, 0},
      {"div", &pointwise_operator, 0}, {"pow", &pointwise_operator, 0},  {"mod", &pointwise_operator, 0},
      {"min", &pointwise_operator, 0}, {"max", &pointwise_operator, 0},  {"and", &pointwise_operator, 0},
      {"or", &pointwise_operator, 0},  {"xor", &pointwise_operator, 0},  {"bsl", &pointwise_operator, 0},
      {"bsr", &pointwise_operator, 0}, {"rol", &pointwise_operator, 0},  {"ror", &pointwise_operator, 0},
      {"eq", &pointwise_operator, 0},  {"neq", &pointwise_operator, 0},  {"gt", &pointwise_operator, 0},
      {"ge", &pointwise_operator, 0},  {"lt", &pointwise_operator, 0},   {"le", &pointwise_operator, 0},
      {"mmul", &pointwise_operator, 0}, {"mdiv", &pointwise_operator, 0}, {"atan2", &atan2_command, 0},
  };
  // The macro counts the entries with sizeof, which works only while table is a real array and not
  // a pointer.
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
