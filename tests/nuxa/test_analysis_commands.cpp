// The distance command: isovalue forms with and without a percentage and a
// metric, messages, the plus prefix, invalid arguments and the refused
// metric-image forms. The dijkstra command: its result groups in place
// (inserted after each matrix, later indices shifted) and with '+', the
// rounding of the node numbers, messages and errors.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "tests/nuxa/run_helper.h"
#include "tests/nuxa/value_images.h"

using namespace nuxa_test;

namespace {

// 0 .. 19 along x, two rows.
Image ramp() {
  Image img(20, 2, 1, 1);
  for (unsigned int y = 0; y < 2; ++y)
    for (unsigned int x = 0; x < 20; ++x) img(x, y) = static_cast<float>(x);
  return img;
}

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
    Image expected(img, false);
    expected.distance(t.isovalue, t.metric);
    EXPECT_TRUE(same(r.images[0], expected)) << t.line;
  }
  Runner runner;
  const Run_result r = runner.run("+distance 0", list_of({ img }), { "A" });
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_TRUE(same(r.images[0], img));
  EXPECT_EQ(r.images[1](7, 1), 7.0f);
}

TEST(DistanceCommand, InvalidArguments) {
  const Image img = ramp();
  for (const char* a : { "x", "3,4", "3,-1", "3,", "3,1.5", "3%%", "3,[0],5", "3,[0],-1", "3,[0" }) {
    Runner runner;
    const Run_result r = runner.run((std::string("distance ") + a).c_str(), list_of({ img }), { "A" });
    EXPECT_TRUE(r.is_error) << a;
    EXPECT_TRUE(contains(r.error, std::string("Command 'distance': Invalid argument '") + a + "'.")) << r.error;
    EXPECT_TRUE(same(r.images[0], img)) << a;
  }
}

// Distances weighted by a metric image: fast marching and the two Dijkstra
// connectivities, the path codes as a second image of a result group.
TEST(DistanceCommand, MetricImageForms) {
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
  Run_result r = runner.run("distance[0,2] 0,[1],4", list_of({ labels, metric, labels }), { "A", "M", "B" });
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Compute distance maps and return paths to isovalue 0 in images [0,2], using "
                                  "high-connectivity dijkstra algorithm, with metric [1]."))
      << r.console;
  ASSERT_EQ(r.images.width, 5U);
  EXPECT_TRUE(same(r.images[0], distances));
  EXPECT_TRUE(same(r.images[1], path));
  EXPECT_TRUE(same(r.images[2], metric));
  EXPECT_TRUE(same(r.images[3], distances));
  EXPECT_TRUE(same(r.images[4], path));
  EXPECT_EQ(r.names, (std::vector<std::string>{ "A", "A~", "M", "B", "B~" }));
  r = runner.run("+distance[0] 0,[1],3", list_of({ labels, metric }), { "A", "M" });
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Compute distance map and return path to isovalue 0 in image [0]")) << r.console;
  ASSERT_EQ(r.images.width, 4U);
  EXPECT_TRUE(same(r.images[0], labels));
  Image low_path(1, 1, 1, 1);
  EXPECT_TRUE(same(r.images[2], labels.get_distance_dijkstra(0, metric, false, low_path)));
  EXPECT_TRUE(same(r.images[3], low_path));
  EXPECT_EQ(r.names, (std::vector<std::string>{ "A", "M", "A~", "A~" }));
}

std::vector<float> values(const Image& img) { return std::vector<float>(img.begin(), img.end()); }

// weight(0 -> 1) = 2, weight(1 -> 2) = 3, weight(0 -> 2) = 10, no other edge.
Image chain() {
  Image m(3, 3, 1, 1, FLT_MAX);
  m(1, 0) = 2;
  m(2, 1) = 3;
  m(2, 0) = 10;
  return m;
}

// weight(1 -> 0) = 1 only.
Image pair() {
  Image m(2, 2, 1, 1, FLT_MAX);
  m(0, 1) = 1;
  return m;
}

TEST(DijkstraCommand, InPlaceGroupsShiftLaterIndices) {
  const Image marker(1, 1, 1, 1, 42);
  Runner runner;
  const Run_result r =
      runner.run("dijkstra[0,2] 0,3", list_of({ chain(), marker, pair() }), { "A", "B", "[C]" });
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 5U);
  EXPECT_EQ(values(r.images[0]), (std::vector<float>{ 0, 2, 5 }));
  EXPECT_EQ(values(r.images[1]), (std::vector<float>{ 0, 0, 1 }));
  EXPECT_EQ(r.images[1].height, 3U);
  EXPECT_TRUE(same(r.images[2], marker));
  EXPECT_EQ(values(r.images[3]), (std::vector<float>{ 0, FLT_MAX }));
  EXPECT_EQ(values(r.images[4]), (std::vector<float>{ 0, -1 }));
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
  ASSERT_EQ(r.images.width, 7U);
  EXPECT_TRUE(same(r.images[0], chain()));
  EXPECT_TRUE(same(r.images[2], pair()));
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
  EXPECT_EQ(values(r.images[1]), (std::vector<float>{ FLT_MAX, FLT_MAX, 0 }));
  EXPECT_EQ(values(r.images[2]), (std::vector<float>{ -1, -1, 2 }));
}

TEST(DijkstraCommand, InvalidArgumentsAndLibraryErrors) {
  for (const char* a : { "-1,2", "0,-0.6", "0", "0,1,2", "x,1", "0,1x", "nan,1", "." }) {
    Runner runner;
    const Run_result r = runner.run((std::string("dijkstra ") + a).c_str(), list_of({ chain() }), { "A" });
    EXPECT_TRUE(r.is_error) << a;
    EXPECT_TRUE(contains(r.error, std::string("Command 'dijkstra': Invalid argument '") + a + "'.")) << r.error;
    EXPECT_TRUE(same(r.images[0], chain())) << a;
    EXPECT_EQ(r.images.width, 1U) << a;
  }
  Runner runner;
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

TEST(InpaintCommand, AveragingFormsAndRefusedPatchForms) {
  Image img(7, 6, 1, 2), mask(7, 6, 1, 1, 0.0f);
  for (unsigned long l = 0; l < img.size(); ++l) img[l] = static_cast<float>((l * 5) % 11);
  mask(3, 2) = mask(4, 2) = mask(0, 5) = 1;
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
  EXPECT_TRUE(same(r.images[2], expected.inpaint(mask, 2)));
  for (const char* a : { "[1],0,4", "[1],1x", "x", "[1],0,1,2" }) {
    Runner bad;
    r = bad.run((std::string("inpaint[0] ") + a).c_str(), list_of({ img, mask }), { "A", "M" });
    EXPECT_TRUE(contains(r.error, std::string("Command 'inpaint': Invalid argument '") + a + "'.")) << r.error;
    EXPECT_TRUE(same(r.images[0], img)) << a;
  }
  r = runner.run("inpaint[0] [1],11,22", list_of({ img, mask }), { "A", "M" });
  EXPECT_TRUE(contains(r.error, "Command 'inpaint': Patch-based inpainting is not available.")) << r.error;
  EXPECT_TRUE(same(r.images[0], img));
}

}  // namespace
