// Input of values, copies and new images: the forms of the argument of
// `input` (and of items that are nothing else), their messages and detail
// lines, and the insertion at the places the selection names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelm/object3d/object_convert.h"
#include "tests/nuxa/run_helper.h"

using nuxa_test::contains;
using nuxa_test::Run_result;
using nuxa_test::Runner;

namespace {

std::vector<float> values_of(const nuxa::Image<float>& img) {
  return std::vector<float>(img.data, img.data + img.size());
}

struct Input_case {
  const char* line;
  unsigned int w, h, d, s;
  std::vector<float> values;  // all values of the last image (empty: not checked)
  const char* name;           // name of the last image
};

TEST(InputCommand, ValueForms) {
  // The last image before the line: 5 x 31.
  nuxa::Images<float> start(1);
  start[0].assign(5, 31, 1, 1);
  for (unsigned int l = 0; l < start[0].size(); ++l) start[0][l] = 0;
  const Input_case cases[] = {
      {"0", 0, 0, 0, 0, {}, "[empty]"},
      {"100,50%", 100, 16, 1, 1, {}, "[unnamed]"},
      {"[0],[0],1,3", 5, 31, 1, 3, {}, "[unnamed]"},
      {"2,2,1,1,1,2,3,4", 2, 2, 1, 1, {1, 2, 3, 4}, "[image of '1,2,3,4']"},
      {"2,2,1,1,'x+y'", 2, 2, 1, 1, {0, 1, 1, 2}, "[image of 'x+y']"},
      {"3,1,1,1,7", 3, 1, 1, 1, {7, 7, 7}, "[image of '7']"},
      {"2.6", 3, 1, 1, 1, {0, 0, 0}, "[unnamed]"},
      {"(1,2;3,4)", 2, 2, 1, 1, {1, 2, 3, 4}, "(1,2;3,4)"},
      {"(1,2;3)", 2, 2, 1, 1, {1, 2, 3, 0}, "(1,2;3)"},
      {"(1^2)", 1, 1, 1, 2, {1, 2}, "(1^2)"},
      {"(1/2)", 1, 1, 2, 1, {1, 2}, "(1/2)"},
      {"(1,,)", 0, 0, 0, 0, {}, nullptr},
      {"(0,0,0,0,0,0,0,0,0,9;1)", 10, 2, 1, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
      {"[0]x1.6", 5, 31, 1, 1, {}, "[unnamed~]"},
      {"input .x3", 5, 31, 1, 1, {}, "[unnamed~]"},
      {".", 5, 31, 1, 1, {}, "[unnamed~]"},
  };
  Runner runner;
  for (const Input_case& t : cases) {
    const Run_result r = runner.run(t.line, start, {"[unnamed]"});
    if (!t.name) {
      if (t.w) {
        ASSERT_FALSE(r.is_error) << t.line << ": " << r.error;
        EXPECT_EQ(values_of(r.images.back()), t.values) << t.line;
      } else {
        EXPECT_TRUE(contains(r.error, std::string("Command 'input': Invalid argument '") + t.line + "'."))
            << t.line << ": " << r.error;
      }
      continue;
    }
    ASSERT_FALSE(r.is_error) << t.line << ": " << r.error;
    const nuxa::Image<float>& img = r.images.back();
    EXPECT_EQ(img.width, t.w) << t.line;
    EXPECT_EQ(img.height, t.h) << t.line;
    EXPECT_EQ(img.depth, t.d) << t.line;
    EXPECT_EQ(img.spectrum, t.s) << t.line;
    if (!t.values.empty()) { EXPECT_EQ(values_of(img), t.values) << t.line; }
    EXPECT_EQ(r.names.back(), t.name) << t.line;
  }
  // The counts of copies.
  EXPECT_EQ(runner.run("[0]x1.6", start).images.width, 3U);
  EXPECT_EQ(runner.run("input .x3", start).images.width, 4U);
}

TEST(InputCommand, InvalidForms) {
  Runner runner;
  for (const char* line : {"()", "(1;;3)", "\"(1 2)\"", "(1,2,x)", "[0]x0.4", "0 [-1],1"}) {
    const Run_result r = runner.run(line, nuxa_test::numbered_images(1));
    std::string shown = line;
    if (shown[0] == '"') shown = shown.substr(1, shown.size() - 2);
    if (shown == "0 [-1],1") shown = "[-1],1";  // a reference to the empty image
    EXPECT_TRUE(contains(r.error, "Command 'input': Invalid argument '" + shown + "'.")) << line << ": " << r.error;
  }
  // Not a size (0.5 is below 1), not a closed list: read as file names
  // (the first has the form of a value: no command is suggested).
  Run_result r = runner.run("100,0.5");
  EXPECT_TRUE(contains(r.error, "Unknown filename '100,0.5'.")) << r.error;
  r = runner.run("(1,2");
  EXPECT_TRUE(contains(r.error, "Unknown command or filename '(1,2'")) << r.error;
  r = runner.run("input nothing_here.kelm");
  EXPECT_TRUE(contains(r.error, "Unknown filename 'nothing_here.kelm'.")) << r.error;
  // A bad formula: nothing is inserted.
  r = runner.run("2,2,1,1,'x+'", nuxa_test::numbered_images(1));
  EXPECT_TRUE(contains(r.error, "Command 'input': nuxa<float>::fill(): ")) << r.error;
  EXPECT_EQ(r.images.width, 1U);
  // Selection errors of the sources come with the command name.
  r = runner.run("[5]", nuxa_test::numbered_images(1));
  EXPECT_TRUE(contains(r.error, "Command 'input': Invalid selection [5]")) << r.error;
}

TEST(InputCommand, InsertionPlacesAndNames) {
  Runner runner;
  // One new image at [0,2]: P Q R becomes x P Q x R.
  Run_result r = runner.run("input[0,2] 0", nuxa_test::numbered_images(3), {"P", "Q", "R"});
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.names, (std::vector<std::string>{"[empty]", "P", "Q", "[empty]", "R"}));
  EXPECT_TRUE(contains(r.console, "Input empty image at positions [0,2] (1 image 0x0x0x0).")) << r.console;
  r = runner.run("i[0] 0", nuxa_test::numbered_images(1), {"P"});
  EXPECT_EQ(r.names, (std::vector<std::string>{"[empty]", "P"}));
  // Several copies, in N passes over the selection.
  r = runner.run("[0,1]x2", nuxa_test::numbered_images(2), {"A", "B"});
  EXPECT_EQ(r.names, (std::vector<std::string>{"A", "B", "A~", "B~", "A~", "B~"}));
  EXPECT_EQ(r.firsts(), (std::vector<float>{0, 1, 0, 1, 0, 1}));
  EXPECT_TRUE(contains(r.console, "Input 2 copies of images [0,1] at position [2] (4 images [0] = 1x1x1x1, "
                                  "(...),[3] = 1x1x1x1)."))
      << r.console;
  r = runner.run("[0]x1.6", nuxa_test::numbered_images(1), {"A"});
  EXPECT_TRUE(contains(r.console, "Input 2 copies of image [0] at position [1] (2 images [0] = 1x1x1x1, [1] = "
                                  "1x1x1x1)."))
      << r.console;
  r = runner.run("[0]", nuxa_test::numbered_images(1), {"A"});
  EXPECT_TRUE(contains(r.console, "Input copy of image [0] at position [1] (1 image 1x1x1x1).")) << r.console;
  // A label that names no image names the new image.
  r = runner.run("input[new] 2", nuxa_test::numbered_images(1), {"A"});
  EXPECT_EQ(r.names, (std::vector<std::string>{"A", "new"}));
  // Messages of the value forms.
  r = runner.run("2,2,1,1,'x+y' 3 (1,2)");
  EXPECT_TRUE(contains(r.console, "Input image at position [0], with values 'x+y' (1 image 2x2x1x1).")) << r.console;
  EXPECT_TRUE(contains(r.console, "Input black image at position [1] (1 image 3x1x1x1).")) << r.console;
  EXPECT_TRUE(contains(r.console, "Input image at position [2], with values (1,2) (1 image 2x1x1x1).")) << r.console;
  const std::string long_values(80, '1');
  const std::string values_line = "1,1,1,1,'" + long_values + "'";
  r = runner.run(values_line.c_str());
  EXPECT_TRUE(contains(r.console, "with values '" + std::string(32, '1') + "(...)" + std::string(34, '1') + "'"))
      << r.console;
  // Nothing is printed with messages off.
  r = runner.run("v - 2");
  EXPECT_EQ(r.console, "");
}

TEST(InputCommand, DetailLineOfA3dObject) {
  // More vertices than a float counts exactly: the counts are packed.
  const unsigned int nb_vertices = 524289;
  kelm_library::Kelm<float> vertices(nb_vertices, 3, 1, 1, 0.0f);
  // One point primitive: an object needs at least one.
  kelm_library::KelmList<unsigned int> primitives(1);
  primitives[0].assign(1, 1, 1, 1)[0] = 0;
  kelm_library::KelmList<float> colors(1), opacities(1);
  colors[0].assign(1, 1, 1, 3);
  for (unsigned int k = 0; k < 3; ++k) colors[0][k] = 200;
  opacities[0].assign(1, 1, 1, 1)[0] = 1;
  nuxa::Images<float> object(1);
  kelm_library::kelm::object3d_detail::encode_object3d(vertices, primitives, colors, opacities, false)
      .move_to(object[0]);
  Runner runner;
  const Run_result r = runner.run("[0]", object, {"obj"});
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Input copy of image [0] at position [1] (524289 vertices, 1 primitives).")) << r.console;
}

}  // namespace
