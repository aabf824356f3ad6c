// Layer attribute names: the host's layer modes and their names, the
// written form, the reading over defaults, and the choice of input layers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "plugin/layer_attributes.h"

using namespace nuxa_gimp;

TEST(PluginLayerAttributes, ModeNames) {
  // GimpLayerMode values of GIMP 2.10: 0..22 legacy, 23 overlay, 28 normal,
  // 30 multiply, 31 screen, 48 vivid light (no name of its own).
  const struct {
    int mode;
    const char* name;
  } cases[] = {{28, "alpha"}, {0, "alpha"}, {48, "alpha"}, {-1, "alpha"}, {1, "dissolve"}, {3, "multiply"},
               {30, "multiply"}, {31, "screen"}, {23, "overlay"}, {5, "overlay"}, {29, "behind"},
               {47, "grainmerge"}, {57, "colorerase"}, {22, "colorerase"}, {37, "hue"}};
  for (const auto& c : cases) EXPECT_STREQ(blend_mode_name(c.mode), c.name) << c.mode;
}

TEST(PluginLayerAttributes, WrittenForm) {
  EXPECT_EQ(format_layer_attributes(28, 50, 10, 20, "Background"),
            "mode(alpha),opacity(50),pos(10,20),name(Background)");
  EXPECT_EQ(format_layer_attributes(30, 33.3, -4, 0, "a(b)"),
            "mode(multiply),opacity(33.3),pos(-4,0),name(a\x15" "b\x16)");
  const std::string long_name(400, 'n');
  EXPECT_EQ(format_layer_attributes(28, 100, 0, 0, long_name.c_str()).size(), 255U);
}

TEST(PluginLayerAttributes, ReadingOverDefaults) {
  struct Case {
    const char* text;
    int mode_in;
    int mode;
    double opacity;
    int x, y;
    const char* name;  // nullptr: the caller's name stays
  };
  const Case cases[] = {
      {"mode(grainmerge),opacity(150),pos(3,-4),name(a\x15" "b\x16)", 28, 47, 100, 3, -4, "a(b)"},
      {"mode(behind),opacity(abc)", 30, 30, 100, 1, 2, nullptr},  // opacity clamped from 120
      {"mode(colorerase)", 28, 28, 100, 1, 2, nullptr},
      {"mode(screen)", 28, 31, 100, 1, 2, nullptr},
      {"mode(normal)", 30, 28, 100, 1, 2, nullptr},
      {"mode(alpha)", 30, 28, 100, 1, 2, nullptr},
      {"mode(unknown)", 45, 45, 100, 1, 2, nullptr},
      {"mode(multiply)", 3, 3, 100, 1, 2, nullptr},   // keeps the legacy mode it names
      {"mode(alpha)", 48, 48, 100, 1, 2, nullptr},    // a mode without a name stays
      {"mode(multiply", 28, 28, 100, 1, 2, nullptr},
      {"pos(3;4)", 28, 28, 100, 3, 4, nullptr},
      {"pos(3,4", 28, 28, 100, 1, 2, nullptr},
      {"opacity(-5)", 28, 28, 0, 1, 2, nullptr},
      {"opacity(42.5)", 28, 28, 42.5, 1, 2, nullptr},
      {"name()", 28, 28, 100, 1, 2, ""},
      {"name(a(b)c)", 28, 28, 100, 1, 2, "a(b)c"},
      {"name(a(b)", 28, 28, 100, 1, 2, "a(b"},       // unbalanced: up to the last ')'
      {"name(a(b", 28, 28, 100, 1, 2, nullptr},
      {"x,name(", 28, 28, 100, 1, 2, nullptr},
      {"", 28, 28, 120, 1, 2, nullptr},               // an empty text changes nothing
  };
  for (const Case& c : cases) {
    int mode = c.mode_in, x = 1, y = 2;
    double opacity = 120;
    Kelm<char> name("caller", 7, 1, 1, 1, false);
    parse_layer_attributes(c.text, mode, opacity, x, y, name);
    EXPECT_EQ(mode, c.mode) << c.text;
    EXPECT_EQ(opacity, c.opacity) << c.text;
    EXPECT_EQ(x, c.x) << c.text;
    EXPECT_EQ(y, c.y) << c.text;
    EXPECT_STREQ(name.data, c.name ? c.name : "caller") << c.text;
  }
}

TEST(PluginLayerAttributes, RoundTripKeepsEveryLayerMode) {
  for (int mode = 0; mode <= 61; ++mode) {
    if (mode == 2 || mode == 29 || mode == 22 || mode == 57) continue;  // names that set no mode
    const std::string text = format_layer_attributes(mode, 50, 0, 0, "L");
    int read = mode;
    double opacity = 0;
    int x = 0, y = 0;
    Kelm<char> name;
    parse_layer_attributes(text.c_str(), read, opacity, x, y, name);
    EXPECT_EQ(read, mode);
    // Over the default of a new layer (normal), the name selects the blend.
    int fresh = 28;
    parse_layer_attributes(text.c_str(), fresh, opacity, x, y, name);
    EXPECT_STREQ(blend_mode_name(fresh), blend_mode_name(mode)) << mode;
  }
}

TEST(PluginLayerAttributes, InputLayersByMode) {
  const std::vector<int> layers = {10, 11, 12, 13};  // top first
  const std::vector<bool> visible = {true, false, true, false};
  const struct {
    int mode;
    int active;
    std::vector<int> ids;
  } cases[] = {
      {0, 11, {}},
      {1, 11, {11}},
      {1, -1, {}},
      {2, 11, {10, 11, 12, 13}},
      {9, 11, {13, 12, 11, 10}},
      {3, 11, {11, 12}},
      {3, 13, {13}},       // the lowest layer: alone
      {3, 99, {99}},       // inside a layer group: alone
      {3, -1, {}},
      {4, 11, {11, 10}},
      {4, 10, {10}},       // the top layer: alone
      {4, 99, {99}},
      {5, 11, {10, 12}},
      {7, 11, {12, 10}},
      {6, 11, {11, 13}},
      {8, 11, {13, 11}},
      {42, 11, {11, 13}},  // any other value: the invisible layers
  };
  for (const auto& c : cases)
    EXPECT_EQ(choose_layers(c.mode, layers, visible, c.active), c.ids) << c.mode << " " << c.active;
}
