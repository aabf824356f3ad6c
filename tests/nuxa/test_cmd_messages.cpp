// Message and verbosity commands: the verbosity thresholds of `v`, echo
// without substitution when messages are off, the error of a failing
// `check` that opens a custom command, `eval` of a vector and the three
// sharing states of `pass`.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/nuxa/run_helper.h"

using nuxa_test::contains;
using nuxa_test::Run_result;
using nuxa_test::Runner;

namespace {

TEST(MessageCommands, VerbosityThresholds) {
  struct Case {
    const char* line;
    int verbosity;        // after the line
    const char* shown;    // a message that must be shown, or null
    const char* hidden;   // a message that must not be shown, or null
  };
  const Case cases[] = {
      {"v -", -1, nullptr, "Decrement"},
      {"v - v +", 0, nullptr, "Increment"},
      {"v +", 1, "Increment verbosity level (set to 1).", nullptr},
      {"v + v -", 0, "Decrement verbosity level (set to 0).", nullptr},
      {"v 3", 3, "Set verbosity level to 3.", nullptr},
      {"v - v 3", 3, nullptr, "Set verbosity level"},
      {"v 2 v -1", -1, nullptr, "Set verbosity level to -1"},
      {"debug v - v 3", 3, "Set verbosity level to 3.", nullptr},
      {"v 2.5", 3, nullptr, nullptr},
      {"v -0.5", 0, nullptr, nullptr},
      {"v -1.5", -1, nullptr, nullptr},
  };
  for (const Case& t : cases) {
    Runner runner;
    const Run_result r = runner.run(t.line);
    ASSERT_FALSE(r.is_error) << t.line << ": " << r.error;
    EXPECT_EQ(runner.interpreter().verbosity, t.verbosity) << t.line;
    if (t.shown) { EXPECT_TRUE(contains(r.console, t.shown)) << t.line << "\n" << r.console; }
    if (t.hidden) { EXPECT_FALSE(contains(r.console, t.hidden)) << t.line << "\n" << r.console; }
  }
  Runner runner;
  EXPECT_TRUE(contains(runner.run("verbose abc").error, "Command 'verbose': Invalid argument 'abc'."));
}

TEST(MessageCommands, EchoSubstitutesOnlyWhenShown) {
  // The verbosity stays with the interpreter: each case gets its own. A
  // command line in ${...} (no name: a blank inside) sets the status.
  EXPECT_EQ(Runner().run("v - echo ${u\\ done}").status, "");
  Run_result r = Runner().run("echo ${u\\ done}");
  EXPECT_EQ(r.status, "done");
  EXPECT_TRUE(contains(r.console, "./ done\n")) << r.console;
  // warn 1,text is shown at -1; warn 1 alone prints "1".
  r = Runner().run("v - warn 1,forced");
  EXPECT_TRUE(contains(r.console, "*** Warning *** forced")) << r.console;
  Runner runner;
  r = runner.run("warn 1");
  EXPECT_TRUE(contains(r.console, "*** Warning *** 1")) << r.console;
  // An empty scope selection prints the text alone.
  r = runner.run("echo[] bare");
  EXPECT_TRUE(contains(r.console, "\nbare\n")) << r.console;
  EXPECT_FALSE(contains(r.console, "./ bare")) << r.console;
}

TEST(MessageCommands, CheckOpeningACustomCommand) {
  nuxa_test::Capture quiet;
  Runner runner(
      "positive : check $1>0 u ok\n"
      "later : u x check $1>0\n");
  Run_result r = runner.run("positive 7");
  EXPECT_EQ(r.status, "ok");
  r = runner.run("positive -7");
  EXPECT_EQ(r.error, "*** Error in ./positive/ *** Command 'positive': Invalid argument '-7'.");
  // Not the first item: the usual message.
  r = runner.run("later -7");
  EXPECT_TRUE(contains(r.error, "Command 'check': Expression '-7>0' is false (and no file with this name exists).")) << r.error;
  // At the top level: the usual message too.
  r = runner.run("check 0");
  EXPECT_TRUE(contains(r.error, "Command 'check': Expression '0' is false")) << r.error;
  // A file name that is no expression is a file test.
  char name[] = "/tmp/nuxa_check_XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  r = runner.run((std::string("v 1 check ") + name).c_str());
  std::remove(name);
  EXPECT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, std::string("Check file '") + name + "' -> found.")) << r.console;
}

TEST(MessageCommands, EvalOfAVector) {
  Runner runner;
  Run_result r = runner.run("eval 1+2");
  EXPECT_EQ(r.status, "3");
  r = runner.run("eval [1,2.5,-3]");
  EXPECT_EQ(r.status, "1,2.5,-3");
  r = runner.run("eval [0.1]");
  EXPECT_EQ(r.status, "0.10000000000000001");
}

TEST(MessageCommands, PassStates) {
  Runner runner(
      "shared_pass : pass[0] 1 endian[-1]\n"
      "copied_pass : pass[0] 0 endian[-1]\n"
      "adaptive_pass : pass[0] endian[-1]\n"
      "pass_in_use : pass[0] 1 endian[-1] rm[-1]\n"
      "inner_drop : rm pass[0]\n"
      "outer_drop : inner_drop[0]\n");
  nuxa::Images<float> one(1);
  one[0].assign(1, 1, 1, 1);
  one[0][0] = 1.0f;
  const float swapped = [] {
    const unsigned char b[4] = {0x3F, 0x80, 0, 0};
    float f = 0;
    std::memcpy(&f, b, 4);
    return f;
  }();
  struct Case {
    const char* line;
    float parent_value;
  };
  for (const Case& t : {Case{"shared_pass[]", swapped}, Case{"copied_pass[]", 1.0f}, Case{"adaptive_pass[]", swapped},
                        Case{"pass_in_use[0]", swapped}}) {
    const Run_result r = runner.run(t.line, one, {"A"});
    ASSERT_FALSE(r.is_error) << t.line << ": " << r.error;
    EXPECT_EQ(r.images[0][0], t.parent_value) << t.line;
    if (r.images.width > 1) { EXPECT_EQ(r.names[1], "A~") << t.line; }
  }
  const Run_result r = runner.run("copied_pass[]", one, {"A"});
  EXPECT_TRUE(contains(r.console, "Insert image [0] from parent context in non-shared state.")) << r.console;
  const Run_result r2 = runner.run("outer_drop", one, {"A"});
  EXPECT_TRUE(contains(r2.error, "Command 'pass': Unreferenced image [0] from parent context (has been re-allocated "
                                 "in current context or reserved by another thread)."))
      << r2.error;
}

}  // namespace
