// Shell escaping of texts for the inside of double quotes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kelm/core/image.h"

using namespace kelm_library;

namespace {

Kelm<char> text(const char* s) { return Kelm<char>(s, static_cast<unsigned int>(std::strlen(s) + 1), 1, 1, 1, false); }

}  // namespace

TEST(Shell_escape, Table) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
    { "a!b", "a\"\\!\"b" },                         // the mark stands outside the quotes
    { "x$y`z", "x\\$y\\`z" },                       // two characters longer
    { "say \"hi\" \\n", "say \\\"hi\\\" \\\\n" },
    { "it's a file\nname", "it's a file\nname" },   // spaces, single quotes, line breaks kept
    { "plain.png", "plain.png" },
    { "", "" },
    { "!!", "\"\\!\"\"\\!\"" },
  };
  for (const Case& c : cases) {
    Kelm<char> t = text(c.input);
    t.shell_escape();
    EXPECT_EQ(t.width, std::strlen(c.expected) + 1) << c.input;
    EXPECT_EQ(t.height * t.depth * t.spectrum, 1u);
    EXPECT_EQ(std::string(t.data), c.expected) << c.input;
  }
  Kelm<char> none;
  EXPECT_TRUE(none.shell_escape().is_empty());
}
