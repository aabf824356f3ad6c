// The filter tree's store, rebuilt at every reading of the definitions: the
// "Faves" folder row first, then the rows of the #@gui lines, sorted by their
// keys, then the faves under the "Faves" row.
#include "plugin/tree_store.h"

#include <cstring>

#include "plugin/definitions.h"
#include "plugin/favourites.h"
#include "plugin/settings.h"
#include "plugin/state.h"

namespace nuxa_gimp {

GtkTreeStore* new_filter_tree_store() { return gtk_tree_store_new(3, G_TYPE_UINT, G_TYPE_STRING, G_TYPE_STRING); }

void build_filter_tree(void (*pulse)()) {
  Plugin_state& s = state();
  // The member is overwritten without an unref, hence the need to release the old store first.
  s.filter_tree_store = new_filter_tree_store();
  GtkTreeStore* const store = s.filter_tree_store;

  std::FILE* const faves = open_faves_file();
  // An iterator belongs to one store; clearing it drops the row of the previous one when there is
  // no faves file.
  s.faves_folder_row = GtkTreeIter();
  if (faves) {
    gtk_tree_store_append(store, &s.faves_folder_row, nullptr);
    gtk_tree_store_set(store, &s.faves_folder_row, tree_column_index, 0U, tree_column_text, "<b>Faves</b>",
                       tree_column_key, "#", -1);
    // The store holds only this row so far, so the path is "0".
    gchar* const path = gtk_tree_model_get_string_from_iter(GTK_TREE_MODEL(store), &s.faves_folder_row);
    // The length counts the terminating zero, because folder_paths entries are read back as C
    // strings.
    s.folder_paths.insert(Kelm<char>(path, static_cast<unsigned int>(std::strlen(path) + 1), 1, 1, 1, false));
    g_free(path);
  }

  parse_definition_lines(store);

  gtk_tree_sortable_set_sort_func(GTK_TREE_SORTABLE(store), tree_column_index, compare_sort_keys, nullptr, nullptr);
  // Choosing the sort column sorts the rows at once, so the function must be set before it.
  // Iterators of a GtkTreeStore survive sorting, which keeps faves_folder_row usable for the faves
  // read below.
  gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(store), tree_column_index, GTK_SORT_ASCENDING);
  if (pulse) pulse();
  // Taken between the two readings, this splits the catalogue: with a size of 501, filters have
  // indices 1 to 500 and the first fave gets 501.
  s.first_fave_index = static_cast<int>(s.catalogue_size());
  if (faves) read_faves_file(faves);
}

unsigned int tree_row_index(GtkTreeModel* model, GtkTreeIter* row) {
  if (!model || !row) return 0;
  guint index = 0;
  gtk_tree_model_get(model, row, tree_column_index, &index, -1);
  return index;
}

namespace {

struct Row_search {
  unsigned int entry;
  std::string path;
};

gboolean find_entry_row(GtkTreeModel* model, GtkTreePath* path, GtkTreeIter* row, gpointer data) {
  Row_search& search = *static_cast<Row_search*>(data);
  // FALSE lets gtk_tree_model_foreach go on; the TRUE below stops it at the first match.
  if (tree_row_index(model, row) != search.entry) return FALSE;
  gchar* const text = gtk_tree_path_to_string(path);
  search.path = text ? text : "";
  g_free(text);
  return TRUE;
}

}  // namespace

std::string entry_tree_path(unsigned int entry) {
  Row_search search = {entry, std::string()};
  // Folder rows carry index 0, so a search for entry 0 would stop at a folder; it is skipped
  // instead.
  if (entry && state().filter_tree_store)
    gtk_tree_model_foreach(GTK_TREE_MODEL(state().filter_tree_store), find_entry_row, &search);
  return search.path;
}

void select_entry(unsigned int entry) {
  set_current_filter(entry);
  // The filter is read back rather than using entry, as set_current_filter may have replaced an
  // invalid index by 0. The path is looked up in the present store, so the store must be built
  // before this call.
  set_stored_text("nuxa_current_treepath", entry_tree_path(get_current_filter()).c_str());
}

Entry_identity entry_identity(unsigned int entry) {
  const Plugin_state& s = state();
  Entry_identity identity;
  // Index 0 and indices past the end give the empty identity, which find_entry maps back to 0.
  if (!entry || entry >= s.catalogue_size()) return identity;
  // A list shorter than the catalogue, or a null item, reads as an empty text.
  auto text = [&](const KelmList<char>& list) { return entry < list.width && list[entry].data ? list[entry].data : ""; };
  identity.name = text(s.filter_names);
  identity.command = text(s.filter_commands);
  identity.preview = text(s.filter_preview_commands);
  identity.is_fave = static_cast<int>(entry) >= s.first_fave_index;
  return identity;
}

unsigned int find_entry(const Entry_identity& identity) {
  if (identity.name.empty() && identity.command.empty()) return 0;
  const Plugin_state& s = state();
  for (unsigned int i = 1; i < s.catalogue_size(); ++i) {
    const Entry_identity other = entry_identity(i);
    // Comparing is_fave keeps a fave apart from a filter with the same texts; among full
    // duplicates the lowest index wins.
    if (other.is_fave == identity.is_fave && other.name == identity.name && other.command == identity.command &&
        other.preview == identity.preview)
      return i;
  }
  return 0;
}

}  // namespace nuxa_gimp
