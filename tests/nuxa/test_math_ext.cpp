// The callback behind the math engine's ext(): it runs a command line in the
// innermost running call on the expression's image list and reads its
// status as a number; errors give NaN and leave the outer run as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kelm/math/math.h"
#include "tests/nuxa/run_helper.h"

using namespace kelm_library;

namespace {

class MathExt : public ::testing::Test {
 protected:
  MathExt() : interpreter(nullptr, "grow : pass[0]", false), images(nuxa_test::numbered_images(2)) {
    names.insert(nuxa_test::make_text("A"));
    names.insert(nuxa_test::make_text("B"));
    interpreter.verbosity = -1;
    interpreter.call_stack.assign(1);
    interpreter.call_stack[0] = nuxa_test::make_text(".");
    record = {&interpreter, &images, &names, &images, &names, sizes, nullptr};
    nuxa::register_run(record);
  }
  ~MathExt() override { nuxa::unregister_run(record); }

  double ext(const char* line) {
    std::string text(line);
    return kelm::run_math_ext(&text[0], images);
  }

  nuxa interpreter;
  nuxa::Images<float> images;
  nuxa::Texts names;
  unsigned int sizes[128] = {};
  nuxa::Run_record record;
};

TEST_F(MathExt, StatusAsNumber) {
  EXPECT_EQ(ext("u 42"), 42.0);
  EXPECT_TRUE(std::isnan(ext("u abc")));
  EXPECT_EQ(ext("u 1e3"), 1000.0);
  // Item codes are turned back before the split: "u\x17x" is "u$x".
  EXPECT_EQ(ext("x=5 u \x17x"), 5.0);
  // Variables made by the line stay in the scope of the evaluating call.
  nuxa::Text v;
  EXPECT_TRUE(interpreter.get_variable("x", sizes, v));
  EXPECT_EQ(nuxa_test::texts(interpreter.call_stack), std::vector<std::string>{"."});
}

TEST_F(MathExt, StatusIsClearedFirst) {
  interpreter.status = nuxa_test::make_text("7");
  EXPECT_TRUE(std::isnan(ext("y=1")));
}

TEST_F(MathExt, ErrorsGiveNanAndRestoreTheRun) {
  interpreter.is_running = true;
  EXPECT_TRUE(std::isnan(ext("repeat 2 local error boom")));
  EXPECT_TRUE(interpreter.is_running);
  EXPECT_EQ(nuxa_test::texts(interpreter.call_stack), std::vector<std::string>{"."});
  EXPECT_EQ(interpreter.nb_repeat, 0U);
  EXPECT_TRUE(std::strstr(interpreter.status.data, "boom"));
  interpreter.is_running = false;
  // The images are the run's own: a command line can add to them.
  EXPECT_TRUE(std::isnan(ext("grow")));
  EXPECT_EQ(images.width, 3U);
}

TEST(MathExtOutsideRuns, NoRunGivesNan) {
  nuxa interpreter(nullptr, nullptr, false);  // registers the callback
  nuxa::Images<float> images(1);
  char line[] = "u 1";
  EXPECT_TRUE(std::isnan(kelm::run_math_ext(line, images)));
  EXPECT_TRUE(std::isnan(nuxa::run_for_math_ext(line, images)));
}

}  // namespace
