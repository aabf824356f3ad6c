// The filter dialog: its window and the widgets the other parts of the
// dialog reach (filter tree, parameters, preview), its construction, its
// main loop and the handlers of its buttons and option lists.
#pragma once

#include <gtk/gtk.h>

#include <memory>

namespace nuxa_gimp {

// User data of a parameter widget's signals: the parameter number and an
// extra word (the entry or text view of a text, the no-preview mark of a
// file chooser).
struct Parameter_pair {
  guint number = 0;
  gpointer extra = nullptr;
};

struct Dialog_widgets {
  GtkWidget* window = nullptr;
  GtkWidget* preview_container = nullptr;  // alignment receiving the preview
  GtkWidget* preview = nullptr;            // the zoom preview, or null
  GtkWidget* warning_icon = nullptr;
  GtkWidget* tree_view = nullptr;
  GtkWidget* rename_box = nullptr;
  GtkWidget* rename_entry = nullptr;
  GtkWidget* add_fave_button = nullptr;
  GtkWidget* remove_fave_button = nullptr;
  GtkWidget* tree_mode_button = nullptr;
  GtkWidget* fullscreen_button = nullptr;
  GtkWidget* parameters_frame = nullptr;
  GtkWidget* parameters_window = nullptr;  // scrolled window around the frame
  // Per build of the parameter widgets.
  std::unique_ptr<Parameter_pair[]> parameter_callback_data;
  // Preview area size remembered by the size handler; window size saved
  // before full screen (0 outside full screen).
  int remembered_preview_width = 0, remembered_preview_height = 0;
  int saved_width = 0, saved_height = 0;
  // The widths the tree and the parameter widgets ask for, and by how much
  // the two are narrowed so that the dialog fits its screen.
  int tree_width = 0, parameters_width = 0, narrowed_by = 0;
  // The window's size when it was last brought inside its screen's work
  // area, and the pending idle call that does it (0 when none).
  int placed_width = 0, placed_height = 0;
  guint placing = 0;
};

Dialog_widgets& dialog_widgets();

// Runs the dialog on the host's GTK main loop; tells whether the current
// filter must be applied. Without a display, says so and returns false.
bool run_dialog_loop();

// Builds and shows the dialog with the preview on the left (side 0) or on
// the right (side 1).
void create_dialog(bool side);
// Makes the preview 200 + 120 x level pixels large.
void apply_preview_size(int level);

void on_cancel_clicked();
void on_apply_clicked();

}  // namespace nuxa_gimp
