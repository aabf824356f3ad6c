// The filter tree's type-ahead search: a filter row matches when the typed
// text is a part of its name, whatever the case and accents, the name read
// as the tree shows it (markup and entities decoded).
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace nuxa_gimp {

// The form texts are compared in: case folded, accents dropped.
std::string search_form(const char* text);

// Does the row of the filter tree's model match the typed text? Folder
// rows (catalogue index 0) never do; an empty text matches every filter.
bool filter_row_matches(GtkTreeModel* model, GtkTreeIter* row, const char* typed);

// The tree view's search equal function (GtkTreeViewSearchEqualFunc): false
// for a matching row, as GTK expects.
gboolean filter_search_equal(GtkTreeModel* model, gint column, const gchar* key, GtkTreeIter* row, gpointer);

}  // namespace nuxa_gimp
