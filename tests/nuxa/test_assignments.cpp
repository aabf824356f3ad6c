// Variable assignment items: single and multiple forms, the update
// operators, their messages, and the items that do not qualify (read as
// input instead).
#include <gtest/gtest.h>

#include "tests/nuxa/run_helper.h"

using nuxa_test::contains;
using nuxa_test::Run_result;
using nuxa_test::Runner;

namespace {

// The "(undefined)" fallback keeps a variable that was never set apart from one set to nothing,
// which the "a=" case expects to read back as "".
std::string value(Runner& runner, const char* name) {
  nuxa::Text v;
  if (!runner.interpreter().get_variable(name, nullptr, v)) return "(undefined)";
  return nuxa_test::text(v);
}

TEST(Assignments, Forms) {
  struct Case {
    const char* line;
    const char* name;
    const char* value;
  };
  // One value goes to each name (a,b=5 gives b=5). Otherwise values pair up with names, and a
  // trailing comma supplies an empty last one. The case x=-1 x%=3 expects 2, not the -1 of C++,
  // and a.=xyz works on a variable not yet defined.
  const Case cases[] = {
      {"a=", "a", ""},
      {"a=1,2", "a", "1,2"},
      {"a,b=5", "b", "5"},
      {"a,b=", "b", ""},
      {"a,b=1,", "a", "1"},
      {"a,b=1,", "b", ""},
      {"a,b=1,2", "b", "2"},
      {"x=3 x<<=1", "x", "6"},
      {"x=-4 x>>=1", "x", "-2"},
      {"x=12 x.=abc", "x", "12abc"},
      {"x=5 x&=6", "x", "4"},
      {"x=-1 x%=3", "x", "2"},
      {"a.=xyz", "a", "xyz"},
      {"x=1 y=2 x,y+=10", "y", "12"},
  };
  for (const Case& c : cases) {
    // A fresh runner for each case, so that a.=xyz finds no value of a left by the earlier lines.
    Runner runner;
    const Run_result r = runner.run((std::string("-v - ") + c.line).c_str());
    EXPECT_FALSE(r.is_error) << c.line << ": " << r.error;
    EXPECT_EQ(value(runner, c.name), c.value) << c.line;
  }
}

TEST(Assignments, NonAssignmentsAreInputItems) {
  // In order: three names for two values, a name starting with a digit, a dot in a name, a
  // comparison instead of an update, an empty name in the list, no name at all.
  for (const char* line : {"a,b,c=1,2", "1a=3", "a.b=2", "a<=1", "a,,b=1", "=1"}) {
    Runner runner;
    const Run_result r = runner.run((std::string("-v - ") + line).c_str());
    ASSERT_TRUE(r.is_error) << line;
    EXPECT_TRUE(contains(r.error, std::string("Unknown command or filename '") + line + "'")) << r.error;
  }
}

TEST(Assignments, Messages) {
  Runner runner;
  Run_result r = runner.run("a,b=5");
  EXPECT_TRUE(contains(r.console, "[nuxa]-0./ Set multiple variables 'a=5', 'b=5'.\n")) << r.console;
  r = runner.run("x=1 x<<=1 _x=1 _x+=2");
  EXPECT_TRUE(contains(r.console, "Set local variable 'x=1'.")) << r.console;
  EXPECT_TRUE(contains(r.console, "Update local variable 'x<<=1'->'2'.")) << r.console;
  EXPECT_TRUE(contains(r.console, "Update global variable '_x+=2'->'3'.")) << r.console;
  r = runner.run("u,v=1,2 u,v*=3");
  EXPECT_TRUE(contains(r.console, "Update multiple variables 'u*=3'->'3', 'v*=3'->'6'.")) << r.console;
  // Long names and values are shortened.
  const std::string long_name(90, 'n'), long_value(100, 'v');
  // Both sides shrink to 80 characters: the name to its first 75 plus the 5 of "(...)", the value
  // to 38 + 5 + 37 with its middle cut out.
  r = runner.run((long_name + "=" + long_value).c_str());
  EXPECT_TRUE(contains(r.console, "Set local variable '" + std::string(75, 'n') + "(...)=" + std::string(38, 'v') +
                                      "(...)" + std::string(37, 'v') + "'."))
      << r.console;
  // Errors of the store end the run.
  r = runner.run("undefined_one+=1");
  EXPECT_TRUE(contains(r.error, "Operation '+=' requested on undefined variable 'undefined_one'.")) << r.error;
  // Quiet: nothing printed.
  r = runner.run("-v - q1=2");
  EXPECT_FALSE(contains(r.console, "q1")) << r.console;
}

}  // namespace
