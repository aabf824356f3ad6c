// Filters of the families deformations, layers, lights and shadows and
// sequences checked value by value (results worked by hand from their
// definitions, or a property: a transform and its inverse, two blends of one
// mode numbered alike), and the whole script library checked for commands
// defined twice (two files defining a helper of the same name: the one
// joined last would silently replace the other).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/nuxa/run_helper.h"

namespace {

using kelm_library::Kelm;
using nuxa_test::Run_result;
using nuxa_test::Runner;

const char* const environment =
    "v - _host=gimp_gtk _input_layers=2 _output_mode=0 _output_messages=0 _preview_mode=0 _preview_width=293 "
    "_preview_height=293 v -99 ";

std::string layer_name(int x, int y, const char* name) {
  return "mode(alpha),opacity(100),pos(" + std::to_string(x) + "," + std::to_string(y) + "),name(" + name + ")";
}

Run_result run_on(Runner& runner, const std::string& line, const std::vector<Kelm<float>>& layers,
                  const std::vector<std::string>& names) {
  nuxa::Images<float> images;
  for (const Kelm<float>& l : layers) images.insert(l);
  return runner.run((environment + line).c_str(), images, names);
}

Kelm<float> colour(unsigned int w, unsigned int h, std::vector<float> values) {
  Kelm<float> img(w, h, 1, static_cast<unsigned int>(values.size()));
  for (unsigned int c = 0; c < img.spectrum; ++c)
    for (unsigned int l = 0; l < w * h; ++l) img[c * w * h + l] = values[c];
  return img;
}

TEST(LibraryFamilies, NoCommandIsDefinedTwice) {
  std::istringstream in(nuxa::decompress_standard_library().data);
  std::map<std::string, unsigned int> count;
  std::string line;
  while (std::getline(in, line)) {
    std::size_t n = 0;
    while (n < line.size() && (std::isalnum(static_cast<unsigned char>(line[n])) || line[n] == '_')) ++n;
    if (n && line.compare(n, 2, " :") == 0 && (n + 2 == line.size() || line[n + 2] == ' ')) ++count[line.substr(0, n)];
  }
  EXPECT_GT(count.size(), 100U);
  for (const auto& k : count) EXPECT_EQ(k.second, 1U) << k.first << " is defined " << k.second << " times";
}

// Two opaque 1x1 layers, the top one (200,100,50) over (100,150,200): each
// of the 22 modes at full opacity, worked from its definition on the values
// taken in 0..1, p below and q on top (p = 0.392, 0.588, 0.784; q = 0.784,
// 0.392, 0.196: the modes that choose between two formulas meet both).
TEST(LibraryFamilies, BlendLayersModesValueByValue) {
  Runner runner(nullptr, true);
  const struct {
    int mode;
    float opacity;
    std::vector<float> expected;
  } cases[] = {
      {0, 100, {200, 100, 50}},
      {0, 50, {150, 125, 125}},
      {1, 100, {100 * 200 / 255.f, 150 * 100 / 255.f, 200 * 50 / 255.f}},
      // screen: 255 - (255 - a)(255 - b)/255
      {2, 100, {255 - 155 * 55 / 255.f, 255 - 105 * 155 / 255.f, 255 - 55 * 205 / 255.f}},
      // overlay, by the layer below: 2pq below the half (red), 1 - 2(1-p)(1-q)
      // from it (green, blue)
      {3, 100, {255 * 2 * 100 * 200 / 65025.f, 255 - 2 * 105 * 155 / 255.f, 255 - 2 * 55 * 205 / 255.f}},
      // soft light: (1 - 2q) p^2 + 2qp
      {4, 100, {134.5636f, 136.6782f, 173.7793f}},
      // hard light: overlay by the top layer: 1 - 2(1-p)(1-q) for red, 2pq
      // for green and blue
      {5, 100, {255 - 2 * 155 * 55 / 255.f, 2 * 150 * 100 / 255.f, 2 * 200 * 50 / 255.f}},
      // colour dodge p / (1 - q), at most 1: 0.392 / 0.216 is cut
      {6, 100, {255, 255 * 150 / 155.f, 255 * 200 / 205.f}},
      // colour burn 1 - (1 - p) / q, at least 0
      {7, 100, {255 - 255 * 155 / 200.f, 0, 0}},
      {8, 100, {100, 100, 50}},
      {9, 100, {200, 150, 200}},
      {10, 100, {100, 50, 150}},
      // exclusion a + b - 2ab/255
      {11, 100, {300 - 2 * 20000 / 255.f, 250 - 2 * 15000 / 255.f, 250 - 2 * 10000 / 255.f}},
      {12, 100, {255, 250, 250}},  // addition, at most 255
      {13, 100, {0, 50, 150}},     // the layer below minus the top one
      {14, 100, {127.5f, 255, 255}},  // the layer below divided by the top one, at most 1
      // hue: the top layer's hue at the saturation (0.392) and luminance
      // (0.3, 0.59, 0.11: 0.551) of the layer below: (0.392, 0.131, 0) moved
      // up by 0.356
      {15, 100, {190.8333f, 124.1667f, 90.8333f}},
      // saturation: the layer below at the top layer's saturation (0.588),
      // its own luminance kept
      {16, 100, {79.75f, 154.75f, 229.75f}},
      // colour: the top layer at the luminance of the one below (+16 each)
      {17, 100, {216, 116, 66}},
      // luminosity: the colour below moved to the top layer's luminance
      // (0.3, 0.59, 0.11): 124.5 instead of 140.5
      {18, 100, {84, 134, 184}},
      {19, 100, {150, 125, 125}},    // average
      {20, 100, {27.5f, 177.5f, 255}},  // grain extract a - b + 127.5, in 0..255
      {21, 100, {172.5f, 122.5f, 122.5f}},  // grain merge a + b - 127.5
  };
  for (const auto& k : cases) {
    const std::string line = "nx_layers_blend " + std::to_string(k.mode) + "," + std::to_string(k.opacity);
    const Run_result r = run_on(runner, line, {colour(1, 1, {200, 100, 50}), colour(1, 1, {100, 150, 200})},
                                {layer_name(0, 0, "top"), layer_name(0, 0, "below")});
    ASSERT_FALSE(r.is_error) << line << "\n" << r.error;
    ASSERT_EQ(r.images.width, 1U) << line;
    ASSERT_EQ(r.images[0].spectrum, 3U) << line;
    for (unsigned int c = 0; c < 3; ++c) EXPECT_NEAR(r.images[0][c], k.expected[c], 0.01) << line << ", channel " << c;
    EXPECT_EQ(r.names[0], layer_name(0, 0, "top")) << line;
  }
}

// One numbering of the blend modes: the blend of a colour layer onto a
// picture by the filters (_nx_mode_blend, values 0..255) gives what the blend
// of two opaque layers gives in the mode of the same number (colours 0..1),
// for every mode but those that mix the colours of a pixel (15 to 18). The
// two differ only in rounding: the second is checked against values worked
// by hand above. Three pixels put each value on both sides of the half.
TEST(LibraryFamilies, BlendModesAreNumberedAlikeEverywhere) {
  Runner runner(nullptr, true);
  Kelm<float> below(3, 1, 1, 3), top(3, 1, 1, 3);
  const float picture[3][3] = {{100, 150, 200}, {30, 240, 128}, {250, 5, 90}};
  const float layer[3][3] = {{200, 100, 50}, {220, 20, 127}, {60, 170, 255}};
  for (unsigned int x = 0; x < 3; ++x)
    for (unsigned int c = 0; c < 3; ++c) {
      below(x, 0, 0, c) = picture[x][c];
      top(x, 0, 0, c) = layer[x][c];
    }
  for (int mode = 0; mode <= 21; ++mode) {
    if (mode >= 15 && mode <= 18) continue;
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    const Run_result layers = run_on(runner, "nx_layers_blend " + std::to_string(mode) + ",100", {top, below},
                                     {layer_name(0, 0, "top"), layer_name(0, 0, "below")});
    const Run_result helper = run_on(runner, "_nx_mode_blend " + std::to_string(mode) + ",100", {below, top}, {"p", "l"});
    ASSERT_FALSE(layers.is_error) << layers.error;
    ASSERT_FALSE(helper.is_error) << helper.error;
    ASSERT_EQ(layers.images.width, 1U);
    ASSERT_EQ(helper.images.width, 1U);
    ASSERT_EQ(helper.images[0].size(), layers.images[0].size());
    for (unsigned int l = 0; l < 9; ++l) EXPECT_NEAR(helper.images[0][l], layers.images[0][l], 0.01) << "value " << l;
  }
}

// The layer below, 2x2 of 255 at pos(11,21), meets the top layer, 4x3 of 0
// at pos(10,20), at (1,1): lightening shows it there and nowhere else; the
// result has the top layer's size, place and name.
TEST(LibraryFamilies, LayersAreTakenAtTheirPlaces) {
  Runner runner(nullptr, true);
  const Run_result r = run_on(runner, "nx_layers_blend 9,100", {colour(4, 3, {0}), colour(2, 2, {255})},
                              {layer_name(10, 20, "top"), layer_name(11, 21, "below")});
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 1U);
  const Kelm<float>& out = r.images[0];
  ASSERT_EQ(out.width, 4U);
  ASSERT_EQ(out.height, 3U);
  ASSERT_EQ(out.spectrum, 1U);
  for (unsigned int y = 0; y < 3; ++y)
    for (unsigned int x = 0; x < 4; ++x) {
      const bool is_below = x >= 1 && x <= 2 && y >= 1 && y <= 2;
      EXPECT_NEAR(out(x, y), is_below ? 255 : 0, 1e-3) << x << "," << y;
    }
  EXPECT_EQ(r.names[0], layer_name(10, 20, "top"));
}

// Three grey layers of two pixels: (10,200), (20,20) and (90,110).
TEST(LibraryFamilies, StackLayersStatistics) {
  Runner runner(nullptr, true);
  const std::vector<Kelm<float>> layers = {Kelm<float>(2, 1, 1, 1, 10.0f), Kelm<float>(2, 1, 1, 1, 20.0f),
                                           Kelm<float>(2, 1, 1, 1, 90.0f)};
  std::vector<Kelm<float>> stack = layers;
  stack[0](1, 0) = 200;
  stack[2](1, 0) = 110;
  const struct {
    int statistic;
    float first, second;
  } cases[] = {{0, 40, 110}, {1, 20, 110}, {2, 90, 200}, {3, 10, 20}, {4, 80, 180}};
  for (const auto& k : cases) {
    const std::string line = "nx_layers_stack " + std::to_string(k.statistic);
    const Run_result r =
        run_on(runner, line, stack, {layer_name(0, 0, "a"), layer_name(0, 0, "b"), layer_name(0, 0, "c")});
    ASSERT_FALSE(r.is_error) << line << "\n" << r.error;
    ASSERT_EQ(r.images.width, 1U) << line;
    ASSERT_EQ(r.images[0].spectrum, 1U) << line;
    EXPECT_NEAR(r.images[0](0, 0), k.first, 1e-3) << line;
    EXPECT_NEAR(r.images[0](1, 0), k.second, 1e-3) << line;
  }
}

// Focus stacking of two flat layers (100 and 200, RGB): neither has any
// contrast, so both weigh the same and every pixel is their mean, 150.
TEST(LibraryFamilies, FocusStackingOfFlatLayersIsTheirMean) {
  Runner runner(nullptr, true);
  for (const unsigned int size : {1U, 12U}) {
    const Run_result r = run_on(runner, "nx_layers_focus_stack", {colour(size, size, {100, 100, 100}), colour(size, size, {200, 200, 200})},
                                {layer_name(0, 0, "a"), layer_name(0, 0, "b")});
    ASSERT_FALSE(r.is_error) << r.error;
    ASSERT_EQ(r.images.width, 1U);
    for (kelm_library::uint64 l = 0; l < r.images[0].size(); ++l)
      ASSERT_NEAR(r.images[0][l], 150, 1e-3) << size << "x" << size << ", value " << l;
  }
}

// A fade in of four frames from black: frame k shows the picture times the
// smooth step of k/3 (0, 7/27, 20/27, 1). The frames come out last first
// (the host plays from the bottom layer up), each at the layer's place and
// named "Frame k (80ms)", the parentheses inside name() written as the
// bytes 21 and 22.
TEST(LibraryFamilies, SequenceFramesTheirOrderAndNames) {
  Runner runner(nullptr, true);
  Kelm<float> picture(2, 1, 1, 1);
  picture(0, 0) = 100;
  picture(1, 0) = 200;
  const Run_result r = run_on(runner, "nx_seq_fade 4,0,0,0,0,0,80", {picture}, {layer_name(5, 7, "layer")});
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 4U);
  const double shown[] = {0, 7.0 / 27, 20.0 / 27, 1};
  for (unsigned int k = 0; k < 4; ++k) {
    const Kelm<float>& frame = r.images[3 - k];
    ASSERT_EQ(frame.width, 2U);
    EXPECT_NEAR(frame(0, 0), 100 * shown[k], 1e-3) << "frame " << k + 1;
    EXPECT_NEAR(frame(1, 0), 200 * shown[k], 1e-3) << "frame " << k + 1;
    EXPECT_EQ(r.names[3 - k], "pos(5,7),name(Frame " + std::to_string(k + 1) + " \x15" "80ms\x16)");
  }
}

// Pixel reveal of three frames from blocks, the largest 10% of the larger
// side of a 200 x 50 ramp: blocks of 20 pixels (10 across), then of
// round(20^0.5) = 4 pixels (50 across), then the picture (200 values).
TEST(LibraryFamilies, PixelRevealBlocksAreAShareOfTheLargerSide) {
  Runner runner(nullptr, true);
  Kelm<float> picture(200, 50, 1, 1);
  for (unsigned int y = 0; y < 50; ++y)
    for (unsigned int x = 0; x < 200; ++x) picture(x, y) = static_cast<float>(x);
  const Run_result r = run_on(runner, "nx_seq_reveal 3,10,0,100", {picture}, {layer_name(0, 0, "layer")});
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 3U);
  const unsigned int blocks[] = {10, 50, 200};
  for (unsigned int k = 0; k < 3; ++k) {
    const Kelm<float>& frame = r.images[2 - k];
    unsigned int runs = 1;
    for (unsigned int x = 1; x < frame.width; ++x) runs += frame(x, 25) != frame(x - 1, 25);
    EXPECT_EQ(runs, blocks[k]) << "frame " << k + 1;
  }
}

// Polar coordinates and back give the picture again, within the disc that
// fits in the picture (beyond it the polar picture does not reach) and
// away from the centre, where the turn is sampled coarsely: rows 32 to 58
// of 64 (radii up to half the height), columns 3 to 92 (the columns at the
// seam mix both edges). The error is that of two linear interpolations of
// a smooth picture.
TEST(LibraryFamilies, PolarCoordinatesAndBackGiveThePicture) {
  Runner runner(nullptr, true);
  Kelm<float> picture(96, 64, 1, 1);
  for (unsigned int y = 0; y < 64; ++y)
    for (unsigned int x = 0; x < 96; ++x) picture(x, y) = static_cast<float>(100 + 50 * std::sin(x / 9.0) + 30 * std::cos(y / 7.0));
  const Run_result r =
      run_on(runner, "nx_polar 0,100,1 nx_polar_inverse 0,100,1,3", {picture}, {layer_name(0, 0, "layer")});
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 1U);
  const Kelm<float>& back = r.images[0];
  ASSERT_EQ(back.width, 96U);
  ASSERT_EQ(back.height, 64U);
  for (unsigned int y = 32; y <= 58; ++y)
    for (unsigned int x = 3; x <= 92; ++x) ASSERT_NEAR(back(x, y), picture(x, y), 2.0) << x << "," << y;
}

// Warp by expression: a displacement of one pixel along x (the empty y
// expression counts as none), nearest outside; and the position read from
// w-1-x, a mirror.
TEST(LibraryFamilies, WarpByExpressionMovesAndReads) {
  Runner runner(nullptr, true);
  Kelm<float> row(5, 1, 1, 1);
  for (unsigned int x = 0; x < 5; ++x) row(x, 0) = 10.0f * x;
  const struct {
    const char* line;
    std::vector<float> expected;
  } cases[] = {
      {"nx_warp_expression \"1\",\"\",0,1,0", {10, 20, 30, 40, 40}},
      {"nx_warp_expression \"w-1-x\",\"\",1,1,0", {40, 30, 20, 10, 0}},
  };
  for (const auto& k : cases) {
    const Run_result r = run_on(runner, k.line, {row}, {layer_name(0, 0, "layer")});
    ASSERT_FALSE(r.is_error) << k.line << "\n" << r.error;
    ASSERT_EQ(r.images.width, 1U);
    for (unsigned int x = 0; x < 5; ++x) EXPECT_NEAR(r.images[0](x, 0), k.expected[x], 1e-4) << k.line << " at " << x;
  }
}

// The drop shadow of one opaque white pixel at (1,1) of a transparent 5x5
// RGBA layer, moved by 20 % of 5 pixels (one pixel) without blur, black at
// full opacity: opaque black at (2,2), the pixel itself unchanged, the rest
// transparent.
TEST(LibraryFamilies, DropShadowUnderTheOpaquePixels) {
  Runner runner(nullptr, true);
  Kelm<float> layer(5, 5, 1, 4, 0.0f);
  for (unsigned int c = 0; c < 4; ++c) layer(1, 1, 0, c) = 255;
  const Run_result r = run_on(runner, "nx_drop_shadow 20,20,0,100,0,0,0,8,232,232,228", {layer}, {layer_name(0, 0, "layer")});
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 1U);
  const Kelm<float>& out = r.images[0];
  ASSERT_EQ(out.spectrum, 4U);
  for (unsigned int y = 0; y < 5; ++y)
    for (unsigned int x = 0; x < 5; ++x) {
      const float alpha = (x == 1 && y == 1) || (x == 2 && y == 2) ? 255.0f : 0.0f;
      EXPECT_NEAR(out(x, y, 0, 3), alpha, 1e-3) << x << "," << y;
      if (alpha > 0) {
        for (unsigned int c = 0; c < 3; ++c) EXPECT_NEAR(out(x, y, 0, c), x == 1 ? 255 : 0, 1e-3) << x << "," << y;
      }
    }
}

// An input layer that the selection leaves out comes as an empty image: every
// filter leaves it empty and in its place, a layer filter or a sequence works
// without it (with none left, the list is kept as it is), never failing.
TEST(LibraryFamilies, EmptyInputLayersAreLeftOut) {
  Runner runner(nullptr, true);
  const Kelm<float> picture = colour(4, 3, {10, 20, 30}), empty;
  const struct {
    const char* line;
    std::vector<Kelm<float>> layers;
    std::vector<bool> is_empty;  // of each output
  } cases[] = {
      {"nx_twirl", {picture, empty}, {false, true}},
      {"nx_frame_rounded", {empty}, {true}},
      {"nx_bump_map", {empty}, {true}},
      {"nx_layers_anaglyph", {picture, empty}, {false, true}},
      {"nx_layers_blend", {picture, empty, picture}, {false, true}},
      {"nx_layers_blend", {empty, picture, picture, empty}, {true, false, true}},
      {"nx_layers_stack", {empty, empty}, {true, true}},
      {"nx_seq_zoom 3", {empty, picture}, {true, false, false, false}},
      {"nx_seq_crossfade", {empty}, {true}},
  };
  for (const auto& k : cases) {
    std::vector<std::string> names;
    for (unsigned int l = 0; l < k.layers.size(); ++l) names.push_back(layer_name(0, 0, "layer"));
    const Run_result r = run_on(runner, k.line, k.layers, names);
    ASSERT_FALSE(r.is_error) << k.line << "\n" << r.error;
    ASSERT_EQ(r.images.width, k.is_empty.size()) << k.line;
    for (unsigned int l = 0; l < r.images.width; ++l)
      EXPECT_EQ(r.images[l].is_empty(), k.is_empty[l]) << k.line << ", output " << l;
    EXPECT_EQ(r.status, "") << k.line;
  }
}

// The loop of the filters that work on the colour part: the body sees only
// the colour part (three channels, or grey kept grey by _nx_alpha_split) as
// its one image, with the filter's arguments and the loop's image number;
// the alpha comes back after it unchanged (without a split command the body
// has it too), the empty images stay empty. (The colour parts hold values
// outside 0..255, which the loop leaves to the body; one of values 0 to
// 255 gives a result cut to them.)
TEST(LibraryFamilies, ColourPartLoopKeepsAlphaAndEmptyImages) {
  Runner runner(
      "_t_body :\n  f[0] {s#0*1000+$>*100+$1+$2}\n"
      "_t_no_arguments :\n  f[0] {$!*10+s}\n",
      true);
  const Kelm<float> rgba = colour(2, 1, {1, 2, 300, 40}), grey_alpha = colour(1, 2, {-5, 60}), empty;
  const struct {
    const char* line;
    std::vector<std::vector<float>> values;  // of each output, by channel; none for an empty one
  } cases[] = {
      // body of image 1 (rgba) 3*1000+1*100+7+2, of image 2 (grey, repeated
      // into three channels) 3000+200+9
      {"_nx_on_colour _nx_colour_split,_t_body,7,2", {{}, {3109, 3109, 3109, 40}, {3209, 3209, 3209, 60}}},
      {"_nx_on_colour _nx_alpha_split,_t_body,7,2", {{}, {3109, 3109, 3109, 40}, {1209, 60}}},
      // without arguments: one image of three or one channels in the body
      {"_nx_on_colour _nx_alpha_split,_t_no_arguments", {{}, {13, 13, 13, 40}, {11, 60}}},
      // no split: the body sees all the channels, alpha too (4000+100+9,
      // 2000+200+9)
      {"_nx_on_colour ,_t_body,7,2", {{}, {4109, 4109, 4109, 4109}, {2209, 2209}}},
  };
  for (const auto& k : cases) {
    const Run_result r = run_on(runner, k.line, {empty, rgba, grey_alpha},
                                {layer_name(0, 0, "e"), layer_name(0, 0, "c"), layer_name(0, 0, "g")});
    ASSERT_FALSE(r.is_error) << k.line << "\n" << r.error;
    ASSERT_EQ(r.images.width, k.values.size()) << k.line;
    for (unsigned int l = 0; l < r.images.width; ++l) {
      const Kelm<float>& img = r.images[l];
      ASSERT_EQ(img.spectrum, k.values[l].size()) << k.line << ", output " << l;
      for (unsigned int c = 0; c < img.spectrum; ++c)
        for (unsigned int v = 0; v < img.width * img.height; ++v)
          EXPECT_EQ(img[c * img.width * img.height + v], k.values[l][c]) << k.line << ", output " << l << ", channel " << c;
    }
  }
  const Run_result r = run_on(runner, "_nx_on_colour _nx_alpha_split,_t_body,7,2", {colour(2, 1, {1, 2, 255, 40})},
                              {layer_name(0, 0, "c")});
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 1U);
  EXPECT_TRUE(nuxa_test::same(r.images[0], colour(2, 1, {255, 255, 255, 40})));
}

// Given a single layer, the filters that mix layers stop with a message that
// says what they need and which input layers give it, and the layer comes
// back as it was; the exposure fusion, the anaglyph and the contact sheet
// work on the one layer.
TEST(LibraryFamilies, LayerFiltersOfOneLayer) {
  Runner runner(nullptr, true);
  Kelm<float> picture(6, 4, 1, 3);
  for (unsigned int l = 0; l < picture.size(); ++l) picture[l] = static_cast<float>(30 + (l * 41) % 190);
  const struct {
    const char* command;
    const char* name;  // in the dialog's tree
  } mixers[] = {
      {"nx_layers_blend", "Blend layers"},          {"nx_layers_difference", "Difference of layers"},
      {"nx_layers_stack", "Stack layers"},          {"nx_layers_gradient", "Gradient blend"},
      {"nx_layers_luminance_mask", "Luminance mask"}, {"nx_layers_focus_stack", "Focus stacking"},
      {"nx_layers_interleave", "Interleave layers"}, {"nx_layers_channels", "Channels from layers"},
  };
  for (const auto& k : mixers) {
    const Run_result r = run_on(runner, k.command, {picture}, {layer_name(0, 0, "layer")});
    ASSERT_TRUE(r.is_error) << k.command;
    EXPECT_TRUE(nuxa_test::contains(
        r.error, std::string(" *** ") + k.name +
                     " needs two or more input layers: choose the input layers 'All' or 'Active & below' (input 2 or 3 "
                     "in scripts)."))
        << r.error;
    ASSERT_EQ(r.images.width, 1U) << k.command;
    EXPECT_TRUE(nuxa_test::same(r.images[0], picture)) << k.command;
  }
  // The sheet of one layer is the layer in one cell, here as large as the
  // picture (its gap rounds to nothing): the picture itself.
  for (const char* const command : {"nx_layers_exposure_fusion", "nx_layers_anaglyph", "nx_layers_sheet"}) {
    const Run_result r = run_on(runner, command, {picture}, {layer_name(0, 0, "layer")});
    ASSERT_FALSE(r.is_error) << command << "\n" << r.error;
    ASSERT_EQ(r.images.width, 1U) << command;
    EXPECT_EQ(r.images[0].width, 6U) << command;
    EXPECT_EQ(nuxa_test::same(r.images[0], picture), std::string(command) == "nx_layers_sheet") << command;
  }
}

// The filters that take a second layer, set to use it: on the layers A,
// empty, B, empty they give what they give on A and B alone, the result in
// the places of A and B, the two empty images kept.
TEST(LibraryFamilies, SecondLayersSkipTheEmptyOnes) {
  Runner runner(nullptr, true);
  Kelm<float> a(8, 6, 1, 3), b(8, 6, 1, 3);
  for (unsigned int l = 0; l < a.size(); ++l) {
    a[l] = static_cast<float>(20 + (l * 37) % 200);
    b[l] = static_cast<float>(240 - (l * 53) % 180);
  }
  const Kelm<float> empty;
  const char* const lines[] = {"nx_layers_blend 0,100", "nx_layers_difference", "nx_layers_stack 1", "nx_displace 1",
                               "nx_bump_map 1",        "nx_colour_transfer 0", "nx_inpaint_mask 1", "nx_seq_crossfade 2"};
  for (const char* line : lines) {
    const Run_result pair = run_on(runner, line, {a, b}, {layer_name(0, 0, "A"), layer_name(0, 0, "B")});
    ASSERT_FALSE(pair.is_error) << line << "\n" << pair.error;
    const Run_result r = run_on(runner, line, {a, empty, b, empty},
                                {layer_name(0, 0, "A"), layer_name(0, 0, "E"), layer_name(0, 0, "B"), layer_name(0, 0, "E")});
    ASSERT_FALSE(r.is_error) << line << "\n" << r.error;
    std::vector<const Kelm<float>*> filled;
    unsigned int empties = 0;
    for (unsigned int l = 0; l < r.images.width; ++l) {
      if (r.images[l].is_empty()) ++empties;
      else filled.push_back(&r.images[l]);
    }
    EXPECT_EQ(empties, 2U) << line;
    ASSERT_EQ(filled.size(), pair.images.width) << line;
    ASSERT_FALSE(r.images[0].is_empty()) << line;  // the result begins at A's place
    for (unsigned int l = 0; l < filled.size(); ++l)
      EXPECT_TRUE(nuxa_test::same(*filled[l], pair.images[l])) << line << ", output " << l;
  }
}

// The counts of a 3D object from 2^19 on are kept as bits, not as floats:
// a grid of 900 x 600 vertices has 540000 of them and 899 x 599 = 538501
// quadrangles; beads of a picture 82 x 80, one per pixel (81 vertices
// each, 531360 in all), cover it instead of leaving the backdrop colour
// (16,16,18) everywhere.
TEST(LibraryFamilies, LargeObjectsAreCountedAndDrawn) {
  Runner runner(nullptr, true);
  Run_result r = runner.run("v -99 4,3,1,3,128 _nx_3d_grid 900,600 _nx_3d_counts. u $_nx_3d_vertices,$_nx_3d_primitives");
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.status, "540000,538501");
  r = run_on(runner, "nx_3d_beads 82,92,30,120,-45,45,60,2,16,16,18 s c eq[0] 16 eq[1] 16 eq[2] 18 and[0-2] u {ia}",
             {colour(82, 80, {120, 150, 90})}, {layer_name(0, 0, "a")});
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_LT(std::atof(r.status.c_str()), 0.5) << "share of the backdrop colour";
}

// A picture of the layer type (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA)
// from the colour at each pixel (grey: its first value), opaque but for a
// transparent corner pixel.
Kelm<float> typed_layer(unsigned int channels, unsigned int w, unsigned int h,
                        const std::function<std::vector<float>(unsigned int, unsigned int)>& at) {
  Kelm<float> img(w, h, 1, channels);
  const unsigned int colours = channels >= 3 ? 3 : 1;
  for (unsigned int y = 0; y < h; ++y)
    for (unsigned int x = 0; x < w; ++x) {
      const std::vector<float> v = at(x, y);
      for (unsigned int c = 0; c < colours; ++c) img(x, y, 0, c) = v[c];
      if (channels == 2 || channels == 4) img(x, y, 0, channels - 1) = x == 0 && y == 0 ? 0.0f : 255.0f;
    }
  return img;
}

// The largest difference between two results, a grey one (one or two
// channels) taken as the colour of three equal channels (with its alpha);
// -1 when their sizes differ otherwise.
double colour_difference(const Kelm<float>& a, const Kelm<float>& b) {
  const bool a_alpha = a.spectrum == 2 || a.spectrum == 4, b_alpha = b.spectrum == 2 || b.spectrum == 4;
  if (a.width != b.width || a.height != b.height || a_alpha != b_alpha || a.spectrum > 4 || b.spectrum > 4) return -1;
  double d = 0;
  for (unsigned int y = 0; y < a.height; ++y)
    for (unsigned int x = 0; x < a.width; ++x)
      for (unsigned int c = 0; c < 4; ++c) {
        if (c == 3 && !a_alpha) break;
        const unsigned int ca = c == 3 ? a.spectrum - 1 : a.spectrum >= 3 ? c : 0,
                           cb = c == 3 ? b.spectrum - 1 : b.spectrum >= 3 ? c : 0;
        d = std::max(d, static_cast<double>(std::fabs(a(x, y, 0, ca) - b(x, y, 0, cb))));
      }
  return d;
}

// The filters that read a second layer, set to use it, on every pair of
// layer types (grey, grey and alpha, RGB, RGBA) for the layer and the one
// below: no error, as many images as for two RGB layers, of the layer's
// sizes, values 0 to 255; and a grey layer below gives what the RGB layer
// of three equal channels gives (grey and alpha: RGBA), with every type of
// the layer on top. The layer below has a light disc on a dark ground (the
// mask of the inpainting).
TEST(LibraryFamilies, SecondLayersOfEveryType) {
  Runner runner(nullptr, true);
  const unsigned int W = 24, H = 16;
  auto top = [](unsigned int x, unsigned int y) {
    return std::vector<float>{float(40 + (x * 9 + y * 4) % 170), float(60 + (x * 3 + y * 11) % 150),
                              float(30 + (x * 7 + y * 7) % 190)};
  };
  auto below = [](unsigned int x, unsigned int y) {
    const float v = (x - 14.0) * (x - 14.0) + (y - 8.0) * (y - 8.0) < 16 ? 230.0f : float(20 + (x * 5 + y * 3) % 60);
    return std::vector<float>{v, v, v};
  };
  const char* const lines[] = {"nx_layers_blend 3,80",     "nx_layers_difference",     "nx_layers_stack 1",
                               "nx_layers_gradient",       "nx_layers_luminance_mask", "nx_layers_exposure_fusion",
                               "nx_layers_focus_stack",    "nx_layers_interleave",     "nx_layers_sheet",
                               "nx_layers_anaglyph",       "nx_layers_channels",       "nx_displace 1",
                               "nx_bump_map 1",            "nx_colour_transfer 0",     "nx_inpaint_mask 1",
                               "nx_seq_crossfade 2"};
  const std::vector<std::string> names = {layer_name(0, 0, "A"), layer_name(0, 0, "B")};
  for (const char* line : lines) {
    const Run_result colour_pair = run_on(runner, line, {typed_layer(3, W, H, top), typed_layer(3, W, H, below)}, names);
    ASSERT_FALSE(colour_pair.is_error) << line << "\n" << colour_pair.error;
    for (unsigned int a = 1; a <= 4; ++a) {
      Run_result results[5];
      for (unsigned int b = 1; b <= 4; ++b) {
        const std::string where = std::string(line) + " on layers of " + std::to_string(a) + " and " + std::to_string(b) + " channels";
        const Run_result& r = results[b] = run_on(runner, line, {typed_layer(a, W, H, top), typed_layer(b, W, H, below)}, names);
        ASSERT_FALSE(r.is_error) << where << "\n" << r.error;
        ASSERT_EQ(r.images.width, colour_pair.images.width) << where;
        for (unsigned int l = 0; l < r.images.width; ++l) {
          const Kelm<float>& out = r.images[l];
          EXPECT_EQ(out.width, colour_pair.images[l].width) << where << ", output " << l;
          EXPECT_EQ(out.height, colour_pair.images[l].height) << where << ", output " << l;
          for (kelm_library::uint64 k = 0; k < out.size(); ++k)
            if (!(out[k] >= 0 && out[k] <= 255)) {
              ADD_FAILURE() << where << ", output " << l << ": value " << out[k];
              break;
            }
        }
      }
      for (unsigned int b = 1; b <= 2; ++b)
        for (unsigned int l = 0; l < results[b].images.width; ++l)
          EXPECT_LE(colour_difference(results[b].images[l], results[b + 2].images[l]), 0.01)
              << line << " on a layer of " << a << " channels: output " << l << " with a layer below of " << b
              << " channels, against " << b + 2;
    }
  }
}

}  // namespace
