// Keeping the dialog on its screen: the work area of its monitor (on X the
// desktop's _NET_WORKAREA within the monitor, else the monitor), the
// preview size that fits it, and the dialog moved back inside it when it
// grows.
#include "plugin/dialog_placement.h"

#include <algorithm>
#include <vector>

#include "plugin/dialog.h"
#include "plugin/work_area.h"

namespace nuxa_gimp {

namespace {

// A property of 32-bit numbers of the root window (empty when it has none:
// outside X, or without a desktop that sets it).
std::vector<long> root_numbers(GdkScreen* screen, const char* name) {
  std::vector<long> values;
  GdkAtom type = GDK_NONE;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  if (gdk_property_get(gdk_screen_get_root_window(screen), gdk_atom_intern(name, FALSE),
                       gdk_atom_intern("CARDINAL", FALSE), 0, 64 * 4 * 4, FALSE, &type, &format, &length, &data) &&
      data && format == 32 && length > 0) {
    const long* const numbers = reinterpret_cast<const long*>(data);
    values.assign(numbers, numbers + static_cast<std::size_t>(length) / sizeof(long));
  }
  g_free(data);
  return values;
}

// The work area of the dialog's monitor (that of the pointer before the
// dialog is shown): on X the desktop's _NET_WORKAREA within the monitor,
// else the monitor.
Screen_box dialog_work_area(GtkWidget* window) {
  GdkScreen* const screen = gtk_window_get_screen(GTK_WINDOW(window));
  int monitor = 0;
  if (GdkWindow* const shown = gtk_widget_get_window(window)) {
    monitor = gdk_screen_get_monitor_at_window(screen, shown);
  } else {
    gint x = 0, y = 0;
    gdk_display_get_pointer(gdk_screen_get_display(screen), nullptr, &x, &y, nullptr);
    monitor = gdk_screen_get_monitor_at_point(screen, x, y);
  }
  GdkRectangle geometry;
  gdk_screen_get_monitor_geometry(screen, monitor, &geometry);
  Screen_box box;
  box.x = geometry.x;
  box.y = geometry.y;
  box.width = geometry.width;
  box.height = geometry.height;
  const std::vector<long> area = root_numbers(screen, "_NET_WORKAREA");
  const std::vector<long> desktop = root_numbers(screen, "_NET_CURRENT_DESKTOP");
  return monitor_work_area(box, area.data(), area.size(), desktop.empty() ? 0 : desktop[0]);
}

// The dialog's frame on the screen (the window itself before it is shown,
// or without a window manager).
Screen_box dialog_frame(GtkWidget* window) {
  Screen_box box;
  if (GdkWindow* const shown = gtk_widget_get_window(window)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(shown, &frame);
    box.x = frame.x;
    box.y = frame.y;
    box.width = frame.width;
    box.height = frame.height;
  }
  return box;
}

// The narrowest the tree (its names then end with an ellipsis and show
// whole in their tooltips) and the parameters pane (whose widgets are laid
// out for 450 pixels) get to keep the dialog on its screen.
const int minimum_tree_width = 210, minimum_parameters_width = 400;

// How much narrower the two panes can get.
int narrowing_room() {
  const Dialog_widgets& w = dialog_widgets();
  return std::max(0, w.tree_width - minimum_tree_width) + std::max(0, w.parameters_width - minimum_parameters_width);
}

// How many pixels wider than its monitor's work area the dialog would be
// at its requested size (with its frame), and whether it is too tall.
int excess_width(GtkWidget* window, bool& too_tall) {
  GtkRequisition requisition;
  gtk_widget_size_request(window, &requisition);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window), &width, &height);
  const Screen_box frame = dialog_frame(window);
  const int border_width = frame.width > width ? frame.width - width : 0;
  const int border_height = frame.height > height ? frame.height - height : 0;
  const Screen_box area = dialog_work_area(window);
  too_tall = requisition.height + border_height > area.height;
  return requisition.width + border_width - area.width;
}

// Makes the dialog narrower by the excess, as far as the panes allow.
void narrow_dialog(int excess) {
  if (excess <= 0) return;
  Dialog_widgets& w = dialog_widgets();
  w.narrowed_by = std::min(w.narrowed_by + excess, narrowing_room());
  size_dialog_panes();
}

// Brings the dialog back inside its monitor's work area once it has grown
// (the preview size, a filter's parameters): moved in, and when it is wider
// than the area, with narrower panes. A dialog the user moved stays where
// it is until it changes size.
gboolean place_dialog(gpointer) {
  Dialog_widgets& w = dialog_widgets();
  w.placing = 0;
  GtkWidget* const window = w.window;
  if (!window || !gtk_widget_get_visible(window) || !gtk_widget_get_window(window)) return FALSE;
  const Screen_box frame = dialog_frame(window);
  const Screen_box inside = box_inside(frame, dialog_work_area(window));
  const int excess = frame.width - inside.width, excess_height = frame.height - inside.height;
  if (excess > 0) narrow_dialog(excess);
  // Smaller, as far as the widgets let it be (a dialog made taller than the
  // area by the fullscreen button).
  if (excess > 0 || excess_height > 0) {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window), &width, &height);
    gtk_window_resize(GTK_WINDOW(window), std::max(1, width - std::max(0, excess)),
                      std::max(1, height - std::max(0, excess_height)));
  }
  if (inside.x != frame.x || inside.y != frame.y) gtk_window_move(GTK_WINDOW(window), inside.x, inside.y);
  return FALSE;
}

gboolean on_dialog_configured(GtkWidget*, GdkEventConfigure* event, gpointer) {
  Dialog_widgets& w = dialog_widgets();
  if (event->width != w.placed_width || event->height != w.placed_height) {
    w.placed_width = event->width;
    w.placed_height = event->height;
    if (!w.placing) w.placing = g_idle_add(place_dialog, nullptr);
  }
  return FALSE;
}

}  // namespace

void apply_fitting_preview_size(GtkWidget* window, int position) {
  if (position < 2) return;
  Dialog_widgets& w = dialog_widgets();
  w.narrowed_by = 0;
  size_dialog_panes();
  apply_preview_size(position - 2);
  bool too_tall = false;
  int excess = excess_width(window, too_tall);
  while (position > 2 && (too_tall || excess > narrowing_room())) {
    --position;
    apply_preview_size(position - 2);
    excess = excess_width(window, too_tall);
  }
  narrow_dialog(excess);
}

void size_dialog_panes() {
  Dialog_widgets& w = dialog_widgets();
  // The tree gives up its room first, then the parameters pane.
  int narrower = w.narrowed_by;
  if (w.tree_view && w.tree_width > 0) {
    const int width = std::max(std::min(w.tree_width, minimum_tree_width), w.tree_width - narrower);
    narrower -= w.tree_width - width;
    gtk_widget_set_size_request(w.tree_view, width, -1);
  }
  if (w.parameters_window && w.parameters_width > 0) {
    const int width = std::max(std::min(w.parameters_width, minimum_parameters_width), w.parameters_width - narrower);
    gtk_widget_set_size_request(w.parameters_window, width, -1);
  }
}

void keep_dialog_on_screen(GtkWidget* window) {
  g_signal_connect(window, "configure-event", G_CALLBACK(on_dialog_configured), nullptr);
}

}  // namespace nuxa_gimp
