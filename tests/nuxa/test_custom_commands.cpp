// Custom-command calls: the splitting of arguments, the "$" forms of the
// body, the consumption of the argument item and `noarg`, the child lists
// and the results put back, the in-use mark, scopes and errors.
#include <gtest/gtest.h>

#include "nuxa/commands/command.h"
#include "tests/nuxa/run_helper.h"

using nuxa_test::contains;
using nuxa_test::Run_result;
using nuxa_test::Runner;

namespace {

TEST(CustomCommands, ArgumentForms) {
  Runner runner(
      "count : u $#\n"
      "second : u [$2]\n"
      "last : u $-1\n"
      "named : u $0\n"
      "all : u $*\n"
      "quoted : u $\"*\"\n"
      "default2 : u ${2=$1},$#\n"
      "default3 : u ${3=z}/${2=$#}/$#\n"
      "subset : u ${2-3}\n"
      "subset_all : u ${^0}\n"
      "assign : $=arg u $arg0/$arg1/$arg2\n"
      "braced : u ${1}\n");
  struct Case {
    const char* line;
    const char* status;
  };
  const Case cases[] = {
      {"count a,,b", "3"},         {"count a,b,", "2"},          {"count ,", "1"},
      {"count \"\"", "0"},         {"second a,b", "[b]"},        {"last a,b,c", "c"},
      {"named", "named"},        {"all a,b", "a,b"},           {"quoted a,b", "a,b"},
      {"default2 x", "x,2"},       {"default2 x,y", "y,2"},      {"default3 x", "z/3/3"},
      {"subset a,b,c", "b,c"},     {"subset_all a,b", "a,b"},
      {"assign p,q", "assign/p/q"}, {"braced v", "v"},
  };
  for (const Case& c : cases) {
    const Run_result r = runner.run(c.line);
    EXPECT_FALSE(r.is_error) << c.line << ": " << r.error;
    EXPECT_EQ(r.status, c.status) << c.line;
  }
}

TEST(CustomCommands, UndefinedArguments) {
  Runner runner("one : u $1\nmiddle : u $2\nbraced : u ${2}\ncopy : u ${3=$2}\nsubset : u ${1-2}\n");
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"one", "Command 'one': Undefined argument '$1', in expression '$1' (for 0 arguments specified)."},
      {"middle a,,b", "Command 'middle': Undefined argument '$2', in expression '$2' (for 3 arguments specified)."},
      {"braced a", "Command 'braced': Undefined argument '$2', in expression '${2}' (for 1 argument specified)."},
      {"copy a", "Command 'copy': Undefined argument '$2', in expression '${3=$2}' (for 1 argument specified)."},
      {"subset a,,b", "Command 'subset': Undefined argument '$2', in expression '${1-2}'."},
  };
  for (const Case& c : cases) {
    const Run_result r = runner.run(c.line);
    ASSERT_TRUE(r.is_error) << c.line;
    EXPECT_EQ(r.error, std::string("*** Error in ./ *** ") + c.message) << c.line;
  }
}

TEST(CustomCommands, ArgumentItemConsumption) {
  Runner runner(
      "uses : u used:$1\n"
      "name_only : u $0\n"
      "discards : u $1 noarg\n"
      "plain : u plain\n");
  // Consumed: the next item is not run.
  Run_result r = runner.run("uses a u after");
  EXPECT_EQ(r.status, "after");
  r = runner.run("uses a");
  EXPECT_EQ(r.status, "used:a");
  // "$0" and no argument forms: the next item runs.
  r = runner.run("name_only u next");
  EXPECT_EQ(r.status, "next");
  r = runner.run("plain u next");
  EXPECT_EQ(r.status, "next");
  // `noarg` leaves the item: it runs as the next item (and reads as an input).
  r = runner.run("discards u next");
  EXPECT_EQ(r.status, "next");
}

TEST(CustomCommands, ResultsReplaceSelectedImages) {
  // The body gets images 0 and 2; with `pass[1]` it appends the caller's
  // image 1 as a third result, inserted after the last selected index.
  Runner runner("three : pass[1]\n");
  const Run_result r = runner.run("three[0,2]", nuxa_test::numbered_images(5), nuxa_test::letters(5));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.firsts(), (std::vector<float>{0, 1, 2, 1, 3, 4}));
  EXPECT_EQ(r.names, (std::vector<std::string>{"A", "B", "C", "B~", "D", "E"}));
}

TEST(CustomCommands, FewerResultsRemoveSelectedImages) {
  // A body that leaves one image of the two selected: the first slot takes
  // it, the other selected image goes.
  nuxa interpreter(nullptr, nullptr, false);
  nuxa::Images<float> images = nuxa_test::numbered_images(5);
  nuxa::Texts names;
  for (const std::string& s : nuxa_test::letters(5)) names.insert(nuxa_test::make_text(s.c_str()));
  unsigned int position = 0;
  const nuxa::Texts items;
  nuxa_commands::Run_frame frame(items, position, images, names, images, names, nullptr, nullptr, nullptr, nullptr);
  nuxa_commands::Command command(interpreter, frame);
  command.selection.assign(1, 2, 1, 1);
  command.selection[0] = 0;
  command.selection[1] = 2;
  nuxa::Images<float> child;
  nuxa::Texts child_names;
  nuxa_commands::take_selected_images(command, "one", child, child_names, false);
  ASSERT_EQ(child.width, 2U);
  EXPECT_TRUE(nuxa_commands::is_in_use(images[0]));
  EXPECT_TRUE(nuxa_commands::is_in_use(images[2]));
  child[0][0] = 10;
  child.remove(1);
  child_names.remove(1);
  nuxa_commands::put_back_images(command, child, child_names, true);
  std::vector<float> values;
  for (unsigned int l = 0; l < images.width; ++l) values.push_back(images[l][0]);
  EXPECT_EQ(values, (std::vector<float>{10, 1, 3, 4}));
  EXPECT_EQ(nuxa_test::texts(names), (std::vector<std::string>{"A", "B", "D", "E"}));
}

TEST(CustomCommands, PlusPrefixAppendsMarkedCopies) {
  Runner runner("three : pass[1]\n");
  const Run_result r = runner.run("+three[2,0]", nuxa_test::numbered_images(3), nuxa_test::letters(3));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.firsts(), (std::vector<float>{0, 1, 2, 0, 2, 1}));
  EXPECT_EQ(r.names, (std::vector<std::string>{"A", "B", "C", "A~", "C~", "B~"}));
}

TEST(CustomCommands, SlotInUseIsRefused) {
  // Inside the body, the caller's selected slots carry the in-use mark: a
  // second call on them (through the parent list of `pass`) sees it, and a
  // local environment on a marked slot is refused.
  Runner runner("probe : pass[0] u ok\n");
  Run_result r = runner.run("probe[0]", nuxa_test::numbered_images(2), {"A", "B"});
  ASSERT_FALSE(r.is_error) << r.error;  // pass finds the moved image in the child list
  EXPECT_EQ(r.firsts(), (std::vector<float>{0, 0, 1}));

  nuxa interpreter(nullptr, nullptr, false);
  nuxa::Images<float> images = nuxa_test::numbered_images(2);
  nuxa::Texts names;
  names.insert(nuxa_test::make_text("A"));
  names.insert(nuxa_test::make_text("B"));
  unsigned int position = 0;
  const nuxa::Texts items;
  nuxa_commands::Run_frame frame(items, position, images, names, images, names, nullptr, nullptr, nullptr, nullptr);
  nuxa_commands::Command first(interpreter, frame), second(interpreter, frame);
  first.selection = nuxa::Selection(1, 1, 1, 1, 1U);
  second.selection.assign(1, 2, 1, 1);
  second.selection[0] = 0;
  second.selection[1] = 1;
  nuxa::Images<float> child1, child2;
  nuxa::Texts names1, names2;
  nuxa_commands::take_selected_images(first, "a", child1, names1, false);
  interpreter.verbosity = -1;
  try {
    nuxa_commands::take_selected_images(second, "b", child2, names2, false);
    FAIL();
  } catch (nuxa_exception& e) {
    EXPECT_TRUE(contains(e.what(), "Command 'b': Invalid selection [0,1] (image [1] is already used in another "
                                   "thread)."))
        << e.what();
  }
  EXPECT_FALSE(nuxa_commands::is_in_use(images[0]));  // nothing was taken by the refused call
  nuxa_commands::put_back_images(first, child1, names1, true);
  EXPECT_EQ(images[1][0], 1.0f);
}

TEST(CustomCommands, ScopesAndErrors) {
  Runner runner(
      "setter : x=1 _g=2 u ${x}\n"
      "fails : pass[0] error oops\n"
      "returns : repeat 3 return done u never\n");
  Run_result r = runner.run("x=root setter u $x/$_g");
  EXPECT_EQ(r.status, "root/2");  // the body's x is gone, the global stays
  // An error in the body puts the images back and restores the call stack.
  r = runner.run("fails[1]", nuxa_test::numbered_images(2), {"A", "B"});
  ASSERT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, "*** Error in ./fails/ *** oops")) << r.error;
  EXPECT_EQ(r.firsts(), (std::vector<float>{0, 1, 0}));
  // `return` inside a repeat ends the command and closes the loop.
  r = runner.run("returns u after");
  EXPECT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.status, "after");
  EXPECT_EQ(runner.interpreter().nb_repeat, 0U);
}

}  // namespace
