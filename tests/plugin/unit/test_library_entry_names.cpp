// The names the development tools give the library's filters and folders
// (tools/library_entries.h, for the contact sheets) are the names the
// dialog shows: Pango's reading of the same markup is the reference.
#include <gtest/gtest.h>

#include <string>

#include "nuxa/nuxa.h"
#include "plugin/markup.h"
#include "tools/library_entries.h"

TEST(LibraryEntryNames, PlainTextAsTheDialogShowsIt) {
  const struct {
    const char* markup;
    const char* text;
  } cases[] = {{"Moir&#233;", "Moir\xc3\xa9"},
               {"Moir&#xE9;", "Moir\xc3\xa9"},
               {"<b>Black &amp; white</b>", "Black & white"},
               {"&lt;i&gt; &quot;q&quot; &apos;", "<i> \"q\" '"},
               {"&#8364;", "\xe2\x82\xac"}};
  for (const auto& c : cases) {
    EXPECT_EQ(library_entries::plain_text(c.markup), c.text) << c.markup;
    EXPECT_EQ(nuxa_gimp::strip_markup(c.markup), c.text) << c.markup;
  }
  EXPECT_EQ(library_entries::plain_text("a &# b &#xZZ;"), "a &# b &#xZZ;");  // not references

  // Every name of the built-in library, filters and folders.
  const std::vector<library_entries::Entry> entries =
      library_entries::parse_entries(nuxa::decompress_standard_library().data);
  ASSERT_GT(entries.size(), 200U);
  for (const library_entries::Entry& e : entries) {
    EXPECT_EQ(library_entries::plain_text(e.name), nuxa_gimp::strip_markup(e.name.c_str())) << e.name;
    for (const std::string& folder : e.folders)
      EXPECT_EQ(library_entries::plain_text(folder), nuxa_gimp::strip_markup(folder.c_str())) << folder;
  }
}
