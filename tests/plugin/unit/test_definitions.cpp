// #@gui lines: folders, filters, parameter continuations, language lines,
// preview ratios, the "Testing" count, tree rows and their sort keys; and
// the reading of the definition sources.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fake_host.h"
#include "plugin/definitions.h"
#include "plugin/settings.h"
#include "plugin/state.h"

using namespace nuxa_gimp;

namespace {

void parse(const std::string& text, GtkTreeStore* store = nullptr) {
  // Starts from an empty catalogue, so that a test can parse several texts without one adding to
  // the other.
  reset_catalogue();
  state().definitions_text.assign(text.c_str(), static_cast<unsigned int>(text.size() + 1), 1, 1, 1);
  parse_definition_lines(store);
}

std::vector<std::string> texts(const KelmList<char>& list) {
  std::vector<std::string> v;
  // Tells an entry that holds no data, such as entry 0, from one that holds an empty text, such as
  // the parameters of Plain.
  for (unsigned int l = 0; l < list.width; ++l) v.emplace_back(list[l].data ? list[l].data : "<none>");
  return v;
}

std::string ratio(unsigned int entry) {
  const Kelm<double>& r = state().preview_ratios[entry];
  char text[64];
  // The first number is the ratio; the second is 1 after a plus, as in Deep's field, or where the
  // filter has no preview field.
  std::snprintf(text, sizeof(text), "%g,%g", r[0], r[1]);
  return text;
}

GtkTreeStore* new_store() { return gtk_tree_store_new(3, G_TYPE_UINT, G_TYPE_STRING, G_TYPE_STRING); }

// The store's rows, depth first, as "indent text[index]".
void rows(GtkTreeModel* model, GtkTreeIter* parent, int depth, std::vector<std::string>& out) {
  GtkTreeIter row;
  for (gboolean ok = gtk_tree_model_iter_children(model, &row, parent); ok; ok = gtk_tree_model_iter_next(model, &row)) {
    guint index = 0;
    gchar* text = nullptr;
    gtk_tree_model_get(model, &row, 0, &index, 1, &text, -1);
    out.push_back(std::string(static_cast<std::size_t>(2 * depth), ' ') + text + "[" + std::to_string(index) + "]");
    // gtk_tree_model_get hands out a copy of a string column, which the caller must free.
    g_free(text);
    rows(model, &row, depth + 1, out);
  }
}

// An indented line and one with a colon glued to #@gui add nothing. A leading underscore puts a
// folder at the top level, a folder without it nests in the current one, and a folder named twice
// is one row. The #@gui_fr line counts only in the test that stores that language.
const char* const library =
    "#@nuxa\n"
    "#@gui _<b>Patterns &amp; tiles</b>\n"
    "#@gui Tiles [faded] : tiles_fade, tiles_fade_preview(1)\n"
    "#@gui : X-tiles = int(2,1,10)\n"
    "#@gui : Y-tiles = int(3,1,10)\n"
    "#@gui Plain : plain\n"
    "#@gui <i>Sub folder</i>\n"
    "#@gui   Deep : deep, deep_preview(0.5)+, Size = float(1)\n"
    "#@gui_fr Profond : profond, profond_preview(0.5)\n"
    "  #@gui Indented : never\n"
    "#@gui: Glued : never\n"
    "#@gui _\n"
    "#@gui _!Important\n"
    "#@gui \"Quoted\" : quoted, quoted_preview(-2)\n"
    "#@gui _<b>Testing</b>\n"
    "#@gui Trial : trial, trial_preview(abc)\n"
    "#@gui _<b>Patterns &amp; tiles</b>\n"
    "#@gui Again : again, again_preview\n"
    "\n#@gui ________\n";

}  // namespace

TEST(PluginDefinitions, CatalogueEntries) {
  plugin_test::reset_host();
  parse(library);
  const Plugin_state& s = state();
  EXPECT_EQ(texts(s.filter_names),
            (std::vector<std::string>{"<none>", "Tiles [faded]", "Plain", "Deep", "Quoted", "Trial", "Again"}));
  EXPECT_EQ(texts(s.filter_commands),
            (std::vector<std::string>{"<none>", "tiles_fade", "plain", "deep", "quoted", "trial", "again"}));
  // Without a preview field the command is _none_. A ratio in parentheses is taken off only when
  // it reads as a number that is not negative, so (1) and (0.5)+ go while (-2) and (abc) stay.
  EXPECT_EQ(texts(s.filter_preview_commands),
            (std::vector<std::string>{"<none>", "tiles_fade_preview", "_none_", "deep_preview",
                                      "quoted_preview(-2)", "trial_preview(abc)", "again_preview"}));
  // Continuation lines are joined to their filter's text, each after a blank; parameters on the
  // filter's own line have none before them.
  EXPECT_EQ(texts(s.filter_parameters),
            (std::vector<std::string>{"<none>", " X-tiles = int(2,1,10) Y-tiles = int(3,1,10)", "", "Size = float(1)",
                                      "", "", ""}));
  EXPECT_EQ(ratio(1), "1,0");
  EXPECT_EQ(ratio(2), "-1,1");  // no preview field
  EXPECT_EQ(ratio(3), "0.5,1");
  EXPECT_EQ(ratio(4), "-1,0");  // a negative ratio keeps the field whole
  EXPECT_EQ(ratio(5), "-1,0");
  EXPECT_EQ(ratio(6), "-1,0");
  EXPECT_EQ(s.filters_outside_testing, 5);  // Trial lies under Testing
}

TEST(PluginDefinitions, LanguageLines) {
  plugin_test::reset_host();
  plugin_test::store_bytes("nuxa_locale", std::string("fr\0", 3));
  parse(library);
  // Entry 0, the six filters of the plain lines, and Profond, which comes after Deep as its line
  // does: 1 + 6 + 1 = 8.
  EXPECT_EQ(state().catalogue_size(), 8U);
  EXPECT_STREQ(state().filter_names[4].data, "Profond");
  EXPECT_EQ(ratio(4), "0.5,0");

  // A locale without lines of its own reads the "en" lines.
  plugin_test::store_bytes("nuxa_locale", std::string("de\0", 3));
  parse("#@gui_en English : en\n#@gui_de_x Other : x\n#@gui_fr French : fr\n");
  EXPECT_EQ(texts(state().filter_names), (std::vector<std::string>{"<none>", "English"}));
}

TEST(PluginDefinitions, ContinuationsAndLongLines) {
  plugin_test::reset_host();
  // Before any filter, a continuation goes to entry 0; after a filter
  // without parameters, the string begins with a blank.
  parse("#@gui : early\n#@gui F : f\n#@gui :  late  \n");
  EXPECT_EQ(texts(state().filter_parameters), (std::vector<std::string>{"early", " late"}));

  // A line longer than the line buffer is cut, its rest read as a new line.
  std::string text = "#@gui A : a\n#@gui " + std::string(262143 - 6, 'x') + "#@gui B : b\n";
  // The prefix of 6 characters and 262137 x's make up the 262143 that one reading takes, so the
  // cut falls exactly before the second #@gui, which then starts a line and adds B.
  parse(text);
  EXPECT_EQ(texts(state().filter_names), (std::vector<std::string>{"<none>", "A", "B"}));
}

TEST(PluginDefinitions, TreeRowsAndSorting) {
  plugin_test::reset_host();
  GtkTreeStore* const store = new_store();
  parse(library, store);
  // Sorting is asked on column 0, but compare_sort_keys decides the order, not the entry numbers
  // that the column holds.
  gtk_tree_sortable_set_sort_func(GTK_TREE_SORTABLE(store), 0, compare_sort_keys, nullptr, nullptr);
  gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(store), 0, GTK_SORT_ASCENDING);
  std::vector<std::string> out;
  rows(GTK_TREE_MODEL(store), nullptr, 0, out);
  // One folder row for both "Patterns & tiles" lines; "!Important" first.
  EXPECT_EQ(out, (std::vector<std::string>{"Important[0]", "  Quoted[4]", "<b>Patterns &amp; tiles</b>[0]",
                                           "  <i>Sub folder</i>[0]", "    Deep[3]", "  Again[6]", "  Plain[2]",
                                           "  Tiles [faded][1]", "<b>Testing</b>[0]", "  Trial[5]"}));
  // Only the folders at the top level count: Important, Patterns & tiles and Testing, not the
  // nested Sub folder.
  EXPECT_EQ(state().folder_paths.width, 3U);
  g_object_unref(store);
}

TEST(PluginDefinitions, SortKeys) {
  EXPECT_STREQ(make_sort_key("<i>Blur</i>", false).data, "Blur</i>");
  // Tags at the start are dropped and later ones stay; a folder gets a $ in front unless its name
  // begins with ! or is empty.
  EXPECT_STREQ(make_sort_key("<b><i>Deep", true).data, "$Deep");
  EXPECT_STREQ(make_sort_key("!Top", true).data, "!Top");
  EXPECT_STREQ(make_sort_key("", true).data, "");
  EXPECT_STREQ(make_sort_key(nullptr, false).data, "");

  // The leading marks set the groups: !, # and $ have the codes 33, 35 and 36, below those of the
  // letters.
  EXPECT_LT(compare_sort_key_texts("!Top", "#"), 0);   // before the faves folder
  EXPECT_LT(compare_sort_key_texts("#", "$Any"), 0);   // which is before every folder
  EXPECT_LT(compare_sort_key_texts("$Zeta", "alpha"), 0);
  EXPECT_EQ(compare_sort_key_texts("Blur", "bLUR"), 0);
  EXPECT_LT(compare_sort_key_texts("Blur", "Blurry"), 0);  // the shorter first
  EXPECT_LT(compare_sort_key_texts("\xc3\xa9t\xc3\xa9", "a"), 0);  // non-ASCII before ASCII
  EXPECT_LT(compare_sort_key_texts(nullptr, "a"), 0);
  EXPECT_EQ(compare_sort_key_texts(nullptr, nullptr), 0);
}

TEST(PluginDefinitions, UrlSourcesAndTheirFiles) {
  EXPECT_TRUE(is_url_source("HTTPS://example.org/update222.nuxa"));
  EXPECT_TRUE(is_url_source("http://x"));
  EXPECT_FALSE(is_url_source("/home/u/.nuxa"));
  EXPECT_FALSE(is_url_source("ftp://x"));
  EXPECT_EQ(source_destination("https://example.org/files/update222.nuxa"),
            plugin_test::resources_path() + "update222.nuxa");
  // Only the part after the last slash names the file, and ?, =, : and | each become an
  // underscore.
  EXPECT_EQ(source_destination("https://example.org/get?f=a:b|c"), plugin_test::resources_path() + "get_f_a_b_c");
}

TEST(PluginDefinitions, ReadingTheBuiltInLibrary) {
  plugin_test::reset_host();
  // A count that differs from the library's makes the reading see a changed catalogue and put the
  // stored current filter, set to 5 below, back to 0.
  set_nbfilters(42);
  set_current_filter(0);
  plugin_test::store_bytes("nuxa_current_filter", std::string("\x05\0\0\0", 4));
  const KelmList<char> failed = read_filter_definitions(false, true);
  EXPECT_EQ(failed.width, 0U);
  const Plugin_state& s = state();
  ASSERT_TRUE(s.definitions_text.data);
  const std::string text = s.definitions_text.data;
  EXPECT_NE(text.find("#@nuxa"), std::string::npos);
  EXPECT_NE(text.find("#@gui ________"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(get_nbfilters(), s.catalogue_size());
  // With no faves read, the first one would come right after the last filter.
  EXPECT_EQ(s.first_fave_index, static_cast<int>(s.catalogue_size()));
  EXPECT_EQ(get_stored_int("nuxa_current_filter", -1), 0);  // the catalogue size changed
}
