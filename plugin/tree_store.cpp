// The filter tree's store, rebuilt at every reading of the definitions: the
// "Faves" folder row first, then the rows of the #@gui lines, sorted by their
// keys, then the faves under the "Faves" row.
#include "plugin/tree_store.h"

#include <cstring>

#include "plugin/definitions.h"
#include "plugin/favourites.h"
#include "plugin/state.h"

namespace nuxa_gimp {

GtkTreeStore* new_filter_tree_store() { return gtk_tree_store_new(3, G_TYPE_UINT, G_TYPE_STRING, G_TYPE_STRING); }

void build_filter_tree(void (*pulse)()) {
  Plugin_state& s = state();
  s.filter_tree_store = new_filter_tree_store();
  GtkTreeStore* const store = s.filter_tree_store;

  std::FILE* const faves = open_faves_file();
  s.faves_folder_row = GtkTreeIter();
  if (faves) {
    gtk_tree_store_append(store, &s.faves_folder_row, nullptr);
    gtk_tree_store_set(store, &s.faves_folder_row, tree_column_index, 0U, tree_column_text, "<b>Faves</b>",
                       tree_column_key, "#", -1);
    gchar* const path = gtk_tree_model_get_string_from_iter(GTK_TREE_MODEL(store), &s.faves_folder_row);
    s.folder_paths.insert(Kelm<char>(path, static_cast<unsigned int>(std::strlen(path) + 1), 1, 1, 1, false));
    g_free(path);
  }

  parse_definition_lines(store);

  gtk_tree_sortable_set_sort_func(GTK_TREE_SORTABLE(store), tree_column_index, compare_sort_keys, nullptr, nullptr);
  gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(store), tree_column_index, GTK_SORT_ASCENDING);
  if (pulse) pulse();
  s.first_fave_index = static_cast<int>(s.catalogue_size());
  if (faves) read_faves_file(faves);
}

unsigned int tree_row_index(GtkTreeModel* model, GtkTreeIter* row) {
  if (!model || !row) return 0;
  guint index = 0;
  gtk_tree_model_get(model, row, tree_column_index, &index, -1);
  return index;
}

}  // namespace nuxa_gimp
