// Differential commands: gradient, hessian, structuretensors. Their
// argument is optional: a valid one is consumed, anything else stays the
// next item and the defaults apply.
#include <cstdint>

#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

namespace nuxa_commands {
namespace {

// Puts the derivative images of every selected image in its place (or
// appends them with '+'), the later selected images found past the
// results of the earlier ones.
template<typename Derive> void place_derivatives(Command& c, Derive derive) {
  // The offset carries from one selected image to the next: place_pieces gets it with the results,
  // and the next look-up adds it. With an offset of 1, selected index 3 is looked up at 4.
  std::int64_t offset = 0;
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    const unsigned int ind = static_cast<unsigned int>(c.selection[l] + offset);
    // Both lists are checked because an image and its name sit at the same index. A negative sum
    // turns into a huge unsigned value and is skipped here too.
    if (ind >= c.images.width || ind >= c.image_names.width) continue;
    Images results = derive(static_cast<const Image&>(c.images[ind]));
    place_pieces(c, ind, results, offset);
  }
}

void gradient(Command& c) {
  // The names start at scheme -1, hence the + 1 when indexing: scheme 3 picks entry 4, "rotation
  // invariant". The range check below keeps the index within 0 to 6.
  static const char* const scheme_names[] = { "backward differences", "centered differences", "forward differences",
                                              "sobel",                "rotation invariant",   "deriche",
                                              "vanvliet" };
  const char* const arg = c.argument();
  char axes[16] = {};
  int scheme = 3;
  const bool is_valid =
      (scan(arg, "%15[xyz]", axes) || scan(arg, "%15[xyz],%d", axes, &scheme)) && scheme >= -1 && scheme <= 5;
  if (is_valid) {
    c.consume();
    c.print("Compute gradient of image%s along axes '%s', with %s scheme.", c.label(), axes, scheme_names[scheme + 1]);
  } else {
    // A rejected argument such as "x,9" has already stored 9, so the default must be put back
    // before the scheme is used.
    scheme = 3;
    c.print("Compute gradient of image%s, with rotation invariant scheme.", c.label());
  }
  // Null axes select the form without an axis list, whatever a failed scan left in the buffer.
  place_derivatives(c, [&](const Image& img) { return img.get_gradient(is_valid ? axes : nullptr, scheme); });
}

void hessian(Command& c) {
  const char* const arg = c.argument();
  char axes[256] = {};
  const bool is_valid = scan(arg, "%255[xyz]", axes);
  if (is_valid) {
    c.consume();
    c.print("Compute Hessian of image%s along axes '%s'.", c.label(), axes);
  } else {
    c.print("Compute Hessian of image%s.", c.label());
  }
  place_derivatives(c, [&](const Image& img) { return img.get_hessian(is_valid ? axes : nullptr); });
}

void structuretensors(Command& c) {
  const char* const arg = c.argument();
  unsigned int scheme = 1;
  // A number above 1 is rejected only after being stored, so the else branch restores 1.
  if (scan(arg, "%u", &scheme) && scheme <= 1)
    c.consume();
  else
    scheme = 1;
  c.print("Compute structure tensor field of image%s, with %s scheme.", c.label(),
          scheme ? "forward-backward" : "centered");
  const bool is_forward_backward = scheme != 0;
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    // Each image gives one result, so positions do not shift and no offset is needed, unlike in
    // place_derivatives.
    if (c.is_get) {
      Image result = static_cast<const Image&>(c.selected(l)).get_structure_tensors(is_forward_backward);
      c.store_result(l, result);
    } else {
      c.selected(l).structure_tensors(is_forward_backward);
    }
  }
}

}  // namespace

Command_family differential_commands() {
  // The table must be static, because the dispatcher keeps pointers to its entries after this
  // function returns.
  static const Command_entry table[] = {
      {"gradient", &gradient, 0},
      {"hessian", &hessian, 0},
      {"structuretensors", &structuretensors, 0},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
