// The filter tree's type-ahead search: names compared case folded and
// without accents, so that "moire" finds "Moir&#233;".
#include "plugin/tree_search.h"

#include "plugin/markup.h"
#include "plugin/tree_store.h"

namespace nuxa_gimp {

// Full decomposition splits an accented letter into its base letter and combining marks, and the
// loop drops the marks: "É" folds to "é", splits into "e" and an accent, and leaves "e".
std::string search_form(const char* text) {
  // The GLib calls below need valid UTF-8, so null or malformed text ends here with an empty form.
  if (!text || !g_utf8_validate(text, -1, nullptr)) return std::string();
  gchar* const folded = g_utf8_casefold(text, -1);
  gchar* const decomposed = folded ? g_utf8_normalize(folded, -1, G_NORMALIZE_ALL) : nullptr;
  std::string form;
  for (const gchar* p = decomposed; p && *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (g_unichar_ismark(c)) continue;
    char bytes[6];
    // g_unichar_to_utf8 writes no terminating zero; its returned length bounds the append.
    form.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(c, bytes)));
  }
  g_free(decomposed);
  g_free(folded);
  return form;
}

bool filter_row_matches(GtkTreeModel* model, GtkTreeIter* row, const char* typed) {
  if (!tree_row_index(model, row)) return false;
  gchar* markup = nullptr;
  gtk_tree_model_get(model, row, tree_column_text, &markup, -1);
  const std::string name = search_form(strip_markup(markup).c_str());
  g_free(markup);
  // An empty form is found at position 0, so typed text made only of accents matches too.
  return name.find(search_form(typed)) != std::string::npos;
}

gboolean filter_search_equal(GtkTreeModel* model, gint, const gchar* key, GtkTreeIter* row, gpointer) {
  return !filter_row_matches(model, row, key);
}

}  // namespace nuxa_gimp
