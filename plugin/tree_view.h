// The dialog's filter tree: restoring the view after each rebuild of the
// store, the expand/collapse button, the selection and activation of rows,
// and the fave buttons around the favourites file.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace nuxa_gimp {

void update_filter_tree_view(GtkTreeView* view);

// The open rows of the tree, each as the texts of the rows on its path, so
// that a rebuilt store can show them open again.
typedef std::vector<std::vector<std::string>> Open_folders;
Open_folders open_folders(GtkTreeView* view);
// Gives the view the rebuilt store state().filter_tree_store, restored
// (update_filter_tree_view), with the rows that were open (taken before the
// rebuild) open again and `entry` current, selected and in view (none for
// 0).
void show_rebuilt_tree(GtkTreeView* view, const Open_folders& open, unsigned int entry);
// The width that shows every name of the tree whole, between the two
// bounds (beyond the maximum, names end with an ellipsis).
int filter_tree_width(GtkTreeView* view, int minimum, int maximum);
// "query-tooltip" of the tree view: a name cut by the ellipsis, whole.
gboolean on_tree_query_tooltip(GtkWidget* widget, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip, gpointer);

// Type-ahead search in the tree: typing finds a filter by a part of its
// name (case and accents ignored), in closed folders too, and selects it.
void set_up_filter_search(GtkTreeView* view);

void on_tree_mode_clicked(GtkTreeView* view, GtkButton* button);
void on_filter_selected(GtkTreeView* view, gpointer);
void on_filter_row_activated(GtkTreeView* view, GtkTreePath*, GtkTreeViewColumn*, gpointer);

void on_add_fave_clicked(GtkTreeView* view, GtkButton* button);
void on_remove_fave_clicked(GtkTreeView* view, GtkButton* button);
void on_rename_fave(GtkWidget* widget, gpointer);

}  // namespace nuxa_gimp
