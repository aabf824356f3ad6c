// Favourites: the naming of new faves with their counter, the file's codes
// for "}" and line feeds, long values and lines, empty values, faves that
// match no filter, malformed lines, renaming, removing the last fave, the
// rewrite through a temporary file, and the current entry and stored values
// kept across fave changes.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fake_host.h"
#include "plugin/definitions.h"
#include "plugin/favourites.h"
#include "plugin/settings.h"
#include "plugin/state.h"
#include "plugin/tree_store.h"

using namespace nuxa_gimp;

namespace {

// The filter definitions: one update source whose file also defines the
// command that names the sources (every reading hands the definitions to the
// next run of that command), so that the built-in library is not read.
std::string definitions(const std::string& path) {
  return "#@nuxa\n"
         "gui_filter_sources :\n  skip ${1=0}\n"
         "  ({'" + path + "'},1)\n"
         "#@gui _<b>Tests</b>\n"
         "#@gui Blur : blur_cmd, blur_preview(1)\n"
         "#@gui : Amount = float(1,0,10), Text = text(\"a\")\n"
         "#@gui Sharpen : sharpen_cmd, sharpen_preview\n";
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

class PluginFavourites : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin_test::reset_host();
    source = plugin_test::resources_path() + "test_definitions.nuxa";
    const std::string text = definitions(source);
    write_file(source, text);
    plugin_test::remove_resource("gui_faves");
    state().definitions_text.assign(text.c_str(), static_cast<unsigned int>(text.size() + 1), 1, 1, 1);
    read_filter_definitions(false, true);
    ASSERT_EQ(state().first_fave_index, 3);
  }
  void TearDown() override {
    plugin_test::remove_resource("gui_faves");
    std::remove(source.c_str());
    plugin_test::reset_host();
  }

  std::vector<std::string> fave_names() const {
    std::vector<std::string> names;
    const Plugin_state& s = state();
    for (unsigned int i = static_cast<unsigned int>(s.first_fave_index); i < s.catalogue_size(); ++i)
      names.push_back(s.filter_names[i].data);
    return names;
  }
  unsigned int entry_named(const std::string& name) const {
    const Plugin_state& s = state();
    for (unsigned int i = 1; i < s.catalogue_size(); ++i)
      if (name == s.filter_names[i].data) return i;
    return 0;
  }
  std::string faves() const { return read_file(faves_file_path()); }

  std::string source;
};

}  // namespace

TEST_F(PluginFavourites, NamesCountFavesOfTheSameName) {
  const unsigned int blur = entry_named("Blur");
  ASSERT_EQ(blur, 1U);
  EXPECT_TRUE(add_fave(blur));
  EXPECT_TRUE(add_fave(entry_named("Blur")));
  EXPECT_EQ(fave_names(), (std::vector<std::string>{"Blur", "Blur (1)"}));
  // From the fave "Blur (1)": its counter goes on, past "Blur".
  EXPECT_TRUE(add_fave(entry_named("Blur (1)")));
  EXPECT_EQ(fave_names(), (std::vector<std::string>{"Blur", "Blur (1)", "Blur (2)"}));
  EXPECT_EQ(faves(),
            "{Blur}{Blur}{blur_cmd}{blur_preview}\n{Blur (1)}{Blur}{blur_cmd}{blur_preview}\n"
            "{Blur (2)}{Blur (1)}{blur_cmd}{blur_preview}\n");
  // Faves copy their filter's command, parameters and preview ratio.
  const Plugin_state& s = state();
  const unsigned int fave = static_cast<unsigned int>(s.first_fave_index);
  EXPECT_STREQ(s.filter_commands[fave].data, "blur_cmd");
  EXPECT_STREQ(s.filter_parameters[fave].data, s.filter_parameters[blur].data);
  EXPECT_EQ(s.preview_ratios[fave][0], 1.0);
  // No temporary file is left behind.
  DIR* const dir = opendir(plugin_test::resources_path().c_str());
  ASSERT_TRUE(dir);
  for (dirent* e = readdir(dir); e; e = readdir(dir)) EXPECT_NE(std::string(e->d_name).find("gui_faves."), 0U);
  closedir(dir);
}

TEST_F(PluginFavourites, CountingFollowsTheFileOrderInOnePass) {
  write_file(faves_file_path(),
             "{Blur (1)}{Blur}{blur_cmd}{blur_preview}\n{Blur}{Blur}{blur_cmd}{blur_preview}\n");
  read_filter_definitions(false, false);
  EXPECT_TRUE(add_fave(entry_named("Blur")));
  EXPECT_EQ(fave_names(), (std::vector<std::string>{"Blur (1)", "Blur", "Blur (1)"}));
}

TEST_F(PluginFavourites, ValuesRoundTrip) {
  const unsigned int blur = entry_named("Blur");
  const std::string long_value(5000, 'v');
  const std::vector<std::string> values = {"a}b{c", "line 1\nline 2", "", long_value + "}", "last"};
  for (unsigned int j = 0; j < values.size(); ++j) set_filter_parameter(blur, j, values[j].c_str());
  set_filter_nbparams(blur, static_cast<unsigned int>(values.size()));
  ASSERT_TRUE(add_fave(blur));

  // In the file: "}" as byte 25, line feeds as byte 29, one line per fave.
  const std::string expected = "{Blur}{Blur}{blur_cmd}{blur_preview}{a\x19" "b{c}{line 1\x1dline 2}{}{" + long_value +
                               "\x19}{last}\n";
  EXPECT_EQ(faves(), expected);

  // The reading (a line of more than 4 KiB, read whole) gives them back.
  const unsigned int fave = static_cast<unsigned int>(state().first_fave_index);
  ASSERT_EQ(fave_names(), (std::vector<std::string>{"Blur"}));
  EXPECT_EQ(get_filter_nbparams(fave), values.size());
  for (unsigned int j = 0; j < values.size(); ++j) EXPECT_EQ(get_fave_parameter(fave, j).data, values[j]) << j;
  EXPECT_EQ(std::string(state().fave_lines[0].data), expected.substr(0, expected.size() - 1));
}

TEST_F(PluginFavourites, UnmatchedAndMalformedLines) {
  write_file(faves_file_path(),
             "\n   {Lost}{Blur}{other_cmd}{blur_preview}{1}\n"
             "{Broken}{Blur}\n"
             "{Fine}{Sharpen}{sharpen_cmd}{sharpen_preview}\n");
  read_filter_definitions(false, false);
  EXPECT_EQ(fave_names(), (std::vector<std::string>{"Lost", "Fine"}));
  const Plugin_state& s = state();
  const unsigned int lost = static_cast<unsigned int>(s.first_fave_index);
  EXPECT_STREQ(s.filter_commands[lost].data, "_none_");
  EXPECT_STREQ(s.filter_preview_commands[lost].data, "_none_");
  EXPECT_EQ(s.preview_ratios[lost][0], 0.0);
  EXPECT_EQ(s.preview_ratios[lost][1], 0.0);
  EXPECT_EQ(get_filter_nbparams(lost), 0U);
  const std::string note = s.filter_parameters[lost].data;
  EXPECT_EQ(note.find("note = note{\"<span foreground=\"red\"><b>Warning: </b></span>"), 0U);
  // The name and the preview command are those of Blur; the command of none.
  EXPECT_NE(note.find("'<span foreground=\"purple\">Blur</span>' as the entry name (recognized, associated to "
                      "<i>blur_cmd, blur_preview</i>)."),
            std::string::npos);
  EXPECT_NE(note.find("'<span foreground=\"purple\">other_cmd</span>' as the command to compute the filter "
                      "(<b>not recognized</b>)."),
            std::string::npos);
  EXPECT_NE(note.find("'<span foreground=\"purple\">blur_preview</span>' as the command to preview the filter "
                      "(recognized, associated to <i>Blur, blur_cmd</i>)."),
            std::string::npos);

  // The next rewrite leaves the malformed line out.
  EXPECT_TRUE(remove_fave(entry_named("Fine")));
  EXPECT_EQ(faves(), "{Lost}{Blur}{other_cmd}{blur_preview}{1}\n");
}

TEST_F(PluginFavourites, RenameKeepsTheRestOfTheLine) {
  set_filter_parameter(1, 0, "7");
  set_filter_nbparams(1, 1);
  ASSERT_TRUE(add_fave(1));
  ASSERT_TRUE(add_fave(entry_named("Sharpen")));
  const unsigned int fave = static_cast<unsigned int>(state().first_fave_index);
  EXPECT_TRUE(rename_fave(fave, "A & <b>}"));
  EXPECT_EQ(faves(), "{A &amp; &lt;b&gt;\x19}{Blur}{blur_cmd}{blur_preview}{7}\n"
                     "{Sharpen}{Sharpen}{sharpen_cmd}{sharpen_preview}\n");
  EXPECT_EQ(fave_names(), (std::vector<std::string>{"A &amp; &lt;b&gt;}", "Sharpen"}));
  EXPECT_EQ(entry_named("A &amp; &lt;b&gt;}"), fave);  // same index
  EXPECT_STREQ(get_fave_parameter(fave, 0).data, "7");

  // An empty name, or an entry that is not a fave, changes nothing.
  const std::string before = faves();
  EXPECT_FALSE(rename_fave_would_change(fave, ""));
  EXPECT_FALSE(rename_fave(fave, ""));
  EXPECT_FALSE(rename_fave(1, "Other"));
  EXPECT_FALSE(rename_fave(0, "Other"));
  EXPECT_EQ(faves(), before);
}

TEST_F(PluginFavourites, RemovingTheLastFaveDeletesTheFile) {
  ASSERT_TRUE(add_fave(1));
  ASSERT_TRUE(add_fave(2));
  EXPECT_FALSE(remove_fave(1));  // a filter, not a fave
  EXPECT_TRUE(remove_fave(static_cast<unsigned int>(state().first_fave_index)));
  EXPECT_EQ(fave_names(), (std::vector<std::string>{"Sharpen"}));
  EXPECT_TRUE(remove_fave(static_cast<unsigned int>(state().first_fave_index)));
  struct stat status;
  EXPECT_NE(stat(faves_file_path().c_str(), &status), 0);
  EXPECT_TRUE(fave_names().empty());
  EXPECT_EQ(state().folder_paths.width, 1U);  // no "Faves" folder, only "Tests"
  EXPECT_FALSE(add_fave(0));
}

TEST_F(PluginFavourites, AFileThatCannotBeWrittenIsLeftAlone) {
  ASSERT_TRUE(add_fave(1));
  const unsigned int n = state().catalogue_size();
  // A folder in place of the file: the rename over it fails.
  plugin_test::remove_resource("gui_faves");
  ASSERT_EQ(mkdir(faves_file_path().c_str(), 0700), 0);
  write_file(faves_file_path() + "/keep", "x");
  EXPECT_FALSE(add_fave(1));
  EXPECT_EQ(state().catalogue_size(), n);  // not read again
  EXPECT_EQ(read_file(faves_file_path() + "/keep"), "x");
  std::remove((faves_file_path() + "/keep").c_str());
  rmdir(faves_file_path().c_str());
}

// Adding and removing faves keeps the current entry and every stored value
// (the new fave gets its entry's values; removing moves the values of the
// later faves down by one), and the kept entry is found again in the
// rebuilt tree: the "Faves" folder sorts first, before "Tests".
TEST_F(PluginFavourites, FaveChangesKeepTheCurrentEntryAndStoredValues) {
  EXPECT_FALSE(has_download_source());  // a file source only: no update source is set
  set_filter_parameter(1, 0, "7");
  set_filter_parameter(1, 1, "\"a\"");
  set_filter_nbparams(1, 2);
  set_current_filter(1);
  ASSERT_TRUE(add_fave(1));
  EXPECT_EQ(get_current_filter(), 1U);
  EXPECT_STREQ(get_filter_parameter(1, 0).data, "7");
  EXPECT_STREQ(get_filter_parameter(3, 0).data, "7");
  EXPECT_STREQ(get_filter_parameter(3, 1).data, "\"a\"");
  set_filter_parameter(1, 0, "8");
  ASSERT_TRUE(add_fave(1));
  ASSERT_EQ(fave_names(), (std::vector<std::string>{"Blur", "Blur (1)"}));
  EXPECT_STREQ(get_filter_parameter(3, 0).data, "7");
  EXPECT_STREQ(get_filter_parameter(4, 0).data, "8");
  EXPECT_EQ(get_current_filter(), 1U);

  select_entry(1);
  EXPECT_STREQ(get_stored_text("nuxa_current_treepath").data, "1:0");
  select_entry(4);
  EXPECT_STREQ(get_stored_text("nuxa_current_treepath").data, "0:1");
  EXPECT_EQ(find_entry(entry_identity(4)), 4U);
  EXPECT_EQ(find_entry(entry_identity(2)), 2U);

  ASSERT_TRUE(remove_fave(3));
  EXPECT_EQ(fave_names(), (std::vector<std::string>{"Blur (1)"}));
  EXPECT_STREQ(get_filter_parameter(3, 0).data, "8");
  EXPECT_STREQ(get_filter_parameter(4, 0).data, "");
  EXPECT_STREQ(get_filter_parameter(1, 0).data, "8");
  // The fave of index 4 is now the fave of index 3, found by its identity.
  EXPECT_EQ(find_entry(Entry_identity{"Blur (1)", "blur_cmd", "blur_preview", true}), 3U);
  EXPECT_EQ(find_entry(Entry_identity{"Blur", "blur_cmd", "blur_preview", true}), 0U);
  select_entry(0);
  EXPECT_EQ(get_current_filter(), 0U);
  EXPECT_STREQ(get_stored_text("nuxa_current_treepath").data, "");
}
