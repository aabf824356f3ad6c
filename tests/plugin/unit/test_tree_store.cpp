// The filter tree's store after a reading: its three columns, the "Faves"
// folder row (first among the folders, after those whose name begins with
// "!"), the faves under it in key order, folder_paths, and no "Faves" row
// without a favourites file. The #@gui lines themselves are tested with the
// definitions.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fake_host.h"
#include "plugin/definitions.h"
#include "plugin/favourites.h"
#include "plugin/state.h"
#include "plugin/tree_store.h"

using namespace nuxa_gimp;

namespace {

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The store's rows, depth first, as "indent text[index]{key}".
void rows(GtkTreeModel* model, GtkTreeIter* parent, int depth, std::vector<std::string>& out) {
  GtkTreeIter row;
  for (gboolean ok = gtk_tree_model_iter_children(model, &row, parent); ok; ok = gtk_tree_model_iter_next(model, &row)) {
    gchar* text = nullptr;
    gchar* key = nullptr;
    gtk_tree_model_get(model, &row, tree_column_text, &text, tree_column_key, &key, -1);
    out.push_back(std::string(static_cast<std::size_t>(2 * depth), ' ') + text + "[" +
                  std::to_string(tree_row_index(model, &row)) + "]{" + key + "}");
    g_free(text);
    g_free(key);
    rows(model, &row, depth + 1, out);
  }
}

std::vector<std::string> store_rows() {
  std::vector<std::string> out;
  GtkTreeModel* const model = GTK_TREE_MODEL(state().filter_tree_store);
  rows(model, nullptr, 0, out);
  return out;
}

class PluginTreeStore : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin_test::reset_host();
    source = plugin_test::resources_path() + "tree_definitions.nuxa";
    // The file names itself as the only (update) source of the next readings.
    const std::string text = "#@nuxa\ngui_filter_sources :\n  skip ${1=0}\n  ({'" + source + "'},1)\n"
                             "#@gui _<b>Zeta</b>\n#@gui Wave : wave\n"
                             "#@gui _!First\n#@gui Top : top\n"
                             "#@gui _<b>Alpha</b>\n#@gui Blur : blur\n";
    write_file(source, text);
    state().definitions_text.assign(text.c_str(), static_cast<unsigned int>(text.size() + 1), 1, 1, 1);
  }
  void TearDown() override {
    plugin_test::remove_resource("gui_faves");
    std::remove(source.c_str());
    plugin_test::reset_host();
  }
  std::string source;
};

}  // namespace

TEST_F(PluginTreeStore, FavesFolderAndSortedRows) {
  write_file(faves_file_path(), "{zz}{Wave}{wave}{_none_}\n{<i>aa</i>}{Blur}{blur}{_none_}\n");
  read_filter_definitions(false, true);
  const Plugin_state& s = state();
  ASSERT_TRUE(s.filter_tree_store);
  GtkTreeModel* const model = GTK_TREE_MODEL(s.filter_tree_store);
  ASSERT_EQ(gtk_tree_model_get_n_columns(model), 3);
  EXPECT_EQ(gtk_tree_model_get_column_type(model, tree_column_index), G_TYPE_UINT);
  EXPECT_EQ(gtk_tree_model_get_column_type(model, tree_column_text), G_TYPE_STRING);
  EXPECT_EQ(gtk_tree_model_get_column_type(model, tree_column_key), G_TYPE_STRING);

  EXPECT_EQ(s.first_fave_index, 4);
  EXPECT_EQ(s.catalogue_size(), 6U);
  EXPECT_EQ(store_rows(), (std::vector<std::string>{"First[0]{!First}", "  Top[2]{Top}", "<b>Faves</b>[0]{#}",
                                                    "  <i>aa</i>[5]{aa</i>}", "  zz[4]{zz}",
                                                    "<b>Alpha</b>[0]{$Alpha</b>}", "  Blur[3]{Blur}",
                                                    "<b>Zeta</b>[0]{$Zeta</b>}", "  Wave[1]{Wave}"}));
  // folder_paths: the "Faves" folder's path first, then the folders in the
  // order of their lines (paths taken when each row was made).
  ASSERT_EQ(s.folder_paths.width, 4U);
  EXPECT_STREQ(s.folder_paths[0].data, "0");
  GtkTreeIter faves;
  ASSERT_TRUE(gtk_tree_model_get_iter_from_string(model, &faves, "1"));
  gchar* const path = gtk_tree_model_get_string_from_iter(model, &state().faves_folder_row);
  EXPECT_STREQ(path, "1");  // the kept row follows the sorting
  g_free(path);
}

TEST_F(PluginTreeStore, NoFavesFileNoFavesFolder) {
  plugin_test::remove_resource("gui_faves");
  read_filter_definitions(false, true);
  EXPECT_EQ(store_rows(), (std::vector<std::string>{"First[0]{!First}", "  Top[2]{Top}", "<b>Alpha</b>[0]{$Alpha</b>}",
                                                    "  Blur[3]{Blur}", "<b>Zeta</b>[0]{$Zeta</b>}", "  Wave[1]{Wave}"}));
  EXPECT_EQ(state().folder_paths.width, 3U);
  EXPECT_EQ(state().first_fave_index, 4);
  EXPECT_EQ(tree_row_index(nullptr, nullptr), 0U);
}
