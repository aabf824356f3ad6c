// Messages, warnings, debug lines and errors: prefixes, pending line breaks,
// cut texts, scope paths, and the status text of errors with file and line.
#include <gtest/gtest.h>

#include <memory>

#include "tests/nuxa/helpers.h"

using nuxa_test::Capture;
using nuxa_test::make_text;

namespace {

// Each test gets its own interpreter and an empty image list. Message prefixes show the size of
// that list, so they read "-0" until a test fills it.
class Messages : public ::testing::Test {
 protected:
  void SetUp() override { interpreter.reset(nuxa_test::bare()); }
  std::unique_ptr<nuxa> interpreter;
  nuxa::Images<float> images;
};

TEST_F(Messages, PendingLineBreaks) {
  Capture capture;
  interpreter->print(images, nullptr, "first");
  interpreter->print(images, nullptr, "second");
  // The line break is written before the next message, not after the current one, so the output
  // ends without one.
  EXPECT_EQ(capture.text(), "[nuxa]-0./ first\n[nuxa]-0./ second");
  interpreter->print(images, nullptr, "\rthird");
  // A message that starts with a carriage return is written without the pending break, which lets
  // it overwrite the current line on a terminal.
  EXPECT_EQ(capture.text(), "[nuxa]-0./ first\n[nuxa]-0./ second[nuxa]-0./ \rthird");
  EXPECT_EQ(interpreter->pending_newlines, 1U);
}

TEST_F(Messages, VerbosityAndForce) {
  Capture capture;
  interpreter->verbosity = -1;
  // A nonzero count shows that suppressed messages neither write nor use up the pending breaks.
  interpreter->pending_newlines = 3;
  interpreter->print(images, nullptr, "hidden");
  interpreter->print("hidden");
  interpreter->warn(images, nullptr, false, "hidden");
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(interpreter->pending_newlines, 3U);
  // Cleared so that the forced warning starts without line breaks in front of it.
  interpreter->pending_newlines = 0;
  interpreter->warn(images, nullptr, true, "shown");
  EXPECT_EQ(capture.text(), "[nuxa]-0./ *** Warning *** shown");
  // Debug mode lets the message through although verbosity is still -1. The overload without an
  // image list leaves the "-0" out of the prefix.
  interpreter->is_debug = true;
  interpreter->print("in debug");
  EXPECT_EQ(capture.text(), "[nuxa]-0./ *** Warning *** shown\n[nuxa]./ in debug");
}

TEST_F(Messages, CodesAndEmptyScopeSelection) {
  Capture capture;
  // An empty selection differs from a null one: the message is written with no prefix at all.
  const nuxa::Selection none;
  // The literal is split because the "b" would otherwise be read as part of the hexadecimal
  // escape. The three codes come out as a dollar sign, a comma and a double quote.
  interpreter->print(images, &none, "a\x17" "b\x1a\x1c");
  EXPECT_EQ(capture.text(), "a$b,\"");
}

TEST_F(Messages, LongMessagesAreCut) {
  Capture capture;
  const std::string text(70000, 'x');
  interpreter->print(images, nullptr, "%s", text.c_str());
  const std::string out = capture.text();
  const std::string prefix = "[nuxa]-0./ ";
  // The limit of 65534 characters applies to the message alone, with the prefix added on top, and
  // the "(...)" mark counts towards it.
  ASSERT_EQ(out.size(), prefix.size() + 65534);
  EXPECT_EQ(out.substr(out.size() - 6), "x(...)");
  // Warnings and errors format into 1024 characters.
  Capture capture2;
  // The earlier print left a break pending; it would add to the length measured below.
  interpreter->pending_newlines = 0;
  interpreter->warn(images, nullptr, false, "%s", text.c_str());
  EXPECT_EQ(capture2.text().size(), std::string("[nuxa]-0./ *** Warning *** ").size() + 1022);
}

TEST_F(Messages, ScopePath) {
  interpreter->call_stack.assign();
  // Builds twelve entries, "." and e1 to e11, enough for the path to be shortened.
  for (int l = 0; l < 12; ++l) {
    const std::string e = l ? "e" + std::to_string(l) : ".";
    interpreter->call_stack.insert(make_text(e.c_str()));
  }
  // The short form keeps the first four and the last four entries; passing true gives the full
  // path.
  EXPECT_EQ(nuxa_test::text(interpreter->scope_path(nullptr, false)), "./e1/e2/e3/(...)/e8/e9/e10/e11/");
  EXPECT_EQ(nuxa_test::text(interpreter->scope_path(nullptr, true)), "./e1/e2/e3/e4/e5/e6/e7/e8/e9/e10/e11/");
  Capture capture;
  interpreter->print(images, nullptr, "deep");
  EXPECT_EQ(capture.text(), "[nuxa]-0./e1/e2/e3/(...)/e8/e9/e10/e11/ deep");

  interpreter->call_stack.assign();
  interpreter->call_stack.insert(make_text("."));
  interpreter->call_stack.insert(make_text("foo"));
  interpreter->call_stack.insert(make_text("*repeat#12"));
  // The "#12" suffix of the entry is dropped here and appears once verbosity is 1.
  EXPECT_EQ(nuxa_test::text(interpreter->scope_path(nullptr, false)), "./foo/*repeat/");
  interpreter->verbosity = 1;
  EXPECT_EQ(nuxa_test::text(interpreter->scope_path(nullptr, false)), "./foo/*repeat#12/");
  // A selection picks entries by index: 0 and 2 keep "." and the repeat, and skip "foo".
  nuxa::Selection sel(1, 2, 1, 1);
  sel[0] = 0;
  sel[1] = 2;
  EXPECT_EQ(nuxa_test::text(interpreter->scope_path(&sel, false)), "./*repeat#12/");
  const nuxa::Selection none;
  EXPECT_EQ(nuxa_test::text(interpreter->scope_path(&none, false)), "./");
}

TEST_F(Messages, ErrorsSetStatusAndRaise) {
  Capture capture;
  images.assign(2);
  try {
    // The command name travels in the exception only; neither the status nor the printed line
    // contains it.
    interpreter->error(images, nullptr, "blur", "Bad %s.", "thing");
    // Reached only if the error did not throw, which would otherwise let the test pass without
    // checking the exception.
    FAIL();
  } catch (nuxa_exception& e) {
    EXPECT_STREQ(e.what(), "*** Error in ./ *** Bad thing.");
    EXPECT_STREQ(e.command.data, "blur");
  }
  // The status equals the exception text, while the printed line has its own form with the image
  // count, here 2, in the prefix.
  EXPECT_STREQ(interpreter->status.data, "*** Error in ./ *** Bad thing.");
  EXPECT_EQ(capture.text(), "[nuxa]-2./ *** Error *** Bad thing.");
  try {
    interpreter->error("Plain.");
    FAIL();
  } catch (nuxa_exception& e) {
    EXPECT_STREQ(e.what(), "*** Error in ./ *** Plain.");
    // The overload without an image list has no command to report, so the pointer stays null.
    EXPECT_EQ(e.command.data, nullptr);
  }
  EXPECT_EQ(capture.text(), "[nuxa]-2./ *** Error *** Bad thing.\n[nuxa]./ *** Error *** Plain.");
}

TEST_F(Messages, ErrorsAndWarningsNameFileAndLine) {
  interpreter->import_commands("a : echo", "first");
  interpreter->import_commands("b : echo", "F");
  interpreter->call_stack.insert(make_text("foo"));
  // File indices follow the order of the imports from 0, so 1 selects "F" and not "first".
  interpreter->debug_file = 1;
  interpreter->debug_line = 12;
  interpreter->has_debug_info = true;
  Capture capture;
  try {
    interpreter->error(images, nullptr, nullptr, "T");
    FAIL();
  } catch (nuxa_exception& e) {
    EXPECT_STREQ(e.what(), "*** Error in ./foo/ (file 'F', line #12) *** T");
  }
  EXPECT_EQ(capture.text(), "[nuxa]-0./foo/ *** Error (file 'F', line #12) *** T");
  // The stored file and line stay set; without current debug info they are worded as the line of
  // the call.
  interpreter->has_debug_info = false;
  EXPECT_THROW(interpreter->error(images, nullptr, nullptr, "T"), nuxa_exception);
  EXPECT_STREQ(interpreter->status.data, "*** Error in ./foo/ (file 'F', call from line #12) *** T");
  // Without image list, the message names the file only with debug info.
  Capture capture2;
  interpreter->pending_newlines = 0;
  EXPECT_THROW(interpreter->error("T"), nuxa_exception);
  EXPECT_EQ(capture2.text(), "[nuxa]./foo/ *** Error *** T");
  Capture capture3;
  interpreter->pending_newlines = 0;
  interpreter->has_debug_info = true;
  interpreter->warn(images, nullptr, false, "W");
  EXPECT_EQ(capture3.text(), "[nuxa]-0./foo/ *** Warning (file 'F', line #12) *** W");
  // A file index beyond the imported files is no known position.
  interpreter->debug_file = 2;
  // Debug info is still on here, so it is the index 2, with only files 0 and 1 imported, that
  // removes the position from the text.
  EXPECT_THROW(interpreter->error(images, nullptr, nullptr, "T"), nuxa_exception);
  EXPECT_STREQ(interpreter->status.data, "*** Error in ./foo/ *** T");
}

TEST_F(Messages, DebugLines) {
  interpreter->import_commands("b : echo", "F");
  Capture capture;
  interpreter->debug(images, "hidden");
  EXPECT_EQ(capture.text(), "");
  interpreter->is_debug = true;
  // Unlike print, debug lines put a backslash before the decoded dollar sign and double quote.
  interpreter->debug(images, "a\x17" "b\x1c");
  EXPECT_EQ(capture.text(), "<nuxa>-0./ a\\$b\\\"");
  interpreter->has_debug_info = true;
  interpreter->debug_file = 0;
  interpreter->debug_line = 7;
  interpreter->debug("x");
  // With a single imported file, the position is just "#7" with no file name.
  EXPECT_EQ(capture.text(), "<nuxa>-0./ a\\$b\\\"\n<nuxa>./#7 x");
}

TEST(ShortenArgument, CutsTo80Characters) {
  // Room for 80 characters and the terminator.
  char buffer[81];
  const std::string text(100, 'a');
  // 38 leading characters, 5 for the mark and 37 trailing ones make exactly 80.
  std::string expected = std::string(38, 'a') + "(...)" + std::string(37, 'a');
  EXPECT_EQ(nuxa::shorten_argument(text.c_str(), buffer), expected);
  // The boundary case: 80 characters still fit and come back unchanged.
  const std::string exact(80, 'b');
  EXPECT_EQ(nuxa::shorten_argument(exact.c_str(), buffer), exact);
}

}  // namespace
