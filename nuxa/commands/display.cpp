// Display and interaction commands: display, display3d, window, wait,
// cursor, camera, screen, plot, print and select. There is no display: they
// check their arguments, then print the images on the console, print that
// the interactive part is skipped, sleep, or fail with the display error.
#include <time.h>

#include <cmath>
#include <cstring>
#include <string>

#include "kelm/core/abort.h"
#include "kelm/core/files.h"
#include "kelm/core/mutex.h"
#include "kelm/core/random.h"
#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

// A coordinate field: a non-negative number or percentage.
struct Coordinate {
  // A coordinate that is not given stays at 50%, the middle of its axis.
  double value = 50;
  bool is_percent = true;
};

// Writes the result only on success, so a failed field leaves the earlier value in place. The
// negated test refuses NaN as well as negative numbers.
bool read_coordinate(const char* field, Coordinate& c) {
  double v = 0;
  bool p = false;
  if (!read_number_or_percent(field, v, p) || !(v >= 0)) return false;
  c.value = v;
  c.is_percent = p;
  return true;
}

// Turns a coordinate into a valid index. A percentage is taken of the last index, not of the size:
// 50% of a width of 101 gives 50, and 100% gives 100. The value is rounded half up and limited to
// the last index; an empty axis gives 0.
unsigned int point_coordinate(const Coordinate& c, unsigned int size) {
  const double v = c.is_percent ? c.value * (size ? size - 1.0 : 0.0) / 100.0 : c.value;
  const double r = std::floor(v + 0.5);
  if (!(r > 0)) return 0;
  const double last = size ? size - 1.0 : 0.0;
  return kelm::cast_saturate<unsigned int>(r > last ? last : r);
}

void display(Command& c) {
  const char* const arg = c.argument();
  char x[256] = {}, y[256] = {}, z[256] = {};
  unsigned int exit_on_anykey = 0;
  Coordinate X, Y, Z;
  bool is_valid = false;
  // The forms are tried from shortest to longest. The character set leaves out the comma, so each
  // field ends at the next one, and axes without a field keep their 50% default.
  if (scan(arg, "%255[0-9.eE%+-]", x))
    is_valid = read_coordinate(x, X);
  else if (scan(arg, "%255[0-9.eE%+-],%255[0-9.eE%+-]", x, y))
    is_valid = read_coordinate(x, X) && read_coordinate(y, Y);
  else if (scan(arg, "%255[0-9.eE%+-],%255[0-9.eE%+-],%255[0-9.eE%+-]", x, y, z))
    is_valid = read_coordinate(x, X) && read_coordinate(y, Y) && read_coordinate(z, Z);
  else if (scan(arg, "%255[0-9.eE%+-],%255[0-9.eE%+-],%255[0-9.eE%+-],%u", x, y, z, &exit_on_anykey))
    is_valid = read_coordinate(x, X) && read_coordinate(y, Y) && read_coordinate(z, Z) && exit_on_anykey <= 1;
  if (is_valid) {
    c.consume();
  } else {
    // With "10,-5", X has already been set when Y is refused. Resetting all three keeps half of a
    // rejected argument from being used.
    X = Y = Z = Coordinate();
    exit_on_anykey = 0;
  }
  unsigned int point[3] = {0, 0, 0};
  const bool has_point = c.selected_count() > 0;
  // The point comes from the size of the first selected image alone. With an empty selection there
  // is no image to measure, and a null pointer is passed instead.
  if (has_point) {
    const Image& img = c.selected(0);
    point[0] = point_coordinate(X, img.width);
    point[1] = point_coordinate(Y, img.height);
    point[2] = point_coordinate(Z, img.depth);
  }
  c.interpreter.display_selected_images(c.images, c.image_names, c.selection, has_point ? point : nullptr,
                                        exit_on_anykey != 0);
  // The command is registered with no_image_change, so the item loop does not clear this mark
  // after it.
  c.interpreter.results_shown = true;
}

// Accepts a flag, an image reference, or a reference followed by a flag. When none fits, the
// argument is not consumed and the objects are shown with flag 0 and an empty background.
void display3d(Command& c) {
  const char* const arg = c.argument(true);
  unsigned int flag = 0, ind = 0;
  char reference[256] = {};
  bool has_background = false;
  if (scan(arg, "%u", &flag) && flag <= 1) {
    c.consume();
  } else if (read_image_reference(c, arg, ind)) {
    has_background = true;
    // The first test may have stored a number above 1 in the flag before refusing it.
    flag = 0;
    c.consume();
  } else if (scan(arg, "[%255[a-zA-Z0-9_.%+-]],%u", reference, &flag) && flag <= 1) {
    // The scan removed the brackets, while read_image_reference is given bracketed text, so they
    // are put back. A reference that cannot be resolved cancels its flag too.
    const std::string ref = std::string("[") + reference + "]";
    if (read_image_reference(c, ref.c_str(), ind)) {
      has_background = true;
      c.consume();
    } else {
      flag = 0;
    }
  } else {
    flag = 0;
  }
  Kelm<unsigned char> background;
  if (has_background) {
    const Image source = operand_image(c, ind);
    // An empty source leaves the background empty, just as if no reference had been given.
    // Otherwise the values are converted one by one into a separate 8-bit image, so the image list
    // itself is not touched.
    if (!source.is_empty()) {
      background.assign(source.width, source.height, source.depth, source.spectrum);
      for (uint64 l = 0; l < source.size(); ++l) background[l] = kelm::cast_wrap<unsigned char>(source[l]);
    }
  }
  c.interpreter.display_selected_objects3d(c.images, c.image_names, c.selection, background, flag != 0);
  c.interpreter.results_shown = true;
}

// Accepts a number with or without a percent sign and drops the distinction, as the callers only
// check that the field can be read and, for window sizes, its range.
bool read_size_field(const char* field, double& v) {
  bool is_percent = false;
  return read_number_or_percent(field, v, is_percent);
}

void window(Command& c) {
  int index = 0;
  // Finds the digit after either spelling of the name: compare returns 0 for "window3", so six
  // characters are skipped, while for "w3" only one is. A bare "window" leaves no digit and keeps
  // index 0.
  const char* digits = c.name.c_str() + (c.name.compare(0, 6, "window") ? 1 : 6);
  if (*digits) index = *digits - '0';
  const char* const arg = c.argument();
  const char* const f = "%255[0-9.eE%+-]";
  const std::string f2 = std::string(f) + "," + f;
  char w[256] = {}, h[256] = {}, px[256] = {}, py[256] = {}, title[256] = {};
  int normalization = -1, fullscreen = -1;
  // The title accepts any text up to a line end, commas and digits included. The forms with a
  // title therefore come after the purely numeric ones; otherwise "300,200,1,0" could be read as a
  // size with the title "1,0".
  bool is_matched = scan(arg, f, w) || scan(arg, f2.c_str(), w, h) ||
                    scan(arg, (f2 + ",%d").c_str(), w, h, &normalization) ||
                    scan(arg, (f2 + ",%d,%d").c_str(), w, h, &normalization, &fullscreen) ||
                    scan(arg, (f2 + ",%d,%d," + f2).c_str(), w, h, &normalization, &fullscreen, px, py) ||
                    scan(arg, (f2 + ",%d,%d," + f2 + ",%255[^\n]").c_str(), w, h, &normalization, &fullscreen, px,
                         py, title) ||
                    scan(arg, (f2 + ",%d,%d,%255[^\n]").c_str(), w, h, &normalization, &fullscreen, title) ||
                    scan(arg, (f2 + ",%d,%255[^\n]").c_str(), w, h, &normalization, title) ||
                    scan(arg, (f2 + ",%255[^\n]").c_str(), w, h, title);
  // -1 stands for a size that was not given, so the range check below accepts exactly -1 besides
  // zero and positive sizes. The two position fields only have to be readable; their values are
  // dropped.
  double width = -1, height = -1, v = 0;
  if (is_matched && *w) is_matched = read_size_field(w, width);
  if (is_matched && *h) is_matched = read_size_field(h, height);
  if (is_matched && *px) is_matched = read_size_field(px, v);
  if (is_matched && *py) is_matched = read_size_field(py, v);
  // Validity decides only whether the argument is consumed. The message is printed and the results
  // are marked as shown in both cases.
  if (is_matched && (width >= 0 || width == -1) && (height >= 0 || height == -1) && normalization >= -1 &&
      normalization <= 3)
    c.consume();
  c.print("Display image%s in display window [%d] (skipped, no display %s).", c.label(), index, "support");
  c.interpreter.results_shown = true;
}

void wait(Command& c) {
  float delay = 0;
  if (scan(c.argument(), "%f", &delay))
    c.consume();
  else
    delay = 0;
  // Tested before rounding, so only an exact 0 means waiting for events. A delay of 0.2 goes on
  // and becomes a wait of 0 milliseconds.
  if (delay == 0) {
    c.print("Wait for user events on display window%s (skipped, no display support).", c.label());
    return;
  }
  // The sign of the rounded delay chooses the kind of pause: 20 waits, -20 sleeps. Halves round
  // upwards, so 2.5 gives 3 and -2.5 gives -2.
  const int ms = kelm::cast_saturate<int>(std::floor(static_cast<double>(delay) + 0.5));
  c.print("%s for %g milliseconds according to display window%s.", ms < 0 ? "Sleep" : "Wait",
          static_cast<double>(ms), c.label());
  // Both end early when the run is cancelled.
  const std::atomic<bool>& abort = kelm::abort_flag();
  // Negating in long long matters for the lowest int, -2147483648: its opposite does not fit an
  // int but does fit the unsigned parameter.
  if (ms < 0)
    kelm::sleep_for(static_cast<unsigned int>(-static_cast<long long>(ms)), &abort);
  else
    kelm::wait(static_cast<unsigned int>(ms), &abort);
  // A pause cut short looks the same here as a completed one, so the cancellation has to be
  // checked afterwards.
  kelm::test_abort();
}

void cursor(Command& c) {
  const char* const arg = c.argument();
  bool is_shown = true;
  // The whole text is compared, so "01" or "1,2" is not taken and the default, showing the cursor,
  // applies.
  if (!std::strcmp(arg, "0") || !std::strcmp(arg, "1")) {
    is_shown = *arg == '1';
    c.consume();
  }
  c.print("%s mouse cursor for display window%s (skipped, no display %s).", is_shown ? "Show" : "Hide", c.label(),
          "support");
}

void camera(Command& c) {
  const char* const arg = c.argument();
  float a = 0, b = 1, s = 0, cw = 0, ch = 0;
  // There is no form with four numbers, because a capture width is meaningful only together with a
  // height. The check below likewise wants both to be zero or both positive.
  const bool is_matched = scan(arg, "%f", &a) || scan(arg, "%f,%f", &a, &b) || scan(arg, "%f,%f,%f", &a, &b, &s) ||
                          scan(arg, "%f,%f,%f,%f,%f", &a, &b, &s, &cw, &ch);
  if (is_matched && a >= 0 && b >= 0 && s >= 0 && ((cw == 0 && ch == 0) || (cw > 0 && ch > 0))) {
    c.consume();
  } else {
    a = 0;
    b = 1;
    s = 0;
    cw = ch = 0;
  }
  // Rounding comes before the test for zero, so 0.4 frames counts as 0 and selects the release
  // message.
  const double index = std::floor(a + 0.5), frames = std::floor(b + 0.5), skip = std::floor(s + 0.5);
  const double capture_width = std::floor(cw + 0.5), capture_height = std::floor(ch + 0.5);
  if (!frames) {
    c.print("Release camera #%g.", index);
  } else {
    if (capture_width)
      c.print("Insert %g image%s from camera #%g, with %g frames skipping and resolution %gx%g.", frames,
              frames > 1 ? "s" : "", index, skip, capture_width, capture_height);
    else
      c.print("Insert %g image%s from camera #%g, with %g frames skipping.", frames, frames > 1 ? "s" : "", index,
              skip);
    if (frames > 1) {
      // The console lock keeps the line break and the progress text together when other threads
      // print.
      kelm::Mutex_lock lock(kelm::mutex_console);
      std::fputc('\n', kelm::output());
      if (c.are_messages_on())
        std::fprintf(kelm::output(), "\r  > Image %u/%u        ", 1U, kelm::cast_saturate<unsigned int>(frames));
      std::fflush(kelm::output());
    }
  }
  // Every path ends in the exception, the release of a camera included; the messages above only
  // tell what was asked. The empty image supplies the instance fields that the error text shows.
  const Image none;
  throw KelmIOException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::load_camera(): This function requires the "
                        "OpenCV library to run (macro 'kelm_use_opencv' must be defined).",
                        none.width, none.height, none.depth, none.spectrum, static_cast<const void*>(none.data),
                        kelm::shared_word(none.is_shared), Image::pixel_type());
}

void screen(Command& c) {
  const char* const arg = c.argument();
  char x0[256] = {}, y0[256] = {}, x1[256] = {}, y1[256] = {};
  double v = 0;
  // The parsed number is scratch: only the success of the four reads counts, and the message shows
  // the fields as they were typed. The display error follows with or without valid coordinates.
  if (scan(arg, "%255[0-9.eE%+-],%255[0-9.eE%+-],%255[0-9.eE%+-],%255[0-9.eE%+-]", x0, y0, x1, y1) &&
      read_size_field(x0, v) && read_size_field(y0, v) && read_size_field(x1, v) && read_size_field(y1, v))
    c.print("Take screenshot, with coordinates (%s,%s) - (%s,%s).", x0, y0, x1, y1);
  else
    c.print("Take screenshot.");
  throw KelmDisplayException("KelmDisplay(): No display available.");
}

// Handles two kinds of plot. A quoted formula is sampled into a temporary list and plotted from
// there; otherwise the selected images are plotted, with optional numeric settings.
void plot(Command& c) {
  nuxa& nx = c.interpreter;
  const char* const arg = c.argument();
  char formula[1024] = {}, quote = 0;
  float resolution = 65536;
  unsigned int plot_type = 1, vertex_type = 1, exit_on_anykey = 0;
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  // In the shortest form the closing quote is read as a character and compared, since a literal at
  // the end of a pattern would go unchecked. In the longer forms a conversion follows the quote,
  // so a wrong character there stops the scan.
  const bool is_formula =
      (scan(arg, "'%1023[^']%c", formula, &quote) && quote == '\'') ||
      scan(arg, "'%1023[^']',%f", formula, &resolution) ||
      scan(arg, "'%1023[^']',%f,%u", formula, &resolution, &plot_type) ||
      scan(arg, "'%1023[^']',%f,%u,%u", formula, &resolution, &plot_type, &vertex_type) ||
      scan(arg, "'%1023[^']',%f,%u,%u,%lf,%lf", formula, &resolution, &plot_type, &vertex_type, &xmin, &xmax) ||
      scan(arg, "'%1023[^']',%f,%u,%u,%lf,%lf,%lf,%lf", formula, &resolution, &plot_type, &vertex_type, &xmin,
           &xmax, &ymin, &ymax) ||
      scan(arg, "'%1023[^']',%f,%u,%u,%lf,%lf,%lf,%lf,%u", formula, &resolution, &plot_type, &vertex_type, &xmin,
           &xmax, &ymin, &ymax, &exit_on_anykey);
  if (is_formula && resolution > 0 && plot_type <= 3 && vertex_type <= 7 && exit_on_anykey <= 1) {
    unsigned int n = kelm::cast_saturate<unsigned int>(std::floor(static_cast<double>(resolution) + 0.5));
    // A positive resolution below 0.5 passes the check above but rounds to 0, which would leave no
    // samples.
    if (n < 1) n = 65536;
    nuxa::decode_escape_codes(formula);
    // Two zero bounds mean that no range was given. As a result, an explicit "0,0" also becomes -4
    // to 4.
    if (xmin == 0 && xmax == 0) {
      xmin = -4;
      xmax = 4;
    }
    if (!plot_type && !vertex_type) plot_type = 1;
    // Each sample is a row of four values of which only the first, x, is set. Five samples over -4
    // to 4 give -4, -2, 0, 2 and 4, both ends included. A single sample takes xmin, which avoids
    // dividing by n - 1 = 0, and the 64-bit index keeps 4 * i from overflowing.
    Kelm<double> points(4, n, 1, 1, 0.0);
    for (unsigned int i = 0; i < n; ++i)
      points[4 * static_cast<uint64>(i)] = n > 1 ? xmin + i * (xmax - xmin) / (n - 1) : xmin;
    const Image none;
    KelmList<double> values(1);
    none.eval(nullptr, formula, points).move_to(values[0]);
    Texts names(1);
    std::string name = std::string("[Plot of '") + formula + "']";
    // The label is limited to 255 characters, and the + 1 below stores the ending zero along with
    // them.
    if (name.size() > 255) name.resize(255);
    names[0].assign(name.c_str(), static_cast<unsigned int>(name.size()) + 1, 1, 1, 1);
    // The plot reads the temporary list, so it needs a selection of its own holding just index 0.
    // The command's selection refers to the real image list.
    Selection first(1, 1, 1, 1, 0U);
    c.consume();
    nx.plot_selected_images(values, names, first, plot_type, vertex_type, xmin, xmax, ymin, ymax,
                            exit_on_anykey != 0);
    nx.results_shown = true;
    return;
  }
  // The failed formula scans may have changed these variables, and the image form has a different
  // default: vertex type 0 instead of 1.
  plot_type = 1;
  vertex_type = 0;
  xmin = xmax = ymin = ymax = 0;
  exit_on_anykey = 0;
  const bool is_image_form =
      scan(arg, "%u", &plot_type) || scan(arg, "%u,%u", &plot_type, &vertex_type) ||
      scan(arg, "%u,%u,%lf,%lf", &plot_type, &vertex_type, &xmin, &xmax) ||
      scan(arg, "%u,%u,%lf,%lf,%lf,%lf", &plot_type, &vertex_type, &xmin, &xmax, &ymin, &ymax) ||
      scan(arg, "%u,%u,%lf,%lf,%lf,%lf,%u", &plot_type, &vertex_type, &xmin, &xmax, &ymin, &ymax, &exit_on_anykey);
  if (is_image_form && plot_type <= 3 && vertex_type <= 7 && exit_on_anykey <= 1) {
    c.consume();
  } else {
    // Numbers from a refused argument are dropped as a whole, so "1,9" does not plot with vertex
    // type 9.
    plot_type = 1;
    vertex_type = 0;
    xmin = xmax = ymin = ymax = 0;
    exit_on_anykey = 0;
  }
  if (!plot_type && !vertex_type) plot_type = 1;
  nx.plot_selected_images(c.images, c.image_names, c.selection, plot_type, vertex_type, xmin, xmax, ymin, ymax,
                          exit_on_anykey != 0);
  nx.results_shown = true;
}

void print_command(Command& c) {
  c.interpreter.print_selected_images(c.images, c.image_names, c.selection, true);
  c.interpreter.results_shown = true;
}

void select_command(Command& c) {
  const char* const arg = c.argument();
  static const char* const features[] = {"point", "segment", "rectangle", "ellipse"};
  unsigned int feature = 0, exit_on_anykey = 0, is_deep = 0;
  char x[256] = {}, y[256] = {}, z[256] = {};
  const char* const f = "%255[0-9.eE%+-]";
  // Each pattern extends the one before by a field, so coordinates can be left out only from the
  // end.
  const std::string p1 = std::string("%u,") + f, p2 = p1 + "," + f, p3 = p2 + "," + f;
  const bool is_matched = scan(arg, "%u", &feature) || scan(arg, p1.c_str(), &feature, x) ||
                          scan(arg, p2.c_str(), &feature, x, y) || scan(arg, p3.c_str(), &feature, x, y, z) ||
                          scan(arg, (p3 + ",%u").c_str(), &feature, x, y, z, &exit_on_anykey) ||
                          scan(arg, (p3 + ",%u,%u").c_str(), &feature, x, y, z, &exit_on_anykey, &is_deep);
  Coordinate X, Y, Z;
  // The limit on the feature also protects the four-entry name table indexed below.
  bool is_valid = is_matched && feature <= 3 && exit_on_anykey <= 1 && is_deep <= 1;
  // An empty text means the field was absent, and the coordinate then keeps its default of 50%.
  if (is_valid && *x) is_valid = read_coordinate(x, X);
  if (is_valid && *y) is_valid = read_coordinate(y, Y);
  if (is_valid && *z) is_valid = read_coordinate(z, Z);
  // Unlike the other commands here, select does not fall back to defaults. Nothing below checks
  // the feature again, so this call must not return.
  if (!is_valid) c.invalid_argument("select");
  c.print("Select %s in image%s in interactive mode, from point (%g%s,%g%s,%g%s) (skipped no display %s).",
          features[feature], c.label(), X.value, X.is_percent ? "%" : "", Y.value, Y.is_percent ? "%" : "", Z.value,
          Z.is_percent ? "%" : "", "support");
  c.consume();
}

}  // namespace

Command_family display_commands() {
  // select is left without these flags, while camera and screen accept only the bare name. All
  // window spellings share one handler that reads a single digit from the name, so a new entry
  // "w10" would address window 1.
  static const unsigned int shows = without_plus | no_image_change;
  static const Command_entry table[] = {
      {"display", &display, shows},   {"display3d", &display3d, shows}, {"window", &window, shows},
      {"w0", &window, shows},         {"w1", &window, shows},           {"w2", &window, shows},
      {"w3", &window, shows},         {"w4", &window, shows},           {"w5", &window, shows},
      {"w6", &window, shows},         {"w7", &window, shows},           {"w8", &window, shows},
      {"w9", &window, shows},         {"window0", &window, shows},      {"window1", &window, shows},
      {"window2", &window, shows},    {"window3", &window, shows},      {"window4", &window, shows},
      {"window5", &window, shows},    {"window6", &window, shows},      {"window7", &window, shows},
      {"window8", &window, shows},    {"window9", &window, shows},      {"wait", &wait, shows},
      {"cursor", &cursor, shows},     {"camera", &camera, whole_item | no_image_change},
      {"screen", &screen, whole_item | no_image_change},                {"plot", &plot, shows},
      {"print", &print_command, shows}, {"select", &select_command, 0},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
