// Filter definitions: the reading of the definition sources into the joined
// definitions text and the filter catalogue, the #@gui line format, the sort
// keys of the filter tree's rows and their comparison.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "kelm/core/list.h"

namespace nuxa_gimp {

using kelm_library::Kelm;
using kelm_library::KelmList;

// Rebuilds the catalogue and the definitions text from the definition
// sources; returns the sources that failed to download.
KelmList<char> read_filter_definitions(bool network, bool silent);
// Did the last reading's sources name any URL to download (the update
// source among them)?
bool has_download_source();

// Empties the catalogue down to entry 0 (no filter), and the folder paths
// and fave lines.
void reset_catalogue();
// Appends the catalogue entries of the #@gui lines of the definitions text
// (and, when store is not null, the rows of the filter tree) and counts the
// filters outside the "Testing" folder.
void parse_definition_lines(GtkTreeStore* store);

// The sort key of a tree row whose name is given as written in its line.
Kelm<char> make_sort_key(const char* name, bool is_folder);
// Case-insensitive comparison of two sort keys (null: no key).
int compare_sort_key_texts(const char* a, const char* b);
// The tree store's sort function: compares the rows' keys (column 2).
gint compare_sort_keys(GtkTreeModel* model, GtkTreeIter* a, GtkTreeIter* b, gpointer user_data);

// The definitions text of a source's bytes: a serialized list gives the
// text of its first image; other bytes are the text, except for an update
// source, whose text must begin (after blanks) with "#@nuxa". False when the
// bytes are refused; a damaged serialized list raises the library's
// exception.
bool definitions_source_text(const std::string& bytes, bool is_update, std::string& text);

// The file of the resources folder that a URL source is downloaded to.
std::string source_destination(const char* url);
// Does the source text name a URL (http:// or https://, in any case)?
bool is_url_source(const char* source);

}  // namespace nuxa_gimp
