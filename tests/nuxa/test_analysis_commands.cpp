// The distance command: isovalue forms with and without a percentage and a
// metric, messages, the plus prefix, invalid arguments and the refused
// metric-image forms. The dijkstra command: its result groups in place
// (inserted after each matrix, later indices shifted) and with '+', the
// rounding of the node numbers, messages and errors. The watershed command:
// its two forms, messages, the plus prefix, invalid arguments and a library
// error. The patchmatch command: its forms, rounding, messages, guide,
// plus prefix and checks. The inpaint command: its averaging and patch
// forms, defaults, rounding, messages, checks and library errors.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "kelm/core/random.h"
#include "tests/nuxa/run_helper.h"
#include "tests/nuxa/value_images.h"

using namespace nuxa_test;

namespace {

// 0 .. 19 along x, two rows.
Image ramp() {
  // Both rows hold the same values, so a whole isovalue is met by a full column and the distance
  // to it runs along x. The range [0, 19] is also what the percentage cases are measured against:
  // 100% is 19.
  Image img(20, 2, 1, 1);
  for (unsigned int y = 0; y < 2; ++y)
    for (unsigned int x = 0; x < 20; ++x) img(x, y) = static_cast<float>(x);
  return img;
}

// Each table row gives the command text and the isovalue and metric number it should parse to. The
// command's image is then compared with a direct library call on those numbers, so the test pins
// down parsing, defaults and console text, not the distance algorithm itself. A missing metric
// stands for 2, the euclidean one.
TEST(DistanceCommand, IsovalueFormsAndMessages) {
  const Image img = ramp();
  const struct {
    const char* line;
    float isovalue;
    unsigned int metric;
    const char* message;
  } cases[] = {
      { "distance 5", 5, 2, "Compute distance map to isovalue 5 in image [0], with euclidean metric." },
      { "distance 3,0", 3, 0, "Compute distance map to isovalue 3 in image [0], with chebyshev metric." },
      { "distance 3,1", 3, 1, "with manhattan metric." },
      { "distance 3,3", 3, 3, "with squared-euclidean metric." },
      // 95% of [0, 19] is 18.05: no value equals it.
      { "distance 95%", 18.05f, 2, "Compute distance map to isovalue 95% in image [0], with euclidean metric." },
      { "distance 100%,1", 19, 1, "to isovalue 100% in image [0], with manhattan metric." },
  };
  for (const auto& t : cases) {
    Runner runner;
    const Run_result r = runner.run(t.line, list_of({ img }), { "A" });
    ASSERT_FALSE(r.is_error) << t.line << ": " << r.error;
    EXPECT_TRUE(contains(r.console, t.message)) << t.line << "\n" << r.console;
    // The false argument asks for a copy with its own values. distance() works in place, and img
    // has to keep the ramp for the remaining rows and for the plus-prefix check after the loop.
    Image expected(img, false);
    expected.distance(t.isovalue, t.metric);
    EXPECT_TRUE(same(r.images[0], expected)) << t.line;
  }
  Runner runner;
  const Run_result r = runner.run("+distance 0", list_of({ img }), { "A" });
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_TRUE(same(r.images[0], img));
  // The only zeros are in column 0, so pixel (7, 1) is 7 steps from the nearest one, in its own
  // row. With no metric given, this goes through the euclidean default.
  EXPECT_EQ(r.images[1](7, 1), 7.0f);
}

TEST(DistanceCommand, InvalidArguments) {
  const Image img = ramp();
  // One kind of mistake per entry: no number, metrics outside 0 to 3, a trailing comma, a
  // fractional metric, a doubled percent sign, algorithm numbers outside 0 to 4, and an unclosed
  // bracket. In "3,[0],5" the reference names an image that exists, so it is the last number that
  // gets the argument refused.
  for (const char* a : { "x", "3,4", "3,-1", "3,", "3,1.5", "3%%", "3,[0],5", "3,[0],-1", "3,[0" }) {
    Runner runner;
    const Run_result r = runner.run((std::string("distance ") + a).c_str(), list_of({ img }), { "A" });
    EXPECT_TRUE(r.is_error) << a;
    EXPECT_TRUE(contains(r.error, std::string("Command 'distance': Invalid argument '") + a + "'.")) << r.error;
    // The runner hands its own list to the interpreter and keeps it when the exception is caught,
    // so this sees the list as the failed command left it: the image must not have been touched.
    EXPECT_TRUE(same(r.images[0], img)) << a;
  }
}

// Distances weighted by a metric image: fast marching and the two Dijkstra
// connectivities, the path codes as a second image of a result group.
TEST(DistanceCommand, MetricImageForms) {
  // The single 0 at (4, 3) is the only starting point for the distances. Row 5 of the metric costs
  // 4 instead of 1 and spans the full width, so row 6 can only be reached by crossing it, and the
  // metric has an effect that going around cannot hide.
  Image labels(9, 7, 1, 1, 1.0f), metric(9, 7, 1, 1, 1.0f);
  labels(4, 3) = 0;
  for (unsigned int x = 0; x < 9; ++x) metric(x, 5) = 4;
  const struct {
    const char* line;
    unsigned int algorithm;
    const char* message;
  } cases[] = {
      { "distance[0] 0,[1]", 0,
        "Compute distance map to isovalue 0 in image [0], using fast-marching algorithm, with metric [1]." },
      { "distance[0] 0,[1],1", 1, "using low-connectivity dijkstra algorithm, with metric [1]." },
      { "distance[0] 0,[1],2", 2, "using high-connectivity dijkstra algorithm, with metric [1]." },
  };
  for (const auto& t : cases) {
    Runner runner;
    const Run_result r = runner.run(t.line, list_of({ labels, metric }), { "A", "M" });
    ASSERT_FALSE(r.is_error) << t.line << ": " << r.error;
    EXPECT_TRUE(contains(r.console, t.message)) << t.line << "\n" << r.console;
    // An empty image fills the path parameter, since these forms return distances only. Algorithm
    // 0 maps to the eikonal call; 1 and 2 map to the Dijkstra call, whose connectivity flag is
    // true only for 2.
    Image none;
    const Image expected = t.algorithm ? labels.get_distance_dijkstra(0, metric, t.algorithm == 2, none)
                                       : labels.get_distance_eikonal(0, metric);
    EXPECT_TRUE(same(r.images[0], expected)) << t.line;
    EXPECT_TRUE(same(r.images[1], metric)) << t.line;
  }
  // With paths: in place the distances replace [0] and the paths come right
  // after it; with '+' both are appended. Two selected images: the second
  // is found past the first one's paths.
  Image path(1, 1, 1, 1);
  const Image distances = labels.get_distance_dijkstra(0, metric, true, path);
  Runner runner;
  // Algorithms 3 and 4 are the path-returning counterparts of 1 and 2, so 4 means high
  // connectivity with paths. The metric [1] is neither selected nor at the end of the list, which
  // makes its position move while the command runs.
  Run_result r = runner.run("distance[0,2] 0,[1],4", list_of({ labels, metric, labels }), { "A", "M", "B" });
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Compute distance maps and return paths to isovalue 0 in images [0,2], using "
                                  "high-connectivity dijkstra algorithm, with metric [1]."))
      << r.console;
  // Two of the three images become groups of two: 2 + 1 + 2 = 5. The first group takes 0 and 1,
  // the metric moves from 1 to 2, and the second group takes 3 and 4. By then index 1 holds paths,
  // so the equal distances at 3 show that the second image was still measured with the original
  // metric.
  ASSERT_EQ(r.images.width, 5U);
  EXPECT_TRUE(same(r.images[0], distances));
  EXPECT_TRUE(same(r.images[1], path));
  EXPECT_TRUE(same(r.images[2], metric));
  EXPECT_TRUE(same(r.images[3], distances));
  EXPECT_TRUE(same(r.images[4], path));
  EXPECT_EQ(r.names, (std::vector<std::string>{ "A", "A~", "M", "B", "B~" }));
  // With the plus prefix nothing is inserted between the inputs: the two originals stay at 0 and
  // 1, the distances go to 2 and the paths to 3. Both results take their name from the selected
  // image, hence two entries called "A~".
  r = runner.run("+distance[0] 0,[1],3", list_of({ labels, metric }), { "A", "M" });
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Compute distance map and return path to isovalue 0 in image [0]")) << r.console;
  ASSERT_EQ(r.images.width, 4U);
  EXPECT_TRUE(same(r.images[0], labels));
  // The low-connectivity call fills this image by reference, so the distances must be computed on
  // the next line before the path comparison after it means anything.
  Image low_path(1, 1, 1, 1);
  EXPECT_TRUE(same(r.images[2], labels.get_distance_dijkstra(0, metric, false, low_path)));
  EXPECT_TRUE(same(r.images[3], low_path));
  EXPECT_EQ(r.names, (std::vector<std::string>{ "A", "M", "A~", "A~" }));
}

// Flattens an image in storage order. The Dijkstra results are one value wide with one row per
// node, so element k of the vector belongs to node k.
std::vector<float> values(const Image& img) { return std::vector<float>(img.begin(), img.end()); }

// weight(0 -> 1) = 2, weight(1 -> 2) = 3, weight(0 -> 2) = 10, no other edge.
Image chain() {
  // An entry is addressed as m(to, from): m(1, 0) is the edge from node 0 to node 1. FLT_MAX marks
  // a missing edge. The direct edge 0 to 2 costs 10 while the detour through node 1 costs 2 + 3 =
  // 5, so a result tells whether node 1 was expanded.
  Image m(3, 3, 1, 1, FLT_MAX);
  m(1, 0) = 2;
  m(2, 1) = 3;
  m(2, 0) = 10;
  return m;
}

// weight(1 -> 0) = 1 only.
Image pair() {
  // The only edge leads into node 0, so a run starting there cannot reach node 1. This supplies
  // the unreachable case: distance FLT_MAX and predecessor -1.
  Image m(2, 2, 1, 1, FLT_MAX);
  m(0, 1) = 1;
  return m;
}

// Each matrix is replaced by a column of distances followed by a column of predecessors. For the
// chain from node 0, the distances are 0, 2 and 5, and the predecessors are 0 (the start points to
// itself), 0 and 1. Ending node 3 exists in neither graph, so the search is not cut short.
TEST(DijkstraCommand, InPlaceGroupsShiftLaterIndices) {
  const Image marker(1, 1, 1, 1, 42);
  Runner runner;
  const Run_result r =
      runner.run("dijkstra[0,2] 0,3", list_of({ chain(), marker, pair() }), { "A", "B", "[C]" });
  ASSERT_FALSE(r.is_error) << r.error;
  // Three inputs plus one extra image for each of the two matrices make 5. The marker moves from 1
  // to 2 and the second matrix from 2 to 3. Without that shift the second run would pick up the
  // 1x1 marker instead of a matrix.
  ASSERT_EQ(r.images.width, 5U);
  EXPECT_EQ(values(r.images[0]), (std::vector<float>{ 0, 2, 5 }));
  EXPECT_EQ(values(r.images[1]), (std::vector<float>{ 0, 0, 1 }));
  EXPECT_EQ(r.images[1].height, 3U);
  EXPECT_TRUE(same(r.images[2], marker));
  EXPECT_EQ(values(r.images[3]), (std::vector<float>{ 0, FLT_MAX }));
  EXPECT_EQ(values(r.images[4]), (std::vector<float>{ 0, -1 }));
  // The tilde of a derived name goes inside a closing bracket: "[C]" becomes "[C~]", not "[C]~".
  EXPECT_EQ(r.names, (std::vector<std::string>{ "A", "A~", "B", "[C]", "[C~]" }));
  EXPECT_TRUE(contains(r.console, "Compute minimal path from adjacency matrices [0,2] with the Dijkstra algorithm."))
      << r.console;
}

TEST(DijkstraCommand, PlusAppendsBothResultsAndNodesAreRounded) {
  const Image marker(1, 1, 1, 1, 42);
  Runner runner;
  // Ending node 0.6 is node 1: the run stops once it is settled.
  Run_result r = runner.run("+dijkstra[0,2] 0.4,0.6", list_of({ chain(), marker, pair() }), { "A", "B", "C" });
  ASSERT_FALSE(r.is_error) << r.error;
  // The three originals keep their places, then come two results per matrix in selection order: 3
  // and 4 for the chain, 5 and 6 for the pair.
  ASSERT_EQ(r.images.width, 7U);
  EXPECT_TRUE(same(r.images[0], chain()));
  EXPECT_TRUE(same(r.images[2], pair()));
  // The early stop shows in the last value. Settling node 0 gives node 1 the distance 2 and node 2
  // the distance 10; the run then ends at node 1 before its edge to node 2 is tried. So node 2
  // keeps 10 with predecessor 0, where a full run gives 5 with predecessor 1.
  EXPECT_EQ(values(r.images[3]), (std::vector<float>{ 0, 2, 10 }));
  EXPECT_EQ(values(r.images[4]), (std::vector<float>{ 0, 0, 0 }));
  EXPECT_EQ(values(r.images[5]), (std::vector<float>{ 0, FLT_MAX }));
  EXPECT_EQ(values(r.images[6]), (std::vector<float>{ 0, -1 }));
  EXPECT_EQ(r.names, (std::vector<std::string>{ "A", "B", "C", "A~", "A~", "C~", "C~" }));
  EXPECT_TRUE(contains(r.console, "Compute minimal path from adjacency matrices [0,2] with the Dijkstra algorithm."))
      << r.console;
  // One image: "matrix"; 0,3.6 runs from node 0 to node 4 (no such node:
  // the whole graph), 1.5 starts at node 2.
  r = runner.run("dijkstra 0,3.6", list_of({ chain() }), { "A" });
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(values(r.images[0]), (std::vector<float>{ 0, 2, 5 }));
  EXPECT_TRUE(contains(r.console, "Compute minimal path from adjacency matrix [0] with the Dijkstra algorithm."))
      << r.console;
  r = runner.run("+dijkstra 1.5,0", list_of({ chain() }), { "A" });
  ASSERT_FALSE(r.is_error) << r.error;
  // Node 2 has no outgoing edge, so from there the other two nodes stay at FLT_MAX with
  // predecessor -1, and the requested end, node 0, is not reached. The start is its own
  // predecessor, here 2.
  EXPECT_EQ(values(r.images[1]), (std::vector<float>{ FLT_MAX, FLT_MAX, 0 }));
  EXPECT_EQ(values(r.images[2]), (std::vector<float>{ -1, -1, 2 }));
}

TEST(DijkstraCommand, InvalidArgumentsAndLibraryErrors) {
  // The sign is judged after rounding: -0.6 becomes -1 and is refused. The other entries are a
  // negative start, a missing or surplus number, trailing or leading letters, nan, and a dot,
  // which is no node number.
  for (const char* a : { "-1,2", "0,-0.6", "0", "0,1,2", "x,1", "0,1x", "nan,1", "." }) {
    Runner runner;
    const Run_result r = runner.run((std::string("dijkstra ") + a).c_str(), list_of({ chain() }), { "A" });
    EXPECT_TRUE(r.is_error) << a;
    EXPECT_TRUE(contains(r.error, std::string("Command 'dijkstra': Invalid argument '") + a + "'.")) << r.error;
    EXPECT_TRUE(same(r.images[0], chain())) << a;
    EXPECT_EQ(r.images.width, 1U) << a;
  }
  Runner runner;
  // From here the arguments are well formed and the library refuses the data: first a 3x2 image,
  // which is not square, then start node 5 in a graph whose nodes are 0 to 3. The command name
  // still precedes the library's message, and no result image may have been added.
  Run_result r = runner.run("dijkstra 0,1", list_of({ Image(3, 2, 1, 1, 1) }), { "A" });
  EXPECT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, "Command 'dijkstra': ")) << r.error;
  EXPECT_TRUE(contains(r.error, "dijkstra(): Instance is not a graph adjacency matrix.")) << r.error;
  EXPECT_EQ(r.images.width, 1U);
  r = runner.run("dijkstra 5,0", list_of({ Image(4, 4, 1, 1, 1) }), { "A" });
  EXPECT_TRUE(contains(r.error, "Specified indice of starting node 5 is higher than number of nodes 4.")) << r.error;
  EXPECT_EQ(r.images.width, 1U);
  EXPECT_EQ(r.images[0].width, 4U);
}

TEST(InpaintCommand, AveragingForms) {
  // The values cycle through 0 to 10, so neighbouring pixels differ and averages and medians
  // depend on which neighbours are used. The mask has two adjacent pixels, where one hole borders
  // another, and the corner (0, 5), which has fewer neighbours than an inner pixel.
  Image img(7, 6, 1, 2), mask(7, 6, 1, 1, 0.0f);
  for (unsigned long l = 0; l < img.size(); ++l) img[l] = static_cast<float>((l * 5) % 11);
  mask(3, 2) = mask(4, 2) = mask(0, 5) = 1;
  // A patch size that is absent or 0 selects the averaging family; the number after it is the
  // algorithm, 0 to 3, with 1 as the default. That is why the first two rows expect the same
  // result.
  const struct {
    const char* line;
    unsigned int algorithm;
    const char* message;
  } cases[] = {
      { "inpaint[0] [1]", 1, "Inpaint image [0] masked by image [1], with high-connectivity average algorithm." },
      { "inpaint[0] [1],0", 1, "with high-connectivity average algorithm." },
      { "inpaint[0] [1],0,0", 0, "with low-connectivity average algorithm." },
      { "inpaint[0] [1],0,2", 2, "with low-connectivity median algorithm." },
      { "inpaint[0] [1],0,3", 3, "with high-connectivity median algorithm." },
  };
  for (const auto& t : cases) {
    Runner runner;
    const Run_result r = runner.run(t.line, list_of({ img, mask }), { "A", "M" });
    ASSERT_FALSE(r.is_error) << t.line << ": " << r.error;
    EXPECT_TRUE(contains(r.console, t.message)) << t.line << "\n" << r.console;
    Image expected(img, false);
    expected.inpaint(mask, t.algorithm);
    EXPECT_TRUE(same(r.images[0], expected)) << t.line;
    EXPECT_TRUE(same(r.images[1], mask)) << t.line;
  }
  Runner runner;
  Run_result r = runner.run("+inpaint[0] [1],0,2", list_of({ img, mask }), { "A", "M" });
  ASSERT_EQ(r.images.width, 3U);
  EXPECT_TRUE(same(r.images[0], img));
  Image expected(img, false);
  // inpaint() changes expected in place and returns it, so the call can be compared directly. The
  // appended result is at 2, after the image and the mask.
  EXPECT_TRUE(same(r.images[2], expected.inpaint(mask, 2)));
  // Algorithm 4 is one past the last, "1x" has a stray letter, "x" is not a mask reference, and
  // the last entry has one number too many for the averaging form.
  for (const char* a : { "[1],0,4", "[1],1x", "x", "[1],0,1,2" }) {
    Runner bad;
    r = bad.run((std::string("inpaint[0] ") + a).c_str(), list_of({ img, mask }), { "A", "M" });
    EXPECT_TRUE(contains(r.error, std::string("Command 'inpaint': Invalid argument '") + a + "'.")) << r.error;
    EXPECT_TRUE(same(r.images[0], img)) << a;
  }
}

// The patch forms: 1 to 8 numbers and the outer-blending flag, defaults,
// rounding, messages, the plus prefix, the checked ranges and the
// library's errors.
TEST(InpaintCommand, PatchForms) {
  // Columns of period 3 with a hole: every form fills it exactly.
  Image img(24, 20, 1, 2), mask(24, 20, 1, 1, 0.0f);
  for (unsigned int c = 0; c < 2; ++c)
    for (unsigned int y = 0; y < 20; ++y)
      for (unsigned int x = 0; x < 24; ++x) img(x, y, 0, c) = static_cast<float>(x % 3 + 10 * c);
  // This copy must be taken before the hole is cut: it is the intact picture that the filled image
  // is compared with further down.
  const Image pattern(img, false);
  for (unsigned int y = 8; y < 12; ++y)
    for (unsigned int x = 10; x < 15; ++x) {
      mask(x, y) = 1;
      // 50 occurs nowhere in the pattern, which holds 0 to 2 in the first channel and 10 to 12 in
      // the second, so a masked pixel left unfilled cannot pass for a restored one. The hole is 5
      // wide, more than one period of 3.
      img(x, y, 0, 0) = img(x, y, 0, 1) = 50;
    }
  // The numeric columns hold what the library should receive, the message what the user typed.
  // Sizes, increment and scales are rounded for the call (4.6 to 5, 9.4 to 9, -1.6 to -2, 2.6 to
  // 3) but printed as given. The first row, with only a patch size, shows the defaults of the
  // other seven numbers and the flag.
  const struct {
    const char* line;
    unsigned int patch_size, lookup_size;
    float lookup_factor;
    int lookup_increment;
    unsigned int blend_size;
    float blend_threshold, blend_decay;
    unsigned int blend_scales;
    bool is_outer;
    const char* message;
  } cases[] = {
      { "inpaint[0] [1],7", 7, 22, 0.5f, 1, 0, 0, 0.05f, 10, true,
        "Inpaint image [0] masked by image [1], with patch size 7, lookup size 22, lookup factor 0.5, "
        "lookup_increment 1, blend size 0, blend threshold 0, blend decay 0.05, 10 blend scales and outer blending "
        "enabled." },
      { "inpaint[0] [1],4.6,9.4", 5, 9, 0.5f, 1, 0, 0, 0.05f, 10, true,
        "with patch size 4.6, lookup size 9.4, lookup factor 0.5," },
      { "inpaint[0] [1],5,22,0.7,-1.6,3", 5, 22, 0.7f, -2, 3, 0, 0.05f, 10, true,
        "lookup factor 0.7, lookup_increment -1.6, blend size 3, blend threshold 0," },
      { "inpaint[0] [1],5,22,0.5,1,5,0.25,0.2,1,0", 5, 22, 0.5f, 1, 5, 0.25f, 0.2f, 1, false,
        "blend size 5, blend threshold 0.25, blend decay 0.2, 1 blend scale and outer blending disabled." },
      { "inpaint[0] [1],3,22,0.5,2,5,1,0,2.6,1", 3, 22, 0.5f, 2, 5, 1, 0, 3, true,
        "blend decay 0, 2.6 blend scales and outer blending enabled." },
  };
  for (const auto& t : cases) {
    Runner runner;
    const Run_result r = runner.run(t.line, list_of({ img, mask }), { "A", "M" });
    ASSERT_FALSE(r.is_error) << t.line << ": " << r.error;
    EXPECT_TRUE(contains(r.console, t.message)) << t.line << "\n" << r.console;
    Image expected(img, false);
    expected.inpaint_patch(mask, t.patch_size, t.lookup_size, t.lookup_factor, t.lookup_increment, t.blend_size,
                           t.blend_threshold, t.blend_decay, t.blend_scales, t.is_outer);
    EXPECT_TRUE(same(r.images[0], expected)) << t.line;
    EXPECT_TRUE(same(r.images[1], mask)) << t.line;
  }
  Runner runner;
  Run_result r = runner.run("+inpaint[0] [1],5", list_of({ img, mask }), { "A", "M" });
  ASSERT_EQ(r.images.width, 3U);
  EXPECT_TRUE(same(r.images[0], img));
  // Stronger than comparing with a library call: with patch size 5 and the other settings at their
  // defaults, the fill has to restore the periodic picture exactly, value for value.
  EXPECT_TRUE(same(r.images[2], pattern));
  EXPECT_EQ(r.names[2], "A~");
  // The mask selected with the image: taken before it changes.
  r = runner.run("inpaint[0,1] [1],5", list_of({ img, mask }), { "A", "M" });
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same(r.images[0], pattern));
  // The lower bounds apply to rounded values, so 0.2 for the patch size, 0.4 for the lookup size
  // and 0.4 for the scales all count as 0 and are refused. The threshold must lie in 0 to 1; both
  // ends are accepted in the table above. The remaining entries have a negative factor, blend size
  // or decay, a flag of 2, a surplus number, a letter or a trailing comma.
  for (const char* a : { "[1],0.2", "[1],5,0.4", "[1],5,22,-1", "[1],5,22,0.5,1,-1", "[1],5,22,0.5,1,0,1.5",
                         "[1],5,22,0.5,1,0,-0.5", "[1],5,22,0.5,1,0,0,-0.1", "[1],5,22,0.5,1,0,0,0.05,0.4",
                         "[1],5,22,0.5,1,0,0,0.05,10,2", "[1],5,22,0.5,1,0,0,0.05,10,1,0", "[1],5,x", "[1],5," }) {
    Runner bad;
    r = bad.run((std::string("inpaint[0] ") + a).c_str(), list_of({ img, mask }), { "A", "M" });
    EXPECT_TRUE(contains(r.error, std::string("Command 'inpaint': Invalid argument '") + a + "'.")) << r.error;
    EXPECT_TRUE(same(r.images[0], img)) << a;
  }
  // Library errors: another mask size, a volume, an increment rounded to 0.
  const Image small(3, 3, 1, 1, 1.0f), volume(24, 20, 2, 1, 0.0f);
  // These lines pass the command's own checks and fail inside the library. The increment 0.4 is an
  // example: no sign or range rule of the command stops it, it rounds to 0, and inpaint_patch()
  // rejects it.
  const struct {
    const char* line;
    const char* error;
  } errors[] = {
      { "inpaint[0] [2],5", "<float>::inpaint_patch() : Sizes of instance image and specified mask (3,3,1,1) do "
                            "not match." },
      { "inpaint[3] [1],5", "<float>::inpaint_patch(): Instance image is volumetric (should be 2d)." },
      { "inpaint[0] [1],5,22,0.5,0.4", "<float>::inpaint_patch() : Specified lookup increment is 0, must be "
                                       "strictly positive." },
  };
  for (const auto& t : errors) {
    Runner bad;
    r = bad.run(t.line, list_of({ img, mask, small, volume }), { "A", "M", "S", "V" });
    // The instance description right after the command name is how a library error is told apart
    // from the command's own "Invalid argument" text.
    EXPECT_TRUE(contains(r.error, "Command 'inpaint': [instance(")) << r.error;
    EXPECT_TRUE(contains(r.error, t.error)) << "[" << r.error << "]";
    EXPECT_TRUE(same(r.images[0], img)) << t.line;
  }
}

// Runs each form against a direct watershed() call and also checks the centre pixel by value, so a
// connectivity flag passed the wrong way round would show up even without the reference image.
TEST(WatershedCommand, FormsMessagesPlusPrefixAndErrors) {
  // Seeds 1 and 2 on opposite corners; the centre (top priority) takes seed
  // 1 across the diagonal with high connectivity, seed 2 with low.
  Image labels(3, 3, 1, 1, 0.0f), priority(3, 3, 1, 1, 0.0f);
  labels(0, 0) = 1;
  labels(2, 2) = 2;
  priority(1, 1) = 10;
  // This value decides the low-connectivity case. Of the pixels that touch a seed by an edge, (2,
  // 1) has the highest priority, 5, so it takes label 2 first. It is also an edge neighbour of the
  // centre, which has priority 10 and goes next, with label 2.
  priority(2, 1) = 5;
  // Connectivity defaults to high when the number is left out. The dot in the last row stands for
  // the last image of the list, so its message still reads [1].
  const struct {
    const char* line;
    bool is_high;
    const char* message;
  } cases[] = {
      { "watershed[0] [1]", true,
        "Compute watershed transform of image [0] with priority map [1] and high connectivity." },
      { "watershed[0] [1],1", true, "with priority map [1] and high connectivity." },
      { "watershed[0] [1],0", false, "with priority map [1] and low connectivity." },
      { "watershed[0] .,0", false, "with priority map [1] and low connectivity." },
  };
  for (const auto& t : cases) {
    Runner runner;
    const Run_result r = runner.run(t.line, list_of({ labels, priority }), { "L", "P" });
    ASSERT_FALSE(r.is_error) << t.line << ": " << r.error;
    EXPECT_TRUE(contains(r.console, t.message)) << t.line << "\n" << r.console;
    Image expected(labels, false);
    expected.watershed(priority, t.is_high);
    EXPECT_TRUE(same(r.images[0], expected)) << t.line;
    EXPECT_EQ(r.images[0](1, 1), t.is_high ? 1.0f : 2.0f) << t.line;
    EXPECT_TRUE(same(r.images[1], priority)) << t.line;
  }
  Runner runner;
  Run_result r = runner.run("+watershed[0] [1],0", list_of({ labels, priority }), { "L", "P" });
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 3U);
  EXPECT_TRUE(same(r.images[0], labels));
  Image expected(labels, false);
  EXPECT_TRUE(same(r.images[2], expected.watershed(priority, false)));
  // The connectivity accepts only 0 or 1. The other entries have a stray letter, a trailing comma,
  // a surplus number, or no image reference at all.
  for (const char* a : { "[1],2", "[1],-1", "[1]x", "[1],", "[1],1,0", "x" }) {
    Runner bad;
    r = bad.run((std::string("watershed[0] ") + a).c_str(), list_of({ labels, priority }), { "L", "P" });
    EXPECT_TRUE(contains(r.error, std::string("Command 'watershed': Invalid argument '") + a + "'.")) << r.error;
    EXPECT_TRUE(same(r.images[0], labels)) << a;
  }
  // A reference to no image is an error too.
  r = runner.run("watershed[0] [5]", list_of({ labels, priority }), { "L", "P" });
  EXPECT_TRUE(r.is_error);
  EXPECT_TRUE(same(r.images[0], labels));
  // The priority map is 2x3 against 3x3 labels. The reference itself is valid, so the command gets
  // as far as the library call, whose error names the sizes of the map.
  r = runner.run("watershed[0] [1]", list_of({ labels, Image(2, 3, 1, 1, 0.0f) }), { "L", "P" });
  EXPECT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, "watershed(): image instance and specified priority (2,3,1,1,")) << r.error;
  EXPECT_TRUE(same(r.images[0], labels));
}

// displacement: every argument form with its defaults and message, the
// rounding of scales and iterations, the dot shortcut, a guide, the plus
// prefix, a source that is also selected, invalid arguments and the
// library's size error.
TEST(DisplacementCommand, FormsMessagesAndResults) {
  Image target(12, 10, 1, 1), source(12, 10, 1, 1), guide(12, 10, 1, 3, 0.0f);
  for (unsigned int y = 0; y < 10; ++y)
    for (unsigned int x = 0; x < 12; ++x) {
      // The two pictures are one formula displaced: source(x, y) is the target's formula at (x +
      // 1, y - 0.5). In the sine this adds 0.5 - 0.1 = 0.4, in the cosine it subtracts 0.4 * 0.5 =
      // 0.2. The field to estimate is therefore a real motion and not noise.
      target(x, y) = std::sin(0.5f * x + 0.2f * y) + std::cos(0.4f * y);
      source(x, y) = std::sin(0.5f * x + 0.4f + 0.2f * y) + std::cos(0.4f * y - 0.2f);
      guide(x, y, 0, 0) = 0.25f * x;
    }
  guide(3, 4, 0, 2) = 1;
  const char* const prefix = "Estimate displacement field from source [1] to image [0], with ";
  // The sign of the smoothness selects the kind: -0.2 is reported as anisotropic 0.2 but passed to
  // the library as -0.2. A scale count of 0 means automatic. Scales and iterations are rounded for
  // the call (2.4 to 2, 7.6 to 8) while the message shows them as typed.
  const struct {
    const char* line;
    float smoothness, precision;
    unsigned int scales, iterations;
    bool backward, with_guide;
    const char* message;
  } cases[] = {
      { "displacement[0] [1]", 0.1f, 5, 0, 10000, true, false,
        "isotropic smoothness 0.1, precision 5, auto-scales, 10000 iterations, in backward direction." },
      { "displacement[0] [1],-0.2", -0.2f, 5, 0, 10000, true, false, "anisotropic smoothness 0.2, precision 5," },
      { "displacement[0] [1],0.1,5,0", 0.1f, 5, 0, 10000, true, false, "precision 5, auto-scales, 10000 iterations" },
      { "displacement[0] [1],0.3,4,2.4,7.6", 0.3f, 4, 2, 8, true, false,
        "isotropic smoothness 0.3, precision 4, 2.4 scales, 7.6 iterations, in backward direction." },
      { "displacement[0] [1],0.3,4,1,1,0", 0.3f, 4, 1, 1, false, false, "1 scales, 1 iteration, in forward direction." },
      { "displacement[0] .,0.2,3,1,20,1", 0.2f, 3, 1, 20, true, false, "3, 1 scales, 20 iterations, in backward direction." },
      { "displacement[0] [1],0.2,3,1,20,0,[2]", 0.2f, 3, 1, 20, false, true,
        "20 iterations, in forward direction with guide [2]." },
      { "displacement[0] [0],0.2,3,1,20,0,.", 0.2f, 3, 1, 20, false, true,
        "from source [0] to image [0], with isotropic smoothness 0.2, precision 3, 1 scales, 20 iterations, in "
        "forward direction with guide [1]." },
  };
  for (const auto& t : cases) {
    Runner runner;
    const bool three = std::string(t.line).find("[2]") != std::string::npos;
    // The last form takes the target as its own source and the last image,
    // named by the dot shortcut, as the guide.
    const bool guide_last = std::string(t.line).rfind(",.") + 2 == std::string(t.line).size();
    // The list must suit the line, because a dot means the last image: with the guide present, "."
    // as the source would name the wrong one. guide_last is true only for a line ending in ",.";
    // where rfind finds nothing, npos + 2 wraps round to 1, which is not the length of any line
    // here.
    const Fimages list = three ? list_of({ target, source, guide }) : guide_last ? list_of({ target, guide })
                                                                                : list_of({ target, source });
    const Run_result r = three ? runner.run(t.line, list, { "T", "S", "G" }) : runner.run(t.line, list, { "T", "S" });
    ASSERT_FALSE(r.is_error) << t.line << ": " << r.error;
    // The common prefix names source [1]. The last row uses [0] as its own source, so it is left
    // out here and spells out that part in its own message.
    if (!guide_last) {
      EXPECT_TRUE(contains(r.console, prefix)) << t.line << "\n" << r.console;
    }
    EXPECT_TRUE(contains(r.console, t.message)) << t.line << "\n" << r.console;
    const Image& other = guide_last ? target : source;
    // An empty image as the last argument stands for "no guide", matching the forms that leave it
    // out.
    const Image expected = target.get_displacement(other, t.smoothness, t.precision, t.scales, t.iterations,
                                                   t.backward, t.with_guide ? guide : Image());
    ASSERT_EQ(r.images[0].spectrum, 2U) << t.line;
    EXPECT_TRUE(same(r.images[0], expected)) << t.line;
    EXPECT_TRUE(same(r.images[1], list[1])) << t.line;
  }
  // '+' appends the field; a selected source is seen as it was.
  Runner runner;
  Run_result r = runner.run("+displacement[0] [1],0.2,3,1,20", list_of({ target, source }), { "T", "S" });
  ASSERT_EQ(r.images.width, 3U);
  EXPECT_TRUE(same(r.images[0], target));
  EXPECT_TRUE(same(r.images[2], target.get_displacement(source, 0.2f, 3, 1, 20, true, Image())));
  r = runner.run("displacement[0,1] [1],0.2,3,1,20", list_of({ target, source }), { "T", "S" });
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_TRUE(same(r.images[0], target.get_displacement(source, 0.2f, 3, 1, 20, true, Image())));
  EXPECT_TRUE(contains(r.console, "to images [0,1],")) << r.console;
  EXPECT_EQ(r.images[1].spectrum, 2U);
  // The second selected image is the source itself, so its field against the source as it was at
  // the start is zero throughout. Had the command used an already changed image [1], this would
  // not have to hold.
  EXPECT_EQ(r.images[1].max(), 0.0f);
  EXPECT_EQ(r.images[1].min(), 0.0f);
  // Precision, scales and iterations may not be negative, and the direction flag accepts only 0 or
  // 1. The rest are letters, unclosed brackets around the source or the guide, and a number after
  // the guide.
  for (const char* a : { "[1],0.1,-1", "[1],0.1,5,-1", "[1],0.1,5,0,-2", "[1],0.1,5,0,5,2", "[1],0.1,5,0,5,-1", "[1],x",
                         "[1", "x", "[1],0.1,5,0,5,1,[2", "[1],0.1,5,0,5,1,[1],3" }) {
    Runner bad;
    r = bad.run((std::string("displacement[0] ") + a).c_str(), list_of({ target, source }), { "T", "S" });
    EXPECT_TRUE(contains(r.error, std::string("Command 'displacement': Invalid argument '") + a + "'."))
        << a << ": " << r.error;
    EXPECT_TRUE(same(r.images[0], target)) << a;
  }
  // References outside the list are selection errors.
  for (const char* a : { "[7]", "[1],0.1,5,0,5,1,[5]" }) {
    // These are correctly written, so they pass the argument check and fail when the index is
    // looked up in a list of two images. The message is therefore a different one: "Invalid
    // selection" instead of "Invalid argument".
    r = runner.run((std::string("displacement[0] ") + a).c_str(), list_of({ target, source }), { "T", "S" });
    EXPECT_TRUE(contains(r.error, "Command 'displacement': Invalid selection [")) << a << ": " << r.error;
  }
  r = runner.run("displacement[0] [1]", list_of({ target, Image(5, 5, 1, 1, 0.0f) }), { "T", "S" });
  EXPECT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, "Instance and source image (5,5,1,1,")) << r.error;
  EXPECT_TRUE(same(r.images[0], target));
}

// patchmatch: the argument forms with their defaults and rounding, the dot
// shortcut, the patch image taken once (a copy when it is selected too),
// the guide read from the list, '+', the checks and a library error. The
// runs draw from the generator: each is compared with the library call made
// from the same seed.
TEST(PatchmatchCommand, FormsChecksAndMessages) {
  // Target and patch image differ in size and in their value sequences, so exchanging the two in
  // the call would not go unnoticed: the map has the size of the target, 7x6, not 9x8.
  Image target(7, 6, 1, 2), patch(9, 8, 1, 2), guide(7, 6, 1, 3, 2.0f);  // guide: (2, 2), frozen
  for (unsigned long l = 0; l < target.size(); ++l) target[l] = static_cast<float>((l * 7) % 13);
  for (unsigned long l = 0; l < patch.size(); ++l) patch[l] = static_cast<float>((l * 5) % 17);
  // A lone width also sets the height, and the depth defaults to 1: "5" gives 5x5x1, "3,2" gives
  // 3x2x1. A trailing comma is accepted after the width or the height. Here the message shows the
  // rounded numbers: 2.6, 3.4 and 1.2 print as 3x3x1, 0.4 iterations as 0 and 1.5 randomizations
  // as 2. Two dots name the last image but one, which is [1] of three.
  const struct {
    const char* line;
    unsigned int pw, ph, pd, iterations, randoms;
    bool is_score;
    const char* message;
  } cases[] = {
      { "patchmatch[0] [1],5", 5, 5, 1, 5, 5, false,
        "Estimate correspondence map between image [0] and patch image [1], using 5x5x1 patches, 5 iterations, "
        "and 5 randomizations (no score returned)." },
      { "patchmatch[0] [1],4,", 4, 4, 1, 5, 5, false, "using 4x4x1 patches, 5 iterations" },
      { "patchmatch[0] ..,3,2", 3, 2, 1, 5, 5, false, "patch image [1], using 3x2x1 patches" },
      { "patchmatch[0] [1],3,2,", 3, 2, 1, 5, 5, false, "using 3x2x1 patches" },
      { "patchmatch[0] [1],2,3,1", 2, 3, 1, 5, 5, false, "using 2x3x1 patches, 5 iterations" },
      { "patchmatch[0] [1],3,3,1,1", 3, 3, 1, 1, 5, false, "3x3x1 patches, 1 iteration, and 5 randomizations" },
      { "patchmatch[0] [1],3,3,1,2,1", 3, 3, 1, 2, 1, false, "2 iterations, and 1 randomization (no score" },
      { "patchmatch[0] [1],2.6,3.4,1.2,0.4,1.5,1", 3, 3, 1, 0, 2, true,
        "using 3x3x1 patches, 0 iterations, and 2 randomizations (score returned)." },
  };
  for (const auto& t : cases) {
    Runner runner;
    kelm_library::kelm::_rand(99, true);
    const Run_result r = runner.run(t.line, list_of({ target, patch, guide }), { "A", "P", "G" });
    ASSERT_FALSE(r.is_error) << t.line << ": " << r.error;
    EXPECT_TRUE(contains(r.console, t.message)) << t.line << "\n" << r.console;
    // The command has advanced the generator, so it must be set back to the same seed before the
    // reference call. Without this the two would draw different candidates and the exact
    // comparison could fail.
    kelm_library::kelm::_rand(99, true);
    EXPECT_TRUE(same(r.images[0], target.get_patchmatch(patch, t.pw, t.ph, t.pd, t.iterations, t.randoms,
                                                        t.is_score)))
        << t.line;
    // The map has two channels for the matched position, and a third for the score when it is
    // requested.
    EXPECT_EQ(r.images[0].spectrum, t.is_score ? 3U : 2U) << t.line;
    EXPECT_TRUE(same(r.images[1], patch)) << t.line;
  }
  // The guide form: every position frozen at the guide's (2, 2).
  Runner runner;
  Run_result r = runner.run("patchmatch[0] [1],3,3,1,4,4,1,[2]", list_of({ target, patch, guide }), { "A", "P", "G" });
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "4 iterations, and 4 randomizations (score returned).")) << r.console;
  ASSERT_EQ(r.images[0].spectrum, 3U);
  // The channels are stored one after another, so the first 2 * 7 * 6 = 84 values are the two
  // coordinate channels. The score channel behind them is left to the comparison that follows,
  // which needs no reseeding: frozen positions leave nothing for the draws to change.
  for (unsigned int k = 0; k < 2 * 7 * 6; ++k) EXPECT_EQ(r.images[0][k], 2.0f) << k;
  EXPECT_TRUE(same(r.images[0], target.get_patchmatch(patch, 3, 3, 1, 4, 4, true, guide)));
  // '+' appends; a selected patch image is matched as it was before the run.
  kelm_library::kelm::_rand(5, true);
  r = runner.run("+patchmatch[0,1] [1],3", list_of({ target, patch }), { "A", "P" });
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Estimate correspondence map between images [0,1] and patch image [1], using "
                                  "3x3x1 patches"))
      << r.console;
  ASSERT_EQ(r.images.width, 4U);
  EXPECT_EQ(r.names, (std::vector<std::string>{ "A", "P", "A~", "P~" }));
  // One seed covers both calls below, just as one seed covered the command's two images. The
  // second call continues the sequence where the first stops, so they must stay in the order in
  // which the command processes its selection.
  kelm_library::kelm::_rand(5, true);
  EXPECT_TRUE(same(r.images[2], target.get_patchmatch(patch, 3, 3, 1, 5, 5, false)));
  EXPECT_TRUE(same(r.images[3], patch.get_patchmatch(patch, 3, 3, 1, 5, 5, false)));
  // In place, the patch image processed first: the next image still sees it.
  kelm_library::kelm::_rand(5, true);
  r = runner.run("patchmatch[0,1] [0],3", list_of({ patch, target }), { "P", "A" });
  ASSERT_FALSE(r.is_error) << r.error;
  kelm_library::kelm::_rand(5, true);
  EXPECT_TRUE(same(r.images[0], patch.get_patchmatch(patch, 3, 3, 1, 5, 5, false)));
  EXPECT_TRUE(same(r.images[1], target.get_patchmatch(patch, 3, 3, 1, 5, 5, false)));
  // Patch sizes must be at least 1 after rounding, so 0.4 and 0.2 fail, while -0.6 randomizations
  // round to -1. A trailing comma is refused once the depth has been given, unlike after the width
  // or height. The score flag accepts only 0 or 1, and the patch image and a size are both
  // required.
  for (const char* a : { "[1],0", "[1],0.4", "[1],3,0", "[1],3,3,0.2", "[1],3,3,1,-1", "[1],3,3,1,1,-0.6",
                         "[1],3,3,1,1,1,2", "[1],3,3,1,1,1,-1", "[1]", "[1],3,3,3x",
                         "[1],3,3,1,", "[1],3,3,1,1,1,1,[2", "[1],3,3,1,1,1,1,[2]x", "3", "[1],nan" }) {
    Runner bad;
    r = bad.run((std::string("patchmatch[0] ") + a).c_str(), list_of({ target, patch, guide }), { "A", "P", "G" });
    EXPECT_TRUE(contains(r.error, std::string("Command 'patchmatch': Invalid argument '") + a + "'.")) << r.error;
    EXPECT_TRUE(same(r.images[0], target)) << a;
  }
  for (const char* a : { "[7],3", "[1],3,3,1,1,1,1,[7]" }) {
    r = runner.run((std::string("patchmatch[0] ") + a).c_str(), list_of({ target, patch, guide }), { "A", "P", "G" });
    EXPECT_TRUE(contains(r.error, "Command 'patchmatch': Invalid selection [7]")) << r.error;
  }
  // An 8x8 patch fits the 9x8 patch image but not the 7x6 target, so this error comes from the
  // limit set by the selected image. The command leaves that check to the library, and the target
  // must come back unchanged.
  r = runner.run("patchmatch[0] [1],8", list_of({ target, patch }), { "A", "P" });
  EXPECT_TRUE(contains(r.error, "Command 'patchmatch': ")) << r.error;
  EXPECT_TRUE(contains(r.error, "patchmatch(): Specified patch size 8x8x1 is bigger than the dimensions of the "
                                "instance image."))
      << r.error;
  EXPECT_TRUE(same(r.images[0], target));
}

}  // namespace
