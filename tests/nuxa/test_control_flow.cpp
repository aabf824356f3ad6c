// Conditionals, loops and local environments: which branches and how many
// passes run, loop variables, break and continue, the errors of unmatched
// blocks (with the line of the opener), local environments with and
// without onfail, and the exits return and quit.
#include <gtest/gtest.h>

#include "tests/nuxa/run_helper.h"

using nuxa_test::contains;
using nuxa_test::Run_result;
using nuxa_test::Runner;

namespace {

// Runs the line quietly and returns the text the items collected in the
// variable `_t` (each step appends with "_t.=...").
std::string trace(Runner& runner, const std::string& line) {
  const Run_result r = runner.run(("-v - _t= " + line + " u $_t").c_str());
  EXPECT_FALSE(r.is_error) << line << ": " << r.error;
  return r.status;
}

TEST(ControlFlow, Conditionals) {
  Runner runner;
  struct Case {
    const char* line;
    const char* trace;
  };
  const Case cases[] = {
      {"if 0 _t.=a else _t.=b endif", "b"},
      {"if 1 _t.=a else _t.=b endif", "a"},
      {"if 0 if 1 _t.=a endif _t.=b endif _t.=c", "c"},
      {"if 1 if 0 _t.=a else _t.=b fi _t.=c endif", "bc"},
      {"if 0 _t.=a elif 1 _t.=x elif 1 _t.=y else _t.=z endif", "x"},
      {"if 0 _t.=a elif 0 _t.=x else _t.=z endif", "z"},
      {"if 1 _t.=a elif 1 _t.=x endif", "a"},
      {"if nan _t.=n endif", "n"},
      {"if no_such_file_here _t.=f endif", ""},
      {"if 0 _t.=a elif 0 _t.=b endif _t.=c", "c"},
  };
  for (const Case& c : cases) EXPECT_EQ(trace(runner, c.line), c.trace) << c.line;
  // A file that exists holds.
  EXPECT_EQ(trace(runner, std::string("if ") + KELM_TEST_DATA + "/io/embed_text.txt _t.=f endif"), "f");
}

TEST(ControlFlow, RepeatCounts) {
  Runner runner;
  struct Case {
    const char* line;
    const char* trace;
  };
  const Case cases[] = {
      {"repeat 2.5 _t.=x done", "xxx"},
      {"repeat 2.4 _t.=x done", "xx"},
      {"repeat -1 _t.=x done _t.=e", "e"},
      {"repeat 0 repeat 2 _t.=x done _t.=y done _t.=e", "e"},
      {"repeat 3,i _t.=$i done _t.=[$i]", "012[]"},
      {"repeat 2 _t.=$>$< done", "0110"},
      {"repeat 3 if {$>==1} break fi _t.=$> done _t.=e", "0e"},
      {"repeat 3 if {$>==1} continue fi _t.=$> done", "02"},
      {"_k=0 do _t.=$_k _k+=1 while {$_k<3}", "012"},
      {"do _t.=once while 0", "once"},
      {"for 0 _t.=x done _t.=e", "e"},
      {"_k=0 for {$_k<2} _t.=$_k _k+=1 done", "01"},
      {"_k=0 do _k+=1 if {$_k==2} break fi _t.=$_k while 1 _t.=e", "1e"},
  };
  for (const Case& c : cases) EXPECT_EQ(trace(runner, c.line), c.trace) << c.line;
  EXPECT_EQ(runner.interpreter().nb_repeat, 0U);
  EXPECT_EQ(runner.interpreter().nb_do, 0U);
  EXPECT_EQ(runner.interpreter().nb_for, 0U);
}

TEST(ControlFlow, DeeplyNestedLoops) {
  // More open loops than the first size of the loop-state tables (8 rows).
  Runner runner;
  std::string line, closing;
  for (int l = 0; l < 12; ++l) {
    line += "repeat 2 do ";
    closing += " while 0 done";
  }
  EXPECT_EQ(trace(runner, line + "_t.=x" + closing).size(), 4096U);
  EXPECT_EQ(runner.interpreter().nb_repeat, 0U);
  EXPECT_EQ(runner.interpreter().nb_do, 0U);
}

TEST(ControlFlow, HugeRepeatCountsAreClamped) {
  Runner runner;
  // $< is the number of passes left after the current one.
  for (const char* count : {"1e10", "4294967296", "inf"}) {
    const Run_result r = runner.run((std::string("-v - repeat ") + count + " u $< break done").c_str());
    EXPECT_FALSE(r.is_error) << count << ": " << r.error;
    EXPECT_EQ(r.status, "4294967294") << count;
  }
  const Run_result r = runner.run("-v - repeat abc done");
  EXPECT_TRUE(contains(r.error, "Command 'repeat': Invalid argument 'abc'.")) << r.error;
}

TEST(ControlFlow, BreakInIfInRepeat) {
  Runner runner;
  const Run_result r = runner.run("-v - repeat 5 if 1 break endif done u $/");
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.status, "./");  // the "*if" and "*repeat" entries are gone
}

TEST(ControlFlow, UnmatchedBlocks) {
  Runner runner;
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"if 1 u x", "A 'endif' command is missing, before return point."},
      {"repeat 2 u x", "A 'done' command is missing, before return point."},
      {"do u x", "A 'while' command is missing, before return point."},
      {"local u x", "A 'endlocal' command is missing, before return point."},
      {"endif", "Command 'endif': Not associated to a 'if' command within the same scope."},
      {"else", "Command 'else': Not associated to a 'if' command within the same scope."},
      {"while 1", "Command 'while': Not associated to a 'do' command within the same scope."},
      {"done", "Command 'done': Not associated to a 'repeat' or 'for' command within the same scope."},
      {"repeat 0 u x", "Command 'repeat': Missing associated 'done' command."},
      {"break", "Command 'break': There are no loops or local environment to break."},
      {"repeat 2 break", "Command 'repeat': Missing associated 'done' command."},
      {"endlocal", "Command 'endlocal': Not associated to a 'local' command within the same scope."},
      {"onfail", "Command 'onfail': Not associated to a 'local' command within the same scope."},
  };
  for (const Case& c : cases) {
    const Run_result r = runner.run((std::string("-v - ") + c.line).c_str());
    ASSERT_TRUE(r.is_error) << c.line;
    EXPECT_TRUE(contains(r.error, c.message)) << c.line << ": " << r.error;
  }
  // An endif in a body that did not open the if.
  Runner bodies("closer : endif\n");
  const Run_result r = bodies.run("-v - if 1 closer endif");
  EXPECT_TRUE(contains(r.error, "Command 'endif': Not associated")) << r.error;
}

TEST(ControlFlow, MissingEndifNamesItsLine) {
  Runner runner;
  runner.interpreter().import_commands("open_if :\n  u start\n  if 1\n    u inside\n", "defs.nx");
  const Run_result r = runner.run("-v - open_if");
  ASSERT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, "A 'endif' command is missing (for 'if', line #3), before return point.")) << r.error;
}

TEST(LocalEnvironments, SelectionCopiesAndVariables) {
  Runner runner("probe : u $!\n");
  // local[0] hands image 0 only; +local appends marked copies.
  Run_result r = runner.run("-v - local[0] pass[1] endlocal", nuxa_test::numbered_images(2), {"A", "B"});
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.firsts(), (std::vector<float>{0, 1, 1}));
  EXPECT_EQ(r.names, (std::vector<std::string>{"A", "B~", "B"}));
  r = runner.run("-v - +local[1] endlocal", nuxa_test::numbered_images(2), {"A", "B"});
  EXPECT_EQ(r.firsts(), (std::vector<float>{0, 1, 1}));
  EXPECT_EQ(r.names, (std::vector<std::string>{"A", "B", "B~"}));
  // A local environment opens no variable scope.
  r = runner.run("-v - l[] x=inner endl u $x");
  EXPECT_EQ(r.status, "inner");
}

TEST(LocalEnvironments, OnfailCatchesErrors) {
  Runner runner("fails : error deep\n");
  std::string t = trace(runner, "local error oops onfail _t.=caught endlocal _t.=after");
  EXPECT_EQ(t, "caughtafter");
  // An error inside a nested block and inside a custom command.
  t = trace(runner, "local repeat 2 if 1 fails fi done onfail _t.=c endl _t.=$/");
  EXPECT_EQ(t, "c./");
  EXPECT_EQ(runner.interpreter().nb_repeat, 0U);
  // A nested environment without onfail passes the error to the outer one.
  t = trace(runner, "local local error x endlocal _t.=no onfail _t.=outer endlocal");
  EXPECT_EQ(t, "outer");
  // Reached without error, onfail skips to endlocal.
  t = trace(runner, "local _t.=a onfail _t.=b endlocal _t.=c");
  EXPECT_EQ(t, "ac");
  // break and continue end a local environment.
  t = trace(runner, "local _t.=a break _t.=b endlocal _t.=c");
  EXPECT_EQ(t, "ac");
}

TEST(LocalEnvironments, ErrorsPutImagesBack) {
  Runner runner;
  Run_result r = runner.run("-v - local[1] pass[0] error oops endlocal", nuxa_test::numbered_images(2), {"A", "B"});
  ASSERT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, "oops"));
  // The slot of image 1 holds image 1 again, followed by the body's result.
  EXPECT_EQ(r.firsts(), (std::vector<float>{0, 1, 0}));
  // An error in an onfail section goes on outward.
  r = runner.run("-v - local error a onfail error b endlocal u never");
  ASSERT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, "*** b")) << r.error;
}

TEST(Exits, ReturnAndQuit) {
  Runner runner("ret : _t.=a local _t.=b return _t.=c endlocal _t.=d\n");
  EXPECT_EQ(trace(runner, "ret _t.=e"), "abe");
  Runner fresh;
  const Run_result r = fresh.run("u a quit u b");
  EXPECT_EQ(r.status, "a");
  EXPECT_TRUE(contains(r.console, "Quit Nuxa interpreter.")) << r.console;
  EXPECT_FALSE(contains(r.console, "End Nuxa interpreter.")) << r.console;
}

}  // namespace
