// Layer attribute names and host layer modes. The host names each blend of
// its layer modes twice (a legacy mode 1-22 and a linear-light mode from 23
// on); both are written with the blend's name, and a name read back selects
// the non-legacy mode unless it names the layer's current mode.
#include "plugin/layer_attributes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kelm/core/mutex.h"

namespace nuxa_gimp {

using namespace kelm_library;

namespace {

struct Mode_name {
  const char* name;
  // A mode may match either column, so 3 and 30 both read as "multiply"; dissolve has the same
  // number in both.
  int legacy, current;  // host modes of the blend (-1 when none)
};

// Names of the blends; the modes are GimpLayerMode values.
const Mode_name mode_names[] = {
    {"dissolve", 1, 1},       {"behind", 2, 29},        {"multiply", 3, 30},      {"screen", 4, 31},
    {"overlay", 5, 23},       {"difference", 6, 32},    {"addition", 7, 33},      {"subtract", 8, 34},
    {"darken", 9, 35},        {"lighten", 10, 36},      {"hue", 11, 37},          {"saturation", 12, 38},
    {"color", 13, 39},        {"value", 14, 40},        {"divide", 15, 41},       {"dodge", 16, 42},
    {"burn", 17, 43},         {"hardlight", 18, 44},    {"softlight", 19, 45},    {"grainextract", 20, 46},
    {"grainmerge", 21, 47},   {"colorerase", 22, 57},
};

}  // namespace

// Modes outside the table, the normal one included, come out as "alpha", so that name alone does
// not identify a mode.
const char* blend_mode_name(int mode) {
  for (const Mode_name& m : mode_names)
    if (mode == m.legacy || mode == m.current) return m.name;
  return "alpha";
}

int blend_mode_from_name(const char* name, std::size_t length) {
  // The name points into a longer text and has no terminator of its own, so the lengths must agree
  // before the characters are compared; otherwise a prefix such as "dark" would match "darken".
  const auto is = [&](const char* s) { return std::strlen(s) == length && !std::strncmp(name, s, length); };
  if (is("alpha") || is("normal")) return layer_mode_normal;
  // These two blends can be written but not selected by name: -1 makes parse_layer_attributes keep
  // the layer's mode.
  if (is("behind") || is("colorerase")) return -1;
  for (const Mode_name& m : mode_names)
    if (is(m.name)) return m.current;
  return -1;
}

std::string format_layer_attributes(int mode, double opacity, int x, int y, const char* layer_name) {
  std::string name = layer_name ? layer_name : "";
  // Parentheses delimit the fields, so those of the layer name are stored as bytes 21 and 22;
  // parse_layer_attributes turns them back.
  for (char& c : name) {
    if (c == '(') c = 21;
    else if (c == ')') c = 22;
  }
  char text[256];
  kelm::locked_snprintf(text, sizeof(text), "mode(%s),opacity(%g),pos(%d,%d),name(%s)", blend_mode_name(mode),
                        static_cast<double>(static_cast<float>(opacity)), x, y, name.c_str());
  return text;
}

// The reference arguments hold the layer's present attributes on entry; a field that is absent or
// malformed leaves its attribute as it was, apart from the clamping of the opacity.
void parse_layer_attributes(const char* text, int& mode, double& opacity, int& x, int& y, Kelm<char>& name) {
  if (!text || !*text) return;

  if (const char* const p = std::strstr(text, "mode(")) {
    const char* const start = p + 5;
    const char* const end = std::strchr(start, ')');
    if (end) {
      const std::size_t length = static_cast<std::size_t>(end - start);
      const int found = blend_mode_from_name(start, length);
      const char* const current = blend_mode_name(mode);
      // Comparing names rather than numbers also protects modes missing from the table:
      // "mode(alpha)" keeps such a mode, while "mode(normal)" replaces it with layer_mode_normal.
      const bool names_current = std::strlen(current) == length && !std::strncmp(start, current, length);
      if (found >= 0 && !names_current) mode = found;
    }
  }

  if (const char* const p = std::strstr(text, "opacity(")) {
    double value = 0;
    char end = 0;
    // The character after the number must be the closing parenthesis, so "opacity(50)" is accepted
    // and "opacity(50%)" ignored.
    if (kelm::locked_sscanf(p + 8, "%lf%c", &value, &end) == 2 && end == ')' && !std::isnan(value)) opacity = value;
  }
  // Written as a negation so that a NaN passed in by the caller also becomes 0.
  if (!(opacity >= 0)) opacity = 0;
  if (opacity > 100) opacity = 100;

  if (const char* const p = std::strstr(text, "pos(")) {
    int a = 0, b = 0;
    char end = 0;
    // The skipped separator is not counted, hence 3 conversions for "pos(10,-5)". Reading into a
    // and b first keeps a half-read position from moving the layer.
    if (kelm::locked_sscanf(p + 4, "%d%*c%d%c", &a, &b, &end) == 3 && end == ')') {
      x = a;
      y = b;
    }
  }

  if (const char* const p = std::strstr(text, "name(")) {
    const char* const start = p + 5;
    const char* q = start;
    // Nested pairs are counted so that a name typed with plain parentheses survives: "name(a(b)c)"
    // gives "a(b)c".
    int depth = 1;
    for (; *q; ++q) {
      if (*q == '(') ++depth;
      else if (*q == ')' && !--depth) break;
    }
    std::size_t length = 0;
    bool taken = false;
    if (*q) {
      length = static_cast<std::size_t>(q - start);
      taken = true;
    } else if (q > start && q[-1] == ')') {
      length = static_cast<std::size_t>(q - start - 1);
      taken = true;
    }
    if (taken) {
      std::string value(start, length);
      for (char& c : value) {
        if (c == 21) c = '(';
        else if (c == 22) c = ')';
      }
      // The extra element keeps the terminating zero, so "name()" yields an empty string of one
      // element.
      name.assign(value.c_str(), static_cast<unsigned int>(value.size() + 1), 1, 1, 1);
    }
  }
}

std::vector<int> choose_layers(int input_mode, const std::vector<int>& layers, const std::vector<bool>& visible,
                               int active) {
  std::vector<int> ids;
  const int n = static_cast<int>(layers.size());
  // Position of the active layer, or -1 when the list lacks it; modes 3 and 4 then return the
  // active layer alone.
  int p = -1;
  for (int l = 0; l < n; ++l)
    if (layers[static_cast<std::size_t>(l)] == active) p = l;
  switch (input_mode) {
    case 0:
      break;
    case 1:
      if (active >= 0) ids.push_back(active);
      break;
    case 3:
      if (active >= 0) {
        ids.push_back(active);
        if (p >= 0 && p < n - 1) ids.push_back(layers[static_cast<std::size_t>(p + 1)]);
      }
      break;
    case 4:
      if (active >= 0) {
        ids.push_back(active);
        if (p > 0 && p < n) ids.push_back(layers[static_cast<std::size_t>(p - 1)]);
      }
      break;
    case 2:
    case 9:
      ids = layers;
      break;
    default: {
      // Modes 5 and 7 take the visible layers, any other value reaching this branch the hidden
      // ones. Layers without a visibility entry are left out either way.
      const bool want_visible = input_mode == 5 || input_mode == 7;
      for (int l = 0; l < n; ++l)
        if (l < static_cast<int>(visible.size()) && visible[static_cast<std::size_t>(l)] == want_visible)
          ids.push_back(layers[static_cast<std::size_t>(l)]);
    }
  }
  // Modes 7, 8 and 9 are 5, 6 and 2 in reverse: layers {4, 7, 9} with 7 hidden give {4, 9} for
  // mode 5 and {9, 4} for mode 7.
  if (input_mode == 7 || input_mode == 8 || input_mode == 9) std::reverse(ids.begin(), ids.end());
  return ids;
}

}  // namespace nuxa_gimp
