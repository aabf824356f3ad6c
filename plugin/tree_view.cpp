// The filter tree of the dialog: the view restored after each rebuild of
// its store (expanded folders, the current filter's row, the column with
// the number of filters), the expand/collapse button, the selection and
// activation of rows, and the fave buttons.
#include "plugin/tree_view.h"

#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/mutex.h"
#include "plugin/dialog.h"
#include "plugin/favourites.h"
#include "plugin/markup.h"
#include "plugin/preview.h"
#include "plugin/settings.h"
#include "plugin/state.h"
#include "plugin/translations.h"
#include "plugin/tree_search.h"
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

// The texts of the rows from the top level down to row.
std::vector<std::string> row_texts(GtkTreeModel* model, GtkTreeIter* row) {
  std::vector<std::string> texts;
  GtkTreeIter at = *row, parent;
  for (;;) {
    gchar* text = nullptr;
    gtk_tree_model_get(model, &at, tree_column_text, &text, -1);
    texts.insert(texts.begin(), text ? text : "");
    g_free(text);
    if (!gtk_tree_model_iter_parent(model, &parent, &at)) break;
    at = parent;
  }
  return texts;
}

void note_open_row(GtkTreeView* view, GtkTreePath* path, gpointer data) {
  GtkTreeModel* const model = gtk_tree_view_get_model(view);
  GtkTreeIter row;
  if (model && gtk_tree_model_get_iter(model, &row, path))
    static_cast<Open_folders*>(data)->push_back(row_texts(model, &row));
}

// The row reached from the top level through children of the given texts.
bool find_row(GtkTreeModel* model, const std::vector<std::string>& texts, GtkTreeIter* found) {
  GtkTreeIter parent, child;
  bool has_parent = false;
  for (const std::string& text : texts) {
    bool matched = false;
    for (gboolean more = gtk_tree_model_iter_children(model, &child, has_parent ? &parent : nullptr); more;
         more = gtk_tree_model_iter_next(model, &child)) {
      gchar* t = nullptr;
      gtk_tree_model_get(model, &child, tree_column_text, &t, -1);
      matched = t && text == t;
      g_free(t);
      if (matched) break;
    }
    if (!matched) return false;
    parent = child;
    has_parent = true;
  }
  if (!has_parent) return false;
  *found = parent;
  return true;
}

// While the store is replaced and the view restored, a selection made by
// the code is not a choice of the user.
struct Selection_handler_block {
  GtkTreeView* view;
  explicit Selection_handler_block(GtkTreeView* v) : view(v) {
    g_signal_handlers_block_by_func(view, reinterpret_cast<gpointer>(on_filter_selected), nullptr);
  }
  ~Selection_handler_block() {
    g_signal_handlers_unblock_by_func(view, reinterpret_cast<gpointer>(on_filter_selected), nullptr);
  }
};

void reopen_folders(GtkTreeView* view, const Open_folders& folders) {
  GtkTreeModel* const model = gtk_tree_view_get_model(view);
  if (!model) return;
  for (const std::vector<std::string>& texts : folders) {
    GtkTreeIter row;
    if (!find_row(model, texts, &row)) continue;
    GtkTreePath* const path = gtk_tree_model_get_path(model, &row);
    gtk_tree_view_expand_to_path(view, path);
    gtk_tree_path_free(path);
  }
  // The current entry's row, selected and in view.
  const std::string current = stored_tree_path();
  if (!get_current_filter() || current.empty()) return;
  GtkTreePath* const path = gtk_tree_path_new_from_string(current.c_str());
  GtkTreeIter row;
  if (path && gtk_tree_model_get_iter(model, &row, path)) {
    gtk_tree_view_expand_to_path(view, path);
    gtk_tree_view_set_cursor(view, path, nullptr, FALSE);
    gtk_tree_view_scroll_to_cell(view, path, nullptr, FALSE, 0, 0);
  }
  if (path) gtk_tree_path_free(path);
}

// Puts the cursor's row back at the height row_y of the view once the view
// has laid its rows out again (after its own scrolling to the row, which
// runs first at a higher priority). The view is held until then.
struct Row_place {
  GtkTreeView* view;
  int row_y;
};

gboolean restore_row_place(gpointer data) {
  Row_place* const place = static_cast<Row_place*>(data);
  GtkTreeView* const view = place->view;
  if (gtk_widget_get_realized(GTK_WIDGET(view))) {
    GtkTreePath* cursor = nullptr;
    gtk_tree_view_get_cursor(view, &cursor, nullptr);
    GtkAdjustment* const adjustment = gtk_tree_view_get_vadjustment(view);
    if (cursor && adjustment) {
      GdkRectangle area;
      gtk_tree_view_get_background_area(view, cursor, nullptr, &area);
      const double top = gtk_adjustment_get_lower(adjustment),
                   bottom = gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
      double value = gtk_adjustment_get_value(adjustment) + (area.y - place->row_y);
      value = value > bottom ? bottom : value;
      value = value < top ? top : value;
      gtk_adjustment_set_value(adjustment, value);
    }
    if (cursor) gtk_tree_path_free(cursor);
  }
  g_object_unref(view);
  delete place;
  return FALSE;
}

// The height at which the view shows its cursor's row; -1 when it has none
// or is not shown.
int cursor_row_y(GtkTreeView* view) {
  int row_y = -1;
  if (!gtk_widget_get_realized(GTK_WIDGET(view))) return row_y;
  GtkTreePath* cursor = nullptr;
  gtk_tree_view_get_cursor(view, &cursor, nullptr);
  if (cursor) {
    GdkRectangle area;
    gtk_tree_view_get_background_area(view, cursor, nullptr, &area);
    row_y = area.y;
    gtk_tree_path_free(cursor);
  }
  return row_y;
}

void keep_row_in_place(GtkTreeView* view, int row_y) {
  g_object_ref(view);
  g_idle_add_full(G_PRIORITY_LOW, restore_row_place, new Row_place{view, row_y}, nullptr);
}

// What the three fave handlers do once the favourites file was rewritten.
void finish_fave_handler(GtkTreeView* view, const Open_folders& open, unsigned int entry, bool with_preview) {
  if (!state().filter_tree_store) return;
  show_rebuilt_tree(view, open, entry);
  build_parameter_widgets(false);
  if (with_preview) invalidate_preview();
}

}  // namespace

Open_folders open_folders(GtkTreeView* view) {
  Open_folders folders;
  gtk_tree_view_map_expanded_rows(view, note_open_row, &folders);
  return folders;
}

void show_rebuilt_tree(GtkTreeView* view, const Open_folders& open, unsigned int entry) {
  // Where the current row was shown: a tree taller than its window scrolls
  // while it is rebuilt, and is then put back so that the row stays there.
  const int row_y = cursor_row_y(view);
  {
    const Selection_handler_block block(view);
    gtk_tree_view_set_model(view, GTK_TREE_MODEL(state().filter_tree_store));
    select_entry(entry);
    update_filter_tree_view(view);
    reopen_folders(view, open);
  }
  if (row_y >= 0) keep_row_in_place(view, row_y);
}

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
  // A name wider than the column ends with an ellipsis; its tooltip shows
  // it whole (on_tree_query_tooltip).
  GtkCellRenderer* const renderer = gtk_cell_renderer_text_new();
  g_object_set(renderer, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
  GtkTreeViewColumn* const column =
      gtk_tree_view_column_new_with_attributes(title, renderer, "markup", tree_column_text, nullptr);
  gtk_tree_view_column_set_expand(column, TRUE);
  gtk_tree_view_append_column(view, column);
}

namespace {

int markup_width(GtkWidget* widget, const char* markup) {
  PangoLayout* const layout = gtk_widget_create_pango_layout(widget, nullptr);
  pango_layout_set_markup(layout, markup, -1);
  int width = 0;
  pango_layout_get_pixel_size(layout, &width, nullptr);
  g_object_unref(layout);
  return width;
}

// Room that a row of depth 1 (top level) or more takes before and around
// its text: one expander's width per level, the indentation of the levels
// below the top, the cell's padding and the column's separator.
int row_margin(GtkWidget* view, int depth) {
  gint expander = 12, separator = 4, indentation = 0;
  gtk_widget_style_get(view, "expander-size", &expander, "horizontal-separator", &separator, nullptr);
  indentation = gtk_tree_view_get_level_indentation(GTK_TREE_VIEW(view));
  return depth * (expander + 4) + (depth - 1) * indentation + separator + 2 * 2;
}

struct Width_search {
  GtkWidget* view;
  int width;
};

gboolean note_row_width(GtkTreeModel* model, GtkTreePath* path, GtkTreeIter* row, gpointer data) {
  Width_search& search = *static_cast<Width_search*>(data);
  gchar* text = nullptr;
  gtk_tree_model_get(model, row, tree_column_text, &text, -1);
  if (text) {
    const int width = markup_width(search.view, text) + row_margin(search.view, gtk_tree_path_get_depth(path));
    if (width > search.width) search.width = width;
  }
  g_free(text);
  return FALSE;
}

}  // namespace

int filter_tree_width(GtkTreeView* view, int minimum, int maximum) {
  Width_search search = {GTK_WIDGET(view), minimum};
  if (GtkTreeModel* const model = gtk_tree_view_get_model(view)) gtk_tree_model_foreach(model, note_row_width, &search);
  return search.width < maximum ? search.width : maximum;
}

gboolean on_tree_query_tooltip(GtkWidget* widget, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip, gpointer) {
  GtkTreeView* const view = GTK_TREE_VIEW(widget);
  GtkTreeModel* model = nullptr;
  GtkTreePath* path = nullptr;
  GtkTreeIter row;
  if (!gtk_tree_view_get_tooltip_context(view, &x, &y, keyboard, &model, &path, &row)) return FALSE;
  gchar* text = nullptr;
  gtk_tree_model_get(model, &row, tree_column_text, &text, -1);
  GdkRectangle cell;
  gtk_tree_view_get_cell_area(view, path, gtk_tree_view_get_column(view, 0), &cell);
  // Cut names only (the cell's padding: 2 pixels on each side).
  const bool is_cut = text && markup_width(widget, text) + 4 > cell.width;
  if (is_cut) {
    gtk_tooltip_set_markup(tooltip, text);
    gtk_tree_view_set_tooltip_row(view, tooltip, path);
  }
  g_free(text);
  gtk_tree_path_free(path);
  return is_cut;
}

namespace {

// GTK's type-ahead search walks only the rows the view shows. While its
// popup is up, every folder is open; when it goes, the folders the user had
// closed close again, but for those of the row it left selected.
struct Search_folders {
  GtkTreeModel* model = nullptr;
  GtkWidget* popup = nullptr;  // held: the view destroys it with itself, before the idle calls run
  std::vector<std::string> open;  // path strings of the rows open before the search
  bool opened = false;
  guint expanding = 0;  // the idle call that opens the folders
  ~Search_folders() {
    if (popup) g_object_unref(popup);
  }
};

Search_folders& search_folders(GtkTreeView* view) {
  gpointer data = g_object_get_data(G_OBJECT(view), "nuxa-search-folders");
  if (!data) {
    data = new Search_folders;
    g_object_set_data_full(G_OBJECT(view), "nuxa-search-folders", data,
                           [](gpointer p) { delete static_cast<Search_folders*>(p); });
  }
  return *static_cast<Search_folders*>(data);
}

void note_open_path(GtkTreeView*, GtkTreePath* path, gpointer data) {
  gchar* const text = gtk_tree_path_to_string(path);
  if (text) static_cast<std::vector<std::string>*>(data)->push_back(text);
  g_free(text);
}

std::vector<std::string> open_paths(GtkTreeView* view) {
  std::vector<std::string> paths;
  gtk_tree_view_map_expanded_rows(view, note_open_path, &paths);
  return paths;
}

gboolean close_search_folders(gpointer data) {
  GtkTreeView* const view = GTK_TREE_VIEW(data);
  Search_folders& folders = search_folders(view);
  // A search that started again keeps the folders open until it ends; a
  // store rebuilt meanwhile has folders of its own.
  const bool searching = folders.popup && gtk_widget_get_visible(folders.popup);
  if (folders.opened && !searching) {
    folders.opened = false;
    if (gtk_tree_view_get_model(view) == folders.model) {
      const int row_y = cursor_row_y(view);
      GtkTreePath* cursor = nullptr;
      gtk_tree_view_get_cursor(view, &cursor, nullptr);
      for (const std::string& text : open_paths(view)) {
        bool keep = false;
        for (const std::string& before : folders.open) keep = keep || before == text;
        GtkTreePath* const path = gtk_tree_path_new_from_string(text.c_str());
        if (!path) continue;
        keep = keep || (cursor && (!gtk_tree_path_compare(path, cursor) || gtk_tree_path_is_ancestor(path, cursor)));
        if (!keep) gtk_tree_view_collapse_row(view, path);
        gtk_tree_path_free(path);
      }
      if (cursor) gtk_tree_path_free(cursor);
      if (row_y >= 0) keep_row_in_place(view, row_y);
    }
  }
  g_object_unref(view);
  return FALSE;
}

// Closing waits for the events that ended the search (a click on a row is
// handled in the layout it was made on).
void on_search_popup_hidden(GtkWidget*, gpointer data) {
  GtkTreeView* const view = GTK_TREE_VIEW(data);
  if (!search_folders(view).opened) return;
  g_object_ref(view);
  g_idle_add(close_search_folders, view);
}

// The entry of the search's popup.
GtkWidget* popup_entry(GtkWidget* widget) {
  if (GTK_IS_ENTRY(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* const children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* l = children; l && !found; l = l->next) found = popup_entry(GTK_WIDGET(l->data));
  g_list_free(children);
  return found;
}

// Runs GTK's search again over the rows now shown.
gboolean search_again(gpointer data) {
  GtkTreeView* const view = GTK_TREE_VIEW(data);
  Search_folders& folders = search_folders(view);
  if (folders.popup && gtk_widget_get_visible(folders.popup))
    if (GtkWidget* const entry = popup_entry(folders.popup)) g_signal_emit_by_name(entry, "changed");
  g_object_unref(view);
  return FALSE;
}

// Opens every folder once GTK's handling of the key that opened the popup
// is over, and searches again once the opened rows are measured: GTK
// scrolls to the row it finds, and scrolling over rows opened in the same
// pass leaves the dialog unpainted (GDK 2 drops the window from its list of
// windows to redraw).
gboolean open_folders_for_search(gpointer data) {
  GtkTreeView* const view = GTK_TREE_VIEW(data);
  Search_folders& folders = search_folders(view);
  folders.expanding = 0;
  if (folders.popup && gtk_widget_get_visible(folders.popup) && !folders.opened) {
    folders.model = gtk_tree_view_get_model(view);
    folders.open = open_paths(view);
    folders.opened = true;
    gtk_tree_view_expand_all(view);
    g_idle_add_full(G_PRIORITY_LOW, search_again, view, nullptr);
    return FALSE;
  }
  g_object_unref(view);
  return FALSE;
}

// The search's position function: has every folder opened, and puts the
// popup where GTK does, under the tree's bottom right corner, on the screen.
void place_search_popup(GtkTreeView* view, GtkWidget* popup, gpointer) {
  Search_folders& folders = search_folders(view);
  if (folders.popup != popup) {
    if (folders.popup) g_object_unref(folders.popup);
    folders.popup = GTK_WIDGET(g_object_ref(popup));
    g_signal_connect(popup, "hide", G_CALLBACK(on_search_popup_hidden), view);
  }
  if (!folders.opened && !folders.expanding) {
    g_object_ref(view);
    folders.expanding = g_idle_add(open_folders_for_search, view);
  }

  GdkWindow* const tree_window = gtk_widget_get_window(GTK_WIDGET(view));
  if (!tree_window) return;
  GdkScreen* const screen = gdk_drawable_get_screen(tree_window);
  gtk_widget_realize(popup);
  gint tree_x = 0, tree_y = 0, tree_width = 0, tree_height = 0;
  gdk_window_get_origin(tree_window, &tree_x, &tree_y);
  gdk_drawable_get_size(tree_window, &tree_width, &tree_height);
  GtkRequisition size;
  gtk_widget_size_request(popup, &size);
  const int screen_width = gdk_screen_get_width(screen), screen_height = gdk_screen_get_height(screen);
  int x = tree_x + tree_width - size.width, y = tree_y + tree_height;
  if (tree_x + tree_width > screen_width) x = screen_width - size.width;
  else if (x < 0) x = 0;
  if (y + size.height > screen_height) y = screen_height - size.height;
  else if (y < 0) y = 0;
  gtk_window_move(GTK_WINDOW(popup), x, y);
}

}  // namespace

void set_up_filter_search(GtkTreeView* view) {
  gtk_tree_view_set_enable_search(view, TRUE);
  gtk_tree_view_set_search_column(view, tree_column_text);
  gtk_tree_view_set_search_equal_func(view, filter_search_equal, nullptr, nullptr);
  gtk_tree_view_set_search_position_func(view, place_search_popup, nullptr, nullptr);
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
  const Open_folders open = open_folders(view);
  const unsigned int entry = get_current_filter();
  add_fave(entry);
  finish_fave_handler(view, open, entry, true);
}

void on_remove_fave_clicked(GtkTreeView* view, GtkButton*) {
  reset_button_parameters();
  hide_fave_editing();
  const Open_folders open = open_folders(view);
  const unsigned int entry = get_current_filter();
  // The removed fave's row is gone: no entry stays selected.
  finish_fave_handler(view, open, remove_fave(entry) ? 0 : entry, true);
}

void on_rename_fave(GtkWidget*, gpointer) {
  reset_button_parameters();
  Dialog_widgets& w = dialog_widgets();
  if (!w.rename_entry || !w.tree_view) return;
  const std::string text = gtk_entry_get_text(GTK_ENTRY(w.rename_entry));
  hide_fave_editing();
  const unsigned int entry = get_current_filter();
  const bool goes_through = rename_fave_would_change(entry, text.c_str());
  GtkTreeView* const view = GTK_TREE_VIEW(w.tree_view);
  const Open_folders open = open_folders(view);
  rename_fave(entry, text.c_str());
  // The renamed fave keeps its index (its row may move).
  if (goes_through) finish_fave_handler(view, open, entry, false);
}

}  // namespace nuxa_gimp
