// Keeping the dialog on its screen: the preview size stepped down while
// the dialog does not fit its monitor's work area, and the dialog brought
// back inside that area when it grows.
#pragma once

#include <gtk/gtk.h>

namespace nuxa_gimp {

// Sets the preview size of the list position (2 Tiny to 5 Large), one step
// smaller while the dialog does not fit its monitor's work area even with
// narrower panes, down to Tiny; the stored position stays.
void apply_fitting_preview_size(GtkWidget* window, int position);

// From now on, each time the dialog changes size, brings it back inside its
// monitor's work area: moved in, and when wider than the area, with a
// narrower tree and parameters pane.
void keep_dialog_on_screen(GtkWidget* window);

// Gives the tree and the parameters pane the widths they ask for
// (Dialog_widgets::tree_width and parameters_width), less the room they give
// up to keep the dialog on its screen.
void size_dialog_panes();

}  // namespace nuxa_gimp
