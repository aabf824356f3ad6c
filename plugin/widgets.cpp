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

#include "kelm/core/exception.h"
#include "kelm/core/mutex.h"
#include "nuxa/nuxa.h"
#include "plugin/dialog.h"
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
  Plugin_state& s = state();
  Dialog_widgets& w = dialog_widgets();
  if (!w.parameters_frame) return;
  std::setlocale(LC_NUMERIC, "C");
  const unsigned int filter = get_current_filter();
  s.button_parameters.assign();
  if (GtkWidget* const child = gtk_bin_get_child(GTK_BIN(w.parameters_frame)))
    gtk_container_remove(GTK_CONTAINER(w.parameters_frame), child);

  GtkWidget* table = nullptr;
  if (!filter) {
    table = gtk_table_new(1, 1, FALSE);
    gtk_table_attach(GTK_TABLE(table), hint_label(translate_text("<i>Select a filter...</i>")), 0, 1, 0, 1,
                     expand_fill, expand_fill, 0, 0);
    gtk_frame_set_label(GTK_FRAME(w.parameters_frame), nullptr);
  } else {
    GtkWidget* const frame_label = gtk_label_new(nullptr);
    const char* const name = filter < s.filter_names.width ? s.filter_names[filter].data : "";
    gtk_label_set_markup(GTK_LABEL(frame_label), frame_label_markup(name).c_str());
    gtk_frame_set_label_widget(GTK_FRAME(w.parameters_frame), frame_label);
    gtk_widget_show(frame_label);

    const char* const parameters =
        filter < s.filter_parameters.width && s.filter_parameters[filter].data ? s.filter_parameters[filter].data : "";
    const std::vector<Parameter_declaration> declarations = scan_parameter_declarations(parameters);
    const unsigned int rows = static_cast<unsigned int>(declarations.size());
    if (!rows) {
      table = gtk_table_new(1, 1, FALSE);
      gtk_table_attach(GTK_TABLE(table), hint_label(translate_text("<i>No parameters to set...</i>")), 0, 1, 0, 1,
                       expand_fill, expand_fill, 0, 0);
      w.parameter_callback_data.reset();
      set_filter_nbparams(filter, 0);
    } else {
      table = gtk_table_new(rows, 3, FALSE);
      gtk_table_set_row_spacings(GTK_TABLE(table), 6);
      gtk_table_set_col_spacings(GTK_TABLE(table), 6);
      gtk_container_set_border_width(GTK_CONTAINER(table), 8);
      w.parameter_callback_data.reset(new Parameter_pair[rows]);
      GtkTable* const t = GTK_TABLE(table);
      const bool is_fave = static_cast<int>(filter) >= s.first_fave_index;
      unsigned int r = 0, p = 0;
      for (const Parameter_declaration& declaration : declarations) {
        const std::string name = clean_label(declaration.name);
        const std::string type = trim_blanks(declaration.type);
        const std::string arguments = trim_blanks(declaration.arguments);
        bool no_preview = false;
        std::string keyword;
        const Widget_kind kind = widget_kind(type, no_preview, keyword);
        const Kelm<char> fave_text = get_fave_parameter(filter, p), stored_text = get_filter_parameter(filter, p);
        Value_sources sources;
        sources.defaults = arguments.c_str();
        sources.fave = is_fave ? fave_text.data : nullptr;
        sources.stored = reset ? nullptr : stored_text.data;
        Parameter_pair* const pair = &w.parameter_callback_data[p];
        pair->number = p;
        pair->extra = nullptr;
        switch (kind) {
          case kind_float:
          case kind_int: {
            const Scale_setup setup = kind == kind_float ? float_setup(sources) : int_setup(sources);
            GtkObject* const adjustment =
                gimp_scale_entry_new(t, 0, r, name.c_str(), 50, 6, setup.value, setup.minimum, setup.maximum,
                                     setup.step, setup.page, setup.digits, TRUE, 0, 0, nullptr, nullptr);
            const GCallback handler = kind == kind_float ? G_CALLBACK(on_float_changed) : G_CALLBACK(on_int_changed);
            reinterpret_cast<void (*)(GtkAdjustment*, Parameter_pair*)>(handler)(GTK_ADJUSTMENT(adjustment), pair);
            g_signal_connect(adjustment, "value_changed", handler, pair);
            if (!no_preview) g_signal_connect(adjustment, "value_changed", G_CALLBACK(request_preview), nullptr);
            break;
          }
          case kind_bool: {
            GtkWidget* const check = gtk_check_button_new_with_label(name.c_str());
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), bool_setup(sources));
            gtk_table_attach(t, check, 0, 3, r, r + 1, expand_fill, GTK_SHRINK, 0, 0);
            gtk_widget_show(check);
            on_bool_toggled(GTK_TOGGLE_BUTTON(check), pair);
            g_signal_connect(check, "toggled", G_CALLBACK(on_bool_toggled), pair);
            if (!no_preview) g_signal_connect(check, "toggled", G_CALLBACK(request_preview), nullptr);
            break;
          }
          case kind_button: {
            GtkWidget* const alignment = gtk_alignment_new(button_setup(arguments.c_str()), 0.5, 0, 0);
            GtkWidget* const button = gtk_button_new_with_label(name.c_str());
            gtk_container_add(GTK_CONTAINER(alignment), button);
            gtk_table_attach(t, alignment, 0, 3, r, r + 1, expand_fill, GTK_SHRINK, 0, 0);
            gtk_widget_show(button);
            gtk_widget_show(alignment);
            g_signal_connect(button, "clicked", G_CALLBACK(on_button_clicked), pair);
            if (!no_preview) g_signal_connect(button, "clicked", G_CALLBACK(request_preview), nullptr);
            set_filter_parameter(filter, p, "0");
            Kelm<unsigned int> number(1, 1, 1, 1);
            number[0] = p;
            s.button_parameters.insert(number);
            break;
          }
          case kind_choice: {
            name_label(t, name, r);
            const Choice_setup setup = choice_setup(sources);
            GtkWidget* const box = gtk_combo_box_new_text();
            for (const std::string& item : setup.items) gtk_combo_box_append_text(GTK_COMBO_BOX(box), item.c_str());
            gtk_combo_box_set_active(GTK_COMBO_BOX(box), static_cast<gint>(setup.index));
            gtk_table_attach(t, box, 1, 3, r, r + 1, expand_fill, GTK_FILL, 0, 0);
            gtk_widget_show(box);
            on_choice_changed(GTK_COMBO_BOX(box), pair);
            g_signal_connect(box, "changed", G_CALLBACK(on_choice_changed), pair);
            if (!no_preview) g_signal_connect(box, "changed", G_CALLBACK(request_preview), nullptr);
            break;
          }
          case kind_text: {
            const Text_setup setup = text_setup(sources);
            GtkWidget* const update = gtk_button_new_with_label(translate_text("Update"));
            if (!setup.multiline) {
              name_label(t, name, r);
              GtkWidget* const entry = gtk_entry_new_with_max_length(1023);
              gtk_entry_set_text(GTK_ENTRY(entry), setup.shown.c_str());
              gtk_table_attach(t, entry, 1, 2, r, r + 1, expand_fill, static_cast<GtkAttachOptions>(0), 0, 0);
              gtk_table_attach(t, update, 2, 3, r, r + 1, GTK_FILL, GTK_SHRINK, 0, 0);
              gtk_widget_show(entry);
              gtk_widget_show(update);
              pair->extra = entry;
              on_text_changed(pair);
              g_signal_connect_swapped(update, "clicked", G_CALLBACK(on_text_changed), pair);
              g_signal_connect_swapped(entry, "changed", G_CALLBACK(on_text_changed), pair);
              if (!no_preview) {
                g_signal_connect(update, "clicked", G_CALLBACK(request_preview), nullptr);
                g_signal_connect(entry, "activate", G_CALLBACK(request_preview), nullptr);
              }
            } else {
              GtkWidget* const frame = gtk_frame_new(nullptr);
              gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
              gtk_container_set_border_width(GTK_CONTAINER(frame), 4);
              GtkWidget* const head = gtk_hbox_new(FALSE, 0);
              const std::string title = "  " + name + "       ";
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
              gtk_table_attach(t, frame, 0, 3, r, r + 1, expand_fill, static_cast<GtkAttachOptions>(0), 0, 0);
              gtk_widget_show_all(frame);
              pair->extra = view;
              on_multiline_text_changed(pair);
              g_signal_connect_swapped(update, "clicked", G_CALLBACK(on_multiline_text_changed), pair);
              g_signal_connect_swapped(view, "key-release-event", G_CALLBACK(on_multiline_text_changed), pair);
              if (!no_preview) g_signal_connect(update, "clicked", G_CALLBACK(request_preview), nullptr);
            }
            break;
          }
          case kind_file:
          case kind_filein:
          case kind_fileout:
          case kind_folder: {
            name_label(t, name, r);
            const GtkFileChooserAction action =
                kind == kind_folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
            GtkWidget* const chooser = gtk_file_chooser_button_new(name.c_str(), action);
            const std::string path = file_setup(sources);
            if (!path.empty()) gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), path.c_str());
            gtk_table_attach(t, chooser, 1, 3, r, r + 1, expand_fill, static_cast<GtkAttachOptions>(0), 0, 0);
            gtk_widget_show(chooser);
            pair->extra = GINT_TO_POINTER(no_preview ? 1 : 0);
            on_file_selected(GTK_FILE_CHOOSER(chooser), pair);
            g_signal_connect(chooser, "selection-changed", G_CALLBACK(on_file_selected), pair);
            break;
          }
          case kind_color: {
            name_label(t, name, r);
            GtkWidget* const box = gtk_hbox_new(FALSE, 6);
            gtk_table_attach(t, box, 1, 2, r, r + 1, GTK_FILL, GTK_SHRINK, 0, 0);
            GtkWidget* const button = gtk_color_button_new();
            gtk_color_button_set_title(GTK_COLOR_BUTTON(button), name.c_str());
            gtk_button_set_alignment(GTK_BUTTON(button), 0, 0.5);
            gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
            const Color_setup setup = color_setup(sources);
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
            on_color_set(GTK_COLOR_BUTTON(button), pair);
            g_signal_connect(button, "color-set", G_CALLBACK(on_color_set), pair);
            if (!no_preview) g_signal_connect(button, "color-set", G_CALLBACK(request_preview), nullptr);
            break;
          }
          case kind_value: set_filter_parameter(filter, p, value_setup(sources).c_str()); break;
          case kind_note: {
            GtkWidget* const label = gtk_label_new(nullptr);
            gtk_label_set_markup(GTK_LABEL(label), note_markup(arguments).c_str());
            gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
            gtk_misc_set_alignment(GTK_MISC(label), 0, 0.5);
            gtk_table_attach(t, label, 0, 3, r, r + 1, expand_fill, GTK_SHRINK, 0, 0);
            gtk_widget_show(label);
            break;
          }
          case kind_link: {
            const Link_setup setup = link_setup(arguments);
            GtkWidget* const link = gtk_link_button_new_with_label(setup.address.c_str(), setup.label.c_str());
            gtk_button_set_alignment(GTK_BUTTON(link), setup.alignment, 0.5);
            gtk_table_attach(t, link, 0, 3, r, r + 1, expand_fill, GTK_SHRINK, 0, 0);
            gtk_widget_show(link);
            break;
          }
          case kind_separator: {
            GtkWidget* const separator = gtk_hseparator_new();
            gtk_table_attach(t, separator, 0, 3, r, r + 1, expand_fill, GTK_SHRINK, 0, 0);
            gtk_widget_show(separator);
            break;
          }
          case kind_unknown:
            if (get_verbosity_mode(false) >= 4) {
              std::FILE* const stream = kelm::output();
              std::fprintf(stream, "\n[nuxa_gimp]./error/ Found invalid parameter type '%s' for argument '%s'.\n",
                           keyword.c_str(), name.c_str());
              std::fflush(stream);
            }
            break;
        }
        if (is_value_kind(kind)) {
          ++p;
          ++r;
        } else if (kind != kind_unknown) {
          ++r;
        }
      }
      set_filter_nbparams(filter, p);
    }
  }

  gtk_container_add(GTK_CONTAINER(w.parameters_frame), table);
  gtk_widget_show_all(table);
  GtkRequisition requisition;
  gtk_widget_size_request(table, &requisition);
  if (w.parameters_window)
    gtk_widget_set_size_request(w.parameters_window, requisition.width > 450 ? requisition.width : 450, -1);

  reset_preview_zoom();

  if (w.add_fave_button) {
    gtk_button_set_image(GTK_BUTTON(w.add_fave_button),
                         gtk_image_new_from_stock(filter ? GTK_STOCK_ADD : GTK_STOCK_ABOUT, GTK_ICON_SIZE_BUTTON));
    gtk_widget_show(w.add_fave_button);
  }
  if (w.remove_fave_button) {
    if (filter && static_cast<int>(filter) >= s.first_fave_index) gtk_widget_show(w.remove_fave_button);
    else gtk_widget_hide(w.remove_fave_button);
  }
}

}  // namespace nuxa_gimp
