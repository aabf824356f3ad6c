// The parameter widgets of the current filter: one table row per
// declaration of its parameter string, each widget showing the stored value
// (or the fave's, or the declared default) and storing its value back as
// text whenever it changes.
#include "plugin/widgets.h"

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/mutex.h"
#include "nuxa/nuxa.h"
#include "plugin/dialog.h"
#include "plugin/dialog_placement.h"
#include "plugin/preview.h"
#include "plugin/settings.h"
#include "plugin/state.h"
#include "plugin/translations.h"
#include "plugin/widgets_scan.h"

namespace nuxa_gimp {

using namespace kelm_library;

namespace {

void store_value(const Parameter_pair* pair, const std::string& value) {
  set_filter_parameter(get_current_filter(), pair->number, value.c_str());
  state().apply_on_ok = true;
}

// Connected to any signal: the extra arguments are not read.
void request_preview() { invalidate_preview(); }

void on_float_changed(GtkAdjustment* adjustment, Parameter_pair* pair) {
  reset_button_parameters();
  gdouble value = 0;
  gimp_double_adjustment_update(adjustment, &value);
  store_value(pair, float_value_text(value));
}

void on_int_changed(GtkAdjustment* adjustment, Parameter_pair* pair) {
  reset_button_parameters();
  gint value = 0;
  gimp_int_adjustment_update(adjustment, &value);
  store_value(pair, int_value_text(value));
}

void on_bool_toggled(GtkToggleButton* button, Parameter_pair* pair) {
  reset_button_parameters();
  gboolean active = FALSE;
  g_object_get(button, "active", &active, nullptr);
  store_value(pair, bool_value_text(active != 0));
}

void on_button_clicked(GtkButton*, Parameter_pair* pair) {
  reset_button_parameters();
  store_value(pair, "1");
}

void on_choice_changed(GtkComboBox* box, Parameter_pair* pair) {
  reset_button_parameters();
  gint active = 0;
  g_object_get(box, "active", &active, nullptr);
  store_value(pair, choice_value_text(active));
}

void on_text_changed(Parameter_pair* pair) {
  reset_button_parameters();
  const gchar* const text = gtk_entry_get_text(GTK_ENTRY(pair->extra));
  store_value(pair, text_value_text(text));
}

gboolean on_multiline_text_changed(Parameter_pair* pair) {
  reset_button_parameters();
  GtkTextBuffer* const buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(pair->extra));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* const text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  store_value(pair, text_value_text(text));
  g_free(text);
  return FALSE;
}

void on_file_selected(GtkFileChooser* chooser, Parameter_pair* pair) {
  reset_button_parameters();
  const unsigned int filter = get_current_filter();
  const std::string old_path = unquote(get_filter_parameter(filter, pair->number).data);
  gchar* const path = gtk_file_chooser_get_filename(chooser);
  const std::string new_path = path ? path : "";
  g_free(path);
  store_value(pair, file_value_text(new_path.c_str()));
  const bool changed = std::strcmp(nuxa::display_basename(old_path.c_str()), nuxa::display_basename(new_path.c_str()));
  if (changed && !pair->extra) invalidate_preview();
}

void on_color_set(GtkColorButton* button, Parameter_pair* pair) {
  reset_button_parameters();
  GdkColor color;
  gtk_color_button_get_color(button, &color);
  Color_setup value;
  value.red = color.red;
  value.green = color.green;
  value.blue = color.blue;
  value.use_alpha = gtk_color_button_get_use_alpha(button);
  if (value.use_alpha) value.alpha = gtk_color_button_get_alpha(button);
  store_value(pair, color_value_text(value));
}

// Link buttons open web addresses only.
void open_link(GtkLinkButton* button, const gchar* address, gpointer) {
  if (!is_openable_link(address)) return;
  gtk_show_uri(gtk_widget_get_screen(GTK_WIDGET(button)), address, gtk_get_current_event_time(), nullptr);
}

GtkWidget* hint_label(const char* markup) {
  GtkWidget* const label = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(label), markup);
  gtk_misc_set_alignment(GTK_MISC(label), 0, 0.5);
  return label;
}

GtkWidget* name_label(GtkTable* table, const std::string& name, unsigned int r) {
  GtkWidget* const label = gtk_label_new(name.c_str());
  gtk_misc_set_alignment(GTK_MISC(label), 0, 0.5);
  gtk_table_attach(table, label, 0, 1, r, r + 1, GTK_FILL, GTK_SHRINK, 0, 0);
  gtk_widget_show(label);
  return label;
}

const GtkAttachOptions expand_fill = static_cast<GtkAttachOptions>(GTK_EXPAND | GTK_FILL);
const GtkAttachOptions no_options = static_cast<GtkAttachOptions>(0);

//--- One builder per widget kind --------------------------------------------------

// What a widget builder gets: the table row it fills, the parameter's
// handler data (number and extra word), its cleaned name and trimmed
// arguments, where its value comes from, and whether its changes leave the
// preview alone (the no-preview mark).
struct Widget_row {
  GtkTable* table = nullptr;
  unsigned int r = 0;
  unsigned int filter = 0;
  Parameter_pair* pair = nullptr;
  std::string name, arguments;
  Value_sources sources;
  bool no_preview = false;
};

// A change of the widget asks for a new preview, unless the declaration
// carries the no-preview mark.
void connect_preview(const Widget_row& row, gpointer instance, const char* signal) {
  if (!row.no_preview) g_signal_connect(instance, signal, G_CALLBACK(request_preview), nullptr);
}

// Attaches a widget across the three columns of the row.
void attach_across(const Widget_row& row, GtkWidget* widget, GtkAttachOptions y_options) {
  gtk_table_attach(row.table, widget, 0, 3, row.r, row.r + 1, expand_fill, y_options, 0, 0);
}

// float and int: a scale entry, which makes its own label.
void build_scale(const Widget_row& row, bool is_float) {
  const Scale_setup setup = is_float ? float_setup(row.sources) : int_setup(row.sources);
  GtkObject* const adjustment =
      gimp_scale_entry_new(row.table, 0, row.r, row.name.c_str(), 50, 6, setup.value, setup.minimum, setup.maximum,
                           setup.step, setup.page, setup.digits, TRUE, 0, 0, nullptr, nullptr);
  if (is_float) on_float_changed(GTK_ADJUSTMENT(adjustment), row.pair);
  else on_int_changed(GTK_ADJUSTMENT(adjustment), row.pair);
  g_signal_connect(adjustment, "value_changed", is_float ? G_CALLBACK(on_float_changed) : G_CALLBACK(on_int_changed),
                   row.pair);
  connect_preview(row, adjustment, "value_changed");
}

// bool: a check button that carries the name.
void build_check_button(const Widget_row& row) {
  GtkWidget* const check = gtk_check_button_new_with_label(row.name.c_str());
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), bool_setup(row.sources));
  attach_across(row, check, GTK_SHRINK);
  gtk_widget_show(check);
  on_bool_toggled(GTK_TOGGLE_BUTTON(check), row.pair);
  g_signal_connect(check, "toggled", G_CALLBACK(on_bool_toggled), row.pair);
  connect_preview(row, check, "toggled");
}

// A push button stores "0" now and is listed among the button parameters,
// which every later value change puts back to "0"; its handler does not run
// at build time.
void build_push_button(const Widget_row& row) {
  GtkWidget* const alignment = gtk_alignment_new(button_setup(row.arguments.c_str()), 0.5, 0, 0);
  GtkWidget* const button = gtk_button_new_with_label(row.name.c_str());
  gtk_container_add(GTK_CONTAINER(alignment), button);
  attach_across(row, alignment, GTK_SHRINK);
  gtk_widget_show(button);
  gtk_widget_show(alignment);
  g_signal_connect(button, "clicked", G_CALLBACK(on_button_clicked), row.pair);
  connect_preview(row, button, "clicked");
  set_filter_parameter(row.filter, row.pair->number, "0");
  Kelm<unsigned int> number(1, 1, 1, 1);
  number[0] = row.pair->number;
  state().button_parameters.insert(number);
}

// choice: a label and a combo box of the declared items.
void build_choice(const Widget_row& row) {
  name_label(row.table, row.name, row.r);
  const Choice_setup setup = choice_setup(row.sources);
  GtkWidget* const box = gtk_combo_box_new_text();
  for (const std::string& item : setup.items) gtk_combo_box_append_text(GTK_COMBO_BOX(box), item.c_str());
  gtk_combo_box_set_active(GTK_COMBO_BOX(box), static_cast<gint>(setup.index));
  gtk_table_attach(row.table, box, 1, 3, row.r, row.r + 1, expand_fill, GTK_FILL, 0, 0);
  gtk_widget_show(box);
  on_choice_changed(GTK_COMBO_BOX(box), row.pair);
  g_signal_connect(box, "changed", G_CALLBACK(on_choice_changed), row.pair);
  connect_preview(row, box, "changed");
}

// A one-line text: label, entry and Update button side by side; Enter asks
// for a preview.
void build_one_line_text(const Widget_row& row, const Text_setup& setup, GtkWidget* update) {
  name_label(row.table, row.name, row.r);
  GtkWidget* const entry = gtk_entry_new_with_max_length(1023);
  gtk_entry_set_text(GTK_ENTRY(entry), setup.shown.c_str());
  gtk_table_attach(row.table, entry, 1, 2, row.r, row.r + 1, expand_fill, no_options, 0, 0);
  gtk_table_attach(row.table, update, 2, 3, row.r, row.r + 1, GTK_FILL, GTK_SHRINK, 0, 0);
  gtk_widget_show(entry);
  gtk_widget_show(update);
  row.pair->extra = entry;
  on_text_changed(row.pair);
  g_signal_connect_swapped(update, "clicked", G_CALLBACK(on_text_changed), row.pair);
  g_signal_connect_swapped(entry, "changed", G_CALLBACK(on_text_changed), row.pair);
  connect_preview(row, update, "clicked");
  connect_preview(row, entry, "activate");
}

// A multi-line text: a framed text view whose frame label holds the name
// and the Update button; only the button asks for a preview.
void build_multiline_text(const Widget_row& row, const Text_setup& setup, GtkWidget* update) {
  GtkWidget* const frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
  gtk_container_set_border_width(GTK_CONTAINER(frame), 4);
  GtkWidget* const head = gtk_hbox_new(FALSE, 0);
  const std::string title = "  " + row.name + "       ";
  GtkWidget* const label = gtk_label_new(title.c_str());
  gtk_box_pack_start(GTK_BOX(head), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(head), update, FALSE, FALSE, 0);
  gtk_frame_set_label_widget(GTK_FRAME(frame), head);
  GtkWidget* const alignment = gtk_alignment_new(0, 0, 1, 1);
  gtk_alignment_set_padding(GTK_ALIGNMENT(alignment), 3, 3, 3, 3);
  GtkWidget* const view = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), TRUE);
  gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 8);
  gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 8);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_CHAR);
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), setup.shown.c_str(), -1);
  gtk_container_add(GTK_CONTAINER(alignment), view);
  gtk_container_add(GTK_CONTAINER(frame), alignment);
  attach_across(row, frame, no_options);
  gtk_widget_show_all(frame);
  row.pair->extra = view;
  on_multiline_text_changed(row.pair);
  g_signal_connect_swapped(update, "clicked", G_CALLBACK(on_multiline_text_changed), row.pair);
  g_signal_connect_swapped(view, "key-release-event", G_CALLBACK(on_multiline_text_changed), row.pair);
  connect_preview(row, update, "clicked");
}

// text: one line or, when the arguments begin with "1,", several; both
// store their text on the Update button.
void build_text(const Widget_row& row) {
  const Text_setup setup = text_setup(row.sources);
  GtkWidget* const update = gtk_button_new_with_label(translate_text("Update"));
  if (setup.multiline) build_multiline_text(row, setup, update);
  else build_one_line_text(row, setup, update);
}

// file, filein, fileout and folder: a file chooser button. Its handler asks
// for the preview itself (when the file name changes), so the pair's extra
// word carries the no-preview mark.
void build_file_chooser(const Widget_row& row, bool is_folder) {
  name_label(row.table, row.name, row.r);
  const GtkFileChooserAction action =
      is_folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWidget* const chooser = gtk_file_chooser_button_new(row.name.c_str(), action);
  const std::string path = file_setup(row.sources);
  if (!path.empty()) gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), path.c_str());
  gtk_table_attach(row.table, chooser, 1, 3, row.r, row.r + 1, expand_fill, no_options, 0, 0);
  gtk_widget_show(chooser);
  row.pair->extra = GINT_TO_POINTER(row.no_preview ? 1 : 0);
  on_file_selected(GTK_FILE_CHOOSER(chooser), row.pair);
  g_signal_connect(chooser, "selection-changed", G_CALLBACK(on_file_selected), row.pair);
}

// color: a label and a colour button, which shows alpha when the default
// gives four components.
void build_color_button(const Widget_row& row) {
  name_label(row.table, row.name, row.r);
  GtkWidget* const box = gtk_hbox_new(FALSE, 6);
  gtk_table_attach(row.table, box, 1, 2, row.r, row.r + 1, GTK_FILL, GTK_SHRINK, 0, 0);
  GtkWidget* const button = gtk_color_button_new();
  gtk_color_button_set_title(GTK_COLOR_BUTTON(button), row.name.c_str());
  gtk_button_set_alignment(GTK_BUTTON(button), 0, 0.5);
  gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  const Color_setup setup = color_setup(row.sources);
  GdkColor color;
  color.pixel = 0;
  color.red = setup.red;
  color.green = setup.green;
  color.blue = setup.blue;
  gtk_color_button_set_color(GTK_COLOR_BUTTON(button), &color);
  gtk_color_button_set_use_alpha(GTK_COLOR_BUTTON(button), setup.use_alpha);
  if (setup.use_alpha) gtk_color_button_set_alpha(GTK_COLOR_BUTTON(button), setup.alpha);
  gtk_widget_show(button);
  gtk_widget_show(box);
  on_color_set(GTK_COLOR_BUTTON(button), row.pair);
  g_signal_connect(button, "color-set", G_CALLBACK(on_color_set), row.pair);
  connect_preview(row, button, "color-set");
}

// A value has no widget: its text is stored at once and its row stays empty.
void build_value(const Widget_row& row) {
  set_filter_parameter(row.filter, row.pair->number, value_setup(row.sources).c_str());
}

// note: a wrapped label with the note's markup across the row.
void build_note(const Widget_row& row) {
  GtkWidget* const label = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(label), note_markup(row.arguments).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_misc_set_alignment(GTK_MISC(label), 0, 0.5);
  attach_across(row, label, GTK_SHRINK);
  gtk_widget_show(label);
}

// link: a link button, which opens web addresses only (open_link).
void build_link(const Widget_row& row) {
  const Link_setup setup = link_setup(row.arguments);
  GtkWidget* const link = gtk_link_button_new_with_label(setup.address.c_str(), setup.label.c_str());
  gtk_button_set_alignment(GTK_BUTTON(link), setup.alignment, 0.5);
  attach_across(row, link, GTK_SHRINK);
  gtk_widget_show(link);
}

// separator: a horizontal line across the row.
void build_separator(const Widget_row& row) {
  GtkWidget* const separator = gtk_hseparator_new();
  attach_across(row, separator, GTK_SHRINK);
  gtk_widget_show(separator);
}

// An unknown type adds nothing; it is reported at the console verbosity
// levels only.
void report_unknown_type(const std::string& keyword, const std::string& name) {
  if (get_verbosity_mode(false) < 4) return;
  std::FILE* const stream = kelm::output();
  std::fprintf(stream, "\n[nuxa_gimp]./error/ Found invalid parameter type '%s' for argument '%s'.\n",
               keyword.c_str(), name.c_str());
  std::fflush(stream);
}

// The widgets of one declaration, by kind.
void build_widget(Widget_kind kind, const Widget_row& row, const std::string& keyword) {
  switch (kind) {
    case kind_float:
    case kind_int: build_scale(row, kind == kind_float); break;
    case kind_bool: build_check_button(row); break;
    case kind_button: build_push_button(row); break;
    case kind_choice: build_choice(row); break;
    case kind_text: build_text(row); break;
    case kind_file:
    case kind_filein:
    case kind_fileout:
    case kind_folder: build_file_chooser(row, kind == kind_folder); break;
    case kind_color: build_color_button(row); break;
    case kind_value: build_value(row); break;
    case kind_note: build_note(row); break;
    case kind_link: build_link(row); break;
    case kind_separator: build_separator(row); break;
    case kind_unknown: report_unknown_type(keyword, row.name); break;
  }
}

//--- The shared frame ---------------------------------------------------------------

// A one-cell table holding a hint in place of the parameters.
GtkWidget* hint_table(const char* markup) {
  GtkWidget* const table = gtk_table_new(1, 1, FALSE);
  gtk_table_attach(GTK_TABLE(table), hint_label(markup), 0, 1, 0, 1, expand_fill, expand_fill, 0, 0);
  return table;
}

// The table of a filter's declarations, one row each, with fresh handler
// data; stores the number of value-bearing parameters.
GtkWidget* parameter_table(unsigned int filter, bool reset, const std::vector<Parameter_declaration>& declarations) {
  Dialog_widgets& w = dialog_widgets();
  const unsigned int rows = static_cast<unsigned int>(declarations.size());
  GtkWidget* const table = gtk_table_new(rows, 3, FALSE);
  gtk_table_set_row_spacings(GTK_TABLE(table), 6);
  gtk_table_set_col_spacings(GTK_TABLE(table), 6);
  gtk_container_set_border_width(GTK_CONTAINER(table), 8);
  w.parameter_callback_data.reset(new Parameter_pair[rows]);
  const bool is_fave = static_cast<int>(filter) >= state().first_fave_index;
  unsigned int r = 0, p = 0;
  for (const Parameter_declaration& declaration : declarations) {
    Widget_row row;
    row.table = GTK_TABLE(table);
    row.r = r;
    row.filter = filter;
    row.name = clean_label(declaration.name);
    const std::string type = trim_blanks(declaration.type);
    row.arguments = trim_blanks(declaration.arguments);
    std::string keyword;
    const Widget_kind kind = widget_kind(type, row.no_preview, keyword);
    const Kelm<char> fave_text = get_fave_parameter(filter, p), stored_text = get_filter_parameter(filter, p);
    row.sources.defaults = row.arguments.c_str();
    row.sources.fave = is_fave ? fave_text.data : nullptr;
    row.sources.stored = reset ? nullptr : stored_text.data;
    row.pair = &w.parameter_callback_data[p];
    row.pair->number = p;
    row.pair->extra = nullptr;
    build_widget(kind, row, keyword);
    if (is_value_kind(kind)) {
      ++p;
      ++r;
    } else if (kind != kind_unknown) {
      ++r;
    }
  }
  set_filter_nbparams(filter, p);
  return table;
}

// The frame's label and table for a filter (not 0).
GtkWidget* filter_table(unsigned int filter, bool reset) {
  Plugin_state& s = state();
  Dialog_widgets& w = dialog_widgets();
  GtkWidget* const frame_label = gtk_label_new(nullptr);
  const char* const name = filter < s.filter_names.width ? s.filter_names[filter].data : "";
  gtk_label_set_markup(GTK_LABEL(frame_label), frame_label_markup(name).c_str());
  gtk_frame_set_label_widget(GTK_FRAME(w.parameters_frame), frame_label);
  gtk_widget_show(frame_label);

  const char* const parameters =
      filter < s.filter_parameters.width && s.filter_parameters[filter].data ? s.filter_parameters[filter].data : "";
  const std::vector<Parameter_declaration> declarations = scan_parameter_declarations(parameters);
  if (!declarations.empty()) return parameter_table(filter, reset, declarations);
  GtkWidget* const table = hint_table(translate_text("<i>No parameters to set...</i>"));
  w.parameter_callback_data.reset();
  set_filter_nbparams(filter, 0);
  return table;
}

// The add-fave button shows "add" for a filter and "about" for none; the
// remove-fave button is shown for faves only.
void update_fave_buttons(unsigned int filter) {
  Dialog_widgets& w = dialog_widgets();
  if (w.add_fave_button) {
    gtk_button_set_image(GTK_BUTTON(w.add_fave_button),
                         gtk_image_new_from_stock(filter ? GTK_STOCK_ADD : GTK_STOCK_ABOUT, GTK_ICON_SIZE_BUTTON));
    gtk_widget_show(w.add_fave_button);
  }
  if (w.remove_fave_button) {
    if (filter && static_cast<int>(filter) >= state().first_fave_index) gtk_widget_show(w.remove_fave_button);
    else gtk_widget_hide(w.remove_fave_button);
  }
}

}  // namespace

void reset_button_parameters() {
  Plugin_state& s = state();
  const unsigned int filter = get_current_filter();
  for (unsigned int l = 0; l < s.button_parameters.width; ++l)
    if (s.button_parameters[l].data) set_filter_parameter(filter, s.button_parameters[l][0], "0");
}

void build_parameter_widgets(bool reset) {
  static bool hook_set = false;
  if (!hook_set) {
    gtk_link_button_set_uri_hook(open_link, nullptr, nullptr);
    hook_set = true;
  }
  Dialog_widgets& w = dialog_widgets();
  if (!w.parameters_frame) return;
  std::setlocale(LC_NUMERIC, "C");
  const unsigned int filter = get_current_filter();
  state().button_parameters.assign();
  if (GtkWidget* const child = gtk_bin_get_child(GTK_BIN(w.parameters_frame)))
    gtk_container_remove(GTK_CONTAINER(w.parameters_frame), child);

  GtkWidget* table = nullptr;
  if (filter) {
    table = filter_table(filter, reset);
  } else {
    table = hint_table(translate_text("<i>Select a filter...</i>"));
    gtk_frame_set_label(GTK_FRAME(w.parameters_frame), nullptr);
  }
  gtk_container_add(GTK_CONTAINER(w.parameters_frame), table);
  gtk_widget_show_all(table);
  GtkRequisition requisition;
  gtk_widget_size_request(table, &requisition);
  w.parameters_width = requisition.width > 450 ? requisition.width : 450;
  size_dialog_panes();

  reset_preview_zoom();
  update_fave_buttons(filter);
}

}  // namespace nuxa_gimp
