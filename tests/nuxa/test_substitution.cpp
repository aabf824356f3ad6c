// Item substitution: brace blocks (image properties, quoted and escaped
// texts, math expressions), dollar references, command-line substitution
// with its status capture, and the dot shortcuts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "tests/nuxa/helpers.h"

using nuxa_test::make_text;
using nuxa_test::show;

namespace {

// Expands single item strings with expand_item against a small image list and compares the text
// that comes back, or the message of the exception it throws. The fixture builds a new
// interpreter, three images and their names before each test, so a test may clear the lists,
// assign variables or import commands and the next one starts afresh. The array sizes sets the
// variable scope for lookups: it stays at zero for the root scope until a test fills it from the
// interpreter. Most tests are tables of item and expected text, and the rest set interpreter state
// by hand before they expand.
class Substitution : public ::testing::Test {
 protected:
  void SetUp() override {
    interpreter.reset(nuxa_test::bare());
    interpreter->verbosity = -1;
    nuxa::Image<float> a(2, 3, 1, 1, 7.5f);
    // 0.1 has no exact float form, so this pixel reveals the printed precision: {0,^} gives it
    // nine digits, 0.100000001, and {0,@1} gives it seventeen, 0.10000000149011612.
    a[1] = 0.1f;
    nuxa::Image<float> b(4, 5, 1, 3, 0.0f);
    nuxa::Image<float> c(4, 1, 1, 1, 0.0f);
    // The codes 72, 105, 0 and 33 are 'H', 'i', a zero and '!'. The text feature has to stop at
    // the zero and return Hi.
    c[0] = 72;
    c[1] = 105;
    c[2] = 0;
    c[3] = 33;
    images.insert(a);
    images.insert(b);
    images.insert(c);
    names.insert(make_text("img.png"));
    // The folder name holds a dot too, so a split at the first dot would be caught: the folder is
    // /path/to.dir/, the base photo and the extension jpg.
    names.insert(make_text("/path/to.dir/photo.jpg"));
    names.insert(make_text("lbl"));
    // The array has no initializer, and leftover counts would hide variables at random. With
    // zeros, names assigned at the root are visible.
    std::fill(sizes, sizes + 128, 0U);
  }
  std::string expand(const char* item, bool dots = false, const nuxa::Selection* run_selection = nullptr) {
    return nuxa_test::text(
        interpreter->expand_item(item, images, names, images, names, sizes, run_selection, dots));
  }
  // A successful expansion returns a text that matches no expected message, so a missing error
  // fails the comparison instead of passing unseen.
  std::string failure(const char* item) {
    try {
      expand(item);
    } catch (nuxa_exception& e) {
      return e.what();
    }
    return "<no error>";
  }
  std::unique_ptr<nuxa> interpreter;
  nuxa::Images<float> images;
  nuxa::Texts names;
  unsigned int sizes[128];
};

struct Case {
  const char* item;
  const char* expected;
};

TEST_F(Substitution, BraceForms) {
  // The numbers follow from the SetUp images. {{0,w}+1} first turns its inner block into 2, then
  // evaluates 2+1 to 3. {1/3} prints 17 significant digits, and a leading underscore cuts that to
  // six, 0.333333.
  const Case cases[] = {
      {"{-1,w}", "4"},
      {"{0,h}", "3"},
      {"{1,d}", "1"},
      {"{1,s}", "3"},
      {"{w}", "4"},
      {"{lbl,w}", "4"},
      {"{0,^}", "7.5,0.100000001,7.5,7.5,7.5,7.5"},
      {"{0,n}", "img.png"},
      {"{1,b}", "photo"},
      {"{1,f}", "/path/to.dir/"},
      {"{1,x}", "jpg"},
      {"{0,b}", "img"},
      {"{2,b}", "lbl"},
      {"{2,x}", ""},
      {"{2,t}", "Hi"},
      {"{0,@1}", "0.10000000149011612"},
      {"{0,@0,5}", "7.5,7.5"},
      {"{0,@^}", "7.5,0.100000001,7.5,7.5,7.5,7.5"},
      {"{0,''}", ""},
      {"{'A'}", "65"},
      {"{'AB'}", "65,66"},
      {"{''}", ""},
      {"{'\\x41\\t'}", "65,9"},
      {"{/a\"b}", "a\\\"b"},
      {"{/'\\}", "\\'\\\\"},
      {"{/\x07\x0d\x1b\x1f\x7f}", "\\a\\r\x1b\\x1f\\x7f"},
      {"{/}", ""},
      {"{/\xc8}", "\\xc8"},
      {"{``a,b$}", "a\x1a" "b\x17"},
      {"{*}", "0"},
      {"{*,w}", "0"},
      {"{*3}", "0"},
      {"{*3,w}", "0"},
      {"a{*}b{*,w}c", "a0b0c"},
      {"{", "{"},
      {"a{b", "a{b"},
      {"}", "}"},
      {"x\x18y\x19", "x\x18y\x19"},
      {"{{0,w}+1}", "3"},
      {"{0,w+1}", "3"},
      {"{0,_w/4}", "0.5"},
      {"{0,w/4}", "0.5"},
      {"{1/3}", "0.33333333333333331"},
      {"{_1/3}", "0.333333"},
      {"a{1+1}b", "a2b"},
  };
  for (const Case& c : cases) {
    std::string got;
    // The error text becomes the result of its row, so one failing row does not keep the later
    // ones from running.
    try {
      got = expand(c.item);
    } catch (nuxa_exception& e) {
      got = std::string("<error> ") + e.what();
    }
    EXPECT_EQ(show(got), show(c.expected)) << show(c.item);
  }
}

TEST_F(Substitution, VectorResults) {
  // Several values are written one by one; the string mode stops at a 0.
  EXPECT_EQ(expand("{[1,2,3]}"), "1,2,3");
  // 1e300 is far beyond the float range, so this result needs the values to stay in double until
  // they are printed.
  EXPECT_EQ(expand("{[0.5,1e300]}"), "0.5,1.0000000000000001e+300");
  // The backquotes select the string mode; 33 stands after the zero and is dropped.
  EXPECT_EQ(expand("{`[72,105,0,33]`}"), "Hi");
}

TEST_F(Substitution, BraceFormsOnAnEmptyList) {
  images.assign();
  names.assign();
  // Without a selection an empty list gives 0 or an empty text, while an explicit index such as
  // {0,w} is an error, as BraceErrors checks.
  EXPECT_EQ(expand("{w}"), "0");
  EXPECT_EQ(expand("{n}"), "");
  EXPECT_EQ(expand("{b}{f}{x}{t}"), "");
}

TEST_F(Substitution, BraceErrors) {
  EXPECT_EQ(failure("{}"), "*** Error in ./ *** Item substitution '{}': Empty braces.");
  // With three images the valid indices run from -3 to 2, so 3 and -4 are the nearest misses on
  // either side.
  EXPECT_EQ(failure("{3,w}"), "*** Error in ./ *** Item substitution '{3,w}': Invalid selection [3] (not in range "
                              "-3...2).");
  EXPECT_EQ(failure("{-4,w}"), "*** Error in ./ *** Item substitution '{-4,w}': Invalid selection [-4] (not in range "
                               "-3...2).");
  EXPECT_EQ(failure("{0,}"), "*** Error in ./ *** Item substitution '{0,}': Request for empty feature.");
  // Two images are now called img.png, yet img remains an undefined label: a name is not matched
  // by its part before the extension.
  names[1] = make_text("img.png");
  EXPECT_EQ(failure("{img,w}"), "*** Error in ./ *** Command 'Item substitution '{name,feature}'': Invalid "
                                "selection [img] (undefined label 'img').");
  names[0] = make_text("dup");
  names[1] = make_text("dup");
  EXPECT_EQ(failure("{dup,w}"), "*** Error in ./ *** Item substitution '{dup,w}': Invalid selection [dup], specifies "
                                "multiple images.");
  const std::string message = failure("{0,nosuchfunction(1)}");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // parser's own words after it are left open.
  EXPECT_EQ(message.rfind("*** Error in ./ *** Item substitution '{0,nosuchfunction(1)}': ", 0), 0U) << message;
  // The message shortens the 70 parentheses to 30, the mark (...) and 29 more, 64 characters in
  // all.
  const std::string long_expression = "{" + std::string(70, '(') + "}";
  const std::string long_message = failure(long_expression.c_str());
  EXPECT_EQ(long_message.rfind("*** Error in ./ *** Item substitution '{" + std::string(30, '(') + "(...)" +
                                   std::string(29, '(') + "}': ",
                               0),
            0U)
      << long_message;
  images.assign();
  names.assign();
  EXPECT_EQ(failure("{0,w}"), "*** Error in ./ *** Item substitution '{0,w}': Invalid selection [0] (no image data "
                              "available).");
}

TEST_F(Substitution, DollarForms) {
  interpreter->assign_variable("x", "value", '=', nullptr);
  interpreter->assign_variable("empty", "", '=', nullptr);
  // Setting with overwrite and unsetting fix both names, whatever environment the tests are
  // started from.
  setenv("NUXA_TEST_ENVIRONMENT", "from-env", 1);
  unsetenv("NUXA_TEST_UNSET");
  // A label gives the index of its image, so $lbl is 2. In ${${x}} the inner block becomes value
  // first, and since nothing has that name the outer block gives an empty text.
  const Case cases[] = {
      {"$x", "value"},
      {"${x}", "value"},
      {"[$x]", "[value]"},
      {"$empty|", "|"},
      {"$lbl", "2"},
      {"$NUXA_TEST_ENVIRONMENT", "from-env"},
      {"$NUXA_TEST_UNSET", ""},
      {"$!", "3"},
      {"$/", "./"},
      {"$^", "-1"},
      {"$?", "$?"},
      {"$1", "$1"},
      {"$", "$"},
      {"a$", "a$"},
      {"$-x", "$-x"},
      {"${", "${"},
      {"$x$x", "valuevalue"},
      {"${${x}}", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.item), c.expected) << c.item;
  // A selection is a column of image indices whose height is their number. One index is written as
  // 'image [1]', two as 'images [0,1]'.
  nuxa::Selection selection(1, 1, 1, 1);
  selection[0] = 1;
  EXPECT_EQ(expand("image$?", false, &selection), "image [1]");
  selection.assign(1, 2, 1, 1);
  selection[0] = 0;
  selection[1] = 1;
  EXPECT_EQ(expand("image$?", false, &selection), "images [0,1]");
  // A variable of the root scope is not seen from a child scope.
  interpreter->current_scope_sizes(sizes);
  // The counts were just taken with x already stored, so x lies below the start of this scope. The
  // result is an empty text, not an error.
  EXPECT_EQ(expand("$x"), "");
}

TEST_F(Substitution, RepeatLoopState) {
  EXPECT_EQ(failure("$>"), "*** Error in ./ *** Item substitution '$>': There is no loop currently running.");
  EXPECT_EQ(failure("$<"), "*** Error in ./ *** Item substitution '$<': There is no loop currently running.");
  // The third pass of a repeat of 5: index 2, two passes left after it.
  interpreter->repeat_states.assign(5, 8, 1, 1);
  // Each running loop has five values, and 5 * l + k addresses value k of loop l. Value 1 counts
  // the passes left with the current one, so $< gives 3 - 1 = 2; value 2 is the index that $>
  // returns.
  interpreter->repeat_states.data[5 * 0 + 1] = 3;
  interpreter->repeat_states.data[5 * 0 + 2] = 2;
  interpreter->nb_repeat = 1;
  EXPECT_EQ(expand("$>,$<"), "2,2");
}

TEST_F(Substitution, CommandBodies) {
  // The import trims the body and turns the line break with its indent into one space, but keeps
  // the two blanks inside the second echo.
  interpreter->import_commands("foo :   echo a\n  echo  b  ", "file.nuxa");
  EXPECT_EQ(expand("$$foo"), "echo a echo  b");
  EXPECT_EQ(expand("$${foo}"), "echo a echo  b");
  EXPECT_EQ(expand("$$undefined"), "");
  EXPECT_EQ(expand("$$"), "$$");
}

TEST_F(Substitution, CommandLineSubstitutionCapturesTheStatus) {
  EXPECT_EQ(expand("<${u hello}>"), "<hello>");
  // The run works in a scope of its own, on the substitution's call stack.
  EXPECT_EQ(expand("${u \x17/}"), "./*substitute/");
  // The run's own entry must be gone again, or later messages would carry the *substitute path.
  EXPECT_EQ(interpreter->call_stack.width, 1U);
  // With the status emptied beforehand, a run made only of assignments has to come back as an
  // empty text.
  interpreter->status.assign();
  EXPECT_EQ(expand("${local=1 _global=2}"), "");
  nuxa::Text v;
  EXPECT_FALSE(interpreter->get_variable("local", nullptr, v));
  EXPECT_TRUE(interpreter->get_variable("_global", nullptr, v));
  // The text is expanded before it runs.
  interpreter->assign_variable("word", "abc", '=', nullptr);
  EXPECT_EQ(expand("${u $word}"), "abc");
  EXPECT_EQ(failure("${nosuchitem x}"), "*** Error in ./*substitute/ *** Unknown command or filename "
                                          "'nosuchitem'.");
}

TEST_F(Substitution, NestingIsBoundedAsTheCallStackIs) {
  const std::string overflow = "*** Error in ./ *** Call stack overflow (infinite recursion?).";
  // nested(2, "{", "1") builds {{1}}. The form "${u {" opens two braces per round and therefore
  // passes "}}" as its close.
  auto nested = [](unsigned int n, const char* open, const char* inner, const char* close = "}") {
    std::string s;
    for (unsigned int l = 0; l < n; ++l) s += open;
    s += inner;
    for (unsigned int l = 0; l < n; ++l) s += close;
    return s;
  };
  // The item itself is one level: 63 blocks inside it fit, 64 do not.
  EXPECT_EQ(expand(nested(63, "{", "1").c_str()), "1");
  EXPECT_EQ(failure(nested(64, "{", "1").c_str()), overflow);
  // Thousands of levels fail the same way instead of exhausting the stack.
  EXPECT_EQ(failure(nested(30000, "{", "1").c_str()), overflow);
  EXPECT_EQ(failure(nested(30000, "${", "x").c_str()), overflow);
  EXPECT_EQ(failure(nested(30000, "$${", "x").c_str()), overflow);
  EXPECT_EQ(failure(nested(20000, "${u {", "1", "}}").c_str()), overflow);
  // A block that runs a command whose body holds that block again.
  interpreter->import_commands("deeper : u {${-deeper}}", "file.nuxa");
  // The item itself is shallow; the depth comes from the command running itself. The path before
  // the message grows with the runs, so only the message is searched for.
  const std::string runs = failure("{${-deeper}}");
  EXPECT_NE(runs.find("*** Call stack overflow (infinite recursion?)."), std::string::npos) << runs;
  // A failed expansion leaves no level behind.
  EXPECT_EQ(interpreter->expansion_depth, 0U);
  EXPECT_EQ(expand(nested(63, "{", "2").c_str()), "2");
  // Unclosed braces are copied (each is matched once, not searched again).
  const std::string unclosed(100000, '{');
  // A new search to the end for each of the 100000 braces would cost about five thousand million
  // steps. As no block is opened, the depth limit does not apply.
  EXPECT_EQ(expand(unclosed.c_str()), unclosed);
}

TEST_F(Substitution, DotShortcuts) {
  // A shortcut must fill a whole field between commas, alone or followed by x and a number. One,
  // two and three dots mean -1, -2 and -3; four dots, .a and .x stay as they are.
  const Case cases[] = {
      {".,..", "[-1],[-2]"}, {"a.b", "a.b"},   {".x3", "[-1]x3"}, {"..x2", "[-2]x2"}, {"...", "[-3]"},
      {"....", "...."},      {"a,.", "a,[-1]"}, {".a", ".a"},      {"x.", "x."},       {".x", ".x"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.item, true), c.expected) << c.item;
  EXPECT_EQ(expand(".,..", false), ".,..");
  EXPECT_EQ(nuxa_test::text(interpreter->expand_item(nullptr, images, names, images, names, sizes, nullptr, false)),
            "");
}

}  // namespace
