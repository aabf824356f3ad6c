// The gradient, hessian and structuretensors commands: the optional
// argument (consumed when valid, else run as the next item), messages, the
// placement of the derivative images and the plus prefix.
#include <gtest/gtest.h>

#include <string>

#include "tests/nuxa/run_helper.h"

using namespace nuxa_test;

namespace {

Image pattern(unsigned int w, unsigned int h, unsigned int d, unsigned int seed) {
  Image img(w, h, d, 1);
  for (unsigned long l = 0; l < img.size(); ++l) img[l] = static_cast<float>((l * 7 + seed * 5) % 13);
  return img;
}

Images two_images() {
  Images list;
  list.insert(pattern(6, 5, 1, 0));
  list.insert(pattern(6, 5, 1, 1));
  return list;
}

TEST(GradientCommand, PlacementMessagesAndSchemes) {
  const Images input = two_images();
  Runner runner;
  Run_result r = runner.run("gradient xy", input, { "A", "B" });
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Compute gradient of images [0,1] along axes 'xy', with rotation invariant scheme."))
      << r.console;
  ASSERT_EQ(r.images.width, 4U);
  for (unsigned int l = 0; l < 2; ++l) {
    const Images g = input[l].get_gradient("xy", 3);
    EXPECT_TRUE(same(r.images[2 * l], g[0]));
    EXPECT_TRUE(same(r.images[2 * l + 1], g[1]));
  }
  EXPECT_EQ(r.names, (std::vector<std::string>{ "A", "A~", "B", "B~" }));

  const struct {
    const char* line;
    int scheme;
    const char* message;
  } schemes[] = {
      { "gradient[0] x,-1", -1, "along axes 'x', with backward differences scheme." },
      { "gradient[0] x,0", 0, "along axes 'x', with centered differences scheme." },
      { "gradient[0] x,5", 5, "along axes 'x', with vanvliet scheme." },
  };
  for (const auto& t : schemes) {
    r = runner.run(t.line, input, { "A", "B" });
    ASSERT_FALSE(r.is_error) << t.line << ": " << r.error;
    EXPECT_TRUE(contains(r.console, t.message)) << t.line << "\n" << r.console;
    EXPECT_TRUE(same(r.images[0], input[0].get_gradient("x", t.scheme)[0])) << t.line;
  }

  // With '+': appended after all images, all marked; the sources unchanged.
  r = runner.run("+gradient[1] xy", input, { "A", "B" });
  ASSERT_EQ(r.images.width, 4U);
  EXPECT_TRUE(same(r.images[0], input[0]));
  EXPECT_TRUE(same(r.images[1], input[1]));
  EXPECT_TRUE(same(r.images[3], input[1].get_gradient("xy", 3)[1]));
  EXPECT_EQ(r.names, (std::vector<std::string>{ "A", "B", "B~", "B~" }));
}

TEST(GradientCommand, InvalidArgumentsAreTheNextItem) {
  const Images input = two_images();
  for (const char* line : { "gradient[0] x,6", "gradient[0] 3", "gradient[0] xq" }) {
    Runner runner;
    const Run_result r = runner.run(line, input, { "A", "B" });
    EXPECT_TRUE(contains(r.console, "Compute gradient of image [0], with rotation invariant scheme.")) << r.console;
    // The default axes x and y: two images in place of [0]; the argument
    // then runs as an item of its own.
    ASSERT_GE(r.images.width, 3U) << line;
    const Images g = input[0].get_gradient(nullptr, 3);
    EXPECT_TRUE(same(r.images[0], g[0])) << line;
    EXPECT_TRUE(same(r.images[1], g[1])) << line;
  }
  Runner runner;
  const Run_result r = runner.run("gradient[0] 3", input, { "A", "B" });
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.images.width, 4U);  // the item 3 adds an image
}

TEST(HessianAndStructureTensorsCommands, FormsAndDefaults) {
  Images volume;
  volume.insert(pattern(5, 4, 3, 2));
  Runner runner;
  Run_result r = runner.run("hessian", volume, { "V" });
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Compute Hessian of image [0].")) << r.console;
  ASSERT_EQ(r.images.width, 6U);
  const Images h = volume[0].get_hessian(nullptr);
  for (unsigned int l = 0; l < 6; ++l) EXPECT_TRUE(same(r.images[l], h[l])) << l;
  r = runner.run("hessian xxyy", volume, { "V" });
  EXPECT_TRUE(contains(r.console, "Compute Hessian of image [0] along axes 'xxyy'.")) << r.console;
  ASSERT_EQ(r.images.width, 2U);
  // xx3 is no axes text: the default pairs, then xx3 as the next item.
  r = runner.run("hessian xx3", volume, { "V" });
  EXPECT_TRUE(contains(r.console, "Compute Hessian of image [0].")) << r.console;
  ASSERT_GE(r.images.width, 6U);
  for (unsigned int l = 0; l < 6; ++l) EXPECT_TRUE(same(r.images[l], h[l])) << l;

  const Images input = two_images();
  r = runner.run("structuretensors[0] 0", input, { "A", "B" });
  EXPECT_TRUE(contains(r.console, "Compute structure tensor field of image [0], with centered scheme.")) << r.console;
  EXPECT_TRUE(same(r.images[0], input[0].get_structure_tensors(false)));
  r = runner.run("+structuretensors[0] 2", input, { "A", "B" });
  EXPECT_TRUE(contains(r.console, "with forward-backward scheme.")) << r.console;
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 4U);  // the result, then the item 2 adds an image
  EXPECT_TRUE(same(r.images[2], input[0].get_structure_tensors(true)));
}

}  // namespace
