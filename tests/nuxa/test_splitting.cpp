// Command-line splitting into items, the item codes and the unclosed-quote
// error.
#include <gtest/gtest.h>

#include <memory>

#include "tests/nuxa/helpers.h"

using nuxa_test::show;
using nuxa_test::texts;

namespace {

// Checks how a command line is cut into items, how special characters are swapped for one-byte
// codes and back, and what happens when a quote stays open. Split_case pairs a line with its
// expected items. The interpreter also keeps state from splitting, the error text and the current
// file and line, which the error tests read after catching the exception.
struct Split_case {
  const char* line;
  std::vector<std::string> items;
};

TEST(Splitting, ItemsOfCommandLines) {
  // Quoted or escaped $, {, }, comma and double quote turn into the codes 17, 18, 19, 1a and 1c,
  // though "$?" stays as it is. An escaped parenthesis keeps its backslash. An empty quoted item
  // survives between others but is dropped at the end. A debug marker is an item of its own
  // outside quotes and vanishes inside them. Literals such as "a\x1a" "b" are split so that b is
  // not read as a further hex digit.
  const Split_case cases[] = {
      {"blur 3", {"blur", "3"}},
      {"echo \"a b\"", {"echo", "a b"}},
      {"\"x$y\"", {"x\x17y"}},
      {"\"$?\"", {"$?"}},
      {"\"a$?b\"", {"a$?b"}},
      {"a\\ b", {"a b"}},
      {"f\\(x\\)", {"f\\(x\\)"}},
      {"\"a,b\"", {"a\x1a" "b"}},
      {"\"{x}\"", {"\x18x\x19"}},
      {"\\$x \\{ \\} \\,", {"\x17x", "\x18", "\x19", "\x1a"}},
      {"   ", {}},
      {"", {}},
      {"  a  b  ", {"a", "b"}},
      {"a\\", {"a\\"}},
      {"a\\ ", {"a "}},
      {"a \"\" b", {"a", "", "b"}},
      {"a \"\"", {"a"}},
      {"a\"\"b", {"ab"}},
      {"\\\"", {"\x1c"}},
      {"\"a  b\"", {"a  b"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\\\" \\$\"", {"\x1c \x17"}},
      {"\x01" "3 blur", {"\x01" "3", "blur"}},
      {"\"a\x01" "3 b\"", {"ab"}},
  };
  std::unique_ptr<nuxa> interpreter(nuxa_test::bare());
  for (const Split_case& c : cases) {
    const std::vector<std::string> got = texts(interpreter->split_command_line(c.line));
    // Has to stop on a mismatch, since the loop below indexes both lists by the same position.
    ASSERT_EQ(got.size(), c.items.size()) << show(c.line);
    for (std::size_t l = 0; l < got.size(); ++l) EXPECT_EQ(show(got[l]), show(c.items[l])) << show(c.line);
  }
  EXPECT_EQ(interpreter->split_command_line(nullptr).width, 0U);
}

TEST(Splitting, UnclosedQuotesAreAnError) {
  std::unique_ptr<nuxa> interpreter(nuxa_test::bare());
  interpreter->verbosity = -1;
  try {
    interpreter->split_command_line("echo \"abc");
    FAIL() << "no error";
  } catch (nuxa_exception& e) {
    EXPECT_STREQ(e.what(), "*** Error in ./ *** Invalid command line: Double quotes are not closed, in expression "
                           "'echo \"abc'.");
    // The same text must remain in status after the throw.
    EXPECT_STREQ(interpreter->status.data, e.what());
  }
  EXPECT_THROW(interpreter->split_command_line("\""), nuxa_exception);
}

TEST(Splitting, UnclosedQuotesNameTheLineOfTheFirstMarker) {
  std::unique_ptr<nuxa> interpreter(nuxa_test::bare());
  interpreter->verbosity = -1;
  // Importing under the name F gives the interpreter a file 0 to name in the error.
  interpreter->import_commands("foo : echo", "F");
  try {
    interpreter->split_command_line("\x01" "c echo \"a\x01" "d b");
    FAIL() << "no error";
  } catch (nuxa_exception& e) {
    EXPECT_STREQ(e.what(), "*** Error in ./ (file 'F', line #12) *** Invalid command line: Double quotes are not "
                           "closed, in expression 'echo \"ab'.");
  }
  EXPECT_EQ(interpreter->debug_line, 12U);
  EXPECT_EQ(interpreter->debug_file, 0U);
  EXPECT_TRUE(interpreter->has_debug_info);
}

TEST(Splitting, EncodeAndDecodeCodes) {
  // A writable array is needed because the conversion happens in place; one character maps to one
  // code, so the length stays the same.
  char plain[] = "blur 3 and text";
  nuxa::encode_escape_codes(plain);
  nuxa::decode_escape_codes(plain);
  EXPECT_STREQ(plain, "blur 3 and text");
  char syntax[] = "a,b ${x} \"q\"";
  nuxa::encode_escape_codes(syntax);
  EXPECT_EQ(show(syntax), show("a\x1a" "b \x17\x18x\x19 \x1cq\x1c"));
  nuxa::decode_escape_codes(syntax);
  EXPECT_STREQ(syntax, "a,b ${x} \"q\"");
  // These control codes stand for none of the five characters, so decoding must leave them alone.
  char other[] = "\x1b\x1d\x1f";
  nuxa::decode_escape_codes(other);
  EXPECT_STREQ(other, "\x1b\x1d\x1f");
  EXPECT_EQ(nuxa::decode_escape_codes(nullptr), nullptr);
  EXPECT_EQ(nuxa::encode_escape_codes(nullptr), nullptr);
}

TEST(Splitting, DebugModeListsTheItems) {
  std::unique_ptr<nuxa> interpreter(nuxa_test::bare());
  interpreter->is_debug = true;
  nuxa_test::Capture capture;
  // The capture has to exist before this call to collect its output. The last marker carries no
  // number and is listed as undefined.
  interpreter->split_command_line("a \x01" "2,1 \x01");
  const std::string out = capture.text();
  EXPECT_NE(out.find("Decompose command line into 3 items: "), std::string::npos) << out;
  EXPECT_NE(out.find("  item[0] = 'a'"), std::string::npos) << out;
  EXPECT_NE(out.find("  item[1] = (debug info 0x2,1)"), std::string::npos) << out;
  EXPECT_NE(out.find("  item[2] = (undefined debug info)"), std::string::npos) << out;
}

}  // namespace
