// Palette, histogram, label, sort and MSE commands: index and map through a
// palette image or one of the eight predefined palettes, equalize and
// histogram with their level specifications, label, sort, and the matrix of
// mean squared errors between the selected images.
#include <cmath>
#include <string>
#include <vector>

#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

//--- Palettes -------------------------------------------------------------------------------

struct Palette {
  // Only messages print the name; a palette is chosen by its position in the table, not by this
  // text.
  const char* name;
  // Called when a command runs, so the table holds function pointers rather than pixels.
  const Image& (*image)();
};

// The position of a row is the number typed by the user: 0 is "default", 3 is "hot", 7 is "cube".
// Add new rows at the end, since reordering would change the palette that existing scripts get.
const Palette palettes[] = {
    {"default", &Image::default_LUT256}, {"HSV", &Image::HSV_LUT256},   {"lines", &Image::lines_LUT256},
    {"hot", &Image::hot_LUT256},         {"cool", &Image::cool_LUT256}, {"jet", &Image::jet_LUT256},
    {"flag", &Image::flag_LUT256},       {"cube", &Image::cube_LUT256},
};
// Derived from the table, so a new row widens the range accepted by index and map without further
// edits.
const unsigned int palette_count = sizeof(palettes) / sizeof(*palettes);

const char* const boundary_names[] = {"dirichlet", "neumann", "periodic", "mirror"};

// "[ref]" followed by ",rest": the reference names exactly one image.
bool read_reference_field(Command& c, const char* reference, unsigned int& index) {
  // The scan formats of the callers consume the brackets, so they are put back before the
  // reference is looked up.
  const std::string text = std::string("[") + reference + "]";
  return read_image_reference(c, text.c_str(), index);
}

// Applies in_place to each selected image, or with '+' appends what get
// returns for it.
template<typename In_place, typename Get> void in_place_or_get(Command& c, In_place in_place, Get get) {
  // The result is complete before it is stored, so get reads an image that is still unchanged.
  // Both callables must apply the same operation with the same parameters, or the '+' form would
  // differ from the plain one.
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    if (c.is_get) {
      Image result = get(c.selected(l));
      c.store_result(l, result);
    } else {
      in_place(c.selected(l));
    }
  }
}

// Tries the forms from the shortest to the longest: an image reference or a palette number, then a
// dithering level, then a mapping flag. For example "3,0.5,1" selects "hot" with dithering 0.5 and
// index mapping, while "3" alone keeps dithering 0 and no mapping.
void index_command(Command& c) {
  const char* const arg = c.argument(true);
  char reference[256] = {};
  float dithering = 0;
  unsigned int map_flag = 0, number = 0, index = 0;
  bool is_image = false, is_valid = false;
  if (read_image_reference(c, arg, index)) {
    is_valid = is_image = true;
  } else if (scan(arg, "[%255[a-zA-Z0-9_.%+-]],%f", reference, &dithering) ||
             scan(arg, "[%255[a-zA-Z0-9_.%+-]],%f,%u", reference, &dithering, &map_flag)) {
    is_valid = is_image = read_reference_field(c, reference, index);
  } else if (scan(arg, "%u", &number) || scan(arg, "%u,%f", &number, &dithering) ||
             scan(arg, "%u,%f,%u", &number, &dithering, &map_flag)) {
    // The only range check on number: palettes[number] is read below for the message and for the
    // palette itself.
    is_valid = number < palette_count;
  }
  if (!is_valid) c.invalid_argument();
  c.consume();
  // Out of range levels are limited rather than refused, so 1.5 becomes 1 and -2 becomes 0. This
  // comes before the message, which therefore shows the level really used.
  if (dithering < 0) dithering = 0;
  if (dithering > 1) dithering = 1;
  const char* const mapping = map_flag ? " and index mapping" : "";
  if (is_image)
    c.print("Index values in image%s by LUT [%u], with dithering level %g%s.", c.label(), index, dithering, mapping);
  else
    c.print("Index values in image%s by %s color LUT, with dithering level %g%s.", c.label(), palettes[number].name,
            dithering, mapping);
  // Fetched once, before the loop changes the selected images, and used for all of them.
  const Image palette = is_image ? operand_image(c, index) : Image(palettes[number].image(), false);
  const bool is_mapped = map_flag != 0;
  in_place_or_get(
      c, [&](Image& img) { img.index(palette, dithering, is_mapped); },
      [&](const Image& img) { return img.get_index(palette, dithering, is_mapped); });
}

// Accepts an image reference or a palette number, each with an optional boundary number that
// defaults to 0 (dirichlet). For example "5,1" maps "jet" with neumann conditions.
void map_command(Command& c) {
  const char* const arg = c.argument(true);
  char reference[256] = {};
  unsigned int boundary = 0, number = 0, index = 0;
  bool is_image = false, is_valid = false;
  if (read_image_reference(c, arg, index)) {
    is_valid = is_image = true;
  } else if (scan(arg, "[%255[a-zA-Z0-9_.%+-]],%u", reference, &boundary)) {
    // The boundary is tested first, so no reference is looked up when it is out of range. An image
    // palette takes 0 to 3, so "[2],3" is valid with mirror conditions.
    is_valid = is_image = boundary <= 3 && read_reference_field(c, reference, index);
  } else if (scan(arg, "%u", &number) || scan(arg, "%u,%u", &number, &boundary)) {
    // Predefined palettes stop at boundary 2: "5,3" is refused although boundary_names has a
    // fourth entry.
    is_valid = number < palette_count && boundary <= 2;
  }
  if (!is_valid) c.invalid_argument();
  c.consume();
  if (is_image)
    c.print("Map LUT [%u] on image%s, with %s boundary conditions.", index, c.label(), boundary_names[boundary]);
  else
    c.print("Map %s color LUT on image%s, with %s boundary conditions.", palettes[number].name, c.label(),
            boundary_names[boundary]);
  const Image palette = is_image ? operand_image(c, index) : Image(palettes[number].image(), false);
  in_place_or_get(
      c, [&](Image& img) { img.map(palette, boundary); },
      [&](const Image& img) { return img.get_map(palette, boundary); });
}

//--- equalize, histogram --------------------------------------------------------------------

// A number of levels and two bounds, each a value or a percentage.
struct Levels {
  // The defaults stand for 256 levels from 0% to 100%, and are what a command uses when no level
  // argument is given.
  double count = 256, lo = 0, hi = 100;
  bool is_count_percent = false, is_lo_percent = true, is_hi_percent = true;

  // The count and the bounds resolved for one image.
  void resolve(const Image& img, unsigned int& n, float& min_value, float& max_value) const {
    // A percentage depends on the image, so the bounds are resolved separately for each selected
    // one; a plain value is taken as it is.
    const double a = is_lo_percent ? value_of_percent(img, lo) : lo;
    const double b = is_hi_percent ? value_of_percent(img, hi) : hi;
    // A percentage of levels is relative to the number of integers in the range: bounds 0 and 255
    // with 50% give 256 * 50 / 100 = 128 levels. The bounds must thus be known before the count.
    const unsigned int k = is_count_percent ? rounded_unsigned((b + 1 - a) * count / 100) : rounded_unsigned(count);
    // At least one level: 10% of the range 5 to 5 is 0.1, which must not become a histogram with
    // no level.
    n = k ? k : 1;
    min_value = static_cast<float>(a);
    max_value = static_cast<float>(b);
  }
};

// The level forms "n", "n,lo,hi", each number optionally followed by '%'.
bool read_levels(const char* arg, Levels& levels) {
  float count = 0;
  double lo = 0, hi = 0;
  char s0 = 0, s1 = 0, s2 = 0;
  Levels r;
  if (scan(arg, "%f", &count)) {
  } else if (scan(arg, "%f%c", &count, &s0) && s0 == '%') {
    // "50%" alone changes only the meaning of the count; the bounds keep their default of 0% to
    // 100%.
    r.is_count_percent = true;
  } else if (scan(arg, "%f,%lf,%lf", &count, &lo, &hi) ||
             (scan(arg, "%f%c,%lf,%lf", &count, &s0, &lo, &hi) && s0 == '%') ||
             (scan(arg, "%f,%lf%c,%lf", &count, &lo, &s1, &hi) && s1 == '%') ||
             (scan(arg, "%f%c,%lf%c,%lf", &count, &s0, &lo, &s1, &hi) && s0 == '%' && s1 == '%') ||
             (scan(arg, "%f,%lf,%lf%c", &count, &lo, &hi, &s2) && s2 == '%') ||
             (scan(arg, "%f%c,%lf,%lf%c", &count, &s0, &lo, &hi, &s2) && s0 == '%' && s2 == '%') ||
             (scan(arg, "%f,%lf%c,%lf%c", &count, &lo, &s1, &hi, &s2) && s1 == '%' && s2 == '%') ||
             (scan(arg, "%f%c,%lf%c,%lf%c", &count, &s0, &lo, &s1, &hi, &s2) && s0 == '%' && s1 == '%' &&
              s2 == '%')) {
    // Each sign is compared with '%' instead of being tested for non-zero, because a form tried
    // earlier may have left another character, such as ',', in it.
    r.is_count_percent = s0 == '%';
    r.lo = lo;
    r.hi = hi;
    r.is_lo_percent = s1 == '%';
    r.is_hi_percent = s2 == '%';
  } else {
    return false;
  }
  // Written as a negation so that NaN is refused too. A count of 0.5 passes and rounds to 1 on the
  // next line, while 0.4 fails.
  if (!(count >= 0.5f)) return false;
  r.count = std::floor(count + 0.5);
  // The caller's object is written only on success, so a refused argument leaves its defaults
  // intact.
  levels = r;
  return true;
}

// The argument is optional: text that is no level form is not consumed, and the defaults are
// returned.
Levels take_levels(Command& c) {
  Levels levels;
  if (read_levels(c.argument(), levels)) c.consume();
  return levels;
}

const char* percent_sign(bool is_percent) { return is_percent ? "%" : ""; }

void equalize_command(Command& c) {
  const Levels L = take_levels(c);
  c.print("Equalize histogram of image%s, with %g%s levels in range [%g%s,%g%s].", c.label(), L.count,
          percent_sign(L.is_count_percent), L.lo, percent_sign(L.is_lo_percent), L.hi, percent_sign(L.is_hi_percent));
  // The levels are resolved inside the loop since n, lo and hi can differ from one image to the
  // next when percentages are used.
  c.for_each_selected([&](Image& img, unsigned int) {
    unsigned int n = 0;
    float lo = 0, hi = 0;
    L.resolve(img, n, lo, hi);
    img.equalize(n, lo, hi);
  });
}

void histogram_command(Command& c) {
  const Levels L = take_levels(c);
  c.print("Compute histogram of image%s, using %g%s level%s in range [%g%s,%g%s].", c.label(), L.count,
          percent_sign(L.is_count_percent), L.count > 1 ? "s" : "", L.lo, percent_sign(L.is_lo_percent), L.hi,
          percent_sign(L.is_hi_percent));
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    unsigned int n = 0;
    float lo = 0, hi = 0;
    L.resolve(c.selected(l), n, lo, hi);
    Image result;
    c.selected(l).get_histogram(n, lo, hi).move_to(result);
    c.store_result(l, result);
  }
}

//--- label, sort, mse -----------------------------------------------------------------------

void label_command(Command& c) {
  const char* const arg = c.argument();
  float tolerance = 0;
  unsigned int connectivity = 0;
  // Both forms need a tolerance of at least 0. "0.5,1" is consumed as tolerance 0.5 with high
  // connectivity, and any non-zero second number counts as high.
  if ((scan(arg, "%f", &tolerance) || scan(arg, "%f,%u", &tolerance, &connectivity)) && tolerance >= 0) {
    c.consume();
  } else {
    // Needed because a scan can succeed and the value still be refused: "-1" would otherwise leave
    // a tolerance of -1 for the loop below.
    tolerance = 0;
    connectivity = 0;
  }
  c.print("Label connected components on image%s, with tolerance %g and %s connectivity.", c.label(), tolerance,
          connectivity ? "high" : "low");
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    Image result;
    c.selected(l).get_label(connectivity != 0, tolerance).move_to(result);
    c.store_result(l, result);
  }
}

void sort_command(Command& c) {
  const char* const arg = c.argument();
  // An axis of 0 means that none was given.
  char order = '+', axis = 0;
  if ((scan(arg, "%c", &order) && (order == '+' || order == '-')) ||
      (scan(arg, "%c,%c", &order, &axis) && (order == '+' || order == '-') &&
       (axis == 'x' || axis == 'y' || axis == 'z' || axis == 'c'))) {
    c.consume();
  } else {
    // An argument such as "x" passes the one-character scan and overwrites order, so the defaults
    // must be restored before sorting.
    order = '+';
    axis = 0;
  }
  const char* const order_name = order == '+' ? "ascending" : "descending";
  if (axis)
    c.print("Sort values of image%s in %s order, according to axis '%c'.", c.label(), order_name, axis);
  else
    c.print("Sort values of image%s in %s order.", c.label(), order_name);
  c.for_each_selected([&](Image& img, unsigned int) { img.sort(order == '+', axis); });
}

void mse_command(Command& c) {
  const unsigned int n = c.selected_count();
  c.print("Compute the %dx%d matrix of MSE values, from image%s.", static_cast<int>(n), static_cast<int>(n),
          c.label());
  // With nothing selected, selection[0] would not exist and n - 1 would wrap around to 4294967295.
  if (!n) return;
  std::vector<Image> views;
  // Reserving room for all the views keeps the vector from reallocating, and so from copying them,
  // while it is filled.
  views.reserve(n);
  for (unsigned int l = 0; l < n; ++l) views.emplace_back(c.selected(l), true);
  Image matrix(n, n, 1, 1, 0.0f);
  // n^2 / 2 comparisons: the abort flag is read before each one.
  const nuxa& nx = c.interpreter;
  // Visits the pairs above the diagonal only: three images need (0,1), (0,2) and (1,2). The
  // diagonal keeps the 0 it was created with.
  for (unsigned int i = 0; i < n; ++i)
    for (unsigned int j = i + 1; j < n; ++j) {
      // Relaxed reads are enough, as the flags only ask for a stop and no other data depends on
      // them.
      if (nx.abort_flag->load(std::memory_order_relaxed) || nx.thread_abort.load(std::memory_order_relaxed))
        throw KelmAbortException();
      matrix(i, j) = matrix(j, i) = static_cast<float>(views[i].MSE(views[j]));
    }
  // The views must go before the image list changes, since they refer to pixels that belong to it.
  views.clear();
  static const char mse_name[] = "[MSE]";
  const Text name(mse_name, sizeof(mse_name), 1, 1, 1, false);
  if (c.is_get) {
    c.append_image(matrix, name);
    return;
  }
  // Read before the removal below changes the list.
  const unsigned int first = c.selection[0];
  // Removes all the selected images but the first, whose place the matrix then takes: a selection
  // of 2, 4 and 5 leaves the matrix at 2.
  c.remove_selected(1, n - 1);
  matrix.move_to(c.images[first]);
  // The name goes to the same index as the matrix, since images and names are parallel lists.
  c.image_names[first] = name;
}

}  // namespace

Command_family histogram_commands() {
  // Static, so that the table outlives this call.
  static const Command_entry table[] = {
      {"index", &index_command, 0},  {"map", &map_command, 0},     {"equalize", &equalize_command, 0},
      {"histogram", &histogram_command, 0}, {"label", &label_command, 0}, {"sort", &sort_command, 0},
      {"mse", &mse_command, 0},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
