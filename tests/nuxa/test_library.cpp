// The built-in script library: the embedded buffer's layout, its text (the
// joined sources of nuxa/library), and its import into an interpreter.
#include <gtest/gtest.h>
#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "embedded/nuxa_standard_library.h"
#include "tests/nuxa/helpers.h"

namespace {

std::string library_folder() { return std::string(KELM_TEST_DATA) + "/../../nuxa/library"; }

// The sources joined as the build joins them: in name order, each followed
// by a line break.
std::string joined_sources() {
  std::vector<std::string> files;
  DIR* const dir = opendir(library_folder().c_str());
  if (!dir) return std::string();
  while (dirent* const e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".nx") == 0) files.push_back(name);
  }
  closedir(dir);
  std::sort(files.begin(), files.end());
  std::string text;
  for (const std::string& f : files) {
    std::ifstream in(library_folder() + "/" + f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    text += s.str() + "\n";
  }
  return text;
}

TEST(Library, EmbeddedBufferLayout) {
  using namespace kelm_library::embedded;
  const std::string buffer(reinterpret_cast<const char*>(nuxa_standard_library), nuxa_standard_library_size);
  const std::size_t first = buffer.find('\n'), second = buffer.find('\n', first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(buffer.substr(0, first + 1), "1 char little_endian\n");
  unsigned int w = 0, h = 0, d = 0, s = 0;
  unsigned long compressed = 0;
  ASSERT_EQ(std::sscanf(buffer.c_str() + first + 1, "%u %u %u %u #%lu", &w, &h, &d, &s, &compressed), 5);
  // One column of the text's characters, then exactly the zlib stream.
  EXPECT_EQ(w, 1U);
  EXPECT_EQ(h, joined_sources().size());
  EXPECT_EQ(d * s, 1U);
  EXPECT_EQ(compressed, buffer.size() - second - 1);
}

TEST(Library, TextIsTheJoinedSources) {
  const nuxa::Text& text = nuxa::decompress_standard_library();
  const std::string sources = joined_sources();
  ASSERT_FALSE(sources.empty());
  ASSERT_EQ(text.width, sources.size() + 1);
  EXPECT_EQ(text.data[sources.size()], 0);
  EXPECT_EQ(std::string(text.data), sources);
  EXPECT_EQ(&nuxa::decompress_standard_library(), &text);  // decompressed once
}

TEST(Library, ImportsWithoutErrorAndProvidesTheCommands) {
  std::unique_ptr<nuxa> interpreter(nuxa_test::bare());
  unsigned int count_new = 0, count_replaced = 0;
  ASSERT_NO_THROW(interpreter->import_commands(nuxa::decompress_standard_library().data, "library", &count_new,
                                               &count_replaced));
  EXPECT_EQ(count_replaced, 0U);
  EXPECT_EQ(interpreter->command_count(), count_new);
  const char* const names[] = {"axes", "divide", "eikonal", "h", "gui_filter_sources", "_help_axes", "_help_divide",
                               "_help_eikonal", "_help_h", "_help_gui_filter_sources"};
  unsigned int slot = 0, position = 0;
  for (const char* name : names) EXPECT_TRUE(interpreter->find_command(name, slot, position)) << name;
  // The interpreter built with the library knows the same commands.
  nuxa with_library;
  EXPECT_EQ(with_library.command_count(), count_new);
  EXPECT_TRUE(with_library.find_command("gui_filter_sources", slot, position));
  // The library's update source is an HTTPS address only.
  const std::string text(nuxa::decompress_standard_library().data);
  EXPECT_EQ(text.find("http://"), std::string::npos);
}

}  // namespace
