// Favourites: named copies of a filter with a set of parameter values, one
// line each in the file gui_faves of the resources folder:
//   {fave name}{filter name}{command}{preview command}{value}{value}...
// A "}" inside a name or a value is stored as byte 25, a line feed inside a
// value as byte 29. The reading turns the lines into catalogue entries that
// follow the filters and rows under the tree's "Faves" folder; the add,
// remove and rename operations rewrite the whole file (through a temporary
// file and a rename) and read the filter definitions again.
#pragma once

#include <cstdio>
#include <string>

namespace nuxa_gimp {

// The favourites file's path (resources folder followed by "gui_faves").
std::string faves_file_path();

// Opens the favourites file for reading; null when it does not exist.
std::FILE* open_faves_file();

// Reads the opened favourites file (lines of any length) into catalogue
// entries first_fave_index and on, the fave_lines, the stored values
// nuxa_fave%u_parameter%u and nuxa_filter%u_nbparams, and rows under
// state().faves_folder_row of state().filter_tree_store (when there is a
// store); closes the file. Malformed lines are logged (verbosity 4 or more)
// and dropped. Called by build_filter_tree (tree_store.h).
void read_faves_file(std::FILE* file);

// The data side of the three fave buttons. Each works on the catalogue entry
// `entry` (the current filter, as get_current_filter() gives it), rewrites
// the favourites file and runs read_filter_definitions(false, false); it
// returns false when nothing was written (entry 0 or not a fave, an empty
// name, or a file that cannot be written: then "Unable to write fave file"
// is logged at verbosity 4 or more and the catalogue is not read again).
//
// The stored parameter values of the entries survive: adding gives the new
// fave (the last entry) the entry's values, removing moves the values of the
// entries after the fave down by one.
//
// The dialog's handlers (on_add_fave_clicked, on_remove_fave_clicked,
// on_rename_fave) do around these calls: reset_button_parameters(); hide the
// rename box and the remove-fave button; note the tree's open folders; call
// the function below with get_current_filter(); then the common ending: give
// the tree view state().filter_tree_store, keep the current entry (none
// after a removal) with the path of its new row (select_entry()),
// restore the view (update_filter_tree_view) and the open folders,
// build_parameter_widgets(false), and, for add and remove only,
// invalidate_preview(). For renaming, the common ending runs only when the
// function returned true or the file could not be written
// (rename_fave_would_change()).

// Adds a fave of the entry with its stored values; the new fave is named
// after the entry, with a counter " (n)" when that name is taken.
bool add_fave(unsigned int entry);
// Removes the fave; removing the last one deletes the file.
bool remove_fave(unsigned int entry);
// Renames the fave to the text (plain text: it is stored markup-escaped).
bool rename_fave(unsigned int entry, const char* text);
// Would rename_fave(entry, text) get past its checks (a fave, a name that is
// not empty once escaped)? The dialog runs its common ending then.
bool rename_fave_would_change(unsigned int entry, const char* text);


}  // namespace nuxa_gimp
