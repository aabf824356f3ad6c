// The filter tree's type-ahead search: the form names are compared in
// (case folded, accents dropped), and the filters of the built-in library's
// tree that a typed part of a name finds through the tree's model, in every
// folder (the model holds the rows of closed folders as well).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_host.h"
#include "plugin/definitions.h"
#include "plugin/favourites.h"
#include "plugin/markup.h"
#include "plugin/state.h"
#include "plugin/tree_search.h"
#include "plugin/tree_store.h"

using namespace nuxa_gimp;

TEST(PluginTreeSearch, FormOfTheComparedTexts) {
  const struct {
    const char* text;
    const char* form;
  } cases[] = {
      {"Cartoon", "cartoon"},
      {"TWIRL", "twirl"},
      {"Moir\xc3\xa9", "moire"},               // é: e and a combining accent, the accent dropped
      {"\xc3\x89MAIL", "email"},               // É
      {"Stra\xc3\x9f" "e", "strasse"},         // ß folds to ss
      {"Black & white", "black & white"},
      {"", ""},
      {"\xff" "abc", ""},                      // not UTF-8: matches nothing but the empty text
  };
  for (const auto& c : cases) EXPECT_EQ(search_form(c.text), c.form) << c.text;
}

namespace {

class PluginTreeSearchInLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin_test::reset_host();
    plugin_test::remove_resource("gui_faves");
    read_filter_definitions(false, true);  // the built-in library
    ASSERT_TRUE(state().filter_tree_store);
  }
  void TearDown() override { plugin_test::reset_host(); }

  // The plain names of the rows the tree's search finds for the typed text
  // (GTK's equal function returns false for a match), sorted.
  static std::vector<std::string> found(const char* typed) {
    std::vector<std::string> names;
    collect(GTK_TREE_MODEL(state().filter_tree_store), nullptr, typed, names);
    std::sort(names.begin(), names.end());
    return names;
  }

  static void collect(GtkTreeModel* model, GtkTreeIter* parent, const char* typed, std::vector<std::string>& names) {
    GtkTreeIter row;
    for (gboolean ok = gtk_tree_model_iter_children(model, &row, parent); ok; ok = gtk_tree_model_iter_next(model, &row)) {
      if (!filter_search_equal(model, tree_column_text, typed, &row, nullptr)) names.push_back(plain_name(model, &row));
      collect(model, &row, typed, names);
    }
  }

  static std::string plain_name(GtkTreeModel* model, GtkTreeIter* row) {
    gchar* markup = nullptr;
    gtk_tree_model_get(model, row, tree_column_text, &markup, -1);
    const std::string name = strip_markup(markup);
    g_free(markup);
    return name;
  }
};

}  // namespace

TEST_F(PluginTreeSearchInLibrary, PartsOfNamesFindTheirFilters) {
  typedef std::vector<std::string> Names;
  EXPECT_EQ(found("Cart"), Names{"Cartoon"});
  EXPECT_EQ(found("wood"), Names{"Woodcut"});
  EXPECT_EQ(found("Twirl"), Names{"Twirl"});
  EXPECT_EQ(found("TWI"), Names{"Twirl"});
  EXPECT_EQ(found("moire"), Names{"Moir\xc3\xa9"});  // written Moir&#233; in the library
  EXPECT_EQ(found("Moir\xc3\xa9"), Names{"Moir\xc3\xa9"});
  // In five folders, one of them inside a word.
  EXPECT_EQ(found("blur"), (Names{"Blurred frame", "Box blur", "Deblur", "Gaussian blur", "Lens blur", "Motion blur",
                                  "Zoom and spin blur"}));
  EXPECT_EQ(found("zzqx"), Names{});
}

TEST_F(PluginTreeSearchInLibrary, FoldersAreNotFound) {
  // "Artistic" and "Deformations" name folders only; "Frames" a folder and
  // no filter.
  EXPECT_EQ(found("Artistic"), std::vector<std::string>{});
  EXPECT_EQ(found("deformations"), std::vector<std::string>{});
  EXPECT_EQ(found("Frames &"), std::vector<std::string>{});
}

TEST_F(PluginTreeSearchInLibrary, EveryFilterIsFoundByItsNameInCapitals) {
  GtkTreeModel* const model = GTK_TREE_MODEL(state().filter_tree_store);
  unsigned int filters = 0;
  struct Walk {
    static void rows(GtkTreeModel* model, GtkTreeIter* parent, unsigned int& filters) {
      GtkTreeIter row;
      for (gboolean ok = gtk_tree_model_iter_children(model, &row, parent); ok;
           ok = gtk_tree_model_iter_next(model, &row)) {
        if (tree_row_index(model, &row)) {
          ++filters;
          gchar* const upper = g_utf8_strup(plain_name(model, &row).c_str(), -1);
          EXPECT_TRUE(filter_row_matches(model, &row, upper)) << upper;
          g_free(upper);
        }
        rows(model, &row, filters);
      }
    }
  };
  Walk::rows(model, nullptr, filters);
  EXPECT_EQ(filters + 1, state().catalogue_size());  // every catalogue entry but entry 0 has its row
}
