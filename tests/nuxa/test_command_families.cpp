// The command families wired with the item loop: message and verbosity
// commands (verbose, echo, error, warn, check, skip, eval, status, pass,
// progress, srand) and the console display commands (display, display3d,
// print, plot, window, wait, cursor, camera, screen, select), with the
// shared argument forms.
#include <gtest/gtest.h>

#include <cmath>

#include "kelm/core/random.h"
#include "nuxa/commands/arguments.h"
#include "tests/nuxa/run_helper.h"

using nuxa_test::contains;
using nuxa_test::Run_result;
using nuxa_test::Runner;
using nuxa_test::text;

namespace {

// Each parser reports success by its return value and writes its result through an argument, so a
// result is compared only after a call that returned true.
TEST(ArgumentForms, ScansAndValues) {
  float a = 0, b = 0;
  EXPECT_TRUE(nuxa_commands::scan("12,3", "%f,%f", &a, &b));
  // The pattern has to use up the whole text. Both numbers of "12,3x" can be read, and it is still
  // refused for the x left over; a bare sscanf would count two fields and accept it.
  EXPECT_FALSE(nuxa_commands::scan("12,3x", "%f,%f", &a, &b));
  EXPECT_FALSE(nuxa_commands::scan("12", "%f,%f", &a, &b));
  EXPECT_FALSE(nuxa_commands::scan("", "%f", &a));
  // A trailing literal of the pattern must be there too.
  char ref[256];
  EXPECT_TRUE(nuxa_commands::scan("[ab]", "[%255[a-z]]", ref));
  EXPECT_FALSE(nuxa_commands::scan("[ab", "[%255[a-z]]", ref));
  EXPECT_FALSE(nuxa_commands::scan("12,3", "%f,%f)", &a, &b));
  double v = 0;
  bool is_percent = false;
  // The percent sign only sets the flag. The number is not divided by 100: "-12.5%" gives -12.5,
  // not -0.125.
  EXPECT_TRUE(nuxa_commands::read_number_or_percent("-12.5%", v, is_percent));
  EXPECT_EQ(v, -12.5);
  EXPECT_TRUE(is_percent);
  EXPECT_FALSE(nuxa_commands::read_number_or_percent("12%%", v, is_percent));
  std::vector<double> values;
  std::vector<bool> percents;
  // The two vectors run in parallel, one flag for each value. The flags are optional, as the calls
  // below leave them out.
  EXPECT_TRUE(nuxa_commands::read_value_list("1,2%,3e1", values, &percents));
  EXPECT_EQ(values, (std::vector<double>{1, 2, 30}));
  EXPECT_EQ(percents, (std::vector<bool>{false, true, false}));
  // An empty entry or a blank makes the whole list invalid; neither is skipped.
  EXPECT_FALSE(nuxa_commands::read_value_list("1,,2", values));
  EXPECT_FALSE(nuxa_commands::read_value_list("1, 2", values));
  std::string s;
  EXPECT_TRUE(nuxa_commands::read_axes("xzc", s));
  EXPECT_EQ(s, "xzc");
  EXPECT_FALSE(nuxa_commands::read_axes("xw", s));
  // The quotes must enclose the whole text and hold something; they are stripped from the result.
  EXPECT_TRUE(nuxa_commands::read_expression("'x+y'", s));
  EXPECT_EQ(s, "x+y");
  EXPECT_FALSE(nuxa_commands::read_expression("'x'+1", s));
  EXPECT_FALSE(nuxa_commands::read_expression("''", s));
  // floor(v + 0.5), saturated; NaN gives 0.
  EXPECT_EQ(nuxa_commands::rounded(2.5), 3);
  // floor(-2.5 + 0.5) is -2: halves go up, while std::round would go away from zero and give -3.
  EXPECT_EQ(nuxa_commands::rounded(-2.5), -2);
  // Converting an out-of-range double to int is undefined in C++, so the value has to be limited
  // to the largest int before the cast.
  EXPECT_EQ(nuxa_commands::rounded(1e300), 2147483647);
  EXPECT_EQ(nuxa_commands::rounded(std::nan("")), 0);
  EXPECT_EQ(nuxa_commands::rounded_unsigned(-3), 0U);
  nuxa::Image<float> img(3, 1, 1, 1, 0.0f);
  img[0] = 10;
  img[1] = 20;
  img[2] = 30;
  // The percentage runs from the smallest value to the largest: 10 + 0.5 * (30 - 10) = 20. Half of
  // the maximum would be 15.
  EXPECT_EQ(nuxa_commands::value_of_percent(img, 50), 20.0);
  // Coordinates of an 11-pixel axis run from 0 to 10, so 50% is 5. A size is a share of the full
  // 11, hence 5.5 on the next line.
  EXPECT_EQ(nuxa_commands::coordinate_of_percent(11, 50), 5.0);
  EXPECT_EQ(nuxa_commands::size_of_percent(11, 50), 5.5);
}

TEST(ArgumentForms, ImageReferencesAndOperands) {
  nuxa interpreter(nullptr, nullptr, false);
  nuxa::Images<float> images = nuxa_test::numbered_images(3);
  nuxa::Texts names;
  for (const std::string& n : nuxa_test::letters(3)) names.insert(nuxa_test::make_text(n.c_str()));
  unsigned int position = 0;
  const nuxa::Texts items;
  // The same images and names are passed twice, so both pairs of lists in the frame are one here.
  // The frame works on these local lists, not on copies, and they must outlive the command.
  nuxa_commands::Run_frame frame(items, position, images, names, images, names, nullptr, nullptr, nullptr, nullptr);
  nuxa_commands::Command command(interpreter, frame);
  command.name = "test";
  command.selection = nuxa::Selection(1, 1, 1, 1, 1U);
  unsigned int ind = 9;
  // Negative indices count from the end: with three images, -1 is 3 - 1 = 2. The starting value 9
  // is no valid index, so it cannot pass for a result.
  EXPECT_TRUE(nuxa_commands::read_image_reference(command, "[-1]", ind));
  EXPECT_EQ(ind, 2U);
  EXPECT_TRUE(nuxa_commands::read_image_reference(command, "[B]", ind));
  EXPECT_EQ(ind, 1U);
  EXPECT_FALSE(nuxa_commands::read_image_reference(command, "[0,1]", ind));  // two images
  EXPECT_FALSE(nuxa_commands::read_image_reference(command, "[0]x", ind));
  nuxa::Selection sel;
  // The caret inverts the selection: all of 0, 1, 2 but 1 leaves {0, 2}.
  EXPECT_TRUE(nuxa_commands::read_image_selection(command, "[^1]", sel));
  ASSERT_EQ(sel.size(), 2U);
  EXPECT_EQ(sel[1], 2U);
  EXPECT_FALSE(nuxa_commands::read_image_selection(command, "0,1", sel));
  // Selected: a private copy; otherwise a view of the list's image.
  const nuxa::Image<float> selected = nuxa_commands::operand_image(command, 1);
  const nuxa::Image<float> other = nuxa_commands::operand_image(command, 2);
  // A command that changes its selected images in place would also change an operand sharing their
  // memory, hence the copy for image 1. Image 2 is not selected and can be read where it is.
  EXPECT_FALSE(selected.is_shared);
  EXPECT_NE(selected.data, images[1].data);
  EXPECT_TRUE(other.is_shared);
  EXPECT_EQ(other.data, images[2].data);
}

TEST(ArgumentForms, ResultsInPlaceOrAppended) {
  nuxa interpreter(nullptr, nullptr, false);
  nuxa::Images<float> images = nuxa_test::numbered_images(3);
  nuxa::Texts names;
  for (const std::string& n : nuxa_test::letters(3)) names.insert(nuxa_test::make_text(n.c_str()));
  unsigned int position = 0;
  const nuxa::Texts items;
  nuxa_commands::Run_frame frame(items, position, images, names, images, names, nullptr, nullptr, nullptr, nullptr);
  nuxa_commands::Command command(interpreter, frame);
  command.selection.assign(1, 2, 1, 1);
  command.selection[0] = 0;
  command.selection[1] = 2;
  auto add_ten = [](nuxa::Image<float>& img, unsigned int) { img[0] += 10; };
  command.for_each_selected(add_ten);
  // The first pixels start as 0, 1, 2, so adding ten to images 0 and 2 in place gives 10 and 12.
  EXPECT_EQ(images[0][0], 10.0f);
  EXPECT_EQ(images[2][0], 12.0f);
  command.is_get = true;
  // Now the function works on copies of the images already changed above: 10 + 10 = 20 and 12 + 10
  // = 22, appended at positions 3 and 4 with a "~" added to their names.
  command.for_each_selected(add_ten);
  ASSERT_EQ(images.width, 5U);
  EXPECT_EQ(images[3][0], 20.0f);
  EXPECT_EQ(images[4][0], 22.0f);
  EXPECT_EQ(nuxa_test::texts(names), (std::vector<std::string>{"A", "B", "C", "A~", "C~"}));
  // A result of another size moves into the slot (the slot keeps its name).
  command.is_get = false;
  nuxa::Image<float> bigger(4, 1, 1, 1, 7.0f);
  // The 1 is a position in the selection {0, 2}, not an image index, so the result lands in image
  // 2.
  command.store_result(1, bigger);
  EXPECT_EQ(images[2].width, 4U);
  EXPECT_EQ(text(names[2]), "C");
}

TEST(MessageCommands, VerbosityAndEcho) {
  Runner runner;
  Run_result r = runner.run("v - echo hidden v + echo a\\tb");
  EXPECT_FALSE(contains(r.console, "hidden"));
  EXPECT_TRUE(contains(r.console, "[nuxa]-0./ a\tb")) << r.console;
  // Levels are rounded by floor(v + 0.5): 2.5 becomes 3, which {$^} reads back into the status,
  // and -0.5 becomes 0.
  r = runner.run("v 3 v 2.5 u {$^} v -0.5");
  EXPECT_EQ(r.status, "3");
  EXPECT_TRUE(contains(r.console, "Set verbosity level to 3.")) << r.console;
  EXPECT_EQ(runner.interpreter().verbosity, 0);
  r = runner.run("v abc");
  EXPECT_TRUE(contains(r.error, "Command 'verbose': Invalid argument 'abc'.")) << r.error;
  // Echo with verbosity off does not substitute its argument.
  Runner quiet("side : u done");
  r = quiet.run("v - echo ${side}");
  // Had the substitution run side, the status would be "done".
  EXPECT_EQ(r.status, "");
  // A scope selection.
  Runner scoped("inner : echo[1] here\n");
  // The image list is empty, yet echo[1] is valid: its index picks a level of the call scope, not
  // an image.
  r = scoped.run("inner");
  EXPECT_TRUE(contains(r.console, "[nuxa]-0inner/ here")) << r.console;
}

TEST(MessageCommands, ErrorWarnCheckSkip) {
  Runner runner("checked : check $1>0 u ok\n");
  Run_result r = runner.run("-v - error \"bad\\nthing\"");
  EXPECT_EQ(r.error, "*** Error in ./ *** bad\nthing");
  // The prefix "1," prints the warning even though "-v -" has silenced the log; the second warning
  // lacks it and stays hidden.
  r = runner.run("-v - warn 1,forced warn hidden");
  EXPECT_TRUE(contains(r.console, "*** Warning *** forced")) << r.console;
  EXPECT_FALSE(contains(r.console, "hidden")) << r.console;
  // Nonzero counts as true, so 1+1 passes and the run stops at the second check.
  r = runner.run("-v - check 1+1 check 0");
  EXPECT_TRUE(contains(r.error, "Command 'check': Expression '0' is false (and no file with this name exists).")) << r.error;
  r = runner.run("-v - checked 7");
  EXPECT_EQ(r.status, "ok");
  r = runner.run("-v - checked -7");
  // A check that fails inside a custom command is reported as an invalid argument of that command,
  // not as a false expression.
  EXPECT_TRUE(contains(r.error, "Command 'checked': Invalid argument '-7'.")) << r.error;
  r = runner.run("-v - skip ${u\\ skipped} u $_");
  EXPECT_FALSE(r.is_error) << r.error;
}

TEST(MessageCommands, EvalStatusProgressSrand) {
  Runner runner;
  Run_result r = runner.run("-v - eval 2*3+1");
  EXPECT_EQ(r.status, "7");
  r = runner.run("-v - eval 1+");
  ASSERT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, "Command 'eval': ")) << r.error;
  float progress = 0;
  nuxa_test::Capture capture;
  nuxa::Images<float> images;
  nuxa::Texts names;
  runner.interpreter().run("-v - progress 150", images, names, &progress);
  // The value is limited to 100 from above; below, -5 is stored as -1.
  EXPECT_EQ(progress, 100.0f);
  runner.interpreter().run("-v - progress -5", images, names, &progress);
  EXPECT_EQ(progress, -1.0f);
  // The seed 3.6 is 4: the same draw as seeding with 4.
  runner.interpreter().run("-v - srand 3.6");
  const unsigned int after = kelm_library::kelm::_rand();
  // Seeding again restarts the shared generator, so the draws match only if nothing else draws
  // between the seeding and either call.
  kelm_library::kelm::_rand(4, true);
  EXPECT_EQ(after, kelm_library::kelm::_rand());
}

TEST(MessageCommands, PassStates) {
  Runner runner(
      "share : pass[0] 1\n"
      "copy : pass[0] 0\n"
      "adapt : pass[0] xyzzy\n");
  Run_result r = runner.run("-v - share[1]", nuxa_test::numbered_images(2), {"A", "B"});
  ASSERT_FALSE(r.is_error) << r.error;
  // pass[0] indexes the caller's list, not the images share was given. Called on image 1 alone,
  // share still fetches the caller's image 0, whose value 0 is appended as a third image.
  EXPECT_EQ(r.firsts(), (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(r.names[2], "A~");
  r = runner.run("-v - adapt", nuxa_test::numbered_images(1), {"A"});
  EXPECT_TRUE(contains(r.error, "Unknown command or filename 'xyzzy'")) << r.error;  // xyzzy stays the next item
}

TEST(DisplayCommands, ConsoleOutput) {
  Runner runner;
  nuxa::Images<float> five(1);
  five[0] = nuxa::Image<float>(5, 5, 1, 1, 0.0f);
  Run_result r = runner.run("display 10,20 u x", five, {"img"});
  // The point 10,20 lies outside the 5 x 5 image and is limited to its last column and row, 4 and
  // 4.
  EXPECT_TRUE(contains(r.console, "Display image [0], from point (4,4,0) (console output only, no display support).\n"
                                  "[0] = 'img':\n  size = (5,5,1,1)"))
      << r.console;
  EXPECT_EQ(r.status, "x");  // the argument was consumed
  r = runner.run("display");
  EXPECT_TRUE(contains(r.console, "[nuxa]-0./ Display image [].")) << r.console;
  r = runner.run("print", nuxa_test::numbered_images(2), {"a", "b"});
  EXPECT_TRUE(contains(r.console, "Print images [0,1] = 'a, b'.\n[0] = 'a':")) << r.console;
  r = runner.run("print[]", nuxa_test::numbered_images(1));
  EXPECT_TRUE(contains(r.console, "Print image [].")) << r.console;
  r = runner.run("display3d", five, {"img"});
  EXPECT_TRUE(contains(r.error, "Command 'display3d': Invalid 3d object [0] in selected image [0] (")) << r.error;
  r = runner.run("plot 'x' plot 2,3", nuxa_test::numbered_images(1), {"a"});
  // The formula is sampled into a column of 65536 values, and that column is described instead of
  // the image in the list.
  EXPECT_TRUE(contains(r.console, "Plot image [0] (console output only, no display support).\n[0] = '[Plot of 'x']':\n"
                                  "  size = (1,65536,1,1)"))
      << r.console;
  EXPECT_FALSE(r.is_error) << r.error;
  r = runner.run("v - display", five, {"img"});
  EXPECT_FALSE(contains(r.console, "Display")) << r.console;
}

TEST(DisplayCommands, WindowsAndInteraction) {
  Runner runner;
  Run_result r = runner.run("window -2,10");
  // A negative size does not fit the argument form, so the text is left in place and then looked
  // up as a file name.
  EXPECT_TRUE(contains(r.error, "Unknown filename '-2,10'.")) << r.error;  // the argument stays
  r = runner.run("window 640,480 cursor 0 cursor 2");
  EXPECT_TRUE(contains(r.console, "in display window [0] (skipped, no display support).")) << r.console;
  // Without a selection, cursor addresses all ten windows, and the printed list is shortened in
  // the middle.
  EXPECT_TRUE(contains(r.console, "Hide mouse cursor for display windows [0,1,2,(...),7,8,9]")) << r.console;
  // The argument 2 stays the next item: an input of a 2x1 image.
  ASSERT_EQ(r.images.width, 1U) << r.error;
  EXPECT_EQ(r.images[0].width, 2U);
  r = runner.run("wait 0 wait -1 wait 0.3");
  EXPECT_TRUE(contains(r.console, "Wait for user events on display windows")) << r.console;
  EXPECT_TRUE(contains(r.console, "Sleep for -1 milliseconds according to display windows")) << r.console;
  // The message shows 0.3 rounded to 0, but it still counts as a timed wait; only a delay of
  // exactly 0 waits for user events.
  EXPECT_TRUE(contains(r.console, "Wait for 0 milliseconds")) << r.console;
  r = runner.run("screen 0,0,10,10", nuxa_test::numbered_images(1));
  EXPECT_TRUE(contains(r.console, "Take screenshot, with coordinates (0,0) - (10,10).")) << r.console;
  EXPECT_TRUE(contains(r.error, "Command 'screen': KelmDisplay(): No display available.")) << r.error;
  // The failed screenshot adds no image to the list.
  EXPECT_EQ(r.images.width, 1U);
  r = runner.run("select 2,50%,50%", nuxa_test::numbered_images(1));
  // Only two coordinates are given; the third defaults to 50%.
  EXPECT_TRUE(contains(r.console, "Select rectangle in image [0] in interactive mode, from point (50%,50%,50%) "
                                  "(skipped no display support)."))
      << r.console;
  r = runner.run("select 5");
  // Unlike window and cursor, select rejects an argument it cannot use and does not leave it as
  // the next item.
  EXPECT_TRUE(contains(r.error, "Command 'select': Invalid argument '5'.")) << r.error;
}

}  // namespace
