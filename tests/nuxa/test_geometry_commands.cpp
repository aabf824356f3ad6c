// The geometry commands (crop, autocrop, columns, rows, slices, channels,
// mirror, permute, rotate, shift, warp, unroll, discard, split, append): argument
// forms and their checks, messages, percentages per image, operand images
// and the placement and names of results. Expected values are worked out by
// hand, or come from the library operation called with the values the
// argument stands for.
#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <string>
#include <vector>

#include "kelm/core/abort.h"
#include "tests/nuxa/run_helper.h"
#include "tests/nuxa/value_images.h"

using namespace nuxa_test;

namespace {

typedef std::vector<float> Values;

// Value x + 10y + 100z + 1000c at (x, y, z, c).
Image ramp(unsigned int w, unsigned int h = 1, unsigned int d = 1, unsigned int s = 1) {
  Image img(w, h, d, s, 0.0f);
  for (unsigned int c = 0; c < s; ++c)
    for (unsigned int z = 0; z < d; ++z)
      for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x) img(x, y, z, c) = x + 10.0f * y + 100.0f * z + 1000.0f * c;
  return img;
}

Values values(const Image& img) { return img.is_empty() ? Values() : Values(img.data, img.data + img.size()); }
Sizes sizes(const Image& img) { return {img.width, img.height, img.depth, img.spectrum}; }

Run_result run(const char* line, const Images& images, const Names& names = {}) {
  Runner runner;
  Names n = names;
  for (unsigned int l = static_cast<unsigned int>(n.size()); l < images.width; ++l)
    n.push_back(std::string(1, static_cast<char>('A' + l)));
  return runner.run(line, images, n);
}

// Lines that must fail with the given text in their error, images unchanged.
void expect_errors(const Images& images, const std::vector<std::pair<const char*, std::string>>& cases) {
  for (const auto& c : cases) {
    const Run_result r = run(c.first, images);
    EXPECT_TRUE(r.is_error) << c.first;
    EXPECT_TRUE(contains(r.error, c.second)) << c.first << ": " << r.error;
  }
}

//--- crop -------------------------------------------------------------------------------------

TEST(CropCommands, CropFormsAndPercentages) {
  // Percentages of size - 1: 25%..75% of a width of 101 keep columns 25 to 75.
  Run_result r = run("crop 25%,75%", list_of({ramp(101, 2, 1, 2)}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(sizes(r.images[0]), (Sizes{51, 2, 1, 2}));
  EXPECT_EQ(r.images[0](0, 1, 0, 1), 1035.0f);
  EXPECT_EQ(r.images[0](50, 0, 0, 0), 75.0f);
  EXPECT_TRUE(contains(r.console, "Crop image [0] with coordinates (25%) - (75%) and dirichlet boundary conditions."))
      << r.console;
  // Forms of 4, 6 and 8 coordinates; corners in either order; rounding halves up.
  struct Case {
    const char* line;
    Sizes expected_sizes;
    float first;
  };
  const Case cases[] = {
      {"crop 1,1,2,2", {2, 2, 1, 2}, 11},      {"crop 2,2,1,1,3", {2, 2, 1, 2}, 11},
      {"crop 0,0,1,1,0,2", {2, 1, 2, 2}, 0},   {"crop 1.5,0,0,1,2.49,1,0,1", {1, 2, 1, 1}, 1002},
      {"crop 0,0,0,1,3,2,0,1,2", {4, 3, 1, 1}, 1000},
  };
  for (const Case& c : cases) {
    r = run(c.line, list_of({ramp(4, 3, 1, 2)}));
    ASSERT_FALSE(r.is_error) << c.line << ": " << r.error;
    EXPECT_EQ(sizes(r.images[0]), c.expected_sizes) << c.line;
    EXPECT_EQ(r.images[0][0], c.first) << c.line;
  }
  r = run("crop 0,0,0,1,3,2,0,1,2", list_of({ramp(4, 3, 1, 2)}));
  EXPECT_TRUE(contains(r.console, "Crop image [0] with coordinates (0,0,0,1) - (3,2,0,1) and periodic boundary "
                                  "conditions."))
      << r.console;
}

TEST(CropCommands, CropOutsideWithBoundaries) {
  const Image src = ramp(100, 100);
  Run_result r = run("crop -10,-10,109,109,0", list_of({src}));
  ASSERT_FALSE(r.is_error) << r.error;
  const Image& zero = r.images[0];
  EXPECT_EQ(sizes(zero), (Sizes{120, 120, 1, 1}));
  EXPECT_EQ(zero(0, 0), 0.0f);
  EXPECT_EQ(zero(119, 60), 0.0f);
  EXPECT_EQ(zero(10, 10), src(0, 0));
  EXPECT_EQ(zero(109, 109), src(99, 99));
  r = run("crop -10,-10,109,109,1", list_of({src}));
  const Image& edge = r.images[0];
  EXPECT_EQ(edge(0, 0), src(0, 0));
  EXPECT_EQ(edge(119, 119), src(99, 99));
  EXPECT_EQ(edge(119, 50), src(99, 40));
  // '+' appends the cropped copy with the copy mark.
  r = run("+crop 1,2", list_of({ramp(4)}));
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_EQ(values(r.images[0]), (Values{0, 1, 2, 3}));
  EXPECT_EQ(values(r.images[1]), (Values{1, 2}));
  EXPECT_EQ(r.names, (Names{"A", "A~"}));
}

TEST(CropCommands, CropWithoutFormIsInteractive) {
  // A boundary code above 3 matches no form: the argument stays to run next.
  Run_result r = run("crop 0,10,5", list_of({ramp(4)}));
  EXPECT_TRUE(contains(r.console, "Crop image [0] in interactive mode (skipped, no display support).")) << r.console;
  EXPECT_EQ(values(r.images[0]), (Values{0, 1, 2, 3}));
  r = run("crop mirror x", list_of({ramp(4)}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(values(r.images[0]), (Values{3, 2, 1, 0}));
  // Library errors end the command.
  r = run("crop 0,1", list_of({Image()}));
  EXPECT_TRUE(contains(r.error, "Command 'crop': [instance(0,0,0,0,")) << r.error;
  EXPECT_TRUE(contains(r.error, "<float>::crop(): Empty instance.")) << r.error;
}

TEST(CropCommands, Autocrop) {
  // A one-channel image with a zero border loses it along every axis.
  Image one(4, 4, 1, 1, 0.0f);
  one(1, 1) = 5;
  one(2, 2) = 6;
  Run_result r = run("autocrop 0", list_of({one}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(values(r.images[0]), (Values{5, 0, 0, 6}));
  EXPECT_EQ(sizes(r.images[0]), (Sizes{2, 2, 1, 1}));
  EXPECT_TRUE(contains(r.console, "Auto-crop image [0] by vector '0'.")) << r.console;
  // Three channels: the value is repeated into the colour (0,0,0); a pixel
  // with one non-zero channel stays.
  Image rgb(3, 3, 1, 3, 0.0f);
  rgb(1, 1, 0, 2) = 9;
  rgb(2, 1, 0, 0) = 4;
  r = run("autocrop 0", list_of({rgb}));
  EXPECT_EQ(sizes(r.images[0]), (Sizes{2, 1, 1, 3}));
  EXPECT_EQ(values(r.images[0]), (Values{0, 4, 0, 0, 9, 0}));
  // A colour per channel; '+' appends the trimmed copy.
  Image border(3, 3, 1, 2, 0.0f);
  for (unsigned int l = 0; l < 9; ++l) border[l] = 1, border[9 + l] = 2;
  border(1, 1, 0, 0) = 7;
  r = run("+autocrop 1,2", list_of({border}));
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_EQ(values(r.images[1]), (Values{7, 2}));
  EXPECT_EQ(r.names[1], "A~");
  // Without a colour the library takes the border colour from the image.
  r = run("autocrop", list_of({border}));
  EXPECT_EQ(values(r.images[0]), (Values{7, 2}));
  EXPECT_TRUE(contains(r.console, "Auto-crop image [0].")) << r.console;
  // Allowed characters that are no value list fail in the filling operation.
  r = run("autocrop 0 +autocrop 0 autocrop", list_of({Image()}));
  EXPECT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.images.width, 2U);
  r = run("autocrop 1,a", list_of({border}));
  EXPECT_TRUE(contains(r.error, "Command 'autocrop': ")) << r.error;
  EXPECT_TRUE(contains(r.error, "fill(): Invalid sequence of filling values '1,a'.")) << r.error;
}

TEST(CropCommands, OneAxisRanges) {
  const Image rgb = ramp(2, 2, 1, 3);
  Run_result r = run("channels 0", list_of({rgb}));
  EXPECT_EQ(sizes(r.images[0]), (Sizes{2, 2, 1, 1}));
  EXPECT_EQ(values(r.images[0]), (Values{0, 1, 10, 11}));
  EXPECT_TRUE(contains(r.console, "Keep channel 0 of image [0].")) << r.console;
  r = run("channels 0,4", list_of({rgb}));
  ASSERT_EQ(sizes(r.images[0]), (Sizes{2, 2, 1, 5}));
  EXPECT_EQ(r.images[0](1, 1, 0, 2), 2011.0f);
  EXPECT_EQ(r.images[0](1, 1, 0, 3), 0.0f);
  EXPECT_EQ(r.images[0](0, 0, 0, 4), 0.0f);
  EXPECT_TRUE(contains(r.console, "Keep channels 0...4 of image [0].")) << r.console;
  // A reference stands for the referenced image's last channel, read once.
  r = run("channels [1]", list_of({rgb, ramp(1, 1, 1, 2)}));
  EXPECT_EQ(values(r.images[0]), (Values{1000, 1001, 1010, 1011}));
  EXPECT_EQ(values(r.images[1]), (Values{1000}));
  EXPECT_TRUE(contains(r.console, "Keep channel 1 of images [0,1].")) << r.console;
  // Percentages of size - 1, each end rounded.
  r = run("rows 50%", list_of({ramp(2, 11)}));
  EXPECT_EQ(values(r.images[0]), (Values{50, 51}));
  EXPECT_TRUE(contains(r.console, "Keep rows 50% of image [0].")) << r.console;
  r = run("columns 0,50%", list_of({ramp(5, 2)}));
  EXPECT_EQ(values(r.images[0]), (Values{0, 1, 2, 10, 11, 12}));
  r = run("slices 1,2", list_of({ramp(1, 1, 2)}));
  EXPECT_EQ(values(r.images[0]), (Values{100, 0}));
  // '+' appends copies; the sources keep all channels.
  r = run("+channels 1,2", list_of({rgb}));
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_EQ(sizes(r.images[0]), (Sizes{2, 2, 1, 3}));
  EXPECT_EQ(sizes(r.images[1]), (Sizes{2, 2, 1, 2}));
  EXPECT_EQ(r.images[1][0], 1000.0f);
  EXPECT_EQ(r.names, (Names{"A", "A~"}));
  expect_errors(list_of({rgb, rgb}), {{"columns x", invalid("columns", "x")},
                                      {"rows 1,2,3", invalid("rows", "1,2,3")},
                                      {"channels [0-1]", invalid("channels", "[0-1]")},
                                      {"slices", invalid("slices", "")}});
}

//--- mirror, permute, rotate, shift -----------------------------------------------------------

TEST(GeometryCommands, MirrorAndPermute) {
  Run_result r = run("mirror xy", list_of({ramp(2, 2)}));
  EXPECT_EQ(values(r.images[0]), (Values{11, 10, 1, 0}));
  EXPECT_TRUE(contains(r.console, "Mirror image [0] along the 'xy'-axes.")) << r.console;
  r = run("+mirror c", list_of({ramp(1, 1, 1, 3)}));
  EXPECT_EQ(values(r.images[1]), (Values{2000, 1000, 0}));
  EXPECT_EQ(r.names, (Names{"A", "A~"}));
  EXPECT_TRUE(contains(r.console, "Mirror image [0] along the 'c'-axis.")) << r.console;
  r = run("permute yxzc", list_of({ramp(3, 2)}));
  EXPECT_EQ(sizes(r.images[0]), (Sizes{2, 3, 1, 1}));
  EXPECT_EQ(values(r.images[0]), (Values{0, 10, 1, 11, 2, 12}));
  EXPECT_TRUE(contains(r.console, "Permute axes of image [0], with permutation 'yxzc'.")) << r.console;
  expect_errors(list_of({ramp(2)}), {{"mirror X", invalid("mirror", "X")},
                                     {"mirror xq", invalid("mirror", "xq")},
                                     {"mirror", invalid("mirror", "")},
                                     {"permute xyq", "Command 'permute': [instance(2,1,1,1,"},
                                     {"permute xyq", "permute_axes(): Invalid specified permutation 'xyq'."}});
}

TEST(GeometryCommands, Rotate) {
  // A quarter turn (clockwise as displayed) on a canvas of exchanged sizes:
  //   0  1  2        10  0
  //  10 11 12   ->   11  1
  //                  12  2
  Run_result r = run("rotate 90", list_of({ramp(3, 2)}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(sizes(r.images[0]), (Sizes{2, 3, 1, 1}));
  EXPECT_EQ(values(r.images[0]), (Values{10, 0, 11, 1, 12, 2}));
  EXPECT_TRUE(contains(r.console, "Rotate image [0] of 90 deg., with linear interpolation and dirichlet boundary "
                                  "conditions."))
      << r.console;
  // A centre in percent is a coordinate of (width - 1, height - 1), kept as a float.
  const Image src = ramp(6, 5);
  r = run("rotate 30,1,0,50%,50%", list_of({src}));
  EXPECT_TRUE(same(r.images[0], src.get_rotate(30, 2.5f, 2, 1, 0)));
  EXPECT_TRUE(contains(r.console, "Rotate image [0] of 30 deg., with linear interpolation, dirichlet boundary "
                                  "conditions and center at (50%,50%)."))
      << r.console;
  // 3D forms, enlarged or about a centre whose third value is a plain number.
  const Image volume = ramp(4, 4, 3);
  r = run("rotate 0,0,1,45,1,0", list_of({volume}));
  EXPECT_TRUE(same(r.images[0], volume.get_rotate(0, 0, 1, 45, 1, 0)));
  EXPECT_EQ(r.images[0].depth, 3U);
  EXPECT_GT(r.images[0].width, 4U);
  EXPECT_TRUE(contains(r.console, "Rotate image [0] around axis (0,0,1) with angle 45 deg., linear interpolation "
                                  "and dirichlet boundary conditions."))
      << r.console;
  r = run("+rotate 1,0,0,30,2,1,50%,1,1.5", list_of({volume}));
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_TRUE(same(r.images[0], volume));
  EXPECT_TRUE(same(r.images[1], volume.get_rotate(1, 0, 0, 30, 1.5f, 1, 1.5f, 2, 1)));
  EXPECT_TRUE(contains(r.console, "cubic interpolation, neumann boundary conditions and center at (50%,1,1.5)."))
      << r.console;
  expect_errors(list_of({volume}), {{"rotate 30,3", invalid("rotate", "30,3")},
                                    {"rotate 30,1,4", invalid("rotate", "30,1,4")},
                                    {"rotate 0,0,1,45,1,0,50%,50%,50%", invalid("rotate", "0,0,1,45,1,0,50%,50%,50%")},
                                    {"rotate 30,1,0,5x,1", invalid("rotate", "30,1,0,5x,1")},
                                    {"rotate x", invalid("rotate", "x")}});
}

TEST(GeometryCommands, Shift) {
  // 50% of a width of 10 is 5 pixels.
  Run_result r = run("shift 50%", list_of({ramp(10)}));
  EXPECT_EQ(values(r.images[0]), (Values{0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));
  EXPECT_TRUE(contains(r.console, "Shift image [0] by displacement vector (50%,0,0,0), dirichlet boundary "
                                  "conditions and nearest-neighbor interpolation."))
      << r.console;
  // 25% is 2.5 pixels (of the full width, not of width - 1), which the
  // whole-pixel shift takes to 3.
  r = run("shift 25%", list_of({ramp(10)}));
  EXPECT_EQ(values(r.images[0]), (Values{0, 0, 0, 0, 1, 2, 3, 4, 5, 6}));
  // Half a pixel with linear interpolation: each value is the mean of the
  // value and its left neighbour (0 outside).
  r = run("shift 0.5,0,0,0,0,1", list_of({image_of(4, 1, {0, 2, 4, 6})}));
  EXPECT_EQ(values(r.images[0]), (Values{0, 1, 3, 5}));
  // Missing offsets are 0; boundary and interpolation follow all four.
  r = run("shift 1,1,1", list_of({image_of(2, 2, {5, 1, 1, 1, 1, 1, 1, 1}, 2)}));
  EXPECT_EQ(values(r.images[0]), (Values{0, 0, 0, 0, 0, 0, 0, 5}));
  r = run("shift -1,0,0,0,1", list_of({ramp(3)}));
  EXPECT_EQ(values(r.images[0]), (Values{1, 2, 2}));
  r = run("+shift 0,0,0,1,2", list_of({ramp(1, 1, 1, 3)}));
  EXPECT_EQ(values(r.images[1]), (Values{2000, 0, 1000}));
  EXPECT_EQ(r.names[1], "A~");
  expect_errors(list_of({ramp(3)}), {{"shift 1,0,0,0,4", invalid("shift", "1,0,0,0,4")},
                                     {"shift 1,0,0,0,0,2", invalid("shift", "1,0,0,0,0,2")},
                                     {"shift 1,2,x", invalid("shift", "1,2,x")},
                                     {"shift 1%%", invalid("shift", "1%%")}});
}

//--- warp, unroll ---------------------------------------------------------------------------------

TEST(GeometryCommands, WarpUsesTheFieldAsItWas) {
  // The field [0] (absolute, backward) reverses a row; it is selected too,
  // and changes first, but image 1 is still warped by the original field.
  const Image field = image_of(4, 1, {3, 2, 1, 0});
  Run_result r = run("warp [0],0,0", list_of({field, image_of(4, 1, {10, 20, 30, 40})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(values(r.images[0]), (Values{0, 1, 2, 3}));
  EXPECT_EQ(values(r.images[1]), (Values{40, 30, 20, 10}));
  EXPECT_TRUE(contains(r.console, "Warp images [0,1] with backward-absolute displacement field [0], "
                                  "nearest-neighbor interpolation, neumann boundary conditions."))
      << r.console;
  // Not selected: the field is used in place; '+' appends.
  r = run("+warp[1] [0]", list_of({field, image_of(4, 1, {10, 20, 30, 40})}));
  ASSERT_EQ(r.images.width, 3U);
  EXPECT_EQ(values(r.images[2]), (Values{40, 30, 20, 10}));
  EXPECT_EQ(r.names[2], "B~");
  expect_errors(list_of({field, field}), {{"warp [0],4", invalid("warp", "[0],4")},
                                          {"warp [0],0,3", invalid("warp", "[0],0,3")},
                                          {"warp [0],0,1,4", invalid("warp", "[0],0,1,4")},
                                          {"warp [0],0,1,1,0.4", invalid("warp", "[0],0,1,1,0.4")},
                                          {"warp [0-1]", invalid("warp", "[0-1]")},
                                          {"warp 0", invalid("warp", "0")},
                                          {"warp [foo]", "undefined label 'foo'"}});
  // A relative field whose sizes do not fit fails in the library.
  r = run("warp[1] [0],1", list_of({image_of(2, 1, {0, 0}), ramp(3)}));
  EXPECT_TRUE(contains(r.error, "Command 'warp': [instance(3,1,1,1,")) << r.error;
  EXPECT_TRUE(contains(r.error, "have different XYZ dimensions.")) << r.error;
}

TEST(GeometryCommands, WarpFrames) {
  // Relative field -3: frames by -1, -2 and -3, read with linear
  // interpolation and the nearest edge outside.
  const Image a = image_of(5, 1, {0, 10, 20, 30, 40}), b = image_of(5, 1, {1, 2, 3, 4, 5});
  const Image field(5, 1, 1, 1, -3.0f);
  Run_result r = run("warp[0,1] [2],1,1,1,3", list_of({a, b, field}));
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 7U);
  EXPECT_EQ(values(r.images[0]), (Values{10, 20, 30, 40, 40}));
  EXPECT_EQ(values(r.images[1]), (Values{20, 30, 40, 40, 40}));
  EXPECT_EQ(values(r.images[2]), (Values{30, 40, 40, 40, 40}));
  EXPECT_EQ(values(r.images[3]), (Values{2, 3, 4, 5, 5}));
  EXPECT_EQ(values(r.images[5]), (Values{4, 5, 5, 5, 5}));
  EXPECT_TRUE(same(r.images[6], field));
  EXPECT_EQ(r.names, (Names{"A~", "A~", "A", "B~", "B~", "B", "C"}));
  EXPECT_TRUE(contains(r.console, "Warp images [0,1] with backward-relative displacement field [2], linear "
                                  "interpolation, neumann boundary conditions and 3 frames."))
      << r.console;
  // With '+' every frame is appended with the copy mark.
  r = run("+warp[0] [2],1,1,1,2.4", list_of({a, b, field}));
  ASSERT_EQ(r.images.width, 5U);
  EXPECT_EQ(values(r.images[3]), (Values{15, 25, 35, 40, 40}));
  EXPECT_EQ(values(r.images[4]), (Values{30, 40, 40, 40, 40}));
  EXPECT_EQ(r.names, (Names{"A", "B", "C", "A~", "A~"}));
  EXPECT_TRUE(contains(r.console, "neumann boundary conditions and 2 frames.")) << r.console;
}

std::atomic<bool> library_abort_requested(false);
std::atomic<bool>* library_abort_flag() { return &library_abort_requested; }
std::atomic<bool>* registry_abort_flag() { return nuxa::process_abort_flag(nullptr, nullptr); }

TEST(GeometryCommands, WarpFramesStopOnTheAbortRequest) {
  // A count of frames in the millions takes long: the loop over the frames
  // sees the run's abort flag as the library reads it (the item loop reads
  // its own flag, left clear here), and the run ends with the image as it was.
  Runner runner;  // built first: the first interpreter installs the library's reader
  library_abort_requested = true;
  kelm_library::kelm::set_abort_flag_reader(library_abort_flag);
  const Run_result r = runner.run("warp[0] [1],1,1,1,1000 u done", list_of({ramp(5), Image(5, 1, 1, 1, -1.0f)}));
  kelm_library::kelm::set_abort_flag_reader(registry_abort_flag);
  library_abort_requested = false;
  EXPECT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_TRUE(same(r.images[0], ramp(5)));
  EXPECT_NE(r.status, "done");
}

TEST(GeometryCommands, Unroll) {
  Run_result r = run("unroll", list_of({ramp(4, 3)}));
  EXPECT_EQ(sizes(r.images[0]), (Sizes{1, 12, 1, 1}));
  EXPECT_EQ(r.images[0][5], 11.0f);
  EXPECT_TRUE(contains(r.console, "Unroll image [0] along the 'y'-axis.")) << r.console;
  r = run("unroll x", list_of({ramp(4, 3), Image()}));
  EXPECT_EQ(sizes(r.images[0]), (Sizes{12, 1, 1, 1}));
  EXPECT_TRUE(r.images[1].is_empty());
  r = run("+unroll c", list_of({ramp(2, 2)}));
  EXPECT_EQ(sizes(r.images[1]), (Sizes{1, 1, 1, 4}));
  EXPECT_EQ(r.names[1], "A~");
  // Anything but one axis letter is the next item: y, then mirror runs.
  r = run("unroll mirror y", list_of({ramp(2, 2)}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(values(r.images[0]), (Values{11, 10, 1, 0}));
}

//--- split, append ---------------------------------------------------------------------------------

TEST(SplitCommands, SplitAlongAxes) {
  Run_result r = run("split x", list_of({ramp(4, 2)}));
  ASSERT_EQ(r.images.width, 4U) << r.error;
  for (unsigned int l = 0; l < 4; ++l) EXPECT_EQ(values(r.images[l]), (Values{1.0f * l, 10.0f + l}));
  EXPECT_EQ(r.names, (Names{"A", "A~", "A~", "A~"}));
  EXPECT_TRUE(contains(r.console, "Split image [0] along the 'x'-axis.")) << r.console;
  // Each x half is split along y in turn: top-left, bottom-left, top-right, bottom-right.
  r = run("split xy,2", list_of({ramp(4, 4)}));
  ASSERT_EQ(r.images.width, 4U);
  EXPECT_EQ(values(r.images[0]), (Values{0, 1, 10, 11}));
  EXPECT_EQ(values(r.images[1]), (Values{20, 21, 30, 31}));
  EXPECT_EQ(values(r.images[2]), (Values{2, 3, 12, 13}));
  EXPECT_EQ(values(r.images[3]), (Values{22, 23, 32, 33}));
  EXPECT_TRUE(contains(r.console, "Split image [0] along the 'xy'-axes, into 2 parts.")) << r.console;
  r = run("split y,-3", list_of({ramp(1, 7)}));
  ASSERT_EQ(r.images.width, 3U);
  EXPECT_EQ(values(r.images[2]), (Values{60}));
  EXPECT_EQ(r.images[1].height, 3U);
  EXPECT_TRUE(contains(r.console, "Split image [0] along the 'y'-axis, into blocs of 3 pixels.")) << r.console;
  r = run("split c,0", list_of({image_of(1, 1, {4, 4, 5}, 1, 3)}));
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_EQ(r.images[0].spectrum, 2U);
  EXPECT_TRUE(contains(r.console, "according to constant values.")) << r.console;
  // Later selected indices move by the pieces inserted; empty images go.
  r = run("split[0,2,3] x", list_of({ramp(2), Image(), ramp(3, 1, 1, 2), Image()}));
  ASSERT_EQ(r.images.width, 6U);
  EXPECT_EQ(values(r.images[1]), (Values{1}));
  EXPECT_TRUE(r.images[2].is_empty());
  EXPECT_EQ(values(r.images[5]), (Values{2, 1002}));
  EXPECT_EQ(r.names, (Names{"A", "A~", "B", "C", "C~", "C~"}));
  // '+' appends every piece with the copy mark and skips empty images.
  r = run("+split y", list_of({ramp(1, 2), Image()}));
  ASSERT_EQ(r.images.width, 4U);
  EXPECT_EQ(r.names, (Names{"A", "B", "A~", "A~"}));
  EXPECT_EQ(values(r.images[3]), (Values{10}));
  // Too many parts fail in the library; the images split before keep their pieces.
  r = run("split x,5", list_of({ramp(5), ramp(4)}));
  EXPECT_TRUE(contains(r.error, "Command 'split': [instance(4,1,1,1,")) << r.error;
  EXPECT_TRUE(contains(r.error, "get_split(): Instance cannot be split along x-axis into 5 blocs.")) << r.error;
  EXPECT_EQ(r.images.width, 6U);
}

TEST(SplitCommands, SplitByValueSequence) {
  const Image column = image_of(1, 6, {1, 0, 0, 2, 3, 0});
  Run_result r = run("split -,0", list_of({column}));
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_EQ(values(r.images[0]), (Values{1}));
  EXPECT_EQ(values(r.images[1]), (Values{2, 3}));
  EXPECT_EQ(r.names, (Names{"A", "A~"}));
  EXPECT_TRUE(contains(r.console, "Split image [0] in 'discard' mode, according to value sequence '0'."))
      << r.console;
  r = run("split +,0", list_of({column}));
  ASSERT_EQ(r.images.width, 4U);
  EXPECT_EQ(values(r.images[1]), (Values{0, 0}));
  EXPECT_EQ(values(r.images[3]), (Values{0}));
  // Along an axis, a sequence of two values; a run of separators counts once.
  r = run("split -,x,1,2", list_of({image_of(9, 1, {7, 1, 2, 1, 2, 8, 9, 1, 2})}));
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_EQ(values(r.images[0]), (Values{7}));
  EXPECT_EQ(values(r.images[1]), (Values{8, 9}));
  EXPECT_TRUE(contains(r.console, "Split image [0] in 'discard' mode along 'x'-axis, according to value sequence "
                                  "'1,2'."))
      << r.console;
  // Only separators: the image and its name go.
  r = run("split[0] -,0", list_of({Image(2, 2, 1, 1, 0.0f), ramp(2)}));
  ASSERT_EQ(r.images.width, 1U);
  EXPECT_EQ(r.names, (Names{"B"}));
  // An empty sequence is refused; a text that is no value list fails in the fill.
  expect_errors(list_of({column}), {{"split -,", invalid("split", "-,")},
                                    {"split +,xy,", invalid("split", "+,xy,")},
                                    {"split -,1,a", "fill(): Invalid sequence of filling values '1,a'."},
                                    {"split -,1,", "fill(): Invalid sequence of filling values '1,'."}});
}

TEST(SplitCommands, SplitWithoutArgument) {
  // Constant runs of all values in memory order, as columns; the next item runs.
  Run_result r = run("split", list_of({image_of(5, 1, {5, 5, 7, 7, 7}), Image()}));
  EXPECT_TRUE(contains(r.console, "Split images [0,1] as constant one-column vectors.")) << r.console;
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_EQ(sizes(r.images[0]), (Sizes{1, 2, 1, 1}));
  EXPECT_EQ(sizes(r.images[1]), (Sizes{1, 3, 1, 1}));
  EXPECT_EQ(values(r.images[1]), (Values{7, 7, 7}));
  r = run("split unroll x", list_of({image_of(2, 2, {5, 5, 7, 7})}));
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_EQ(sizes(r.images[1]), (Sizes{2, 1, 1, 1}));
  EXPECT_EQ(r.names, (Names{"A", "A~"}));
}

TEST(AppendCommands, AppendSelected) {
  // Widths 2 and 3, heights 2 and 4: 5x4, zeros under the first block.
  Run_result r = run("append x", list_of({Image(2, 2, 1, 1, 1.0f), Image(3, 4, 1, 1, 2.0f)}));
  ASSERT_EQ(r.images.width, 1U);
  EXPECT_EQ(sizes(r.images[0]), (Sizes{5, 4, 1, 1}));
  EXPECT_EQ(r.images[0](1, 1), 1.0f);
  EXPECT_EQ(r.images[0](1, 2), 0.0f);
  EXPECT_EQ(r.images[0](4, 3), 2.0f);
  EXPECT_EQ(r.names, (Names{"A"}));
  EXPECT_TRUE(contains(r.console, "Append images [0,1] along the 'x'-axis, with alignment 0.")) << r.console;
  // Alignment places the smaller image at (4 - 2) * 0.5 = 1; empty images take no room.
  r = run("append[0,2,3] y,0.5", list_of({Image(4, 1, 1, 1, 1.0f), ramp(1), Image(), Image(2, 1, 1, 1, 3.0f)}));
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_EQ(values(r.images[0]), (Values{1, 1, 1, 1, 0, 3, 3, 0}));
  EXPECT_EQ(r.names, (Names{"A", "B"}));
  // One selected image changes nothing; '+' appends the joined copy.
  r = run("append[0] x", list_of({ramp(2), ramp(3)}));
  EXPECT_EQ(values(r.images[0]), (Values{0, 1}));
  EXPECT_EQ(r.images.width, 2U);
  r = run("+append c", list_of({ramp(2), ramp(2)}));
  ASSERT_EQ(r.images.width, 3U);
  EXPECT_EQ(sizes(r.images[2]), (Sizes{2, 1, 1, 2}));
  EXPECT_EQ(r.names, (Names{"A", "B", "A~"}));
  r = run("append[] x", list_of({ramp(2)}));
  EXPECT_EQ(values(r.images[0]), (Values{0, 1}));
}

TEST(AppendCommands, AppendReference) {
  // Image 0 is selected: it is appended as it was before the command.
  Run_result r = run("append [0],y", list_of({image_of(2, 1, {1, 2}), image_of(2, 1, {5, 6})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(values(r.images[0]), (Values{1, 2, 1, 2}));
  EXPECT_EQ(values(r.images[1]), (Values{5, 6, 1, 2}));
  EXPECT_TRUE(contains(r.console, "Append image [0] to images [0,1], along the 'y'-axis, with alignment 0."))
      << r.console;
  r = run("+append[1] [0],x,1", list_of({image_of(1, 1, {9}), image_of(1, 3, {5, 6, 7})}));
  ASSERT_EQ(r.images.width, 3U);
  EXPECT_EQ(values(r.images[2]), (Values{5, 0, 6, 0, 7, 9}));
  EXPECT_EQ(r.names[2], "B~");
  expect_errors(list_of({ramp(2), ramp(2)}), {{"append X", invalid("append", "X")},
                                              {"append q", invalid("append", "q")},
                                              {"append x,", invalid("append", "x,")},
                                              {"append [0-1],x", invalid("append", "[0-1],x")},
                                              {"append [0],w", invalid("append", "[0],w")},
                                              {"append", invalid("append", "")},
                                              {"append [bar],x", "undefined label 'bar'"}});
}

TEST(GeometryCommands, ShortForms) {
  // z crop, y unroll (its next item is no axis), s split, a append.
  Run_result r = run("z 1,2 y s y a x", list_of({ramp(4, 2)}));
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 1U);
  EXPECT_EQ(sizes(r.images[0]), (Sizes{4, 1, 1, 1}));
  EXPECT_EQ(values(r.images[0]), (Values{1, 2, 11, 12}));
}

}  // namespace

namespace {

TEST(GeometryCommands, InfiniteNumbers) {
  // Numbers beyond the float range read as infinities; indices and offsets
  // saturate, boxes and sizes are computed in 64 bits.
  Run_result r = run("shift 1e999", list_of({ramp(3)}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(values(r.images[0]), (Values{0, 0, 0}));
  r = run("rows 1e999", list_of({ramp(2, 2)}));
  EXPECT_EQ(values(r.images[0]), (Values{0, 0}));
  r = run("split x,-1e999", list_of({ramp(3)}));
  EXPECT_EQ(r.images.width, 1U);
  expect_errors(list_of({ramp(3)}), {{"crop -1e999,1e999", "::crop(): Failed to allocate memory"},
                                     {"rows -1e999,1e999", "::crop(): Failed to allocate memory"},
                                     {"split x,1e999", "split along x-axis into 2147483647 blocs."}});
  for (const char* line : {"rotate 1e999", "rotate 30,1,0,1e999,0", "append x,1e999", "rotate 0,0,1,1e999,1,0"}) {
    r = run(line, list_of({ramp(3, 2), ramp(2)}));
    EXPECT_FALSE(r.is_error) << line << ": " << r.error;
  }
  // A box of 2^32 values along an axis is refused; one less is not tried here.
  r = run("crop -2147483648,2147483647", list_of({ramp(3)}));
  EXPECT_TRUE(contains(r.error, "::crop(): Failed to allocate memory")) << r.error;
  EXPECT_TRUE(contains(r.error, "for image (4294967296,1,1,1).")) << r.error;
}

TEST(GeometryCommands, NonFiniteValuesLieOutside) {
  // NaN or infinite coordinates, angles, centres and offsets read outside
  // the image: zeros with dirichlet conditions, the edge with neumann ones
  // (NaN counts as the negative side), never a NaN value.
  const Image square = image_of(2, 2, {5, 6, 7, 8}), row = image_of(3, 1, {1, 2, 3});
  struct Case {
    const char* line;
    const Image* source;
    Values expected;
  };
  const Case cases[] = {
      {"rotate 30,1,0,1e999,0", &square, {0, 0, 0, 0}},
      {"rotate {nan},1,0,1,1", &square, {0, 0, 0, 0}},
      {"rotate {nan},2,1,1,1", &square, {5, 5, 5, 5}},
      {"rotate 0,0,1,{nan},1,0,1,1,0", &square, {0, 0, 0, 0}},
      {"rotate 0,0,1,{inf},1,1,1,1,0", &square, {5, 5, 5, 5}},
      {"shift 1e999,0.5,0,0,0,1", &row, {0, 0, 0}},
      {"shift -1e999,0.5,0,0,1,1", &row, {3, 3, 3}},
      {"shift 0,0,0,1e999,1", &row, {1, 2, 3}},
      // One-axis ranges: NaN is the index just before the first; an
      // infinite percentage of a single channel (0 x inf) stays on its side.
      {"columns {nan}", &row, {0}},
      {"columns {nan},1", &row, {0, 1, 2}},
      {"rows {nan}", &square, {0, 0}},
      {"channels 1e999%", &row, {0, 0, 0}},
      {"channels -1e999%", &row, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const Run_result r = run(c.line, list_of({*c.source}));
    ASSERT_FALSE(r.is_error) << c.line << ": " << r.error;
    EXPECT_EQ(values(r.images[0]), c.expected) << c.line;
  }
  // Periodic and mirror conditions map the outside position back inside.
  for (const char* line : {"rotate {nan},1,2,1,1", "rotate {inf},2,3,0,0", "shift 0.5,1e999,0,0,2,1",
                           "shift 1e999,0.5,0,0,3,1"}) {
    const Run_result r = run(line, list_of({square}));
    ASSERT_FALSE(r.is_error) << line << ": " << r.error;
    for (const float v : values(r.images[0])) EXPECT_TRUE(v >= 5 && v <= 8) << line << ": " << v;
  }
}

//--- discard (value sequences and duplicates along axes) -----------------------------------------

TEST(GeometryCommands, DiscardAlongAxes) {
  // Along x whole columns go, compared by their first values; a partial
  // match of 1,1,2 that breaks at the third column is tried again one column
  // further, so columns 1 to 3 go.
  Run_result r = run("discard x,1,1,2", list_of({image_of(5, 2, {1, 1, 1, 2, 7, 9, 8, 7, 6, 5})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(sizes(r.images[0]), (Sizes{2, 2, 1, 1}));
  EXPECT_EQ(values(r.images[0]), (Values{1, 7, 9, 5}));
  EXPECT_TRUE(contains(r.console, "Discard sequence of values '1,1,2' along 'x'-axis, in image [0].")) << r.console;
  // Flat buffer: the same restart, the result a column.
  r = run("discard 1,1,2", list_of({image_of(2, 2, {1, 1, 1, 2})}));
  EXPECT_EQ(sizes(r.images[0]), (Sizes{1, 1, 1, 1}));
  EXPECT_EQ(values(r.images[0]), (Values{1}));
  // Neighbouring duplicates along each letter in turn.
  r = run("discard xy", list_of({image_of(3, 2, {1, 1, 2, 1, 1, 2})}));
  EXPECT_EQ(sizes(r.images[0]), (Sizes{2, 1, 1, 1}));
  EXPECT_EQ(values(r.images[0]), (Values{1, 2}));
  EXPECT_TRUE(contains(r.console, "Discard neighboring duplicate values along 'xy'-axes, in image [0].")) << r.console;
  // A text that is no value list removes neighbouring duplicates of the
  // buffer (a column) and runs next.
  r = run("discard mirror y", list_of({image_of(3, 1, {4, 4, 5})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(sizes(r.images[0]), (Sizes{1, 2, 1, 1}));
  EXPECT_EQ(values(r.images[0]), (Values{5, 4}));
  EXPECT_TRUE(contains(r.console, "Discard neighboring duplicate values in image [0].")) << r.console;
  r = run("discard", list_of({image_of(4, 1, {1, 1, 2, 1})}));
  EXPECT_EQ(values(r.images[0]), (Values{1, 2, 1}));
  // '+' appends the copies; the sources stay.
  r = run("+discard[0] x +discard[1] 2 +discard[1] y,2", list_of({image_of(3, 1, {1, 1, 2}), image_of(1, 3, {2, 1, 2})}));
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 5U);
  EXPECT_EQ(values(r.images[0]), (Values{1, 1, 2}));
  EXPECT_EQ(values(r.images[2]), (Values{1, 2}));
  EXPECT_EQ(values(r.images[3]), (Values{1}));
  EXPECT_EQ(values(r.images[4]), (Values{1}));
  EXPECT_EQ(r.names, (Names{"A", "B", "A~", "B~", "B~"}));
  EXPECT_TRUE(contains(r.console, "Discard sequence of values '2' in image [1].")) << r.console;
  // After axes and a comma the values must read.
  expect_errors(list_of({ramp(3)}), {{"discard x,foo", invalid("discard", "x,foo")},
                                     {"discard x,", invalid("discard", "x,")},
                                     {"discard xy,1,a", invalid("discard", "xy,1,a")}});
}

}  // namespace
