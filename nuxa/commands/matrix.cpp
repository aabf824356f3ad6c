// Matrix commands: invert, solve and trisolve against a matrix image given
// by reference, and svd and eigen, whose several results per image are
// inserted after it (or appended with '+').
#include <initializer_list>

#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

void invert_command(Command& c) {
  c.print("Invert matrix image%s.", c.label());
  // Each selected image is replaced by its inverse. The handling of '+' is left to
  // for_each_selected.
  c.for_each_selected([](Image& img, unsigned int) { img.invert(true); });
}

// The matrix A of `solve` and `trisolve`, taken once before the loop.
unsigned int matrix_operand(Command& c) {
  unsigned int index = 0;
  // The index is returned instead of the image, because the callers also print it. An argument
  // that is not an image reference ends the command here, before any image is touched.
  if (!read_image_reference(c, c.argument(true), index)) c.invalid_argument();
  c.consume();
  return index;
}

void solve_command(Command& c) {
  const unsigned int index = matrix_operand(c);
  c.print("Solve linear system AX = B, with B-vector%s and A-matrix [%d].", c.label(), static_cast<int>(index));
  // Fetched before the loop starts, so every right-hand side is solved against the same A.
  const Image A = operand_image(c, index);
  c.for_each_selected([&](Image& img, unsigned int) { img.solve(A); });
}

void trisolve_command(Command& c) {
  const unsigned int index = matrix_operand(c);
  c.print("Solve tridiagonal system AX = B, with B-vector%s and tridiagonal A-matrix [%d].", c.label(),
          static_cast<int>(index));
  const Image A = operand_image(c, index);
  c.for_each_selected([&](Image& img, unsigned int) { img.solve_tridiagonal(A); });
}

void svd_command(Command& c) {
  const bool is_plural = c.selected_count() > 1;
  c.print("Compute SVD decomposition%s of matri%s%s.", is_plural ? "s" : "", is_plural ? "ce" : "x", c.label());
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    // Without '+', three results take the place of one image, so each image already handled pushes
    // the later ones back by two. With 0 and 1 selected, the second pass reads index 1 + 2 = 3.
    // With '+', results go to the end and the indices do not move.
    const unsigned int index = c.selection[l] + (c.is_get ? 0 : 2 * l);
    Image U, S, V;
    c.images[index].SVD(U, S, V, true, 100, 0.0f);
    // The order in the braces is the order of the results in the list: U, S, V.
    place_results(c, index, {&U, &S, &V});
  }
}

void eigen_command(Command& c) {
  c.print("Compute eigen-values/vectors of symmetric matri%s or matrix field%s.",
          c.selected_count() > 1 ? "ce" : "x", c.label());
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    // Two results replace one image here, so the shift is one for each image already handled.
    const unsigned int index = c.selection[l] + (c.is_get ? 0 : l);
    Image values, vectors;
    c.images[index].symmetric_eigen_field(values, vectors);
    place_results(c, index, {&values, &vectors});
  }
}

}  // namespace

Command_family matrix_commands() {
  static const Command_entry table[] = {
      {"invert", &invert_command, 0}, {"solve", &solve_command, 0}, {"trisolve", &trisolve_command, 0},
      {"svd", &svd_command, 0},       {"eigen", &eigen_command, 0},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
