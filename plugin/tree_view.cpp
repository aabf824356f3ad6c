// The filter tree of the dialog: the view restored after each rebuild of
// its store (expanded folders, the current filter's row, the column with
// the number of filters), the expand/collapse button, the selection and
// activation of rows, and the fave buttons.
#include "plugin/tree_view.h"

#include <cstring>
#include <string>

#include "kelm/core/mutex.h"
#include "plugin/dialog.h"
#include "plugin/favourites.h"
#include "plugin/markup.h"
#include "plugin/preview.h"
#include "plugin/settings.h"
#include "plugin/state.h"
#include "plugin/translations.h"
#include "plugin/tree_store.h"
#include "plugin/widgets.h"

namespace nuxa_gimp {

using namespace kelm_library;

namespace {

std::string stored_tree_path() {
  const Kelm<char> path = get_stored_text("nuxa_current_treepath");
  std::string text = path.data ? path.data : "";
  if (text.size() > 63) text.resize(63);
  return text;
}

void hide_fave_editing() {
  Dialog_widgets& w = dialog_widgets();
  if (w.rename_box) gtk_widget_hide(w.rename_box);
  if (w.remove_fave_button) gtk_widget_hide(w.remove_fave_button);
}

// What the three fave handlers do once the favourites file was rewritten.
void finish_fave_handler(GtkTreeView* view, bool with_preview) {
  if (!state().filter_tree_store) return;
  gtk_tree_view_set_model(view, GTK_TREE_MODEL(state().filter_tree_store));
  finish_fave_change();
  update_filter_tree_view(view);
  GtkTreePath* const first = gtk_tree_path_new_from_string("0");
  GtkTreeIter iter;
  if (state().filter_tree_store && gtk_tree_model_get_iter_first(GTK_TREE_MODEL(state().filter_tree_store), &iter)) {
    gtk_tree_view_scroll_to_cell(view, first, nullptr, FALSE, 0, 0);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(view), first);
  }
  gtk_tree_path_free(first);
  build_parameter_widgets(false);
  if (with_preview) invalidate_preview();
}

}  // namespace

void update_filter_tree_view(GtkTreeView* view) {
  Plugin_state& s = state();
  Dialog_widgets& w = dialog_widgets();
  const unsigned int filter = get_current_filter();
  const bool expanded = get_tree_mode();
  const std::string path = stored_tree_path();

  if (expanded) {
    for (unsigned int l = 0; l < s.folder_paths.width; ++l) {
      if (!s.folder_paths[l].data) continue;
      GtkTreePath* const folder = gtk_tree_path_new_from_string(s.folder_paths[l].data);
      if (folder) {
        gtk_tree_view_expand_row(view, folder, FALSE);
        gtk_tree_path_free(folder);
      }
    }
  } else {
    unsigned int top = 0;
    if (filter && !path.empty() && kelm::locked_sscanf(path.c_str(), "%u", &top) == 1) {
      for (unsigned int l = 0; l < s.folder_paths.width; ++l) {
        if (!s.folder_paths[l].data) continue;
        unsigned int number = 0;
        if (kelm::locked_sscanf(s.folder_paths[l].data, "%u", &number) == 1 && number == top) continue;
        GtkTreePath* const folder = gtk_tree_path_new_from_string(s.folder_paths[l].data);
        if (folder) {
          gtk_tree_view_collapse_row(view, folder);
          gtk_tree_path_free(folder);
        }
      }
    } else {
      gtk_tree_view_collapse_all(view);
    }
  }

  if (filter && !path.empty()) {
    GtkTreePath* const row = gtk_tree_path_new_from_string(path.c_str());
    GtkTreeIter iter;
    if (row && gtk_tree_model_get_iter(gtk_tree_view_get_model(view), &iter, row)) {
      gtk_tree_view_expand_to_path(view, row);
      gtk_tree_view_scroll_to_cell(view, row, nullptr, FALSE, 0, 0);
      gtk_tree_selection_select_path(gtk_tree_view_get_selection(view), row);
    }
    if (row) gtk_tree_path_free(row);
  }

  if (s.first_fave_index < static_cast<int>(s.catalogue_size()) && s.filter_tree_store) {
    GtkTreePath* const faves = gtk_tree_model_get_path(GTK_TREE_MODEL(s.filter_tree_store), &s.faves_folder_row);
    if (faves) {
      gtk_tree_view_expand_row(view, faves, FALSE);
      gtk_tree_path_free(faves);
    }
  }

  if (w.tree_mode_button) {
    GtkWidget* const image =
        gtk_image_new_from_stock(expanded ? GTK_STOCK_ZOOM_OUT : GTK_STOCK_ZOOM_IN, GTK_ICON_SIZE_BUTTON);
    gtk_button_set_image(GTK_BUTTON(w.tree_mode_button), image);
    gtk_widget_show(w.tree_mode_button);
  }

  if (GtkTreeViewColumn* const old = gtk_tree_view_get_column(view, 0)) gtk_tree_view_remove_column(view, old);
  char title[64];
  kelm::locked_snprintf(title, sizeof(title), translate_text(" Available filters (%u)"),
                        static_cast<unsigned int>(s.filters_outside_testing));
  GtkCellRenderer* const renderer = gtk_cell_renderer_text_new();
  GtkTreeViewColumn* const column =
      gtk_tree_view_column_new_with_attributes(title, renderer, "markup", tree_column_text, nullptr);
  gtk_tree_view_append_column(view, column);
}

void on_tree_mode_clicked(GtkTreeView* view, GtkButton*) {
  reset_button_parameters();
  set_tree_mode(!get_tree_mode());
  update_filter_tree_view(view);
}

void on_filter_selected(GtkTreeView* view, gpointer) {
  reset_button_parameters();
  Plugin_state& s = state();
  unsigned int index = 0;
  GtkTreeModel* model = nullptr;
  GtkTreeIter iter;
  if (gtk_tree_selection_get_selected(gtk_tree_view_get_selection(view), &model, &iter)) {
    index = tree_row_index(model, &iter);
    gchar* const path = gtk_tree_model_get_string_from_iter(model, &iter);
    set_stored_text("nuxa_current_treepath", path ? path : "");
    g_free(path);
  }
  if (index == get_current_filter()) return;
  hide_fave_editing();
  set_current_filter(index < s.catalogue_size() ? index : 0);
  build_parameter_widgets(false);
  s.apply_on_ok = true;
  s.preview_bytes.assign();
  invalidate_preview();
}

void on_filter_row_activated(GtkTreeView* view, GtkTreePath*, GtkTreeViewColumn*, gpointer) {
  reset_button_parameters();
  Plugin_state& s = state();
  Dialog_widgets& w = dialog_widgets();
  const unsigned int filter = get_current_filter();
  if (filter && static_cast<int>(filter) < s.first_fave_index) return;
  if (filter) {
    s.skip_next_preview = true;
    const char* const name = filter < s.filter_names.width ? s.filter_names[filter].data : "";
    if (w.rename_entry) gtk_entry_set_text(GTK_ENTRY(w.rename_entry), strip_markup(name ? name : "").c_str());
    if (w.rename_box) gtk_widget_show(w.rename_box);
    if (w.rename_entry) gtk_widget_grab_focus(w.rename_entry);
    return;
  }
  const std::string path = stored_tree_path();
  if (path.empty()) return;
  GtkTreePath* const row = gtk_tree_path_new_from_string(path.c_str());
  if (!row) return;
  if (gtk_tree_view_row_expanded(view, row)) gtk_tree_view_collapse_row(view, row);
  else gtk_tree_view_expand_row(view, row, FALSE);
  gtk_tree_path_free(row);
}

void on_add_fave_clicked(GtkTreeView* view, GtkButton*) {
  reset_button_parameters();
  hide_fave_editing();
  add_fave(get_current_filter());
  finish_fave_handler(view, true);
}

void on_remove_fave_clicked(GtkTreeView* view, GtkButton*) {
  reset_button_parameters();
  hide_fave_editing();
  remove_fave(get_current_filter());
  finish_fave_handler(view, true);
}

void on_rename_fave(GtkWidget*, gpointer) {
  reset_button_parameters();
  Dialog_widgets& w = dialog_widgets();
  if (!w.rename_entry || !w.tree_view) return;
  const std::string text = gtk_entry_get_text(GTK_ENTRY(w.rename_entry));
  hide_fave_editing();
  const unsigned int entry = get_current_filter();
  const bool goes_through = rename_fave_would_change(entry, text.c_str());
  rename_fave(entry, text.c_str());
  if (goes_through) finish_fave_handler(GTK_TREE_VIEW(w.tree_view), false);
}

}  // namespace nuxa_gimp
