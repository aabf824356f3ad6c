// The filter tree's store: three columns (catalogue index, markup text, sort
// key), rebuilt at every reading of the filter definitions: the "Faves"
// folder row, the rows of the #@gui lines, the sort order, then the faves.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace nuxa_gimp {

// Columns of state().filter_tree_store.
enum Filter_tree_column : gint {
  tree_column_index = 0,  // G_TYPE_UINT: catalogue index, 0 for folder rows
  tree_column_text = 1,   // G_TYPE_STRING: the row's text, shown as markup
  tree_column_key = 2     // G_TYPE_STRING: the row's sort key
};

// A new, empty store of the three columns (one reference, the caller's).
GtkTreeStore* new_filter_tree_store();

// Builds state().filter_tree_store from state().definitions_text (the old
// store must have been released): creates the store; when the favourites
// file exists, appends the top-level row "<b>Faves</b>" (index 0, key "#"),
// keeps it as state().faves_folder_row and adds its path to
// state().folder_paths; parses the #@gui lines into catalogue entries and
// rows; sets the sort function compare_sort_keys on column 0 and sorts
// ascending; sets state().first_fave_index to the catalogue size; then
// reads the faves into further entries and rows under the "Faves" row.
// pulse, when not null, is called once after the sorting (progress).
void build_filter_tree(void (*pulse)());

// The catalogue index of a row (0 for folder rows and for a null row).
unsigned int tree_row_index(GtkTreeModel* model, GtkTreeIter* row);

// The path string of the row of catalogue entry `entry` in
// state().filter_tree_store; empty for entry 0 and for an entry without row.
std::string entry_tree_path(unsigned int entry);

// Makes entry current (0 when it is not a catalogue index) and stores the
// path of its row as nuxa_current_treepath (empty for 0): the selection that
// a rebuild of the store keeps.
void select_entry(unsigned int entry);

// What names a catalogue entry across readings of the definitions, which
// may renumber the entries: its name, command, preview command and whether
// it is a fave.
struct Entry_identity {
  std::string name, command, preview;
  bool is_fave = false;
};
Entry_identity entry_identity(unsigned int entry);
// The first entry of that identity in the catalogue, 0 when there is none
// (or for the identity of entry 0).
unsigned int find_entry(const Entry_identity& identity);

}  // namespace nuxa_gimp
