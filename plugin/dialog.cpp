// The filter dialog: a host dialog with five action buttons, the preview
// side (zoom preview, logo and the Input / Output option lists) and the
// filter side (rename box, filter tree, tree buttons and the parameter
// frame), the handlers of its buttons and lists, and its main loop.
#include "plugin/dialog.h"

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/mutex.h"
#include "plugin/apply.h"
#include "plugin/command_line.h"
#include "plugin/definitions.h"
#include "plugin/dialog_placement.h"
#include "plugin/images.h"
#include "plugin/jobs.h"
#include "plugin/preview.h"
#include "plugin/settings.h"
#include "plugin/state.h"
#include "plugin/translations.h"
#include "plugin/tree_store.h"
#include "plugin/tree_view.h"
#include "plugin/version.h"
#include "plugin/widgets.h"
#include "plugin/widgets_scan.h"

namespace nuxa_gimp {

using namespace kelm_library;

namespace {

// An option list: its key, the entries after the title and separator, the
// default position.
struct Option_list {
  // The name the chosen position is stored and read back under, through set_stored_int and
  // get_stored_int.
  const char* key;
  std::vector<const char*> entries;  // position 0 is the title
  // An index into entries that counts the title and the separator, so 2 is the first real choice.
  // It must be 2 or more: chosen_position selects it when a lower position is picked, and a
  // default below 2 would make it call itself without end.
  int default_position;
};

// The default here is 3, the position of "Active (default)", since "None" comes first at position
// 2. The stored number is the position, so inserting or reordering entries changes the meaning of
// values already stored.
const Option_list input_list = {"nuxa_input_mode",
                                {"Input layers...", "-", "None", "Active (default)", "All", "Active & below",
                                 "Active & above", "All visibles", "All invisibles", "All visibles (decr.)",
                                 "All invisibles (decr.)", "All (decr.)"},
                                3};
// "New active layer(s)" is position 4 in this list, while on_apply_clicked tests
// get_output_mode(true) == 2 for it: that count starts at the first real choice.
const Option_list output_list = {
    "nuxa_output_mode", {"Output mode...", "-", "In place (default)", "New layer(s)", "New active layer(s)", "New image"}, 2};
// Positions are compared as numbers elsewhere: from 4, "Verbose (console)", upwards,
// on_verbosity_mode_changed redraws the preview and on_update_filters_clicked prints the failed
// sources. Keep the two quiet choices, 2 and 3, below that bound.
const Option_list verbosity_list = {"nuxa_verbosity_mode",
                                    {"Output messages...", "-", "Quiet (default)", "Verbose (layer name)",
                                     "Verbose (console)", "Verbose (logfile)", "Very verbose (console)",
                                     "Very verbose (logfile)", "Debug mode (console)", "Debug mode (logfile)"},
                                    2};
const Option_list preview_mode_list = {"nuxa_preview_mode",
                                       {"Preview mode...", "-", "1st output (default)", "2nd output", "3rd output",
                                        "4th output", "1st -> 2nd", "1st -> 3rd", "1st -> 4th", "All outputs"},
                                       2};
const Option_list preview_size_list = {
    "nuxa_preview_size", {"Preview size...", "-", "Tiny", "Small", "Normal", "Large"}, 2};

// The common start of an option list's handler: the position to store, or
// -1 when the title or separator was chosen and the default is selected
// instead (which runs the handler again).
int chosen_position(GtkComboBox* box, const Option_list& list) {
  reset_button_parameters();
  const int position = gtk_combo_box_get_active(box);
  // Position 0 is the title and 1 the separator; GTK's -1 for no active entry falls in the same
  // case.
  if (position < 2) {
    // This emits "changed" before it returns, so the nested run of the handler stores the default
    // and does its work. The outer run then gets -1 and must do nothing more, or the work would be
    // done twice.
    gtk_combo_box_set_active(box, list.default_position);
    return -1;
  }
  set_stored_int(list.key, position);
  return position;
}

// The input mode decides which layers the filter receives, so a new choice makes the current
// preview out of date. The -1 case is skipped because the nested run has already invalidated it.
void on_input_mode_changed(GtkComboBox* box, gpointer) {
  if (chosen_position(box, input_list) >= 0) invalidate_preview();
}

// The choice is stored and the preview is left as it is, unlike with the input mode.
void on_output_mode_changed(GtkComboBox* box, gpointer) { chosen_position(box, output_list); }

void on_verbosity_mode_changed(GtkComboBox* box, gpointer) {
  const int position = chosen_position(box, verbosity_list);
  if (position < 0) return;
  // Runs after chosen_position has stored the new mode, so that the log output is picked with the
  // new value in place.
  select_log_output();
  // Positions 2 and 3 (quiet, layer name) leave the preview alone; 4 and above cause a new run.
  if (position >= 4) invalidate_preview();
}

void on_preview_mode_changed(GtkComboBox* box, gpointer) {
  if (chosen_position(box, preview_mode_list) >= 0) invalidate_preview();
}

void on_preview_size_changed(GtkComboBox* box, gpointer) {
  const int position = chosen_position(box, preview_size_list);
  // The window pointer is null outside the life of the dialog, as run_dialog_loop clears the
  // shared widgets at its end.
  if (position >= 0 && dialog_widgets().window) apply_fitting_preview_size(dialog_widgets().window, position);
}

GtkWidget* option_combo(const Option_list& list, GCallback handler) {
  GtkWidget* const box = gtk_combo_box_new_text();
  // The "-" entry stays as it is instead of going through translate_text; the other entries are
  // translated. Positions therefore mean the same in each language.
  for (const char* entry : list.entries)
    gtk_combo_box_append_text(GTK_COMBO_BOX(box), std::strcmp(entry, "-") ? translate_text(entry) : entry);
  // The stored position is selected before the handler is connected. In the other order, building
  // the dialog would run the handler, store values and invalidate the preview.
  gtk_combo_box_set_active(GTK_COMBO_BOX(box), get_stored_int(list.key, 0));
  g_signal_connect(box, "changed", handler, nullptr);
  return box;
}

// Switches between the enlarged and the former window size. saved_width and saved_height hold the
// former size and also serve as the flag: both zero means the window is not enlarged, so the first
// branch is taken and fills them.
void on_fullscreen_clicked(GtkButton* button, gpointer) {
  reset_button_parameters();
  Dialog_widgets& w = dialog_widgets();
  GdkScreen* const screen = gtk_window_get_screen(GTK_WINDOW(w.window));
  const int width = gdk_screen_get_width(screen), height = gdk_screen_get_height(screen);
  if (width >= 1 && height >= 1 && !w.saved_width && !w.saved_height) {
    gtk_window_get_size(GTK_WINDOW(w.window), &w.saved_width, &w.saved_height);
    // The 64 pixels are left free in height: a 1920 x 1080 screen gives a window of 1920 x 1016.
    // On a screen no higher than 64 the window is moved but not resized.
    if (height > 64) gtk_window_resize(GTK_WINDOW(w.window), width, height - 64);
    gtk_window_move(GTK_WINDOW(w.window), 0, 0);
    gtk_button_set_label(button, GTK_STOCK_LEAVE_FULLSCREEN);
  } else if (w.saved_width > 0 && w.saved_height > 0) {
    gtk_window_resize(GTK_WINDOW(w.window), w.saved_width, w.saved_height);
    // Back to zero, so that the next click enlarges again instead of restoring an old size.
    w.saved_width = w.saved_height = 0;
    gtk_button_set_label(button, GTK_STOCK_FULLSCREEN);
  }
  invalidate_preview();
}

void on_reset_clicked(GtkButton*, gpointer) {
  build_parameter_widgets(true);
  // Apply clears this flag; resetting the parameters sets it again, so that a following OK applies
  // the filter with the reset values.
  state().apply_on_ok = true;
  invalidate_preview();
}

void on_net_update_toggled(GtkToggleButton* button, gpointer) {
  reset_button_parameters();
  // Stores the choice without downloading anything: on_update_filters_clicked reads it back with
  // get_net_update when the user asks for an update.
  set_net_update(gtk_toggle_button_get_active(button));
}

// The tree view comes first because the signal is connected with g_signal_connect_swapped, which
// exchanges the button and the user data.
void on_update_filters_clicked(GtkTreeView* view, GtkButton*) {
  reset_button_parameters();
  Dialog_widgets& w = dialog_widgets();
  Plugin_state& s = state();
  if (w.rename_box) gtk_widget_hide(w.rename_box);
  if (w.remove_fave_button) gtk_widget_hide(w.remove_fave_button);
  const unsigned int old_count = get_nbfilters();
  // The open folders and the identity of the current entry are taken before the definitions are
  // read, because the reading rebuilds the catalogue. An index kept across it could denote another
  // filter, so the entry is looked up again by identity with find_entry.
  const Open_folders open = open_folders(view);
  const Entry_identity current = entry_identity(get_current_filter());
  const KelmList<char> failed = read_filter_definitions(get_net_update(), false);
  if (!has_download_source()) {
    // Nothing to download from: say so rather than nothing.
    GtkWidget* const message = gtk_message_dialog_new(
        nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
        translate_text("No update source is set: the filters were read again from their files. The update source "
                       "is the HTTPS folder address given by the environment variable NUXA_UPDATE_URL."));
    gtk_window_set_title(GTK_WINDOW(message), message_dialog_title().c_str());
    gtk_dialog_run(GTK_DIALOG(message));
    gtk_widget_destroy(message);
  }
  if (failed.width) {
    // The names are copied into strings, a null one as an empty string, for use in both the log
    // and the message below.
    std::vector<std::string> sources;
    for (unsigned int l = 0; l < failed.width; ++l) sources.push_back(failed[l].data ? failed[l].data : "");
    if (get_verbosity_mode(false) >= 4) {
      std::FILE* const stream = kelm::output();
      for (const std::string& source : sources)
        std::fprintf(stream, "\n[nuxa_gimp]./update/ Unable to reach filters source '%s'.\n", source.c_str());
      std::fflush(stream);
    }
    const std::string markup = update_failure_markup(translate_text(nullptr), sources);
    // The markup is passed as an argument of "%s" and not as the format itself, so a percent sign
    // in a source's address is not read as a conversion.
    GtkWidget* const message =
        gtk_message_dialog_new_with_markup(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                           markup.c_str());
    gtk_dialog_run(GTK_DIALOG(message));
    gtk_widget_destroy(message);
  }
  // The new store, with the folders that were open and the current entry
  // selected when it is still there.
  show_rebuilt_tree(view, open, find_entry(current));
  build_parameter_widgets(s.catalogue_size() != old_count);
  invalidate_preview();
}

void on_dialog_size_request(GtkWidget*, GtkRequisition*, gpointer) {
  reset_button_parameters();
  Dialog_widgets& w = dialog_widgets();
  Plugin_state& s = state();
  // The zoom is reset when the preview has changed size since the last request. On the first
  // request the remembered sizes are still zero, so nothing is reset and the sizes are just
  // recorded below.
  if (w.preview && GIMP_IS_PREVIEW(w.preview) && w.remembered_preview_width && w.remembered_preview_height &&
      (w.remembered_preview_width != s.preview_width || w.remembered_preview_height != s.preview_height))
    reset_preview_zoom();
  w.remembered_preview_width = s.preview_width;
  w.remembered_preview_height = s.preview_height;
  s.preview_result.assign();
}

// Closing the window from its title bar counts as Cancel: the running job is asked to stop,
// apply_on_ok is cleared and the main loop ends.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer) {
  on_cancel_clicked();
  return TRUE;  // the window is destroyed when the main loop has ended
}

// Leaves apply_on_ok as it stands, and run_dialog_loop returns it: true if nothing was applied
// yet, false if Apply has already done the work and nothing has set the flag again.
void on_ok_clicked(GtkButton*, gpointer) {
  request_abort_of_running_job();  // a preview still computing stops
  gtk_main_quit();
}

// Chosen when compiling and used in the window title. A platform that is neither Apple's nor
// Windows is shown as Linux.
const char* platform_name() {
#if defined(__APPLE__)
  return "Mac OS";
#elif defined(_WIN32)
  return "Windows";
#else
  return "Linux";
#endif
}

GtkWidget* image_button(const char* stock) {
  GtkWidget* const button = gtk_button_new();
  gtk_button_set_image(GTK_BUTTON(button), gtk_image_new_from_stock(stock, GTK_ICON_SIZE_BUTTON));
  return button;
}

// The window: its title (name, host version, platform, pointer width and
// version), the role "nuxa", and its five action buttons.
GtkWidget* new_dialog_window() {
  Dialog_widgets& w = dialog_widgets();
  // g_strdup_printf allocates the title, which is freed below once the window has its own copy.
  // The pointer width is its size in bytes times 8: 8 bytes give "64 bits".
  char* const title = g_strdup_printf("%s %d.%d - %s %u bits - %d.%d.%d_pre#%s", translate_text("Nuxa-GTK for GIMP"),
                                      GIMP_MAJOR_VERSION, GIMP_MINOR_VERSION, platform_name(),
                                      static_cast<unsigned int>(sizeof(void*) * 8), static_cast<int>(version_major),
                                      static_cast<int>(version_minor), static_cast<int>(version_patch),
                                      pre_release);
  GtkWidget* const window = gimp_dialog_new(title, "nuxa", nullptr, static_cast<GtkDialogFlags>(0), nullptr, nullptr,
                                            nullptr);
  g_free(title);
  // Recorded at once, since the button handlers and the placement code reach the window through
  // the shared widgets and not through an argument.
  w.window = window;
  gimp_window_set_transient(GTK_WINDOW(window));
  g_signal_connect(window, "close", G_CALLBACK(on_cancel_clicked), nullptr);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), nullptr);

  // The dialog runs under gtk_main and not gtk_dialog_run, so the buttons take effect through
  // their "clicked" handlers; the response ids end no loop here.
  GtkDialog* const dialog = GTK_DIALOG(window);
  g_signal_connect_swapped(gtk_dialog_add_button(dialog, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL), "clicked",
                           G_CALLBACK(on_cancel_clicked), nullptr);
  w.fullscreen_button = gtk_dialog_add_button(dialog, GTK_STOCK_FULLSCREEN, GTK_RESPONSE_NONE);
  g_signal_connect(w.fullscreen_button, "clicked", G_CALLBACK(on_fullscreen_clicked), nullptr);
  g_signal_connect(gtk_dialog_add_button(dialog, GIMP_STOCK_RESET, GTK_RESPONSE_NONE), "clicked",
                   G_CALLBACK(on_reset_clicked), nullptr);
  g_signal_connect_swapped(gtk_dialog_add_button(dialog, GTK_STOCK_APPLY, GTK_RESPONSE_APPLY), "clicked",
                           G_CALLBACK(on_apply_clicked), nullptr);
  g_signal_connect(gtk_dialog_add_button(dialog, GTK_STOCK_OK, GTK_RESPONSE_OK), "clicked", G_CALLBACK(on_ok_clicked),
                   nullptr);
  return window;
}

// The Input / Output frame: the five option lists, one a row.
GtkWidget* new_io_frame() {
  GtkWidget* const frame = gtk_frame_new(nullptr);
  gtk_container_set_border_width(GTK_CONTAINER(frame), 4);
  GtkWidget* const label = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(label), translate_text("<b> Input / Output </b>"));
  gtk_frame_set_label_widget(GTK_FRAME(frame), label);
  GtkWidget* const table = gtk_table_new(5, 1, FALSE);
  gtk_table_set_row_spacings(GTK_TABLE(table), 6);
  gtk_table_set_col_spacings(GTK_TABLE(table), 6);
  gtk_container_set_border_width(GTK_CONTAINER(table), 8);
  gtk_container_add(GTK_CONTAINER(frame), table);
  // Each row pairs a list with its handler, and the array order is the order on screen. A sixth
  // list needs the table size and the loop bound below raised too. The references are valid
  // because the lists live as long as the program.
  const struct {
    const Option_list& list;
    GCallback handler;
  } rows[] = {{input_list, G_CALLBACK(on_input_mode_changed)},
              {output_list, G_CALLBACK(on_output_mode_changed)},
              {verbosity_list, G_CALLBACK(on_verbosity_mode_changed)},
              {preview_mode_list, G_CALLBACK(on_preview_mode_changed)},
              {preview_size_list, G_CALLBACK(on_preview_size_changed)}};
  // Used for the horizontal direction, so the lists share the full width; vertically they keep
  // their own height.
  const GtkAttachOptions fill = static_cast<GtkAttachOptions>(GTK_EXPAND | GTK_FILL);
  for (guint row = 0; row < 5; ++row)
    gtk_table_attach(GTK_TABLE(table), option_combo(rows[row].list, rows[row].handler), 0, 1, row, row + 1, fill,
                     GTK_SHRINK, 0, 0);
  return frame;
}

// The logo, centred, with its tooltip.
GtkWidget* new_logo() {
  GtkWidget* const alignment = gtk_alignment_new(0.5, 0.5, 0, 0);
  // Without a pixbuf the empty alignment is still returned, so the caller can pack it and the
  // layout stays the same.
  if (GdkPixbuf* const pixbuf = new_logo_pixbuf()) {
    GtkWidget* const logo = gtk_image_new_from_pixbuf(pixbuf);
    // The image holds its own reference to the pixbuf, so the one obtained here is released.
    g_object_unref(pixbuf);
    gtk_widget_set_tooltip_text(logo, "Nuxa-GTK, by the Nuxa team");
    gtk_container_add(GTK_CONTAINER(alignment), logo);
  }
  return alignment;
}

// The preview side: the container that receives the preview, above the
// logo (on the dialog's edge) and the Input / Output frame (next to the
// filter side).
GtkWidget* new_preview_side(bool side) {
  Dialog_widgets& w = dialog_widgets();
  GtkWidget* const box = gtk_vbox_new(FALSE, 4);
  // Created empty; create_dialog sets the preview pointer to null after this side has been built.
  w.preview_container = gtk_alignment_new(0.5, 0.5, 0, 0);
  gtk_box_pack_start(GTK_BOX(box), w.preview_container, TRUE, TRUE, 0);
  GtkWidget* const bottom = gtk_hbox_new(FALSE, 4);
  gtk_box_pack_end(GTK_BOX(box), bottom, FALSE, FALSE, 0);
  GtkWidget* const logo = new_logo();
  // The frame is pushed towards the filter side: to the left edge when the preview side is on the
  // right (side 1), to the right edge otherwise.
  GtkWidget* const frame_alignment = gtk_alignment_new(side ? 0.0f : 1.0f, 0.5f, 0, 0);
  // The two calls swap order and expansion together. With side 0 the logo comes first and takes
  // the spare width; with side 1 the frame comes first, unexpanded, and the logo again takes the
  // rest.
  gtk_box_pack_start(GTK_BOX(bottom), side ? frame_alignment : logo, !side, !side, 0);
  gtk_box_pack_start(GTK_BOX(bottom), side ? logo : frame_alignment, side, side, 0);
  gtk_container_add(GTK_CONTAINER(frame_alignment), new_io_frame());
  return box;
}

// The rename box of the faves (shown when a fave's row is activated).
GtkWidget* new_rename_box() {
  Dialog_widgets& w = dialog_widgets();
  w.rename_box = gtk_hbox_new(FALSE, 3);
  w.rename_entry = gtk_entry_new_with_max_length(255);
  GtkWidget* const button = gtk_button_new_with_label(translate_text("Rename"));
  gtk_box_pack_start(GTK_BOX(w.rename_box), w.rename_entry, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(w.rename_box), button, FALSE, FALSE, 0);
  g_signal_connect(button, "clicked", G_CALLBACK(on_rename_fave), nullptr);
  // Pressing Enter in the entry does the same as clicking the button.
  g_signal_connect(w.rename_entry, "activate", G_CALLBACK(on_rename_fave), nullptr);
  // The entry and the button are shown but their box is not, so that showing or hiding the box
  // alone brings up or removes the whole row.
  gtk_widget_show(w.rename_entry);
  gtk_widget_show(button);
  return w.rename_box;
}

// The row under the tree: add and remove fave, update, Internet and
// expand/collapse; the buttons' handlers receive the tree view.
GtkWidget* new_tree_buttons(GtkWidget* tree_view) {
  Dialog_widgets& w = dialog_widgets();
  GtkWidget* const buttons = gtk_hbox_new(FALSE, 6);
  w.add_fave_button = gtk_button_new();
  w.remove_fave_button = image_button(GTK_STOCK_DELETE);
  GtkWidget* const update_button = image_button(GTK_STOCK_REFRESH);
  GtkWidget* const internet = gtk_check_button_new_with_mnemonic(translate_text("Internet"));
  // Set before "toggled" is connected, so that building the row does not run the handler.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(internet), get_net_update());
  w.tree_mode_button = gtk_button_new();
  for (GtkWidget* const button : {w.add_fave_button, w.remove_fave_button, update_button, internet, w.tree_mode_button})
    gtk_box_pack_start(GTK_BOX(buttons), button, FALSE, FALSE, 0);
  g_signal_connect(internet, "toggled", G_CALLBACK(on_net_update_toggled), nullptr);
  // Swapped connections, here and for the next three buttons, make the tree view the first
  // argument of the handlers.
  g_signal_connect_swapped(w.add_fave_button, "clicked", G_CALLBACK(on_add_fave_clicked), tree_view);
  g_signal_connect_swapped(w.remove_fave_button, "clicked", G_CALLBACK(on_remove_fave_clicked), tree_view);
  g_signal_connect_swapped(update_button, "clicked", G_CALLBACK(on_update_filters_clicked), tree_view);
  g_signal_connect_swapped(w.tree_mode_button, "clicked", G_CALLBACK(on_tree_mode_clicked), tree_view);
  gtk_widget_set_tooltip_text(w.add_fave_button, translate_text("Add filter to faves"));
  gtk_widget_set_tooltip_text(w.remove_fave_button, translate_text("Remove filter from faves"));
  gtk_widget_set_tooltip_text(update_button, translate_text("Update filters"));
  gtk_widget_set_tooltip_text(internet, translate_text("Enable Internet updates"));
  gtk_widget_set_tooltip_text(w.tree_mode_button, translate_text("Expand/collapse"));
  // Only the update button, the check box and the row are shown here. The two fave buttons and the
  // expand/collapse button stay hidden until other code shows them, which is why this side of the
  // dialog must not be shown with gtk_widget_show_all.
  gtk_widget_show(update_button);
  gtk_widget_show(internet);
  gtk_widget_show(buttons);
  return buttons;
}

// The filter tree's frame: the rename box, the tree of the filter store in
// its scrolled window, and the tree's buttons.
GtkWidget* new_tree_frame() {
  Dialog_widgets& w = dialog_widgets();
  Plugin_state& s = state();
  GtkWidget* const frame = gtk_frame_new(nullptr);
  gtk_container_set_border_width(GTK_CONTAINER(frame), 4);
  GtkWidget* const box = gtk_vbox_new(FALSE, 4);
  gtk_container_add(GTK_CONTAINER(frame), box);
  gtk_box_pack_start(GTK_BOX(box), new_rename_box(), FALSE, FALSE, 0);
  // The names fit the tree's width (long ones end with an ellipsis): no
  // horizontal scroll bar.
  GtkWidget* const tree_window = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(tree_window), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_box_pack_start(GTK_BOX(box), tree_window, TRUE, TRUE, 0);
  // The store belongs to the plug-in's state and is created once. The view takes its own
  // reference, so destroying the dialog leaves the store for the next one.
  if (!s.filter_tree_store) s.filter_tree_store = new_filter_tree_store();
  w.tree_view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(s.filter_tree_store));
  set_up_filter_search(GTK_TREE_VIEW(w.tree_view));
  gtk_container_add(GTK_CONTAINER(tree_window), w.tree_view);
  gtk_box_pack_start(GTK_BOX(box), new_tree_buttons(w.tree_view), FALSE, FALSE, 0);
  gtk_widget_show(w.tree_view);
  gtk_widget_show(tree_window);
  gtk_widget_show(box);
  gtk_widget_show(frame);
  return frame;
}

// The tree's column, restored state and width (once the tree is in the
// dialog, whose style measures the names), then its signals.
void set_up_tree_view(GtkTreeView* view) {
  // The column starts with no title and no renderer, and has to exist before the tree view is
  // updated.
  gtk_tree_view_append_column(view, gtk_tree_view_column_new());
  update_filter_tree_view(view);
  // Wide enough for the names of every row, folded or not, within bounds.
  dialog_widgets().tree_width = filter_tree_width(view, 210, 360);
  // Needs tree_width, which has just been measured and lies between 210 and 360.
  size_dialog_panes();
  gtk_widget_set_has_tooltip(GTK_WIDGET(view), TRUE);
  // The signals are connected last, so that restoring the selection above does not run
  // on_filter_selected while the parameter frame does not exist yet. create_dialog builds the
  // parameters itself afterwards.
  g_signal_connect(view, "query-tooltip", G_CALLBACK(on_tree_query_tooltip), nullptr);
  g_signal_connect(view, "cursor-changed", G_CALLBACK(on_filter_selected), nullptr);
  g_signal_connect(view, "row-activated", G_CALLBACK(on_filter_row_activated), nullptr);
}

// The scrolled window of the parameters frame.
GtkWidget* new_parameters_window() {
  Dialog_widgets& w = dialog_widgets();
  w.parameters_window = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(w.parameters_window), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  w.parameters_frame = gtk_frame_new(nullptr);
  gtk_container_set_border_width(GTK_CONTAINER(w.parameters_frame), 4);
  // A frame cannot scroll by itself, so GTK puts a viewport between it and the scrolled window.
  gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(w.parameters_window), w.parameters_frame);
  gtk_widget_show_all(w.parameters_window);
  return w.parameters_window;
}

}  // namespace

Dialog_widgets& dialog_widgets() {
  // One object shared by the handlers and the builders, created at the first call. Its pointers
  // are valid from create_dialog until run_dialog_loop destroys the window and clears them.
  static Dialog_widgets widgets;
  return widgets;
}

// Reached from the Cancel button, the dialog's "close" signal and on_delete_event. Clearing
// apply_on_ok makes run_dialog_loop return false, so its caller is told not to apply; the window
// itself is destroyed there, not here.
void on_cancel_clicked() {
  request_abort_of_running_job();
  reset_button_parameters();
  state().apply_on_ok = false;
  gtk_main_quit();
}

void on_apply_clicked() {
  Dialog_widgets& w = dialog_widgets();
  Plugin_state& s = state();
  // The window is hidden while the filter runs, and the pending events are handled first so that
  // it really leaves the screen before the long work begins.
  if (w.window) gtk_widget_hide(w.window);
  while (gtk_events_pending()) gtk_main_iteration();
  // The stored values, to tell whether the filter handed back new ones.
  const unsigned int filter = get_current_filter();
  // Copies of the texts and not pointers, because the run may replace the stored values that they
  // are compared with.
  std::vector<std::string> before;
  for (unsigned int p = 0, n = get_filter_nbparams(filter); p < n; ++p)
    before.push_back(get_filter_parameter(filter, p).data);
  run_filter_on_image(nullptr, true);
  // The filter and the number of parameters are compared first. The loop runs only if both are the
  // same, so each index below before.size() is also valid for the new values.
  bool changed = get_current_filter() != filter || get_filter_nbparams(filter) != before.size();
  for (unsigned int p = 0; !changed && p < before.size(); ++p)
    changed = before[p] != get_filter_parameter(filter, p).data;
  if (w.window) gtk_widget_show(w.window);
  // The work has been done, so a following OK must not apply the filter a second time.
  s.apply_on_ok = false;
  // New active layers: the preview shows a layer that is no longer active;
  // an enlarged duplicate of the image shows the image before the change.
  if ((get_output_mode(true) == 2 || s.preview_image_copy) && w.preview) {
    gtk_widget_destroy(w.preview);
    // The pointer is cleared with the widget, since other code tests it before using the preview.
    w.preview = nullptr;
  }
  invalidate_preview();
  // New values handed back by the filter are shown; showing them is no
  // change of the user's, so OK still applies nothing more.
  if (changed) {
    // Tested again here because the preview may have been destroyed just above, and because the
    // widget held there need not be a GimpPreview.
    const bool preview_updates = w.preview && GIMP_IS_PREVIEW(w.preview);
    // The user's own setting is remembered and put back after the rebuild. Updates are off in
    // between, so that filling the parameter widgets does not make the preview recompute.
    const gboolean update = preview_updates && gimp_preview_get_update(GIMP_PREVIEW(w.preview));
    if (preview_updates) gimp_preview_set_update(GIMP_PREVIEW(w.preview), FALSE);
    build_parameter_widgets(false);
    if (preview_updates) gimp_preview_set_update(GIMP_PREVIEW(w.preview), update);
    s.apply_on_ok = false;
  }
  const Kelm<char> line = build_filter_command_line(false);
  if (line.data && *line.data) {
    // The prefix has 17 characters and a 32-bit number at most 10 digits, so with the ending zero
    // 28 of the 48 bytes are used. The current filter is asked for again, as the run may have
    // changed it.
    char key[48];
    set_stored_text(format_key(key, "nuxa_command_line%u", get_current_filter()), line.data);
  }
}

// Sets the preview size through a GTK resource style for the GimpPreview class. The side grows by
// 120 pixels a level from 200: level 1 gives 320 and level 3 gives 560.
void apply_preview_size(int level) {
  char* const style = g_strdup_printf(
      "style \"gimp-large-preview\"\n{\n  GimpPreview::size = %u\n}\nclass \"GimpPreview\" style \"gimp-large-preview\"",
      static_cast<unsigned int>(200 + 120 * level));
  gtk_rc_parse_string(style);
  g_free(style);
  Dialog_widgets& w = dialog_widgets();
  if (w.preview && GIMP_IS_PREVIEW(w.preview)) {
    // The present preview was built under the former style, so it is dropped and a new one is
    // asked for.
    gtk_widget_destroy(w.preview);
    w.preview = nullptr;
    invalidate_preview();
  }
}

void create_dialog(bool side) {
  Dialog_widgets& w = dialog_widgets();
  // Forgets the size placed for an earlier dialog.
  w.placed_width = w.placed_height = 0;
  GtkWidget* const window = new_dialog_window();
  // A horizontal pane: the preview side on the left (side 0) or on the
  // right (side 1), the filter side (tree, then parameters) beside it.
  GtkWidget* const pane = gtk_hpaned_new();
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(window))), pane, TRUE, TRUE, 0);
  GtkWidget* const preview_side = new_preview_side(side);
  GtkWidget* const filter_side = gtk_hpaned_new();
  // The last argument allows shrinking below the requested size. For both values of side it is
  // true for the filter side and false for the preview side, so dragging the pane cannot cut the
  // preview off.
  gtk_paned_pack1(GTK_PANED(pane), side ? filter_side : preview_side, TRUE, side);
  gtk_paned_pack2(GTK_PANED(pane), side ? preview_side : filter_side, TRUE, !side);
  gtk_widget_show_all(preview_side);
  w.preview = nullptr;
  invalidate_preview();
  g_signal_connect(window, "size-request", G_CALLBACK(on_dialog_size_request), nullptr);

  // The tree frame fills in w.tree_view, which the next call uses, and it must already be packed
  // into the window for the names to be measured in the right style.
  gtk_paned_pack1(GTK_PANED(filter_side), new_tree_frame(), TRUE, TRUE);
  set_up_tree_view(GTK_TREE_VIEW(w.tree_view));
  gtk_paned_pack2(GTK_PANED(filter_side), new_parameters_window(), TRUE, TRUE);
  gtk_widget_show(filter_side);
  gtk_widget_show(pane);

  // Must follow new_parameters_window, which creates the frame that holds these widgets.
  build_parameter_widgets(false);
  gtk_widget_grab_focus(w.tree_view);
  // Tiny is the host's own preview size: no style to parse.
  const int position = get_preview_size(false);
  // Positions 3 to 5 are Small, Normal and Large; Tiny is 2.
  if (position >= 3) apply_fitting_preview_size(window, position);
  keep_dialog_on_screen(window);
  gtk_widget_show(window);
}

bool run_dialog_loop() {
  Plugin_state& s = state();
  Dialog_widgets& w = dialog_widgets();
  // OK applies the filter unless Cancel or Apply clears this flag in the meantime.
  s.apply_on_ok = true;
  const char* const display = std::getenv("DISPLAY");
  // Tested before gimp_ui_init because GTK's initialisation ends the process when it cannot open a
  // display. An unset and an empty variable are treated alike: the caller gets false and an error
  // status instead of a lost plug-in.
  if (!display || !*display) {
    gimp_message("The filter dialog of Nuxa-GTK needs a display: use the procedure plug-in-nuxa-gtk "
                 "non-interactively or with last values.");
    s.return_status = GIMP_PDB_CALLING_ERROR;
    return false;
  }
  gimp_ui_init("nuxa", TRUE);
  w.parameter_callback_data.reset();
  // The parameters are loaded before the widgets are built from them, and saved after the main
  // loop but before the window is destroyed, while the widgets still exist.
  load_dialog_params();
  create_dialog(get_preview_side());
  gtk_main();
  save_dialog_params();
  if (w.window) gtk_widget_destroy(w.window);
  // w is a reference, so this clears the shared object: its pointers refer to destroyed widgets,
  // and a later dialog must start from null pointers and zero sizes.
  w = Dialog_widgets();
  return s.apply_on_ok;
}

}  // namespace nuxa_gimp
