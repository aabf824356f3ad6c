// The streamline3d command: the image form (percentages, rounding to whole
// coordinates, the tail of length, step, mode and flags, the segments and
// colours of the object, empty paths, the plus prefix), the formula form
// (one object appended under its own name whatever the selection), and
// the refused arguments and fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/nuxa/run_helper.h"
#include "tests/nuxa/value_images.h"

using namespace nuxa_test;

namespace {

struct Object {
  Image vertices;
  kelm_library::KelmList<unsigned int> primitives;
  kelm_library::KelmList<unsigned char> colors;
  kelm_library::KelmList<float> opacities;
  explicit Object(const Image& buffer) {
    char message[1024] = {};
    EXPECT_TRUE(buffer.is_valid_Kelm3d(true, message)) << message;
    vertices = buffer.get_Kelm3dtoobject3d(primitives, colors, opacities, true);
  }
  // The path as the segments chain it: every segment i joins i and i + 1,
  // coloured (200, 200, 200).
  bool is_chain() const {
    if (vertices.is_empty()) return primitives.width == 0;
    if (primitives.width != vertices.width - 1 || colors.width != primitives.width) return false;
    for (unsigned int i = 0; i < primitives.width; ++i) {
      const auto& p = primitives[i];
      const auto& k = colors[i];
      if (p.size() != 2 || p[0] != i || p[1] != i + 1 || k.size() != 3 || k[0] != 200 || k[1] != 200 || k[2] != 200)
        return false;
    }
    return true;
  }
  std::vector<float> row(unsigned int r) const {
    std::vector<float> v;
    for (unsigned int i = 0; i < vertices.width; ++i) v.push_back(vertices(i, r));
    return v;
  }
};

Image field(unsigned int w, unsigned int h, float u, float v) {
  Image f(w, h, 1, 2);
  for (unsigned int y = 0; y < h; ++y)
    for (unsigned int x = 0; x < w; ++x) {
      f(x, y, 0, 0) = u;
      f(x, y, 0, 1) = v;
    }
  return f;
}

TEST(Streamline3dCommand, ImageForm) {
  const Image f = field(10, 10, 1, 0), still = field(10, 10, 0, 0);
  const struct {
    const char* line;
    const Image* image;
    const char* message;
    std::vector<float> xs, ys;
  } cases[] = {
      // Along (1, 0) from x = 0 to 9; the next step leaves the field.
      { "streamline3d 0,5,0,100,1,1", &f, "Extract 3d streamline from image [0], starting from (0,5,0).",
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, { 5, 5, 5, 5, 5, 5, 5, 5, 5, 5 } },
      // 50% of 9 is 4.5, taken to 5; 2.4 to 2. Default mode 2.
      { "streamline3d 50%,2.4,0,3,1", &f, "starting from (50%,2.4,0).", { 5, 6, 7, 8 }, { 2, 2, 2, 2 } },
      // Backward, first order, oriented: one step back.
      { "streamline3d 3,3,0,1,1,1,1,1", &f, "starting from (3,3,0).", { 3, 2 }, { 3, 3 } },
      // Defaults L = 100, dl = 0.1: 1001 points in a zero field.
      { "streamline3d 1e0,100%,0%", &still, "starting from (1,100%,0%).", std::vector<float>(1001, 1),
        std::vector<float>(1001, 9) },
  };
  for (const auto& t : cases) {
    Runner runner;
    const Run_result r = runner.run(t.line, list_of({ *t.image }), { "F" });
    ASSERT_FALSE(r.is_error) << t.line << ": " << r.error;
    EXPECT_TRUE(contains(r.console, t.message)) << t.line << "\n" << r.console;
    ASSERT_EQ(r.images.width, 1U);
    EXPECT_EQ(r.names[0], "F");
    const Object o(r.images[0]);
    EXPECT_TRUE(o.is_chain()) << t.line;
    EXPECT_EQ(o.row(0), t.xs) << t.line;
    EXPECT_EQ(o.row(1), t.ys) << t.line;
    EXPECT_EQ(o.row(2), std::vector<float>(t.xs.size(), 0.0f)) << t.line;
  }
  // Plus prefix: appended under the marked name, each selected field once.
  Runner runner;
  Run_result r = runner.run("+streamline3d 0,0,0,2,1", list_of({ f, still }), { "F", "S" });
  ASSERT_EQ(r.images.width, 4U);
  EXPECT_TRUE(same(r.images[0], f));
  EXPECT_EQ(r.names[2], "F~");
  EXPECT_EQ(Object(r.images[2]).row(0), (std::vector<float>{ 0, 1, 2 }));
  EXPECT_EQ(Object(r.images[3]).row(0), (std::vector<float>{ 0, 0, 0 }));
  // A start outside the field, or a single point: a warning and an empty
  // object in place.
  for (const char* line : { "streamline3d 20,0,0", "streamline3d 0,0,0,0.4,1" }) {
    Runner w;
    r = w.run(line, list_of({ f }), { "F" });
    ASSERT_FALSE(r.is_error) << r.error;
    EXPECT_TRUE(contains(r.console, std::string("*** Warning *** Command 'streamline3d': Empty streamline starting "
                                                "from (") +
                                        (line[13] == '2' ? "20,0,0" : "0,0,0") + ") in image [0]."))
        << r.console;
    const Object o(r.images[0]);
    EXPECT_TRUE(o.vertices.is_empty());
    EXPECT_EQ(o.primitives.width, 0U);
  }
}

TEST(Streamline3dCommand, FormulaForm) {
  const Image f = field(4, 4, 1, 0);
  Runner runner;
  Run_result r = runner.run("streamline3d[0] 'c==0?1:c==1?0:-1',0,0,0,5,1", list_of({ f }), { "F" });
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Extract 3d streamline from formula 'c==0?1:c==1?0:-1', starting from (0,0,0)."))
      << r.console;
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_TRUE(same(r.images[0], f));  // the selection is not used
  EXPECT_EQ(r.names[1], "[3d streamline of 'c==0?1:c==1?0:-1' at (0,0,0)]");
  const Object o(r.images[1]);
  EXPECT_TRUE(o.is_chain());
  EXPECT_EQ(o.row(0), (std::vector<float>{ 0, 1, 2, 3, 4, 5 }));  // no box
  EXPECT_EQ(o.row(2), (std::vector<float>{ 0, -1, -2, -3, -4, -5 }));
  // Every tail, and a negative length: an empty path and a warning.
  r = runner.run("streamline3d 'c==1',1.5,2,3,2,0.5,0,1,1", list_of({ f }), { "F" });
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(Object(r.images[1]).row(1), (std::vector<float>{ 2, 1.5f, 1, 0.5f, 0 }));
  r = runner.run("streamline3d 'x',1,2,3,-1", list_of({ f }), { "F" });
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "*** Warning *** Command 'streamline3d': Empty streamline starting from (1,2,3) in "
                                  "expression 'x'."))
      << r.console;
  EXPECT_TRUE(Object(r.images[1]).vertices.is_empty());
}

TEST(Streamline3dCommand, RefusedArgumentsAndFields) {
  const Image f = field(4, 4, 1, 0);
  for (const char* a : { "1,2", "0,0,0,-1", "0,0,0,10,0", "0,0,0,10,1,4", "0,0,0,10,1,1,2", "0,0,0,10,1,1,0,2",
                         "5x,0,0", "1%%,0,0", "0,0,0,1,1,1,0,0,0", "'x',0,0", "'x',0,0,0,10,0", "'x',0,0,0,10,1,5",
                         "'x'0,0,0", "'',0,0,0", "" }) {
    Runner runner;
    const Run_result r = runner.run((std::string("streamline3d ") + a).c_str(), list_of({ f }), { "F" });
    EXPECT_TRUE(contains(r.error, invalid("streamline3d", a))) << a << ": " << r.error;
    EXPECT_TRUE(same(r.images[0], f)) << a;
  }
  const struct {
    const char* line;
    const char* error;
  } errors[] = {
      { "streamline3d[1] 0,0,0", "::streamline(): Instance is not a 2d or 3d vector field." },
      { "streamline3d 'x+',0,0,0",
        "Command 'streamline3d': nuxa<float>::streamline(): Unrecognized item 'x+' in expression 'x+'." },
  };
  for (const auto& t : errors) {
    Runner runner;
    const Run_result r = runner.run(t.line, list_of({ f, Image(3, 3, 1, 1, 0.0f) }), { "F", "G" });
    EXPECT_TRUE(contains(r.error, t.error)) << r.error;
    EXPECT_TRUE(contains(r.error, "streamline")) << r.error;
    EXPECT_EQ(r.images.width, 2U);
  }
}

}  // namespace
