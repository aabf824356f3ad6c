// The dialog's filter tree: restoring the view after each rebuild of the
// store, the expand/collapse button, the selection and activation of rows,
// and the fave buttons around the favourites file.
#pragma once

#include <gtk/gtk.h>

namespace nuxa_gimp {

void update_filter_tree_view(GtkTreeView* view);
void on_tree_mode_clicked(GtkTreeView* view, GtkButton* button);
void on_filter_selected(GtkTreeView* view, gpointer);
void on_filter_row_activated(GtkTreeView* view, GtkTreePath*, GtkTreeViewColumn*, gpointer);

void on_add_fave_clicked(GtkTreeView* view, GtkButton* button);
void on_remove_fave_clicked(GtkTreeView* view, GtkButton* button);
void on_rename_fave(GtkWidget* widget, gpointer);

}  // namespace nuxa_gimp
