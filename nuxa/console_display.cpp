// Console display of images: there is no display, so display, display3d,
// plot and print write a message naming the selected images and then the
// images as the image library prints them.
#include <cstring>

#include "kelm/core/mutex.h"
#include "nuxa/nuxa.h"

using namespace kelm_library;

namespace {

// This is the same test that print() makes before writing. The functions below use it to skip
// building labels, and to keep output sent straight to the console as silent as print() itself.
bool are_messages_on(const nuxa& nx) { return nx.verbosity >= 0 || nx.is_debug; }

}  // namespace

// The line is written in two parts: print() gives the prefix and the label, then the rest goes
// straight to the stream, because a second print() would begin a new prefixed line. For a point
// 1,2,0 the tail reads ", from point (1,2,0) (console output only, no display support).". A null
// point leaves out the coordinates.
nuxa& nuxa::display_selected_images(Images<float>& images, Texts& image_names, const Selection& selection,
                                    const unsigned int* point, bool exit_on_anykey) {
  kelm::ignore_value(exit_on_anykey);
  if (!images.width || !image_names.width || !selection.size()) {
    print(images, nullptr, "Display image [].");
    return *this;
  }
  Text label;
  const bool is_shown = are_messages_on(*this);
  // When messages are off the label stays empty, and the print() below returns before writing it.
  if (is_shown) format_selection(selection, image_names, 1, label);
  print(images, nullptr, "Display image%s", label.data ? label.data : "");
  if (is_shown) {
    kelm::Mutex_lock lock(kelm::mutex_console);
    std::FILE* const out = kelm::output();
    if (point) std::fprintf(out, ", from point (%u,%u,%u)", point[0], point[1], point[2]);
    std::fprintf(out, " (console output only, no display %s).\n", "support");
    std::fflush(out);
  }
  // The header is left out because the line above already names the selection. This call also
  // clears the pending line break, which matters here: the tail has ended its own line.
  return print_selected_images(images, image_names, selection, false);
}

// Nothing is drawn, but each selected image is still checked as a 3d object, so a bad object stops
// the command as an error. The closing message is reached when the whole selection passes.
nuxa& nuxa::display_selected_objects3d(Images<float>& images, Texts& image_names, const Selection& selection,
                                       const Image<unsigned char>& background, bool exit_on_anykey) {
  kelm::ignore_value(background, exit_on_anykey);
  if (!images.width || !image_names.width || !selection.size()) {
    print(images, nullptr, "Display 3d object [].");
    return *this;
  }
  Text label;
  if (are_messages_on(*this)) format_selection(selection, image_names, 1, label);
  const char* const shown = label.data ? label.data : "";
  char reason[1024];
  for (unsigned int l = 0; l < selection.size(); ++l) {
    const unsigned int ind = selection[l];
    // Emptied on each turn, so that an error cannot quote a reason left by the previous image.
    reason[0] = 0;
    if (!images[ind].is_valid_Kelm3d(true, reason))
      error(images, nullptr, "display3d", "Command 'display3d': Invalid 3d object [%d] in selected image%s (%s).",
            static_cast<int>(ind), shown, reason);
  }
  print(images, nullptr, "Display 3d object%s (skipped, no display %s).", shown, "support");
  return *this;
}

// Works in two independent parts: the optional header names the selection, then each selected
// image is printed under its own title. display and plot reuse it with with_header false, after a
// line of their own.
template<typename T>
nuxa& nuxa::print_selected_images(Images<T>& images, Texts& image_names, const Selection& selection,
                                  bool with_header) {
  if (!images.width || !image_names.width || !selection.size()) {
    print(images, nullptr, "Print image [].");
    return *this;
  }
  const bool is_shown = are_messages_on(*this);
  Text label, names_text;
  if (is_shown) {
    format_selection(selection, image_names, 1, label);
    format_selection(selection, image_names, 2, names_text);
  }
  if (with_header) {
    // shorten_argument() writes up to 80 characters and a terminating zero, hence 81.
    char shown[81];
    print(images, nullptr, "Print image%s = '%s'.\n", label.data ? label.data : "",
          shorten_argument(names_text.data, shown));
  }
  if (is_shown) {
    for (unsigned int l = 0; l < selection.size(); ++l) {
      const unsigned int ind = selection[l];
      char title[256], shown[81];
      // An index beyond the name list, or a name without data, gives an empty name, as in "[3] =
      // ''". The title is limited to 255 characters here, then to 80 by shorten_argument().
      kelm::locked_snprintf(title, sizeof(title), "[%u] = '%s'", ind,
                            ind < image_names.width && image_names[ind].data ? image_names[ind].data : "");
      images[ind].print_multiline(shorten_argument(title, shown), is_debug, true);
    }
    // print() left one line break pending; without this reset, the next message would put it after
    // the image descriptions.
    pending_newlines = 0;
  }
  return *this;
}

// The plot type, ranges and key option have no effect here: the selection is announced, then
// described as print does. The announcement carries its own line break because image descriptions
// follow it directly.
template<typename T>
nuxa& nuxa::plot_selected_images(Images<T>& images, Texts& image_names, const Selection& selection,
                                 unsigned int plot_type, unsigned int vertex_type, double xmin, double xmax,
                                 double ymin, double ymax, bool exit_on_anykey) {
  kelm::ignore_value(plot_type, vertex_type);
  kelm::ignore_value(xmin, xmax);
  kelm::ignore_value(ymin, ymax);
  kelm::ignore_value(exit_on_anykey);
  if (!images.width || !image_names.width || !selection.size()) {
    print(images, nullptr, "Plot image [].");
    return *this;
  }
  Text label;
  if (are_messages_on(*this)) format_selection(selection, image_names, 1, label);
  print(images, nullptr, "Plot image%s (console output only, no display %s).\n", label.data ? label.data : "",
        "support");
  return print_selected_images(images, image_names, selection, false);
}

// The template bodies are in this source file, so other sources can link to these float and double
// forms only because they are instantiated here.
template nuxa& nuxa::print_selected_images(Images<float>&, Texts&, const Selection&, bool);
template nuxa& nuxa::print_selected_images(Images<double>&, Texts&, const Selection&, bool);
template nuxa& nuxa::plot_selected_images(Images<float>&, Texts&, const Selection&, unsigned int, unsigned int,
                                          double, double, double, double, bool);
template nuxa& nuxa::plot_selected_images(Images<double>&, Texts&, const Selection&, unsigned int, unsigned int,
                                          double, double, double, double, bool);
