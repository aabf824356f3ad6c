// The command store: hashes, the parser of definition texts (comments,
// continuations, debug markers), counts, has-arguments flags and files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "tests/nuxa/helpers.h"

using nuxa_test::show;

namespace {

// Checks how definition texts become stored commands, by importing short texts and reading back
// what the interpreter then holds. SetUp gives a fixture test its own interpreter, import_commands
// fills it, and the two helpers look a name up with find_command and use the slot and position it
// yields to index parallel tables. The hash and the argument scan are static and are tested
// without an interpreter. Commands and file names pile up over the imports of one test, so a test
// that needs an empty store again replaces the interpreter.
class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    interpreter.reset(nuxa_test::bare());
    interpreter->verbosity = -1;
  }
  // The body of a command, or "<undefined>".
  std::string body(const char* name) {
    // An empty body comes back as "", so a command defined with nothing after the colon stays
    // distinct from an undefined one.
    unsigned int slot = 0, position = 0;
    if (!interpreter->find_command(name, slot, position)) return "<undefined>";
    return nuxa_test::text(interpreter->commands[slot][position]);
  }
  bool has_arguments(const char* name) {
    unsigned int slot = 0, position = 0;
    EXPECT_TRUE(interpreter->find_command(name, slot, position)) << name;
    return interpreter->command_has_arguments[slot][position][0] != 0;
  }
  std::unique_ptr<nuxa> interpreter;
};

TEST(CommandHash, Slots) {
  // h = h*31 + c over signed bytes, low 7 bits.
  EXPECT_EQ(nuxa::command_hash("foo"), 70U);
  EXPECT_EQ(nuxa::command_hash("blur"), 103U);
  // The literal is split because a hex escape would take the 'a' as a further digit. The byte is
  // -56 when signed: -56*31 + 97 = -1639, whose low 7 bits are 25.
  EXPECT_EQ(nuxa::command_hash("\xc8" "a"), 25U);
  EXPECT_EQ(nuxa::command_hash(""), 0U);
  EXPECT_EQ(nuxa::command_hash(nullptr), 0U);
}

struct Definition_case {
  const char* text;
  const char* name;
  const char* body;
  unsigned int count_new;
};

TEST_F(Store, Definitions) {
  // A line that cannot start a definition joins the open body after one space, as "1foo : y" does
  // because its name starts with a digit. A # opens a comment after a blank but not inside a word.
  // A repeated name counts as new once.
  const Definition_case cases[] = {
      {"foo : echo a\n  echo b", "foo", "echo a echo b", 1},
      {"foo : echo a\\\nb", "foo", "echo ab", 1},
      {"foo : echo a\\\n\n   \nb", "foo", "echo ab", 1},  // empty lines keep the continuation pending
      {"foo : echo a\\\\\nb", "foo", "echo a\\\\ b", 1},     // an escaped backslash does not continue
      {"foo:", "foo", "", 1},
      {"foo:bar", "foo", "bar", 1},
      {"foo : x\n1foo : y", "foo", "x 1foo : y", 1},
      {"# a comment\nfoo : echo a #b", "foo", "echo a", 1},
      {"foo : echo a#b", "foo", "echo a#b", 1},
      {"foo : a\r\n\tb\x01" "c", "foo", "a b c", 1},
      {"foo : a\n   # indented comment\n  b  ", "foo", "a b", 1},
      {"foo : a\n\\\nb", "foo", "a b", 1},
      {"foo : a\n  echo b:c", "foo", "a echo b:c", 1},
      {"f2 : 1\nfoo : 2", "foo", "2", 2},
      {"foo : a\nfoo : b", "foo", "b", 1},
  };
  for (const Definition_case& c : cases) {
    // Without a fresh store, foo from an earlier case would count as replaced and n would be 0.
    interpreter.reset(nuxa_test::bare());
    unsigned int n = 99, r = 99;
    interpreter->import_commands(c.text, nullptr, &n, &r);
    EXPECT_EQ(show(body(c.name)), show(c.body)) << show(c.text);
    EXPECT_EQ(n, c.count_new) << show(c.text);
  }
}

TEST_F(Store, LongNamesAndLines) {
  const std::string name(255, 'n'), too_long(256, 'n');
  const std::string line(300000, 'x');
  interpreter->import_commands((name + " : " + line).c_str());
  EXPECT_EQ(body(name.c_str()), line);  // read whole
  // A name of 256 characters is no name: the line is no definition.
  EXPECT_THROW(interpreter->import_commands((too_long + " : x").c_str()), nuxa_exception);
}

TEST_F(Store, CountsOfNewAndReplaced) {
  unsigned int n = 0, r = 0;
  interpreter->import_commands("a : 1\nb : 2", nullptr, &n, &r);
  EXPECT_EQ(n, 2U);
  EXPECT_EQ(r, 0U);
  // The counts are set, not added to: n drops from 2 to 1 for c, while b goes to r.
  interpreter->import_commands("b : 3\nc : 4", nullptr, &n, &r);
  EXPECT_EQ(n, 1U);
  EXPECT_EQ(r, 1U);
  EXPECT_EQ(body("b"), "3");
  EXPECT_EQ(interpreter->command_count(), 3U);
  // An import without text must leave both counts untouched, which 7 reveals.
  n = r = 7;
  interpreter->import_commands("", nullptr, &n, &r);
  interpreter->import_commands(static_cast<const char*>(nullptr), nullptr, &n, &r);
  EXPECT_EQ(n, 7U);
  EXPECT_EQ(r, 7U);
}

TEST_F(Store, SortedSlots) {
  // Many names: each slot stays sorted and every name is found.
  std::string text;
  // Names arrive in falling numeric order, yet slots sort by strcmp, where c10 comes before c9.
  for (int l = 999; l >= 0; --l) text += "c" + std::to_string(l) + " : body" + std::to_string(l) + "\n";
  interpreter->import_commands(text.c_str());
  EXPECT_EQ(interpreter->command_count(), 1000U);
  // The 7-bit hash gives 128 slots. The strict comparison also rules out a name stored twice.
  for (unsigned int s = 0; s < 128; ++s)
    for (unsigned int l = 1; l < interpreter->command_names[s].width; ++l)
      EXPECT_LT(strcmp(interpreter->command_names[s][l - 1].data, interpreter->command_names[s][l].data), 0);
  for (int l = 0; l < 1000; ++l)
    EXPECT_EQ(body(("c" + std::to_string(l)).c_str()), "body" + std::to_string(l));
}

TEST_F(Store, SyntaxErrorKeepsEarlierCommands) {
  try {
    interpreter->import_commands("   stray line");
    FAIL();
  } catch (nuxa_exception& e) {
    EXPECT_STREQ(e.what(), "*** Error in ./ *** Command 'command': Syntax error in expression 'stray line'.");
  }
  interpreter->import_commands("a : 1\n");
  // The same kind of line is body text after an open definition, but each import starts with none
  // open, even though the store already holds a.
  EXPECT_THROW(interpreter->import_commands("1foo : x"), nuxa_exception);
  EXPECT_THROW(interpreter->import_commands("a\\\nfoo : x"), nuxa_exception);
  // The failing imports lose nothing imported before.
  EXPECT_EQ(body("a"), "1");
  EXPECT_EQ(body("foo"), "<undefined>");
}

TEST_F(Store, DebugMarkers) {
  interpreter->import_commands("x : y", "first");
  interpreter->import_commands("# head\n\nfoo : echo a\n  echo b\\\n  c", "second");
  EXPECT_EQ(show(body("foo")), show("\x01" "3,1 echo a \x01" "4,1 echo bc"));
  interpreter->import_commands("bar : z", "third");
  interpreter.reset(nuxa_test::bare());
  interpreter->import_commands("\n\n\n\n\n\n\n\n\n\nfoo : a", "only");
  EXPECT_EQ(show(body("foo")), show("\x01" "b a"));
  EXPECT_EQ(nuxa_test::texts(interpreter->command_files), std::vector<std::string>{"only"});
}

TEST(CommandHasArguments, Forms) {
  const char* const yes[] = {"echo $1", "${2}", "$#", "$*", "$=a", "$-1", "${-2}", "${^}", "\"$\"*\"\"", "a $9"};
  const char* const no[] = {"$x", "${x}", "$0", "echo", "$", "$-x", "${a}", "$$foo", "$-0", ""};
  for (const char* s : yes) EXPECT_TRUE(nuxa::command_has_arguments_in(s)) << s;
  for (const char* s : no) EXPECT_FALSE(nuxa::command_has_arguments_in(s)) << s;
  EXPECT_FALSE(nuxa::command_has_arguments_in(nullptr));
}

TEST_F(Store, HasArgumentsFlagFollowsTheBody) {
  // The $1 of b stands on its second line, so the flag must cover the whole joined body.
  interpreter->import_commands("a : echo $x\nb : echo ${x}\n  echo $1\nc : echo $0");
  EXPECT_FALSE(has_arguments("a"));
  EXPECT_TRUE(has_arguments("b"));
  EXPECT_FALSE(has_arguments("c"));
}

TEST_F(Store, ImportFromFiles) {
  // A text file.
  std::FILE* file = std::tmpfile();
  std::fputs("foo : echo a\nbar : b", file);
  std::rewind(file);
  unsigned int n = 0, r = 0;
  interpreter->import_commands(file, "cmds.nuxa", &n, &r);
  std::fclose(file);
  EXPECT_EQ(n, 2U);
  EXPECT_EQ(show(body("foo")), show("\x01" "1 echo a"));
  // A native list of texts, joined.
  nuxa::Texts list;
  // The newline inside the first text makes qux begin a line of its own once the texts are joined.
  list.insert(nuxa::Text("baz : 1\n", 8, 1, 1, 1, false));
  list.insert(nuxa::Text("qux : 2", 7, 1, 1, 1, false));
  file = std::tmpfile();
  list.save_kelm(file, nullptr, true);
  std::rewind(file);
  // No file name is given, so the bodies carry no markers.
  interpreter->import_commands(file, nullptr, &n, &r);
  std::fclose(file);
  EXPECT_EQ(n, 2U);
  EXPECT_EQ(body("baz"), "1");
  EXPECT_EQ(body("qux"), "2");
  // Empty files and no file import nothing.
  file = std::tmpfile();
  n = 5;
  interpreter->import_commands(file, nullptr, &n, &r);
  std::fclose(file);
  EXPECT_EQ(n, 5U);
  // The cast picks the file overload, since a bare nullptr would fit the text overload as well.
  interpreter->import_commands(static_cast<std::FILE*>(nullptr));
}

}  // namespace
