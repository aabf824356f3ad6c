// The item loop and the recognition of items: run frame (empty runs, debug
// markers, name padding, the call-stack limit, the end of a top-level run),
// prefixes and selections, short forms, the name check, the fallback to the
// command store, the "did you mean" proposal, library exceptions rewritten
// as interpreter errors, and the quiet abort.
#include <gtest/gtest.h>

#include <cstring>

#include "nuxa/commands/command.h"
#include "nuxa/commands/recognition.h"
#include "tests/nuxa/run_helper.h"

using namespace kelm_library;
using nuxa_test::contains;
using nuxa_test::Run_result;
using nuxa_test::Runner;

namespace {

// Custom commands named after built-in commands whose families are not
// built here: each tells its name, the selection it got and whether it runs
// with the '+' prefix (a body run on copies leaves them appended).
const char* const probes =
    "sub3d : u sub3d:$[]\n"
    "mul3d : u mul3d:$[]\n"
    "q : u custom_q\n"
    "v : u custom_v\n"
    "if : u custom_if\n";

TEST(ItemLoop, EmptyRunsRegisterNothing) {
  nuxa interpreter(nullptr, nullptr, false);
  nuxa::Images<float> images(3);
  nuxa::Texts names;
  const nuxa::Texts items = interpreter.split_command_line("u x");
  unsigned int position = 2;
  const unsigned int sizes[128] = {};
  interpreter._run(items, position, images, names, images, names, sizes, nullptr, nullptr, nullptr);
  EXPECT_EQ(position, 2U);
  EXPECT_EQ(names.width, 0U);  // the name list was not touched
  EXPECT_EQ(nuxa::nuxa_runs().width, 0U);
}

TEST(ItemLoop, DebugMarkersOnlyAndNamePadding) {
  Runner runner;
  // Markers alone end the run without an error.
  nuxa::Texts items;
  items.insert(nuxa_test::make_text("\x01" "c"));
  items.insert(nuxa_test::make_text("\x01" "d,1"));
  nuxa::Images<float> images(3);
  nuxa::Texts names;
  names.insert(nuxa_test::make_text("only"));
  nuxa_test::Capture capture;
  runner.interpreter().verbosity = -1;
  runner.interpreter().run_items(items, images, names, nullptr, nullptr);
  EXPECT_EQ(nuxa_test::texts(names), (std::vector<std::string>{"only", "[unnamed]", "[unnamed]"}));
  EXPECT_TRUE(runner.interpreter().has_debug_info);
}

TEST(ItemLoop, CallStackLimit) {
  Runner runner("rec : _n+=1 rec");
  const Run_result r = runner.run("-v - _n=0 rec");
  ASSERT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, "*** Call stack overflow (infinite recursion?)."));
  // The root and 63 calls make 64 entries: the 63rd call fails at its first item.
  nuxa::Text n;
  ASSERT_TRUE(runner.interpreter().get_variable("_n", nullptr, n));
  EXPECT_STREQ(n.data, "62");
  // An item nested thousands of blocks deep fails the same way.
  const std::string deep = std::string(30000, '{') + "1" + std::string(30000, '}');
  Runner other;
  EXPECT_EQ(other.run(deep.c_str()).error, "*** Error in ./ *** Call stack overflow (infinite recursion?).");
}

TEST(ItemLoop, StartAndEndMessagesAndCliDisplay) {
  Runner runner;
  Run_result r = runner.run("u x", nuxa_test::numbered_images(1));
  EXPECT_EQ(r.console, "[nuxa]-1./ Start Nuxa interpreter.\n[nuxa]-1./ Set status to 'x'.\n"
                       "[nuxa]-1./ End Nuxa interpreter.\n");
  // With the host "cli", images changed by the last command are printed once
  // at the end; `print` leaves them shown.
  r = runner.run("_host=cli -v - pass[0] -v +", nuxa_test::numbered_images(1), {"a"});
  EXPECT_TRUE(contains(r.console, "[1] = 'a~':")) << r.console;
  r = runner.run("_host=cli -v - pass[0] -v + print[0]", nuxa_test::numbered_images(1), {"a"});
  EXPECT_FALSE(contains(r.console, "[1] = 'a~':")) << r.console;
}

TEST(Recognition, PrefixesAndOperatorForms) {
  Runner runner(probes);
  struct Case {
    const char* line;
    const char* status;
    unsigned int count;  // images after the run (2 before)
  };
  const Case cases[] = {
      {"q[0]", "custom_q", 2},
      {"+q", "custom_q", 4},     {"+v", "custom_v", 4},      {"if[0]", "custom_if", 2},
  };
  // The operator forms of the 3D commands are no '-' or '*' prefix: they
  // reach the built-in sub3d and mul3d, not the command store.
  EXPECT_TRUE(contains(runner.run("-3d", nuxa_test::numbered_images(2)).error, "Command 'sub3d': Invalid argument"));
  EXPECT_TRUE(contains(runner.run("*3d", nuxa_test::numbered_images(2)).error, "Command 'mul3d': Invalid argument"));
  for (const Case& c : cases) {
    const Run_result r = runner.run(c.line, nuxa_test::numbered_images(2), {"A", "B"});
    EXPECT_FALSE(r.is_error) << c.line << ": " << r.error;
    EXPECT_EQ(r.status, c.status) << c.line;
    EXPECT_EQ(r.images.width, c.count) << c.line;
    if (c.count == 4) {
      EXPECT_EQ(r.names[2], "A~") << c.line;
    }
  }
  // The prefixes and selections of a built-in command and its shortcut: the
  // gradient of each selected 1x1 image is two images (x and y), in place
  // of it or appended with '+'.
  const struct {
    const char* line;
    const char* label;
    unsigned int count;
  } gradients[] = {
      {"-gradient", "images [0,1]", 4}, {"--gradient", "images [0,1]", 6}, {"+gradient", "images [0,1]", 6},
      {"g", "images [0,1]", 4},         {"g[0]", "image [0]", 3},          {"+g", "images [0,1]", 6},
      {"gradient..", "image [0]", 3},   {"gradient[^0]", "image [1]", 3},  {"gradient[B]", "image [1]", 3},
      {"gradient[]", "", 2},
  };
  for (const auto& g : gradients) {
    const Run_result r = runner.run(g.line, nuxa_test::numbered_images(2), {"A", "B"});
    EXPECT_FALSE(r.is_error) << g.line << ": " << r.error;
    EXPECT_TRUE(contains(r.console, std::string("Compute gradient of ") + g.label)) << g.line << "\n" << r.console;
    EXPECT_EQ(r.images.width, g.count) << g.line;
    if (g.count == 6) {
      EXPECT_EQ(r.names[2], "A~") << g.line;
    }
  }
  // The subtraction forms run the built-in `sub` (the images hold 0 and 1).
  EXPECT_EQ(runner.run("-", nuxa_test::numbered_images(2)).firsts(), (std::vector<float>{-1}));
  EXPECT_EQ(runner.run("-[0] 5", nuxa_test::numbered_images(2)).firsts(), (std::vector<float>{-5, 1}));
  EXPECT_EQ(runner.run("-. 5", nuxa_test::numbered_images(2)).firsts(), (std::vector<float>{0, -4}));
  // `q` is quit (nothing after it runs), `v +` changes the verbosity.
  Run_result r = runner.run("u before q u after");
  EXPECT_EQ(r.status, "before");
  r = runner.run("-v - -v + u x");
  EXPECT_EQ(runner.interpreter().verbosity, 0);
  // "*3" is no command form: an input item.
  r = runner.run("*3");
  EXPECT_TRUE(contains(r.error, "Unknown command or filename '*3'")) << r.error;
}

TEST(Recognition, PrefixSplitting) {
  nuxa interpreter(nullptr, nullptr, false);
  nuxa::Images<float> images;
  nuxa::Texts names;
  unsigned int position = 0;
  const nuxa::Texts items;
  nuxa_commands::Run_frame frame(items, position, images, names, images, names, nullptr, nullptr, nullptr, nullptr);
  struct Case {
    const char* item;
    nuxa_commands::Prefix prefix;
    const char* rest;
  };
  const Case cases[] = {
      {"-", nuxa_commands::prefix_none, "-"},       {"-[0]", nuxa_commands::prefix_none, "-[0]"},
      {"-.", nuxa_commands::prefix_none, "-."},     {"-3d", nuxa_commands::prefix_none, "-3d"},
      {"--", nuxa_commands::prefix_minus, "-"},     {"--blur", nuxa_commands::prefix_plus, "blur"},
      {"+blur", nuxa_commands::prefix_plus, "blur"}, {"+", nuxa_commands::prefix_none, "+"},
      {"+3d", nuxa_commands::prefix_none, "+3d"},   {"-blur", nuxa_commands::prefix_minus, "blur"},
      {"blur", nuxa_commands::prefix_none, "blur"},
  };
  for (const Case& c : cases) {
    nuxa_commands::Command command(interpreter, frame);
    command.item = c.item;
    nuxa_commands::split_prefix(command);
    EXPECT_EQ(command.prefix, c.prefix) << c.item;
    EXPECT_EQ(command.rest, c.rest) << c.item;
    EXPECT_EQ(command.is_get, c.prefix == nuxa_commands::prefix_plus) << c.item;
  }
}

TEST(Recognition, WindowAndEvalAreCommands) {
  Runner runner;
  Run_result r = runner.run("w3", nuxa_test::numbered_images(1));
  EXPECT_TRUE(contains(r.console, "Display image [0] in display window [3] (skipped, no display support).")) << r.console;
  r = runner.run("window7", nuxa_test::numbered_images(1));
  EXPECT_TRUE(contains(r.console, "in display window [7]")) << r.console;
  r = runner.run("+w3");
  EXPECT_TRUE(r.is_error);  // not `window`: nothing else either
  r = runner.run("eval 1+2");
  EXPECT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.status, "3");
  EXPECT_TRUE(nuxa_commands::is_builtin_name("eval"));
  EXPECT_TRUE(nuxa_commands::is_builtin_name("window9"));
  EXPECT_FALSE(nuxa_commands::is_builtin_name("window10"));
}

TEST(Recognition, CustomCommandsBeforeTheBuiltinInput) {
  Runner runner("i : u custom_i");
  Run_result r = runner.run("i");
  EXPECT_EQ(r.status, "custom_i");
  EXPECT_FALSE(r.is_error);
  // Without it, `input` (not built here) reports the argument as a file.
  Runner plain;
  r = plain.run("i no_such_file.png");
  EXPECT_TRUE(contains(r.error, "Unknown filename 'no_such_file.png'.")) << r.error;
}

TEST(Recognition, ValueItemsReportTheirOwnFailure) {
  // Items that have the form of a value fail as `input` fails for them;
  // only the other items are unknown commands, with a suggestion.
  Runner runner;
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"100000,100000,100000",
       "Command 'input': [instance(0,0,0,0,(nil),non-shared)] nuxa<float>::Kelm(): Failed to allocate memory "},
      {"2,2,1,1,'x)'", "Command 'input': nuxa<float>::fill(): "},
      {"-5,-5", "Unknown filename '-5,-5'."},
      {"5%,0", "Unknown filename '5%,0'."},
      {"-5,-5,1,1,x", "Unknown filename '-5,-5,1,1,x'."},
      {"-5,", "Unknown command or filename '-5,'"},
      {"5a", "Unknown command or filename '5a'"},
  };
  for (const Case& c : cases) {
    const Run_result r = runner.run(c.line);
    ASSERT_TRUE(r.is_error) << c.line;
    EXPECT_EQ(r.error.rfind(std::string("*** Error in ./ *** ") + c.message, 0), 0U) << c.line << ": " << r.error;
  }
  // The explicit input gives the same report.
  const Run_result r = runner.run("i 100000,100000,100000");
  EXPECT_TRUE(contains(r.error, "Failed to allocate memory (3725290.2 Gio) for image (100000,100000,100000,1)."))
      << r.error;
}

TEST(Recognition, DidYouMean) {
  Runner runner("my_filter : u x");
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"+blurr", "Unknown command or filename '+blurr' (did you mean '+blur' ?)."},
      {"--blurr[0]", "Unknown command or filename '--blurr[0]' (did you mean '--blur' ?)."},
      {"my_filtr", "Unknown command or filename 'my_filtr' (did you mean 'my_filter' ?)."},
      {"qwertyuiop", "Unknown command or filename 'qwertyuiop'."},
      {"blur....", "Unknown command or filename 'blur....'."},
  };
  for (const Case& c : cases) {
    const Run_result r = runner.run(c.line);
    ASSERT_TRUE(r.is_error) << c.line;
    EXPECT_EQ(r.error, std::string("*** Error in ./ *** ") + c.message) << c.line;
  }
}

TEST(ItemLoop, LibraryExceptionsBecomeCommandErrors) {
  Runner runner;
  // A library message: the class names become the interpreter's.
  Run_result r = runner.run("camera");
  ASSERT_TRUE(r.is_error);
  EXPECT_EQ(r.error,
            "*** Error in ./ *** Command 'camera': [instance(0,0,0,0,(nil),non-shared)] nuxa<float>::load_camera(): "
            "This function requires the OpenCV library to run (macro 'kelm_use_opencv' must be defined).");
  EXPECT_EQ(r.error_command, "camera");
  // A message of the math engine loses its "[nuxa_math_parser] " head.
  r = runner.run("plot 'cos(1'");
  ASSERT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, "*** Error in ./ *** Command 'plot': nuxa<float>::")) << r.error;
  EXPECT_FALSE(contains(r.error, "[nuxa_math_parser]")) << r.error;
  // The status holds the error too.
  EXPECT_EQ(r.status, r.error);
}

TEST(ItemLoop, QuietAbort) {
  Runner runner("slow : u inside");
  std::atomic<bool> flag(true);
  Run_result r = runner.run("-v + u first slow", nuxa_test::numbered_images(2), {}, &flag);
  EXPECT_FALSE(r.is_error);
  EXPECT_EQ(r.status, "");  // nothing ran after `v`
  EXPECT_EQ(r.images.width, 2U);
  EXPECT_TRUE(contains(r.console, "Abort Nuxa interpreter (caught abort signal).")) << r.console;
  EXPECT_FALSE(contains(r.console, "Error")) << r.console;
  // `quit` inside a custom command: nothing of any enclosing run runs, the
  // caller's abort flag is set.
  Runner quitting("stop : quit u never");
  flag = false;
  r = quitting.run("stop u after", nuxa::Images<float>(), {}, &flag);
  EXPECT_FALSE(r.is_error);
  EXPECT_EQ(r.status, "");
  EXPECT_TRUE(flag.load());
}

TEST(ItemLoop, DebugLines) {
  Runner runner("foo : u $1");
  const Run_result r = runner.run("debug foo {1+1} -v -", nuxa_test::numbered_images(1));
  ASSERT_FALSE(r.is_error) << r.error;
  for (const char* line : {"[nuxa]-1./ Start Nuxa interpreter (in debug mode).",
                           "<nuxa>-1./ Item 'foo', selection [0].",
                           "<nuxa>-1./ Found custom command 'foo: u $1' (takes arguments).",
                           "<nuxa>-1./ Found 1 given argument for command 'foo':", "<nuxa>-1./   $1 = '2'",
                           "<nuxa>-1./ Expand command line for command 'foo' to: 'u 2'.",
                           "<nuxa>./foo/ Enter scope 'foo/'.", "<nuxa>-1./foo/ Command 'status': arguments = '2'."})
    EXPECT_TRUE(contains(r.console, line)) << line << "\n" << r.console;
}

TEST(ItemLoop, SelectionsAreCheckedAgainstTheList) {
  // A substitution may change the list before a command takes its images.
  nuxa interpreter(nullptr, nullptr, false);
  interpreter.verbosity = -1;
  nuxa::Images<float> images = nuxa_test::numbered_images(2);
  nuxa::Texts names(2);
  unsigned int position = 0;
  const nuxa::Texts items;
  nuxa_commands::Run_frame frame(items, position, images, names, images, names, nullptr, nullptr, nullptr, nullptr);
  nuxa_commands::Command command(interpreter, frame);
  command.name = command.written_name = "blur";
  command.has_selection = true;
  command.selection_text = "3";
  command.selection = nuxa::Selection(1, 1, 1, 1, 3U);
  try {
    command.check_selection();
    FAIL();
  } catch (nuxa_exception& e) {
    EXPECT_TRUE(contains(e.what(), "Command 'blur': Invalid selection [3] (contains indice '3', not in range -2...1)."))
        << e.what();
  }
}

TEST(Dispatch, RegisteredNamesAreBuiltinNames) {
  std::vector<std::string> seen;
  for (const nuxa_commands::Command_entry* e : nuxa_commands::registered_commands()) {
    EXPECT_TRUE(nuxa_commands::is_builtin_name(e->name)) << e->name;
    for (const std::string& s : seen) EXPECT_NE(s, e->name) << "registered twice";
    seen.push_back(e->name);
    ASSERT_TRUE(e->handler) << e->name;
  }
  EXPECT_TRUE(nuxa_commands::find_command_entry("repeat"));
  EXPECT_FALSE(nuxa_commands::find_command_entry("no_such_command"));
}

}  // namespace
