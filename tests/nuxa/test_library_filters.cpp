// The filters of the script library: every #@gui entry of the embedded
// library text is read as the dialog reads it (entry lines, continuation
// lines, parameter declarations). Each filter is a test of its own: its
// command and its preview command run through the interpreter at the
// default, the lowest and the highest parameter values, on RGB, RGBA, grey
// and grey-alpha pictures, a 1x1 and a 3x2 one, and change a
// photograph-like picture at their defaults (the filters that mix layers
// with the picture's mirror image as a second layer). A few filters are checked value
// by value. Also the two pictures of the preview: gui_error_preview and
// gui_preview.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/nuxa/file_helpers.h"
#include "tests/nuxa/run_helper.h"
#include "tools/library_entries.h"

namespace library_entries {
// A filter in the names and messages of the tests: its command.
void PrintTo(const Entry& e, std::ostream* os) { *os << e.command; }
}  // namespace library_entries

namespace {

using kelm_library::Kelm;
using library_entries::defaults;
using library_entries::Entry;
using library_entries::highest;
using library_entries::lowest;
using library_entries::parameter_values;
using library_entries::Setting;
using nuxa_test::Run_result;
using nuxa_test::Runner;

const std::vector<Entry>& library_entries_list() {
  static const std::vector<Entry> entries = library_entries::parse_entries(nuxa::decompress_standard_library().data);
  return entries;
}

// The entries of the dialog's filters (commands beginning with nx_).
std::vector<Entry> filter_entries() {
  std::vector<Entry> v;
  for (const Entry& e : library_entries_list())
    if (e.command.compare(0, 3, "nx_") == 0) v.push_back(e);
  return v;
}

std::string command_line(const std::string& command, const std::vector<std::string>& values) {
  return library_entries::command_line(command, values);
}

// A test picture (24x16 and three channels by default) with values between
// 30 and 200.
Kelm<float> test_image(unsigned int channels = 3, unsigned int width = 24, unsigned int height = 16) {
  Kelm<float> img(width, height, 1, channels);
  for (unsigned int c = 0; c < channels; ++c)
    for (unsigned int y = 0; y < img.height; ++y)
      for (unsigned int x = 0; x < img.width; ++x)
        img(x, y, 0, c) = static_cast<float>(30 + (x * 7 + y * 5 * (c + 1)) % 171);
  return img;
}

// A picture with what a scanned photograph holds, 72x48 RGB: a sky that
// darkens upwards, a lit disc with a soft edge, a dark ground with a fine,
// irregular texture, a sharp-edged object, colours of every kind, a little
// noise, a speck of dust, a thin scratch, a few dead pixels in the sky and
// the blocks of a strong compression (each 8x8 block a few levels off);
// values 8 to 247.
Kelm<float> photograph_like() {
  const unsigned int W = 72, H = 48;
  Kelm<float> img(W, H, 1, 3);
  for (unsigned int y = 0; y < H; ++y)
    for (unsigned int x = 0; x < W; ++x) {
      const double u = x / double(W - 1), v = y / double(H - 1);
      // an irregular texture: a hash of the position
      const double hash = std::fmod(std::fabs(std::sin(x * 12.9898 + y * 78.233) * 43758.5453), 1.0);
      double r, g, b;
      if (v < 0.55) {  // sky
        r = 90 + 80 * v;
        g = 130 + 70 * v;
        b = 200 + 20 * v;
      } else {  // ground: greens and browns with texture
        r = 70 + 60 * u + 40 * hash;
        g = 90 + 40 * (1 - u) + 50 * hash;
        b = 30 + 20 * hash;
      }
      const double d = std::hypot(u - 0.3, (v - 0.35) * H / W);  // a lit, warm disc
      const double k = std::min(1.0, std::max(0.0, (0.16 - d) / 0.03));
      r += (240 - r) * k;
      g += (200 - g) * k;
      b += (120 - b) * k;
      if (u > 0.62 && u < 0.8 && v > 0.3 && v < 0.85) {  // a dark red object with sharp edges
        r = 120 + 30 * hash;
        g = 20;
        b = 35;
      }
      if (std::hypot(x - 12.0, y - 10.0) < 1.5) r = g = b = 25;  // dust
      if (x == 50 && y > 4) r = g = b = 235;                    // a scratch
      const double values[3] = {r, g, b};
      // the block's offset, -4 to 4
      const double block = std::floor(9 * std::fmod(std::fabs(std::sin((x / 8) * 7.3 + (y / 8) * 3.9) * 517.1), 1.0)) - 4;
      const bool is_dead = (x % 11 == 3 && y % 7 == 2 && y < 20 && (x < 5 || x > 30));
      for (unsigned int c = 0; c < 3; ++c) {
        const double noise = 6 * std::fmod(std::fabs(std::sin(x * 3.1 + y * 17.7 + c * 5.3) * 9631.7), 1.0) - 3;
        img(x, y, 0, c) = static_cast<float>(is_dead ? 8.0 : std::min(247.0, std::max(8.0, values[c] + noise + block)));
      }
    }
  return img;
}

Run_result run_filter(Runner& runner, const std::string& line, const Kelm<float>& input) {
  nuxa::Images<float> images;
  images.insert(input);
  return runner.run((library_entries::environment() + line).c_str(), images,
                    {"mode(normal),opacity(100),pos(0,0),name(layer)"});
}

// The layer filters that mix two or more layers: given one they stop with
// the message below (what they are given in the tests of every filter is
// the picture and its mirror image as the layer below).
const std::set<std::string> two_layer_filters = {
    "nx_layers_blend",    "nx_layers_difference",  "nx_layers_stack",      "nx_layers_gradient",
    "nx_layers_luminance_mask", "nx_layers_focus_stack", "nx_layers_interleave", "nx_layers_channels"};

bool needs_two_layers(const std::string& command) { return two_layer_filters.count(command) > 0; }

Kelm<float> mirror_x(const Kelm<float>& img) {
  Kelm<float> m(img.width, img.height, img.depth, img.spectrum);
  for (unsigned int c = 0; c < img.spectrum; ++c)
    for (unsigned int y = 0; y < img.height; ++y)
      for (unsigned int x = 0; x < img.width; ++x) m(x, y, 0, c) = img(img.width - 1 - x, y, 0, c);
  return m;
}

// The filter of the entry on the picture: the picture alone, or with its
// mirror image below it for the filters that need two layers.
Run_result run_entry(Runner& runner, const Entry& e, const std::string& line, const Kelm<float>& input) {
  if (!needs_two_layers(e.command)) return run_filter(runner, line, input);
  nuxa::Images<float> images;
  images.insert(input);
  images.insert(mirror_x(input));
  return runner.run((library_entries::environment() + line).c_str(), images,
                    {"mode(normal),opacity(100),pos(0,0),name(layer)", "mode(normal),opacity(100),pos(0,0),name(below)"});
}

// The filters that blend a picture file in: without one they stop with an
// error, so the tests of every filter give them the file below as their
// first value.
const std::set<std::string> picture_file_filters = {"nx_blend_file"};

// A picture file for those filters, 10x6 RGB, written once for the run.
const std::string& blend_picture_path() {
  static const nuxa_test::Temp_folder folder("nx_blend_picture");
  static const std::string path = [] {
    const std::string p = folder.file("blend picture.kelm");
    Kelm<float> picture(10, 6, 1, 3);
    for (unsigned int l = 0; l < picture.size(); ++l) picture[l] = static_cast<float>((l * 53) % 256);
    picture.save_kelm(p.c_str());
    return p;
  }();
  return path;
}

// The entry's values at the setting, as the tests of every filter run them.
std::vector<std::string> entry_values(const Entry& e, Setting setting) {
  std::vector<std::string> values = parameter_values(e, setting);
  if (picture_file_filters.count(e.command) && !values.empty()) values[0] = "\"" + blend_picture_path() + "\"";
  return values;
}

bool differs(const Kelm<float>& a, const Kelm<float>& b) {
  if (a.width != b.width || a.height != b.height || a.depth != b.depth || a.spectrum != b.spectrum) return true;
  for (kelm_library::uint64 l = 0; l < a.size(); ++l)
    if (!(std::fabs(a[l] - b[l]) <= 0.5f)) return true;
  return false;
}

bool is_finite(const Kelm<float>& img) {
  for (kelm_library::uint64 l = 0; l < img.size(); ++l)
    if (!std::isfinite(img[l])) return false;
  return true;
}

int rounded(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// Filters whose result has another width and height than their input, with
// the sizes worked from their parameter values; every other filter keeps the
// sizes.
typedef std::function<void(const std::vector<std::string>&, unsigned int&, unsigned int&)> Size_rule;
const std::map<std::string, Size_rule>& size_rules() {
  static const std::map<std::string, Size_rule> rules = {
      {"nx_resize",
       [](const std::vector<std::string>& v, unsigned int& w, unsigned int& h) {
         const double p = std::atof(v[0].c_str());
         w = std::max(1, rounded(w * p / 100));
         h = std::max(1, rounded(h * p / 100));
       }},
      {"nx_crop_margins",
       [](const std::vector<std::string>& v, unsigned int& w, unsigned int& h) {
         if (v[4] == "1") return;  // resized back
         const int x0 = rounded(std::atof(v[0].c_str()) * w / 100), x1 = int(w) - 1 - rounded(std::atof(v[1].c_str()) * w / 100);
         const int y0 = rounded(std::atof(v[2].c_str()) * h / 100), y1 = int(h) - 1 - rounded(std::atof(v[3].c_str()) * h / 100);
         w = static_cast<unsigned int>(std::max(x0, x1) - x0 + 1);
         h = static_cast<unsigned int>(std::max(y0, y1) - y0 + 1);
       }},
  };
  return rules;
}

TEST(LibraryFilters, EntriesAreWellFormedAndUseEveryWidgetKind) {
  unsigned int filters = 0;
  std::set<std::string> kinds, commands;
  nuxa interpreter;
  unsigned int slot = 0, position = 0;
  for (const Entry& e : filter_entries()) {
    ++filters;
    EXPECT_TRUE(commands.insert(e.command).second) << "two entries run " << e.command;
    EXPECT_TRUE(interpreter.find_command(e.command.c_str(), slot, position)) << e.command;
    EXPECT_TRUE(interpreter.find_command(e.preview.c_str(), slot, position)) << e.preview;
    EXPECT_FALSE(e.declarations.empty()) << e.name;
    EXPECT_FALSE(e.folders.empty()) << e.name << " is in no folder";
    // No closing bracket inside the arguments cuts a declaration short.
    EXPECT_TRUE(e.is_whole) << e.name << ": " << e.parameters;
    for (const library_entries::Declaration& d : e.declarations) {
      kinds.insert(d.type);
      if (d.type == "float" || d.type == "int") {
        double v = 0, lo = 0, hi = 0;
        ASSERT_EQ(std::sscanf(d.arguments.c_str(), "%lf,%lf,%lf", &v, &lo, &hi), 3) << e.name << ": " << d.name;
        EXPECT_LT(lo, hi) << e.name << ": " << d.name;
        EXPECT_TRUE(v >= lo && v <= hi) << e.name << ": " << d.name;
      }
    }
  }
  EXPECT_GE(filters, 130U);
  const char* const all[] = {"float", "int",    "bool",  "button", "choice", "text", "file",     "filein",
                             "fileout", "folder", "color", "value", "note",  "link", "separator"};
  for (const char* k : all) EXPECT_TRUE(kinds.count(k)) << "no parameter of kind " << k;
  for (const std::string& k : kinds)
    EXPECT_TRUE(std::find(std::begin(all), std::end(all), k) != std::end(all)) << "unknown kind " << k;
}

// The words of a label that name a size (a radius, a width, a cell...):
// such a label says its unit in brackets, "(pixels)" or what the size is a
// share of. Whole words, so that counts ("X tiles", "Blocks across") are
// not sizes.
bool names_a_size(const std::string& label) {
  static const std::set<std::string> size_words = {"radius", "size",   "width", "thickness", "spacing", "length",
                                                   "distance", "cell", "tile",  "block",     "margin",  "border"};
  std::string word;
  for (const char c : label + " ") {
    if (std::isalpha(static_cast<unsigned char>(c))) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      if (size_words.count(word)) return true;
      word.clear();
    }
  }
  return false;
}

bool has_unit(const std::string& label) { return label.find('(') != std::string::npos; }

TEST(LibraryFilters, SizeWordsAreTold) {
  const struct {
    const char* label;
    bool is_size;
  } cases[] = {{"Radius", true},     {"Line width", true},     {"Grain size (pixels)", true}, {"Blur radius", true},
               {"Border (%)", true}, {"X tiles", false},        {"Blocks across", false},      {"Seed", false},
               {"Sizes", false},     {"Smoothing", false}};
  for (const auto& c : cases) EXPECT_EQ(names_a_size(c.label), c.is_size) << c.label;
}

// Every size of a filter says its unit: "(pixels)", or a percentage or
// share of the picture or of another size.
TEST(LibraryFilters, SizesSayTheirUnit) {
  unsigned int sizes = 0;
  for (const Entry& e : filter_entries())
    for (const library_entries::Declaration& d : e.declarations)
      if ((d.type == "float" || d.type == "int") && names_a_size(d.name)) {
        ++sizes;
        EXPECT_TRUE(has_unit(d.name)) << e.name << ": the size \"" << d.name << "\" says no unit";
      }
  EXPECT_GE(sizes, 100U);
}

// A filter with a size in pixels (a parameter whose label gives the unit
// "(pixels)") is exact only at one preview pixel per pixel of the picture:
// it declares the preview rule (0), which the filter reference states.
TEST(LibraryFilters, PixelSizesDeclareThePreviewRuleOfOnePixelPerPixel) {
  unsigned int sized = 0;
  for (const Entry& e : filter_entries())
    for (const library_entries::Declaration& d : e.declarations)
      if ((d.type == "float" || d.type == "int") && d.name.find("(pixels)") != std::string::npos) {
        ++sized;
        EXPECT_EQ(e.preview_rule, "0") << e.name << ": " << d.name;
      }
  EXPECT_GE(sized, 40U);
}

// One test per filter of the dialog.
class LibraryFilter : public testing::TestWithParam<Entry> {};

// The filter and its preview command at the default, lowest and highest
// values of its parameters, on pictures of every layer type and on tiny
// ones: no error, at least one image, of the expected size, with finite
// values, and at the defaults with no fewer channels than the picture; no
// status text (that is for new parameter values: a pressed button).
TEST_P(LibraryFilter, RunsOnEveryPictureAtEverySetting) {
  const Entry& e = GetParam();
  Runner runner(nullptr, true);
  const Kelm<float> pictures[] = {test_image(3), test_image(4),       test_image(1),
                                  test_image(2), test_image(3, 1, 1), test_image(3, 3, 2)};
  for (const Setting setting : {defaults, lowest, highest}) {
    const std::vector<std::string> values = entry_values(e, setting);
    for (const Kelm<float>& input : pictures) {
      unsigned int w = input.width, h = input.height;
      const auto rule = size_rules().find(e.command);
      if (rule != size_rules().end()) rule->second(values, w, h);
      for (const std::string& command : {e.command, e.preview}) {
        const std::string line = command_line(command, values);
        const std::string where = line + " (" + std::to_string(input.width) + "x" + std::to_string(input.height) + "x" +
                                  std::to_string(input.spectrum) + ")";
        const Run_result r = run_entry(runner, e, line, input);
        ASSERT_FALSE(r.is_error) << where << "\n" << r.error;
        ASSERT_GE(r.images.width, 1U) << where;
        for (unsigned int l = 0; l < r.images.width; ++l) {
          const Kelm<float>& out = r.images[l];
          EXPECT_EQ(out.width, w) << where;
          EXPECT_EQ(out.height, h) << where;
          EXPECT_EQ(out.depth, 1U) << where;
          if (setting == defaults) {
            EXPECT_GE(out.spectrum, input.spectrum) << where;
          }
          EXPECT_TRUE(is_finite(out)) << where;
        }
        if (setting != highest) {
          EXPECT_EQ(r.status, "") << where;
        }
      }
    }
  }
}

// At its defaults the filter changes a photograph-like picture, and gives the
// same picture on every run, as its preview command (random filters draw
// from their seed), so that the preview shows what Apply gives, and as the
// command without arguments (its own defaults are those of its entry).
TEST_P(LibraryFilter, ChangesAPhotographAtItsDefaults) {
  const Entry& e = GetParam();
  Runner runner(nullptr, true);
  const Kelm<float> photo = photograph_like();
  const std::vector<std::string> values = entry_values(e, defaults);
  Kelm<float> first;
  for (const std::string& command : {e.command, e.preview, e.command, std::string()}) {
    // without arguments a filter that blends a file has none to blend
    if (command.empty() && picture_file_filters.count(e.command)) continue;
    const std::string line = command.empty() ? command_line(e.command, {}) : command_line(command, values);
    const Run_result r = run_entry(runner, e, line, photo);
    ASSERT_FALSE(r.is_error) << line << "\n" << r.error;
    ASSERT_GE(r.images.width, 1U) << line;
    EXPECT_TRUE(r.images.width > 1 || differs(r.images[0], photo)) << line << ": the picture is unchanged";
    if (first.is_empty()) first = r.images[0];
    else EXPECT_TRUE(nuxa_test::same(r.images[0], first)) << line << ": another picture than the first run";
  }
}

// Layers outside the selection reach a filter as empty images. At its
// defaults the filter, and its preview command, leave them empty and in
// their places, and give on the picture between them (with its second layer,
// for a filter that mixes layers) what they give on the picture alone; a
// list of empty images only is left as it is.
TEST_P(LibraryFilter, LeavesEmptyLayersEmpty) {
  const Entry& e = GetParam();
  Runner runner(nullptr, true);
  const Kelm<float> photo = photograph_like();
  const std::vector<std::string> values = entry_values(e, defaults);
  const bool is_two = needs_two_layers(e.command);
  const std::vector<std::string> names(is_two ? 4 : 3, "mode(normal),opacity(100),pos(0,0),name(layer)");
  for (const std::string& command : {e.command, e.preview}) {
    const std::string line = command_line(command, values), run_line = library_entries::environment() + line;
    const Run_result alone = run_entry(runner, e, line, photo);
    ASSERT_FALSE(alone.is_error) << line << "\n" << alone.error;
    nuxa::Images<float> images(names.size());
    images[1] = photo;
    if (is_two) images[2] = mirror_x(photo);
    const Run_result r = runner.run(run_line.c_str(), images, names);
    ASSERT_FALSE(r.is_error) << line << "\n" << r.error;
    ASSERT_EQ(r.images.width, alone.images.width + 2) << line;
    EXPECT_TRUE(r.images[0].is_empty()) << line;
    EXPECT_TRUE(r.images[r.images.width - 1].is_empty()) << line;
    for (unsigned int l = 0; l < alone.images.width; ++l)
      EXPECT_TRUE(nuxa_test::same(r.images[l + 1], alone.images[l])) << line << ": image " << l << " differs";
    const Run_result none = runner.run(run_line.c_str(), nuxa::Images<float>(2), {names[0], names[1]});
    ASSERT_FALSE(none.is_error) << line << " (no picture)\n" << none.error;
    ASSERT_EQ(none.images.width, 2U) << line << " (no picture)";
    EXPECT_TRUE(none.images[0].is_empty() && none.images[1].is_empty()) << line << " (no picture)";
  }
}

// A photograph of python3-skimage (astronaut) at 320 x 320 with damage
// planted for the repair filters (dark and bright specks of 3 to 7 pixels,
// thin dark and bright scratches, one slanting), its grey form (the green
// channel) and a part of it at 2400 x 1600 with a scratch; none when the
// file is absent.
const std::vector<Kelm<float>>& damaged_photographs() {
  static const std::vector<Kelm<float>> photos = [] {
    std::vector<Kelm<float>> v;
    const char* const path = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
    if (access(path, R_OK)) return v;
    Runner runner;
    const Run_result r = runner.run((std::string("v -99 ") + path + " resize 320,320,1,3,2").c_str());
    if (r.is_error || r.images.width != 1) return v;
    Kelm<float> rgb = r.images[0];
    auto paint = [&rgb](int x, int y, float value) {
      for (unsigned int c = 0; c < 3; ++c) rgb(x, y, 0, c) = value;
    };
    for (unsigned int k = 0; k < 40; ++k) {
      const int cx = 10 + (k * 53) % 300, cy = 10 + (k * 37) % 300;
      const double radius = 1.5 + (k % 3);
      for (int y = cy - 4; y <= cy + 4; ++y)
        for (int x = cx - 4; x <= cx + 4; ++x)
          if (std::hypot(x - cx, y - cy) <= radius) paint(x, y, k % 2 ? 245.0f : 12.0f);
    }
    for (int y = 20; y < 300; ++y) {
      paint(80 + y / 28, y, 245.0f);
      paint(81 + y / 28, y, 245.0f);
      paint(230, y, 15.0f);
    }
    v.push_back(rgb);
    Kelm<float> grey(rgb.width, rgb.height, 1, 1);
    for (unsigned int y = 0; y < rgb.height; ++y)
      for (unsigned int x = 0; x < rgb.width; ++x) grey(x, y) = rgb(x, y, 0, 1);
    v.push_back(grey);
    // at 2400 x 1600, the bright rim of the helmet over the dark, crossed
    // by a dark scratch two pixels wide: the fill of the scratch overshot
    const Run_result large = runner.run(
        (std::string("v -99 ") + path + " resize 2400,1600,1,3,5 cut 0,255 crop 1800,1000,2099,1299").c_str());
    if (large.is_error || large.images.width != 1) return v;
    v.push_back(large.images[0]);
    for (unsigned int y = 0; y < 300; ++y)
      for (unsigned int c = 0; c < 3; ++c) v.back()(67, y, 0, c) = v.back()(68, y, 0, c) = 15;
    return v;
  }();
  return photos;
}

// A result of a picture of values 0 to 255 is in 0 to 255 too (the host
// would clip it; a 16-bit file written from it would look black): the
// filter at its defaults on the damaged photographs.
TEST_P(LibraryFilter, KeepsValuesBetween0And255) {
  const Entry& e = GetParam();
  if (damaged_photographs().empty()) GTEST_SKIP() << "no astronaut.png of python3-skimage";
  Runner runner(nullptr, true);
  const std::string line = command_line(e.command, entry_values(e, defaults));
  for (const Kelm<float>& photo : damaged_photographs()) {
    const Run_result r = run_entry(runner, e, line, photo);
    ASSERT_FALSE(r.is_error) << line << "\n" << r.error;
    for (unsigned int l = 0; l < r.images.width; ++l) {
      const Kelm<float>& out = r.images[l];
      unsigned long outside = 0;
      float lowest = 0, highest = 255;
      for (kelm_library::uint64 k = 0; k < out.size(); ++k)
        if (!(out[k] >= 0 && out[k] <= 255)) {
          ++outside;
          lowest = std::min(lowest, out[k]);
          highest = std::max(highest, out[k]);
        }
      EXPECT_EQ(outside, 0U) << line << " on " << photo.spectrum << " channels, output " << l << ": values from "
                             << lowest << " to " << highest;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Library, LibraryFilter, testing::ValuesIn(filter_entries()),
                         [](const testing::TestParamInfo<Entry>& info) { return info.param.command; });

// Layers outside the host's selection of inputs arrive as empty images: the
// filters of the 3D objects (which would otherwise turn an empty image into
// an object) and their previews leave them empty, in their places around the
// picture's results, and do not fail.
TEST(LibraryFilters, ObjectFiltersLeaveEmptyImagesEmpty) {
  Runner runner(nullptr, true);
  nuxa::Images<float> images;
  images.insert(Kelm<float>());
  images.insert(test_image());
  images.insert(Kelm<float>());
  const std::string layer = "mode(normal),opacity(100),pos(0,0),name(layer)";
  unsigned int filters = 0;
  for (const Entry& e : filter_entries()) {
    if (e.folders.size() < 2 || e.folders[1] != "3D objects") continue;
    ++filters;
    const std::vector<std::string> values = parameter_values(e, defaults);
    for (const std::string& command : {e.command, e.preview}) {
      const std::string line = command_line(command, values);
      const Run_result r = runner.run((library_entries::environment() + line).c_str(), images, {layer, layer, layer});
      ASSERT_FALSE(r.is_error) << line << "\n" << r.error;
      ASSERT_GE(r.images.width, 3U) << line;
      EXPECT_TRUE(r.images[0].is_empty()) << line << ": the first image";
      EXPECT_TRUE(r.images[r.images.width - 1].is_empty()) << line << ": the last image";
      for (unsigned int l = 1; l + 1 < r.images.width; ++l) EXPECT_FALSE(r.images[l].is_empty()) << line << ": image " << l;
    }
  }
  EXPECT_GE(filters, 12U);
}

// Exactly known results, worked from the definitions of the filters.
TEST(LibraryFilters, NegativeMirrorAndThresholdValueByValue) {
  const Kelm<float> input = test_image();
  Runner runner(nullptr, true);
  struct Case {
    const char* line;
    std::function<float(const Kelm<float>&, unsigned int, unsigned int, unsigned int)> expected;
  };
  const Case cases[] = {
      {"nx_negative 100,0", [](const Kelm<float>& i, unsigned int x, unsigned int y, unsigned int c) { return 255 - i(x, y, 0, c); }},
      {"nx_mirror 0", [](const Kelm<float>& i, unsigned int x, unsigned int y, unsigned int c) { return i(i.width - 1 - x, y, 0, c); }},
      {"nx_mirror 1", [](const Kelm<float>& i, unsigned int x, unsigned int y, unsigned int c) { return i(x, i.height - 1 - y, 0, c); }},
      {"nx_mirror 2",
       [](const Kelm<float>& i, unsigned int x, unsigned int y, unsigned int c) {
         return i(i.width - 1 - x, i.height - 1 - y, 0, c);
       }},
      // Each channel at 40% of 255 (102): 255 at and above, 0 below; inverted with the third value.
      {"nx_threshold 40,1,0,255",
       [](const Kelm<float>& i, unsigned int x, unsigned int y, unsigned int c) { return i(x, y, 0, c) >= 102 ? 255.0f : 0.0f; }},
      {"nx_threshold 40,1,1,1",
       [](const Kelm<float>& i, unsigned int x, unsigned int y, unsigned int c) { return i(x, y, 0, c) >= 102 ? 0.0f : 1.0f; }},
  };
  for (const Case& k : cases) {
    const Run_result r = run_filter(runner, std::string("v -99 ") + k.line, input);
    ASSERT_FALSE(r.is_error) << k.line << "\n" << r.error;
    ASSERT_EQ(r.images.width, 1U);
    const Kelm<float>& out = r.images[0];
    ASSERT_EQ(out.width, input.width);
    ASSERT_EQ(out.height, input.height);
    ASSERT_EQ(out.spectrum, input.spectrum);
    unsigned int wrong = 0;
    for (unsigned int c = 0; c < out.spectrum; ++c)
      for (unsigned int y = 0; y < out.height; ++y)
        for (unsigned int x = 0; x < out.width; ++x)
          if (out(x, y, 0, c) != k.expected(input, x, y, c) && ++wrong < 4)
            ADD_FAILURE() << k.line << " at (" << x << "," << y << "," << c << "): " << out(x, y, 0, c) << " instead of "
                          << k.expected(input, x, y, c);
    EXPECT_EQ(wrong, 0U) << k.line;
  }
  // The plasma's seed button: the status gives the seven parameter values
  // (codes of braces around each), with a new seed in place of the sixth.
  const Run_result seeded = run_filter(runner, "v -99 nx_plasma 1.5,1,6,2,100,1234,1", input);
  ASSERT_FALSE(seeded.is_error) << seeded.error;
  const std::string& st = seeded.status;
  ASSERT_GE(st.size(), 2U);
  EXPECT_EQ(st.front(), '\x18');
  EXPECT_EQ(st.back(), '\x19');
  std::vector<std::string> pieces;
  for (std::size_t a = 0; a < st.size();) {
    const std::size_t b = st.find('\x19', a);
    pieces.push_back(st.substr(a + 1, b - a - 1));
    a = b + 1;
  }
  ASSERT_EQ(pieces.size(), 7U) << nuxa_test::show(st);
  EXPECT_EQ(pieces[0], "1.5");
  EXPECT_EQ(pieces[3], "2");
  const int seed = std::atoi(pieces[5].c_str());
  EXPECT_TRUE(seed >= 0 && seed <= 9999 && pieces[5] == std::to_string(seed)) << pieces[5];
  EXPECT_EQ(pieces[6], "0");  // the button, released
  // The same seed gives the same plasma.
  const Run_result again = run_filter(runner, "v -99 nx_plasma 1.5,1,6,2,100," + pieces[5] + ",0", input);
  ASSERT_FALSE(again.is_error) << again.error;
  EXPECT_FALSE(differs(again.images[0], seeded.images[0]));
  EXPECT_EQ(again.status, "");

  // The negative keeps the alpha channel unless asked.
  const Kelm<float> rgba = test_image(4);
  for (const char* line : {"v -99 nx_negative 100,0", "v -99 nx_negative 100,1"}) {
    const Run_result r = run_filter(runner, line, rgba);
    ASSERT_FALSE(r.is_error) << r.error;
    ASSERT_EQ(r.images[0].spectrum, 4U);
    const bool inverts_alpha = line[std::strlen(line) - 1] == '1';
    EXPECT_EQ(r.images[0](5, 7, 0, 3), inverts_alpha ? 255 - rgba(5, 7, 0, 3) : rgba(5, 7, 0, 3)) << line;
  }
}

// The file parameters: a picture file (its path holding a blank and a
// comma, as the dialog passes it between double quotes) or the first image
// of a folder (in name order) is blended in; at opacity 100 in normal mode the result is the
// file's picture resized to the image; an empty folder name gives the
// plasma texture of the folder filter, a file that cannot be read an error.
TEST(LibraryFilters, FileParametersReadTheirPictures) {
  char folder[] = "/tmp/nx filters, XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string picture_path = std::string(folder) + "/a picture, 1.kelm";
  Kelm<float> picture(12, 8, 1, 3);
  for (unsigned int l = 0; l < picture.size(); ++l) picture[l] = static_cast<float>((l * 37) % 256);
  picture.save_kelm(picture_path.c_str());
  const std::string bad_path = std::string(folder) + "/broken.kelm";
  std::FILE* const bad = std::fopen(bad_path.c_str(), "wb");
  ASSERT_NE(bad, nullptr);
  std::fputs("not a picture", bad);
  std::fclose(bad);

  Runner runner(nullptr, true);
  const Kelm<float> input = test_image();
  Kelm<float> expected = picture.get_resize(input.width, input.height, 1, 3, 3);
  struct Case {
    std::string line;
    bool is_picture;
  };
  const Case cases[] = {
      {"nx_blend_file \"" + picture_path + "\",0,100", true},
      {"nx_texture \"" + std::string(folder) + "\",0,100", true},
      {"nx_texture \"\",0,100", false},
  };
  for (const Case& k : cases) {
    const Run_result r = run_filter(runner, "v -99 " + k.line, input);
    ASSERT_FALSE(r.is_error) << k.line << "\n" << r.error;
    ASSERT_EQ(r.images.width, 1U);
    EXPECT_EQ(differs(r.images[0], expected), !k.is_picture) << k.line;
    EXPECT_TRUE(differs(r.images[0], input)) << k.line;
  }
  // No file, one that does not exist, one that is no picture, a folder: the
  // filter stops with an error that says what is missing, the picture as it was.
  const std::string needs =
      " *** Blend image file needs an image file: choose one in 'Image file' (the first argument in scripts).";
  const auto cannot_read = [](const std::string& path) {
    return " *** Blend image file cannot read the image file '" + path +
           "': choose a picture file that exists and can be read.";
  };
  const struct {
    std::string line, message;
  } errors[] = {
      {"nx_blend_file", needs},
      {"nx_blend_file \"\",2,80", needs},
      {"nx_blend_file \"" + std::string(folder) + "/none.kelm\",0,100", cannot_read(std::string(folder) + "/none.kelm")},
      {"nx_blend_file \"" + bad_path + "\",0,100", cannot_read(bad_path)},
      {"nx_blend_file \"" + std::string(folder) + "\",1,50", cannot_read(folder)},
  };
  for (const auto& k : errors) {
    const Run_result r = run_filter(runner, "v -99 " + k.line, input);
    ASSERT_TRUE(r.is_error) << k.line;
    EXPECT_TRUE(nuxa_test::contains(r.error, k.message)) << k.line << "\n" << r.error;
    ASSERT_EQ(r.images.width, 1U) << k.line;
    EXPECT_TRUE(nuxa_test::same(r.images[0], input)) << k.line;
  }
  std::remove(bad_path.c_str());
  std::remove(picture_path.c_str());
  rmdir(folder);
}

// A text holding commas reaches the text filter whole: it draws what the
// text command draws with it (at the top left, at half the picture's height,
// in opaque white, without outline).
TEST(LibraryFilters, TextHoldingCommasIsDrawnWhole) {
  Runner runner(nullptr, true);
  const Kelm<float> input = test_image(3, 96, 40);
  const Run_result r = run_filter(runner, "v -99 nx_text \"a,b, c\",0,0,50,255,255,255,255,0", input);
  ASSERT_FALSE(r.is_error) << r.error;
  nuxa::Images<float> images;
  images.insert(input);
  const Run_result expected = runner.run("v -99 text \"a,b, c\",0,0,20,1,255,255,255", images);
  ASSERT_FALSE(expected.is_error) << expected.error;
  ASSERT_EQ(r.images.width, 1U);
  EXPECT_FALSE(differs(r.images[0], expected.images[0]));
  EXPECT_TRUE(differs(r.images[0], input));
}

// The error picture: the title and the message are written in white (bright
// pixels: fonts drawn at other heights are smoothed) over the darkened image;
// the words wrap to the width.
TEST(LibraryFilters, ErrorPreviewDrawsLegibleText) {
  Runner runner(nullptr, true);
  nuxa::Images<float> images;
  images.insert(Kelm<float>(240, 160, 1, 3, 128.0f));
  const Run_result r = runner.run(
      "v -99 _host=gimp_gtk gui_error_preview \"Command 'foo': Unknown command or filename 'foo', "
      "with \x1c" "quotes\x1c, {braces} and $dollars.\"",
      images);
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 1U);
  const Kelm<float>& out = r.images[0];
  ASSERT_EQ(out.width, 240U);
  ASSERT_EQ(out.height, 160U);
  ASSERT_EQ(out.spectrum, 3U);
  {
    // Written as a picture file, as during development, into a private
    // folder removed again.
    char folder[] = "/tmp/nx error preview XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/gui_error_preview.kelm";
    struct Removal {
      const char* folder;
      std::string path;
      ~Removal() {
        std::remove(path.c_str());
        rmdir(folder);
      }
    } removal{folder, path};
    out.save_kelm(path.c_str());
  }
  // Font height 13 (a twelfth of 160), margin 6: the title in rows 6 to about
  // 23, the message from row 27 on, in lines of 16 rows.
  auto ink = [&](unsigned int y0, unsigned int y1, unsigned int x0, unsigned int x1) {
    unsigned int n = 0;
    for (unsigned int y = y0; y <= y1; ++y)
      for (unsigned int x = x0; x <= x1; ++x) n += out(x, y, 0, 0) > 200 && out(x, y, 0, 1) > 200 && out(x, y, 0, 2) > 200;
    return n;
  };
  EXPECT_GT(ink(6, 24, 6, 120), 60U);     // "Preview error:"
  EXPECT_GT(ink(27, 42, 6, 233), 100U);   // first line of the message
  EXPECT_GT(ink(43, 58, 6, 233), 50U);    // the message wraps
  EXPECT_EQ(ink(0, 159, 234, 239), 0U);   // nothing in the right margin
  EXPECT_EQ(ink(120, 159, 0, 239), 0U);   // nor far below the text
  EXPECT_FLOAT_EQ(out(239, 159, 0, 0), 128.0f * 0.3f);  // darkened background
  // An empty list gets a picture of its own; an empty message leaves the title alone.
  const Run_result none = runner.run("v -99 gui_error_preview \"\"");
  ASSERT_FALSE(none.is_error) << none.error;
  ASSERT_EQ(none.images.width, 1U);
  EXPECT_EQ(none.images[0].width, 320U);
  EXPECT_EQ(none.images[0].spectrum, 4U);
  EXPECT_EQ(none.images[0](0, 0, 0, 3), 255.0f);  // opaque
}

TEST(LibraryFilters, PreviewMontageFramesTheImages) {
  Runner runner(nullptr, true);
  // One image: framed (3 pixels on each side).
  nuxa::Images<float> one;
  one.insert(Kelm<float>(10, 8, 1, 4, 0.0f));
  Run_result r = runner.run("v -99 _host=gimp_gtk gui_preview", one);
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 1U);
  EXPECT_EQ(r.images[0].width, 16U);
  EXPECT_EQ(r.images[0].height, 14U);
  EXPECT_EQ(r.images[0](0, 0, 0, 0), 40.0f);    // outer frame
  EXPECT_EQ(r.images[0](2, 2, 0, 0), 200.0f);   // inner line
  EXPECT_EQ(r.images[0](3, 3, 0, 0), 0.0f);     // the image
  EXPECT_EQ(r.images[0](0, 0, 0, 3), 255.0f);   // opaque frame
  // Three images of 10x8: two rows of at most two, 32x28.
  nuxa::Images<float> three;
  for (unsigned int l = 0; l < 3; ++l) three.insert(Kelm<float>(10, 8, 1, 3, 10.0f * (l + 1)));
  r = runner.run("v -99 _host=gimp_gtk gui_preview", three);
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 1U);
  EXPECT_EQ(r.images[0].width, 32U);
  EXPECT_EQ(r.images[0].height, 28U);
  EXPECT_EQ(r.images[0](3, 3, 0, 0), 10.0f);
  EXPECT_EQ(r.images[0](19, 3, 0, 0), 20.0f);
  EXPECT_EQ(r.images[0](11, 17, 0, 0), 30.0f);  // the last row is centred
  // No image: nothing.
  r = runner.run("v -99 gui_preview");
  EXPECT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.images.width, 0U);
}

// The inside of the fractals at 512 iterations, against their known areas:
// the Mandelbrot set covers about 1.50659 of the plane, so 0.2616 of the
// default window (3.2 x 1.8 around -0.5); the Julia set of c = 0 is the
// unit disc, pi / 23.04 of the window of zoom 0.5 (6.4 x 3.6 around 0).
// Inside points are black; c = 0, -0.5 and -1 lie inside the Mandelbrot
// set, 0.5 and -2.1 - 0.9i outside (pixel p is at -2.1 + p / 100, row q at
// -0.9 + q / 100).
TEST(LibraryFilters, FractalsFillTheirKnownAreas) {
  Runner runner(nullptr, true);
  const Kelm<float> black(320, 180, 1, 3, 0.0f);
  auto is_inside = [](const Kelm<float>& img, unsigned int x, unsigned int y) {
    return img(x, y, 0, 0) == 0 && img(x, y, 0, 1) == 0 && img(x, y, 0, 2) == 0;
  };
  auto inside_fraction = [&](const Kelm<float>& img) {
    unsigned int n = 0;
    for (unsigned int y = 0; y < img.height; ++y)
      for (unsigned int x = 0; x < img.width; ++x) n += is_inside(img, x, y);
    return static_cast<double>(n) / (img.width * img.height);
  };
  const Run_result set = run_filter(runner, "v -99 nx_mandelbrot -0.5,0,1,512,3,0,-0.8,0.156,100", black);
  ASSERT_FALSE(set.is_error) << set.error;
  const Kelm<float>& m = set.images[0];
  EXPECT_NEAR(inside_fraction(m), 1.50659 / (3.2 * 1.8), 0.003);
  EXPECT_TRUE(is_inside(m, 210, 90) && is_inside(m, 160, 90) && is_inside(m, 110, 90));
  EXPECT_FALSE(is_inside(m, 260, 90));
  EXPECT_FALSE(is_inside(m, 0, 0));
  // The escaped points are not all of one colour.
  EXPECT_NE(m(0, 0, 0, 0) + m(0, 0, 0, 1) + m(0, 0, 0, 2), m(200, 20, 0, 0) + m(200, 20, 0, 1) + m(200, 20, 0, 2));
  const Run_result julia = run_filter(runner, "v -99 nx_mandelbrot 0,0,0.5,512,3,1,0,0,100", black);
  ASSERT_FALSE(julia.is_error) << julia.error;
  EXPECT_NEAR(inside_fraction(julia.images[0]), 3.14159265 / (6.4 * 3.6), 0.003);
}

// The sine plasma in its palettes, laid as it is (mode Normal, opacity 100):
// Fire is (3t, 3t-1, 3t-2) cut to 0..1, so red >= green >= blue; Ocean is
// (0.3t^2, 0.2+0.6t, 0.4+0.6t), so blue > green > red.
TEST(LibraryFilters, SinePlasmaPalettesOrderTheirChannels) {
  Runner runner(nullptr, true);
  const Kelm<float> black(64, 48, 1, 3, 0.0f);
  for (int palette : {1, 2}) {
    const Run_result r =
        run_filter(runner, "v -99 nx_sine_plasma 25,0,1.5," + std::to_string(palette) + ",0,100", black);
    ASSERT_FALSE(r.is_error) << palette << ": " << r.error;
    const Kelm<float>& p = r.images[0];
    ASSERT_EQ(p.spectrum, 3U);
    for (unsigned int y = 0; y < p.height; ++y)
      for (unsigned int x = 0; x < p.width; ++x) {
        const float red = p(x, y, 0, 0), green = p(x, y, 0, 1), blue = p(x, y, 0, 2);
        if (palette == 1) ASSERT_TRUE(red >= green && green >= blue) << x << "," << y;
        else ASSERT_TRUE(blue > green && green > red) << x << "," << y;
      }
  }
}

// Stacked contours in the colours of the picture, on a red ramp (green and
// blue 0) over a black backdrop: each level's lines take the mean colour of
// the picture near their level (raised by 30% and 20), so that they are red
// with green and blue equal and low (20 each before the glow), where white
// lines would have all three equal.
TEST(LibraryFilters, StackedContoursTakeThePictureColours) {
  Runner runner(nullptr, true);
  Kelm<float> ramp(48, 32, 1, 3, 0.0f);
  for (unsigned int y = 0; y < ramp.height; ++y)
    for (unsigned int x = 0; x < ramp.width; ++x) ramp(x, y, 0, 0) = 40.0f + 200.0f * x / (ramp.width - 1);
  const Run_result r = run_filter(runner, "v -99 nx_3d_contours 8,20,0,50,-15,3,60,2,0,0,0", ramp);
  ASSERT_FALSE(r.is_error) << r.error;
  const Kelm<float>& out = r.images[0];
  ASSERT_EQ(out.spectrum, 3U);
  float red = 0, green = 0;
  for (unsigned int y = 0; y < out.height; ++y)
    for (unsigned int x = 0; x < out.width; ++x) {
      ASSERT_NEAR(out(x, y, 0, 1), out(x, y, 0, 2), 1e-3) << x << "," << y;
      red = std::max(red, out(x, y, 0, 0));
      green = std::max(green, out(x, y, 0, 1));
    }
  EXPECT_GT(red, 100.0f);
  EXPECT_GT(green, 0.0f);
  EXPECT_LT(green, red / 2);
}

// The Newton fractal against Newton's method run pixel by pixel in double
// precision: the root a pixel reaches (the hue) and the steps it took (the
// brightness). The filter runs the pixels still moving a few steps at a
// time and gathers them into shorter lists, keeping the states as floats
// in between: a pixel that ends up at the wrong place, or with the steps of
// another, shows as a wrong colour. Floats may shift a pixel that stops on
// the threshold by one step, and a point of the fractal's border to
// another root; a few such pixels are allowed.
TEST(LibraryFilters, NewtonFractalFollowsNewtonsMethod) {
  Runner runner(nullptr, true);
  const unsigned int W = 150, H = 100;
  const Kelm<float> black(W, H, 1, 3, 0.0f);
  const struct {
    int n;
    double zoom, angle, relaxation;
    int iterations;
  } cases[] = {{3, 1, 0, 1, 40}, {5, 0.6, 30, 0.7, 60}};
  for (const auto& t : cases) {
    char line[200];
    std::snprintf(line, sizeof line, "v -99 nx_newton %d,0.1,-0.05,%g,%g,%g,%d,100", t.n, t.zoom, t.angle, t.relaxation,
                  t.iterations);
    SCOPED_TRACE(line);
    const Run_result r = run_filter(runner, line, black);
    ASSERT_FALSE(r.is_error) << r.error;
    const Kelm<float>& img = r.images[0];
    ASSERT_EQ(img.width, W);
    const double S = 2 / t.zoom / H, A = t.angle * 3.14159265358979323846 / 180;
    unsigned int other_steps = 0, other_root = 0;
    for (unsigned int y = 0; y < H; ++y)
      for (unsigned int x = 0; x < W; ++x) {
        const double X = (x - (W - 1) / 2.0) * S, Y = (y - (H - 1) / 2.0) * S;
        double zr = 0.1 + X * std::cos(A) - Y * std::sin(A), zi = -0.05 + X * std::sin(A) + Y * std::cos(A);
        int k = 0;
        for (; k < t.iterations; ++k) {
          double pr = 1, pi = 0;  // z^(n-1)
          for (int m = 1; m < t.n; ++m) {
            const double a = pr * zr - pi * zi;
            pi = pr * zi + pi * zr;
            pr = a;
          }
          const double fr = pr * zr - pi * zi - 1, fi = pr * zi + pi * zr, dr = t.n * pr, di = t.n * pi;
          const double q = dr * dr + di * di;
          if (q < 1e-20) break;
          const double ur = (fr * dr + fi * di) / q, ui = (fi * dr - fr * di) / q;
          zr -= t.relaxation * ur;
          zi -= t.relaxation * ui;
          if (ur * ur + ui * ui < 1e-12) break;
        }
        double root = std::round(std::atan2(zi, zr) / (2 * 3.14159265358979323846) * t.n);
        root -= t.n * std::floor(root / t.n);
        double h = 6 * (root / t.n + 0.08);
        h -= 6 * std::floor(h / 6);
        const double v = std::pow(1 - double(k) / t.iterations, 1.2);
        const double hue[3] = {std::min(1.0, std::max(0.0, std::abs(h - 3) - 1)),
                               std::min(1.0, std::max(0.0, 2 - std::abs(h - 2))),
                               std::min(1.0, std::max(0.0, 2 - std::abs(h - 4)))};
        double error = 0;
        for (unsigned int c = 0; c < 3; ++c)
          error = std::max(error, std::abs(img(x, y, 0, c) - (255 * (0.3 + 0.6 * hue[c]) * v + 40 * v * v)));
        if (error > 0.01) {
          // One step more or less: a change of brightness of at most 1/iterations.
          if (error < 320.0 * 1.3 / t.iterations) ++other_steps;
          else ++other_root;
        }
      }
    EXPECT_LE(other_steps, W * H / 200);
    EXPECT_LE(other_root, 3u);
  }
}

// The leads of the leaded glass against the discs drawn one by one, as the
// expression engine's ellipse draws them: one disc on the pixel after each
// border between two pieces (to the right or below), then the highlights of
// opacity 0.2, up and left of the pixels before a border, over each other.
// Pieces with straight, diagonal and curved borders and borders at the edges
// of the picture; radii whole (the midpoint circle), fractional (the general
// ellipse) and below 1 (no highlight).
TEST(LibraryFilters, LeadsAreTheDiscsOfTheBorders) {
  Runner runner(nullptr, true);
  const unsigned int W = 61, H = 47;
  Kelm<float> labels(W, H, 1, 1), picture(W, H, 1, 3);
  for (unsigned int y = 0; y < H; ++y)
    for (unsigned int x = 0; x < W; ++x) {
      labels(x, y) = x < 9 ? 1 : x + y < 45 ? 2 : std::hypot(x - 45.0, y - 30.0) < 11 ? 3 : y > 44 ? 4 : 5;
      for (unsigned int c = 0; c < 3; ++c) picture(x, y, 0, c) = static_cast<float>(90 + 40 * c + (x * 7 + y * 3) % 11);
    }
  for (const char* width : {"12", "5", "1.5"}) {
    SCOPED_TRACE(testing::Message() << "lead width " << width);
    const std::string w = width;
    nuxa::Images<float> drawn, discs;
    drawn.insert(picture);
    drawn.insert(labels);
    discs.insert(picture);
    discs.insert(labels);
    const Run_result r = runner.run(("_nx_leaded_glass_leads[0,1] " + w + ",38,36,34 rm[1]").c_str(), drawn, {"p", "l"});
    ASSERT_FALSE(r.is_error) << r.error;
    const std::string one_by_one =
        "eval \"lw=" + w + ";r=lw/2;for(Y=0,Y<h#1,++Y,for(X=0,X<w#1,++X,k=i(#1,X,Y);"
        "(X<w#1-1&&i(#1,X+1,Y)!=k)?(ellipse(#0,X+0.5,Y,r,r,0,1,38,36,34));"
        "(Y<h#1-1&&i(#1,X,Y+1)!=k)?(ellipse(#0,X,Y+0.5,r,r,0,1,38,36,34))));"
        "r>=1?for(Y=0,Y<h#1,++Y,for(X=0,X<w#1,++X,k=i(#1,X,Y);"
        "(X<w#1-1&&i(#1,X+1,Y)!=k)||(Y<h#1-1&&i(#1,X,Y+1)!=k)?"
        "ellipse(#0,X-0.35*r,Y-0.35*r,0.3*r,0.3*r,0,0.2,[38,36,34]+60)))\" rm[1]";
    const Run_result e = runner.run(one_by_one.c_str(), discs, {"p", "l"});
    ASSERT_FALSE(e.is_error) << e.error;
    ASSERT_EQ(r.images.width, 1u);
    float largest = 0;
    for (kelm_library::uint64 l = 0; l < picture.size(); ++l)
      largest = std::max(largest, std::fabs(r.images[0][l] - e.images[0][l]));
    EXPECT_LT(largest, 0.01f);
    EXPECT_TRUE(differs(r.images[0], picture));
  }
}

// The radial gradient on a grey picture of 100, 25 x 25, radius 10 pixels
// around (12, 12), from white of alpha 0 to (0, 0, 40) of alpha 200: the
// centre is unchanged; at t = 1 (the corner) value 100 (1 - 200/255) plus
// the outer colour times 200/255; at t = 1/2 (5 pixels right of the
// centre) alpha 100/255 and half the outer colour's share. The alpha
// channel is kept.
TEST(LibraryFilters, RadialGradientBlendsEveryChannel) {
  Runner runner(nullptr, true);
  const Run_result r =
      run_filter(runner, "v -99 nx_radial_gradient 50,50,40,255,255,255,0,0,0,40,200", Kelm<float>(25, 25, 1, 4, 100.0f));
  ASSERT_FALSE(r.is_error) << r.error;
  const Kelm<float>& g = r.images[0];
  ASSERT_EQ(g.spectrum, 4U);
  const double ao = 200.0 / 255, outer[3] = {0, 0, 40};
  for (unsigned int c = 0; c < 3; ++c) {
    EXPECT_NEAR(g(12, 12, 0, c), 100, 1e-3) << c;
    EXPECT_NEAR(g(0, 0, 0, c), 100 * (1 - ao) + outer[c] * ao, 1e-3) << c;
    EXPECT_NEAR(g(24, 24, 0, c), 100 * (1 - ao) + outer[c] * ao, 1e-3) << c;
    EXPECT_NEAR(g(17, 12, 0, c), 100 * (1 - ao / 2) + outer[c] * ao / 2, 1e-3) << c;
  }
  EXPECT_EQ(g(0, 0, 0, 3), 100);
}

// The magnitude of a transform of non-negative values is largest at the
// zero frequency (|sum of the values| bounds every coefficient): the
// spectrum of a 600 x 400 picture (padded to 1024 x 512) peaks at its
// centre (300, 200), or at (0, 0) when it is not centred.
TEST(LibraryFilters, FourierSpectrumPeaksAtTheZeroFrequency) {
  Runner runner(nullptr, true);
  const Kelm<float> input = test_image(1, 600, 400);
  for (const char* line : {"v -99 nx_fft_spectrum 1,1", "v -99 nx_fft_spectrum 1,0"}) {
    const Run_result r = run_filter(runner, line, input);
    ASSERT_FALSE(r.is_error) << r.error;
    const Kelm<float>& s = r.images[0];
    ASSERT_EQ(s.width, 600U);
    ASSERT_EQ(s.height, 400U);
    unsigned int px = 0, py = 0;
    for (unsigned int y = 0; y < s.height; ++y)
      for (unsigned int x = 0; x < s.width; ++x)
        if (s(x, y) > s(px, py)) px = x, py = y;
    const bool centred = line[std::strlen(line) - 1] == '1';
    EXPECT_EQ(px, centred ? 300U : 0U) << line;
    EXPECT_EQ(py, centred ? 200U : 0U) << line;
  }
}

// The Gaussian gains of the Fourier filter (low- and high-pass) and of the
// frequency sharpen, applied on the picture itself, give what the gains
// give through the transform (the same gains built and applied as the
// other shapes are, by the library's own transform helpers): within a
// level on average and eight levels nearly everywhere (the sharpen raising
// what differs too), away from the edges (mirror padding there, nearest
// edge values for the blur).
TEST(LibraryFilters, GaussianFrequencyGainsMatchTheTransform) {
  Runner runner(nullptr, true);
  const Kelm<float> input = photograph_like().get_resize(288, 192, 1, 3, 3);
  const std::string gain_coordinates = "u=(x<w/2?x:w-x)/(w/2);v=(y<h/2?y:h-y)/(h/2);";
  struct Case {
    std::string line, gain;
    bool is_high_pass;
  };
  const Case cases[] = {
      {"nx_fft_filter 15,1,0", "q=(u*u+v*v)/(15*15/10000);2.718281828459045^(-q/2)", false},
      {"nx_fft_filter 40,1,0", "q=(u*u+v*v)/(40*40/10000);2.718281828459045^(-q/2)", false},
      {"nx_fft_filter 15,1,1", "q=(u*u+v*v)/(15*15/10000);1-2.718281828459045^(-q/2)", true},
      {"nx_fft_sharpen 1.5,15", "q=(u*u+v*v)/(15*15/10000);1+1.5*(1-2.718281828459045^(-q))", false},
      {"nx_fft_sharpen 3,50", "q=(u*u+v*v)/(50*50/10000);1+3*(1-2.718281828459045^(-q))", false},
  };
  for (const Case& c : cases) {
    const Run_result r = run_filter(runner, "v -99 " + c.line, input);
    const std::string reference = "v -99 _nx_fft_begin[0] {0,w},{0,h},1,1 fill. '" + gain_coordinates + c.gain +
                                  "' mul[0,1] [-1] rm. _nx_fft_end[0,1]" + (c.is_high_pass ? " add[0] 128" : "") +
                                  " cut[0] 0,255";
    const Run_result t = run_filter(runner, reference, input);
    ASSERT_FALSE(r.is_error || t.is_error) << c.line << r.error << t.error;
    const Kelm<float>&a = r.images[0], &b = t.images[0];
    ASSERT_TRUE(a.width == b.width && a.height == b.height && a.spectrum == b.spectrum) << c.line;
    double sum = 0;
    unsigned int n = 0, far = 0;
    for (unsigned int k = 0; k < a.spectrum; ++k)
      for (unsigned int y = 8; y + 8 < a.height; ++y)
        for (unsigned int x = 8; x + 8 < a.width; ++x, ++n) {
          const double d = std::fabs(a(x, y, 0, k) - b(x, y, 0, k));
          sum += d;
          far += d > 8 ? 1 : 0;
        }
    EXPECT_LT(sum / n, 1.0) << c.line;
    EXPECT_LT(far, n / 100) << c.line;
  }
}

// Random filters draw from their seed: the same seed the same picture,
// another seed another picture.
TEST(LibraryFilters, RandomFiltersFollowTheirSeed) {
  Runner runner(nullptr, true);
  const Kelm<float> input = test_image();
  for (const std::string line : {"nx_noise 20,1,0,", "nx_texture \"\",1,50,"}) {
    const Run_result a = run_filter(runner, "v -99 " + line + "7", input), b = run_filter(runner, "v -99 " + line + "7", input),
                     c = run_filter(runner, "v -99 " + line + "8", input);
    ASSERT_FALSE(a.is_error || b.is_error || c.is_error) << a.error << b.error << c.error;
    EXPECT_TRUE(nuxa_test::same(a.images[0], b.images[0])) << line;
    EXPECT_FALSE(nuxa_test::same(a.images[0], c.images[0])) << line;
  }
}

// A box blur far wider than the picture (1e9) with the nearest values
// outside: each pass along x leaves every row at the mean of its two ends
// (the window holds about as many copies of each end, and the picture's own
// values weigh 60 / 1e9), so two passes along x and y leave the mean of the
// four corners everywhere.
TEST(LibraryFilters, BoxBlurFarWiderThanThePictureAveragesTheCorners) {
  Runner runner(nullptr, true);
  const Kelm<float> input = test_image(3, 60, 40);
  const Run_result r = run_filter(runner, "v -99 nx_box_blur 1e9,2,1", input);
  ASSERT_FALSE(r.is_error) << r.error;
  const Kelm<float>& b = r.images[0];
  for (unsigned int c = 0; c < 3; ++c) {
    const double mean = (input(0, 0, 0, c) + input(59, 0, 0, c) + input(0, 39, 0, c) + input(59, 39, 0, c)) / 4;
    for (const unsigned int x : {0U, 31U, 59U})
      for (const unsigned int y : {0U, 17U, 39U}) EXPECT_NEAR(b(x, y, 0, c), mean, 0.01) << x << "," << y << "," << c;
  }
}

// Rotation with the outside transparent: a layer with alpha gets alpha 0 in
// the corners the rotated picture leaves, a layer without alpha gets the
// background colour there (grey: its luminance); the centre stays.
TEST(LibraryFilters, RotateFillsTheCornersByAlphaOrBackground) {
  Runner runner(nullptr, true);
  const struct {
    unsigned int channels;
    std::vector<float> corner;
  } cases[] = {
      {3, {10, 200, 30}},
      {1, {0.299f * 10 + 0.587f * 200 + 0.114f * 30}},
      {4, {0, 0, 0, 0}},
      {2, {0, 0}},
  };
  for (const auto& k : cases) {
    const Run_result r = run_filter(runner, "v -99 nx_rotate 45,1,0,10,200,30", Kelm<float>(21, 21, 1, k.channels, 90.0f));
    ASSERT_FALSE(r.is_error) << r.error;
    const Kelm<float>& g = r.images[0];
    ASSERT_EQ(g.spectrum, k.channels);
    for (unsigned int c = 0; c < k.channels; ++c) {
      EXPECT_NEAR(g(0, 0, 0, c), k.corner[c], 1e-3) << k.channels << " channels, " << c;
      EXPECT_NEAR(g(10, 10, 0, c), 90, 1e-3) << k.channels << " channels, " << c;
    }
  }
}

// Pictures for the checks below, 48x32: a smooth colour field (values 40 to
// 200, no two neighbours more than 4 apart).
Kelm<float> smooth_picture(unsigned int channels = 3) {
  Kelm<float> img(48, 32, 1, channels);
  for (unsigned int c = 0; c < channels; ++c)
    for (unsigned int y = 0; y < 32; ++y)
      for (unsigned int x = 0; x < 48; ++x)
        img(x, y, 0, c) = static_cast<float>(120 + 60 * std::sin(0.07 * x + 0.11 * y + c) + 20 * std::cos(0.09 * y - 0.05 * x * c));
  return img;
}

double max_difference(const Kelm<float>& a, const Kelm<float>& b) {
  double m = 0;
  for (kelm_library::uint64 l = 0; l < a.size(); ++l) m = std::max(m, double(std::fabs(a[l] - b[l])));
  return m;
}

double mean_difference(const Kelm<float>& a, const Kelm<float>& b) {
  double m = 0;
  for (kelm_library::uint64 l = 0; l < a.size(); ++l) m += std::fabs(a[l] - b[l]);
  return m / a.size();
}

// At neutral settings the filters give the picture back: their colour-space
// round trips (CIELAB, linear light, HSV, luma and colour differences) and
// their sampling at the pixels' own places lose nothing visible.
TEST(LibraryFilters, NeutralSettingsLeaveThePictureAlone) {
  Runner runner(nullptr, true);
  const Kelm<float> input = smooth_picture();
  const struct {
    const char* line;
    double tolerance;
  } cases[] = {
      {"nx_curve_points 0,64,128,192,255,0", 1e-3},  // the points of a straight line
      {"nx_curve_points 0,64,128,192,255,1", 1e-3},
      {"nx_curves_rgb \"i\",\"i\",\"i\",100", 0},
      {"nx_channel_expression \"R\",\"G\",\"B\",0", 0},
      {"nx_channel_expression \"R\",\"G\",\"B\",1", 1e-3},
      {"nx_lab_adjust 0,0,0,0,100", 0.01},
      {"nx_white_balance 0,0,128,128,128", 0.01},
      {"nx_lift_gamma_gain 128,128,128,0,128,128,128,0,128,128,128,0,0,1,1", 1e-3},
      {"nx_vibrance 0,0,50", 1e-3},
      {"nx_hue_range 100,60,0,0,0", 0.01},
      {"nx_split_toning 128,128,128,128,128,128,0,0,1", 1e-3},
      {"nx_tone_mapping 0,100,4.5,100,0", 0.01},
      {"nx_motion_blur 0,20", 1e-3},
      {"nx_radial_blur 0,0,50,50,24", 1e-3},
      {"nx_radial_blur 1,0,30,60,24", 1e-3},
      {"nx_chromatic_aberration 0,0,0,0", 1e-3},
      {"nx_lens_blur 0,0,60", 0},
      {"nx_old_lens 0,0,0,0", 1e-3},
      // Expressions holding commas: no displacement, the pixels' own places,
      // the values as they were.
      {"nx_warp_expression \"max(0,-1)\",\"min(0,1)\",0,3,1", 1e-3},
      {"nx_warp_expression \"max(x,0)\",\"min(y,h)\",1,3,1", 1e-3},
      {"nx_curve \"min(i,255)\",100", 0},
      {"nx_curves_rgb \"max(i,0)\",\"min(i,255)\",\"max(0,min(i,255))\",100", 0},
      {"nx_channel_expression \"max(R,0)\",\"min(G,255)\",\"max(0,min(B,255))\",0", 0},
      {"nx_expression \"max(i,0)\",0", 0},
      {"nx_frosted_glass 0,0.22,1", 1e-3},
      {"nx_fog 0,215,220,228,50,60,1", 1e-3},
      {"nx_tilt_shift 50,20,0,100", 1e-3},
      {"nx_local_contrast 4,0,1,1", 1e-3},
      {"nx_detail_equalizer 0,0,0,0,1", 0.01},
      {"nx_shadows_highlights 0,0,7.5,30", 0.01},
  };
  for (const auto& k : cases) {
    const Run_result r = run_filter(runner, std::string("v -99 ") + k.line, input);
    ASSERT_FALSE(r.is_error) << k.line << "\n" << r.error;
    ASSERT_EQ(r.images.width, 1U) << k.line;
    ASSERT_EQ(r.images[0].spectrum, 3U) << k.line;
    EXPECT_LE(max_difference(r.images[0], input), k.tolerance) << k.line;
  }
}

// The command line the dialog runs for a filter at its defaults.
std::string defaults_line(const std::string& command) {
  for (const Entry& e : filter_entries())
    if (e.command == command) return command_line(e.command, parameter_values(e, defaults));
  ADD_FAILURE() << command << " is no filter of the dialog";
  return "v -99 " + command;
}

double mean_value(const Kelm<float>& img) {
  double m = 0;
  for (kelm_library::uint64 l = 0; l < img.size(); ++l) m += img[l];
  return m / img.size();
}

// A grey RGB picture of the left level on its left half and of the right
// level on its right half.
Kelm<float> two_halves(unsigned int width, unsigned int height, float left, float right) {
  Kelm<float> img(width, height, 1, 3);
  for (unsigned int c = 0; c < 3; ++c)
    for (unsigned int y = 0; y < height; ++y)
      for (unsigned int x = 0; x < width; ++x) img(x, y, 0, c) = x < width / 2 ? left : right;
  return img;
}

// At their defaults these filters visibly do their job on a photograph: a
// change of the picture below 2 levels of 255 on average is one a user who
// picks the filter does not see. The selective colour acts on the oranges
// of skin, wood and fur: it is shown a field of them (a ramp from a red
// orange to a yellow one), and it leaves a grey alone.
TEST(LibraryFilters, AdjustmentsShowAtTheirDefaults) {
  Runner runner(nullptr, true);
  const Kelm<float> photo = photograph_like();
  Kelm<float> oranges(48, 32, 1, 3), grey(48, 32, 1, 3, 128.0f);
  for (unsigned int y = 0; y < 32; ++y)
    for (unsigned int x = 0; x < 48; ++x) {
      oranges(x, y, 0, 0) = 210;
      oranges(x, y, 0, 1) = 90.0f + 2 * x;
      oranges(x, y, 0, 2) = 50;
    }
  const struct {
    const char* command;
    const Kelm<float>* picture;
  } cases[] = {
      {"nx_sharpen_edges", &photo}, {"nx_hue_range", &oranges},      {"nx_vibrance", &photo},
      {"nx_channel_expression", &photo}, {"nx_white_balance", &photo}, {"nx_sharpen_shock", &photo},
      {"nx_local_contrast", &photo}, {"nx_3d_bubbles", &photo},       {"nx_text_emboss", &photo},
  };
  for (const auto& k : cases) {
    const std::string line = defaults_line(k.command);
    const Run_result r = run_filter(runner, line, *k.picture);
    ASSERT_FALSE(r.is_error) << line << "\n" << r.error;
    ASSERT_EQ(r.images.width, 1U) << line;
    ASSERT_EQ(r.images[0].spectrum, 3U) << line;
    EXPECT_GE(mean_difference(r.images[0], *k.picture), 2) << line;
  }
  const Run_result r = run_filter(runner, defaults_line("nx_hue_range"), grey);
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_LE(max_difference(r.images[0], grey), 0.01);
}

// Lights add a glow without washing the picture out: at their defaults the
// mean brightness of a photograph rises, by less than 20 levels (a face or
// a bright backdrop blown to white lifts it by far more).
TEST(LibraryFilters, GlowsKeepThePictureBrightness) {
  Runner runner(nullptr, true);
  const Kelm<float> photo = photograph_like();
  const double before = mean_value(photo);
  for (const char* command : {"nx_bloom", "nx_light_rays"}) {
    const std::string line = defaults_line(command);
    const Run_result r = run_filter(runner, line, photo);
    ASSERT_FALSE(r.is_error) << line << "\n" << r.error;
    const double after = mean_value(r.images[0]);
    EXPECT_GT(after, before + 0.5) << line;
    EXPECT_LT(after, before + 20) << line;
  }
}

// The subject in the middle of the picture stays as it is: the bokeh keeps
// a sharp middle, the metaballs gather around it. A box of a tenth of the
// sizes around the centre is unchanged at the defaults.
TEST(LibraryFilters, DecorationsLeaveTheMiddleClear) {
  Runner runner(nullptr, true);
  const Kelm<float> photo = photograph_like().get_resize(288, 192, 1, 3, 3);
  for (const char* command : {"nx_bokeh_lights", "nx_metaballs"}) {
    const std::string line = defaults_line(command);
    const Run_result r = run_filter(runner, line, photo);
    ASSERT_FALSE(r.is_error) << line << "\n" << r.error;
    const Kelm<float> inside = r.images[0].get_crop(130, 86, 157, 105, 0), before = photo.get_crop(130, 86, 157, 105, 0);
    EXPECT_LT(max_difference(inside, before), 0.5) << line;
    EXPECT_GE(mean_difference(r.images[0], photo), 2) << line;
  }
}

// A blurred step deblurred at the defaults: sharper, and nowhere beyond the
// step's two levels (a bright or dark rim along an edge is the halo that a
// deconvolution's overshoot leaves).
TEST(LibraryFilters, DeblurLeavesNoHalos) {
  Runner runner(nullptr, true);
  const Kelm<float> step = two_halves(48, 8, 60, 190);
  const Run_result blurred = run_filter(runner, "v -99 blur 1.2,1", step);
  ASSERT_FALSE(blurred.is_error) << blurred.error;
  const Run_result r = run_filter(runner, defaults_line("nx_deblur"), blurred.images[0]);
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_LT(mean_difference(r.images[0], step), 0.8 * mean_difference(blurred.images[0], step));
  for (kelm_library::uint64 l = 0; l < r.images[0].size(); ++l) {
    ASSERT_GE(r.images[0][l], 60 - 0.01) << l;
    ASSERT_LE(r.images[0][l], 190 + 0.01) << l;
  }
}

// Pointillism at its defaults on a flat brown picture 500 pixels high:
// separate dots on a light canvas, not a blur. Pixels near the canvas colour (the ground
// between the dots) and pixels near the picture's own colour (the dots)
// each cover a good share of the result, and few lie between them.
TEST(LibraryFilters, PointillismLaysSeparateDotsOnALightCanvas) {
  Runner runner(nullptr, true);
  const float colour[3] = {110, 70, 40}, canvas[3] = {245, 240, 228};
  Kelm<float> brown(750, 500, 1, 3);
  for (unsigned int c = 0; c < 3; ++c)
    for (unsigned int y = 0; y < brown.height; ++y)
      for (unsigned int x = 0; x < brown.width; ++x) brown(x, y, 0, c) = colour[c];
  const Run_result r = run_filter(runner, defaults_line("nx_pointillism"), brown);
  ASSERT_FALSE(r.is_error) << r.error;
  const Kelm<float>& out = r.images[0];
  unsigned int ground = 0, dots = 0;
  for (unsigned int y = 0; y < out.height; ++y)
    for (unsigned int x = 0; x < out.width; ++x) {
      double to_canvas = 0, to_colour = 0;
      for (unsigned int c = 0; c < 3; ++c) {
        to_canvas = std::max(to_canvas, std::fabs(static_cast<double>(out(x, y, 0, c)) - canvas[c]));
        to_colour = std::max(to_colour, std::fabs(static_cast<double>(out(x, y, 0, c)) - colour[c]));
      }
      // the canvas is tinted by 30% at most, a dot's colour varied by 15%
      // of its value and saturated (a flat brown keeps a brown)
      if (to_canvas < 70) ++ground;
      else if (to_colour < 45) ++dots;
    }
  const double n = out.width * out.height;
  // dots 3.5 to 5.3 pixels wide here, on a grid of 4.5: about half the
  // picture covered; their smoothed rims lie between the two colours
  EXPECT_GT(ground / n, 0.1) << "canvas between the dots";
  EXPECT_GT(dots / n, 0.25) << "dots of the picture's colour";
  EXPECT_GT((ground + dots) / n, 0.6) << "mostly dots and canvas";
}

// String art on a square board, its left half black and its right half a
// mid grey (luma 140 of the board's 245): the thread covers the grey half
// too, not only the black one (a board that each thread only darkens by its
// opacity never matches black, which then draws every thread across it and
// leaves the grey half nearly bare).
TEST(LibraryFilters, StringArtCoversTheMidTonesToo) {
  Runner runner(nullptr, true);
  const Kelm<float> halves = two_halves(400, 400, 0, 140);
  // the defaults with the rectangular frame, so that both halves are whole
  const Run_result r = run_filter(runner, "nx_string_art 240,3000,15,1", halves);
  ASSERT_FALSE(r.is_error) << r.error;
  const double black = mean_value(r.images[0].get_crop(20, 20, 180, 380, 0)), grey = mean_value(r.images[0].get_crop(220, 20, 380, 380, 0));
  EXPECT_LT(black, grey - 40);
  EXPECT_LT(grey, 225) << "the grey half left nearly as light as the board (245)";
}

// Cartoon at its defaults on a brown picture 534 pixels wide (the filter's
// unit k is 2 pixels) with a smooth shading, a dark spot and a light spot
// (a highlight, the white of an eye) of 5 pixels radius: the outline rings
// each spot (its rim black, or far darker than the ground around the dark
// one) and leaves its middle its own colour, neither spot filled black; the
// smooth shading gets no line.
TEST(LibraryFilters, CartoonOutlinesRingSpotsWithoutFillingThem) {
  Runner runner(nullptr, true);
  const unsigned int size = 534;
  const double radius = 5;
  const struct {
    double x, y, colour[3], middle, rim;  // the middle's least luma, the rim's greatest
  } spots[] = {{180, 267, {40, 30, 25}, 20, 40}, {360, 267, {240, 235, 225}, 150, 15}};
  const double ground[3] = {150, 110, 80};
  Kelm<float> picture(size, size, 1, 3);
  for (unsigned int y = 0; y < size; ++y)
    for (unsigned int x = 0; x < size; ++x) {
      const double shade = 0.85 + 0.15 * x / (size - 1.0);  // 15% over the width
      for (unsigned int c = 0; c < 3; ++c) {
        double v = ground[c] * shade;
        for (const auto& s : spots)
          if (std::hypot(x - s.x, y - s.y) <= radius) v = s.colour[c];
        picture(x, y, 0, c) = static_cast<float>(v);
      }
    }
  const Run_result r = run_filter(runner, defaults_line("nx_cartoon"), picture);
  ASSERT_FALSE(r.is_error) << r.error;
  const Kelm<float>& out = r.images[0];
  const auto luma = [&](double x, double y) {
    const unsigned int X = static_cast<unsigned int>(x), Y = static_cast<unsigned int>(y);
    return 0.299 * out(X, Y, 0, 0) + 0.587 * out(X, Y, 0, 1) + 0.114 * out(X, Y, 0, 2);
  };
  for (const auto& s : spots) {
    EXPECT_GT(luma(s.x, s.y), s.middle) << "the middle of the spot at " << s.x;
    double rim = 255;
    for (int d = -3; d <= 3; ++d) rim = std::min(rim, luma(s.x + radius + d, s.y));
    EXPECT_LT(rim, s.rim) << "the rim of the spot at " << s.x;
  }
  // away from the spots no pixel is darker than half the ground
  for (unsigned int y = 0; y < size; y += 3)
    for (unsigned int x = 0; x < size; x += 3) {
      bool near = false;
      for (const auto& s : spots) near = near || std::hypot(x - s.x, y - s.y) <= 3 * radius;
      if (!near) {
        ASSERT_GT(luma(x, y), 50) << x << "," << y;
      }
    }
}

// Sizes that are shares of the picture: a pattern drawn on a picture and on
// the picture twice as large has the same number of squares or stripes
// across (counted as the changes along the middle row, one either way for
// the rounding).
TEST(LibraryFilters, PatternSizesFollowThePicture) {
  Runner runner(nullptr, true);
  for (const char* line : {"v -99 nx_checkerboard 8,0,0,0,255,255,255,100", "v -99 nx_stripes 4,0,255,255,255,100"}) {
    int counts[2] = {0, 0};
    for (unsigned int k = 0; k < 2; ++k) {
      const unsigned int w = 300 << k, h = 200 << k;
      const Run_result r = run_filter(runner, line, Kelm<float>(w, h, 1, 3, 0.0f));
      ASSERT_FALSE(r.is_error) << line << "\n" << r.error;
      for (unsigned int x = 1; x < w; ++x)
        if ((r.images[0](x, h / 2) > 127.5f) != (r.images[0](x - 1, h / 2) > 127.5f)) ++counts[k];
    }
    EXPECT_GT(counts[0], 4) << line;
    EXPECT_NEAR(counts[0], counts[1], 1) << line;
  }
}

// A scene drawn at any size, the same picture at every size: a sky that
// darkens upwards with fine ripples, a lit disc with a soft edge, a dark red
// object with sharp edges, a ground of greens and browns with waves of
// texture, coarse and fine (a period of a fortieth of the width), and a dark
// face-like blot with two light eyes; values 20 to 240.
Kelm<float> scene(unsigned int W, unsigned int H) {
  Kelm<float> img(W, H, 1, 3);
  for (unsigned int y = 0; y < H; ++y)
    for (unsigned int x = 0; x < W; ++x) {
      const double u = (x + 0.5) / W, v = (y + 0.5) / H;
      const double t = 0.5 + 0.25 * std::sin(40 * u + 9 * std::sin(23 * v)) + 0.25 * std::sin(31 * v - 17 * u) +
                       0.3 * std::sin(250 * u + 5 * std::sin(60 * v)) * std::sin(170 * v);
      const double ripple = 12 * std::sin(200 * u + 60 * v) * std::sin(90 * v);
      double r = 90 + 80 * v + ripple, g = 130 + 70 * v + ripple, b = 200 + 20 * v + ripple;
      if (v >= 0.55) {
        r = 70 + 60 * u + 50 * t;
        g = 90 + 40 * (1 - u) + 60 * t;
        b = 30 + 30 * t;
      }
      const double d = std::hypot(u - 0.3, (v - 0.35) * H / W), k = std::min(1.0, std::max(0.0, (0.16 - d) / 0.03));
      r += (240 - r) * k;
      g += (200 - g) * k;
      b += (120 - b) * k;
      if (u > 0.62 && u < 0.8 && v > 0.3 && v < 0.85) {
        r = 120 + 40 * t;
        g = 25;
        b = 35;
      }
      if (std::hypot(u - 0.45, (v - 0.7) * H / W) < 0.06) {
        const bool eye = std::hypot(u - 0.43, (v - 0.68) * H / W) < 0.012 || std::hypot(u - 0.47, (v - 0.68) * H / W) < 0.012;
        r = g = b = eye ? 230 : 50;
      }
      const double values[3] = {r, g, b};
      for (unsigned int c = 0; c < 3; ++c) img(x, y, 0, c) = static_cast<float>(std::min(240.0, std::max(20.0, values[c])));
    }
  return img;
}

// The filters whose sizes follow the picture give, at their defaults, the
// same picture at two sizes: the result on the scene at 640 x 426, brought
// down to 320 x 213, differs from the result at 320 x 213 by much less than
// the filter changes the scene. (Sizes in pixels fail this: tiles of 12
// pixels are half as large on the larger scene, a shift of 4 pixels half as
// far.) Left out: the filters that draw their strokes or displacements from
// noise per pixel (coloured pencils, oil painting, frosted glass), region
// outlines (the boundaries between equal regions land on other pixels) and
// isophotes (lines one pixel wide at any size).
TEST(LibraryFilters, SizesThatFollowThePictureLookTheSameAtTwoSizes) {
  Runner runner(nullptr, true);
  const Kelm<float> small = scene(320, 213), large = scene(640, 426);
  const char* const commands[] = {
      "nx_mosaic", "nx_stained_glass", "nx_halftone", "nx_watercolour", "nx_pencil", "nx_charcoal", "nx_hatching",
      "nx_cartoon", "nx_engraving", "nx_woodcut", "nx_ridgelines", "nx_glow", "nx_adaptive_threshold",
      "nx_tone_mapping", "nx_retro_palette", "nx_neon_edges", "nx_old_print", "nx_displace", "nx_glass_tiles",
      "nx_chromatic_aberration", "nx_lens_blur", "nx_crt", "nx_motion_blur", "nx_glitch", "nx_vhs", "nx_tilt_shift",
      "nx_local_normalize", "nx_dehaze", "nx_shadows_highlights", "nx_soft_skin", "nx_frame_mat", "nx_pixelate",
      "nx_frame", "nx_wave"};
  for (const char* command : commands) {
    const std::string line = defaults_line(command);
    const Run_result a = run_filter(runner, line, small), b = run_filter(runner, line, large);
    ASSERT_FALSE(a.is_error) << line << "\n" << a.error;
    ASSERT_FALSE(b.is_error) << line << "\n" << b.error;
    const double change = mean_difference(a.images[0], small),
                 apart = mean_difference(a.images[0], b.images[0].get_resize(320, 213, 1, 3, 2));
    EXPECT_LT(apart, 0.4 * change) << line;
  }
}

// A Kuwahara painting keeps a face: at its defaults the two light eyes of
// the scene's dark face (a hundredth of the width across) stay light at both
// sizes. (A radius of 4 pixels, the former default, takes them down to the
// grey of their surroundings on the smaller scene.)
TEST(LibraryFilters, KuwaharaKeepsTheEyesOfAFace) {
  Runner runner(nullptr, true);
  for (const unsigned int width : {267U, 534U}) {
    const unsigned int height = width * 2 / 3;
    const Run_result r = run_filter(runner, defaults_line("nx_kuwahara"), scene(width, height));
    ASSERT_FALSE(r.is_error) << r.error;
    const Kelm<float>& out = r.images[0];
    const auto at = [&](double u, double v) {
      return out(static_cast<unsigned int>(u * width), static_cast<unsigned int>(v * height), 0, 0);
    };
    EXPECT_GT(at(0.43, 0.68), 180) << width;  // the eyes, 230 on the scene
    EXPECT_GT(at(0.47, 0.68), 180) << width;
    EXPECT_LT(at(0.45, 0.72), 80) << width;  // the face between them, 50
  }
}

// The histogram's default scale shows the distribution of a picture whose
// upper half is black: the luma curve over the whole picture, of a lower
// half of even levels 20 to 235 with a bump around 150, reaches more than
// half the panel's height away from the black spike (on a linear scale the
// spike's 128 x 256 pixels flatten the rest under a tenth of it).
TEST(LibraryFilters, HistogramShowsTheDistributionUnderASpike) {
  Runner runner(nullptr, true);
  Kelm<float> picture(256, 256, 1, 3, 0.0f);
  for (unsigned int y = 128; y < 256; ++y)
    for (unsigned int x = 0; x < 256; ++x)
      for (unsigned int c = 0; c < 3; ++c)
        picture(x, y, 0, c) = static_cast<float>(x < 128 ? 20 + x * 215 / 127 : 150 + ((x * 7 + y * 3) % 31) - 15);
  std::vector<std::string> values;
  for (const Entry& e : filter_entries())
    if (e.command == "nx_histogram_graph") values = parameter_values(e, library_entries::defaults);
  ASSERT_EQ(values.size(), 6U);
  values[0] = "1";  // luma
  values[1] = "4";  // over the whole picture
  values[4] = "1";  // lines
  // The height of the curve (its light pixels) above the levels from 10 up,
  // as a share of the panel.
  const auto height = [&](const std::vector<std::string>& v) {
    const Run_result r = run_filter(runner, command_line("nx_histogram_graph", v), picture);
    EXPECT_FALSE(r.is_error) << r.error;
    if (r.is_error) return 0.0;
    const Kelm<float>& out = r.images[0];
    unsigned int top = out.height;
    for (unsigned int x = 11; x < out.width; ++x)
      for (unsigned int y = 0; y < out.height; ++y)
        if (out(x, y, 0, 0) > 200 && out(x, y, 0, 1) > 200 && out(x, y, 0, 2) > 200) {
          top = std::min(top, y);
          break;
        }
    return double(out.height - top) / out.height;
  };
  EXPECT_GT(height(values), 0.5);
  values[3] = "0";
  EXPECT_LT(height(values), 0.1);
}

// Dithering keeps the tone with its levels only. A flat grey of 64 (t =
// 64/255) through the Bayer 8x8 pattern of two levels: white where the
// pattern's threshold (v + 0.5) / 64 is at least 1 - t, that is for v of 48
// to 63: a quarter of the pixels exactly. Error diffusion keeps the mean.
TEST(LibraryFilters, DitheringKeepsTheToneWithItsLevels) {
  Runner runner(nullptr, true);
  const Kelm<float> grey(32, 32, 1, 3, 64.0f);
  auto count = [](const Kelm<float>& img, float v) {
    unsigned int n = 0;
    for (kelm_library::uint64 l = 0; l < img.size(); ++l) n += img[l] == v;
    return n;
  };
  Run_result r = run_filter(runner, "v -99 nx_dither_ordered 2,2,0,1", grey);
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(count(r.images[0], 255.0f), 32U * 32 * 3 / 4);
  EXPECT_EQ(count(r.images[0], 0.0f), 32U * 32 * 3 * 3 / 4);
  r = run_filter(runner, "v -99 nx_dither_ordered 1,4,1,1", smooth_picture());
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(count(r.images[0], 0) + count(r.images[0], 85) + count(r.images[0], 170) + count(r.images[0], 255),
            r.images[0].size());
  r = run_filter(runner, "v -99 nx_dither_diffusion 2,0,100,1", grey);
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(count(r.images[0], 0) + count(r.images[0], 255), r.images[0].size());
  double mean = 0;
  for (kelm_library::uint64 l = 0; l < r.images[0].size(); ++l) mean += r.images[0][l];
  EXPECT_NEAR(mean / r.images[0].size(), 64, 4);
}

// The repair filters undo what they are for, on a smooth picture: dark dots
// and a dark vertical scratch are filled in from around, salt and pepper
// are removed, a blurred step is brought closer to the step, noise is
// lowered, and the steps of a coarsely quantized ramp are smoothed.
TEST(LibraryFilters, RepairFiltersRemoveTheirDefects) {
  Runner runner(nullptr, true);
  const Kelm<float> clean = smooth_picture();
  Kelm<float> spotted = clean, scratched = clean, speckled = clean, noisy = clean;
  const int dots[][2] = {{10, 8}, {30, 20}, {40, 6}};
  for (const auto& d : dots)
    for (int y = d[1] - 1; y <= d[1] + 1; ++y)
      for (int x = d[0] - 1; x <= d[0] + 1; ++x)
        for (unsigned int c = 0; c < 3; ++c) spotted(x, y, 0, c) = 10;
  for (unsigned int y = 0; y < 32; ++y)
    for (unsigned int c = 0; c < 3; ++c) scratched(21, y, 0, c) = 15;
  for (unsigned int l = 0; l < 40; ++l)
    for (unsigned int c = 0; c < 3; ++c) speckled((l * 17) % 48, (l * 7) % 32, 0, c) = l % 2 ? 255.0f : 0.0f;
  for (kelm_library::uint64 l = 0; l < noisy.size(); ++l)
    noisy[l] += static_cast<float>(24 * std::fmod(std::fabs(std::sin(l * 12.9898) * 43758.5453), 1.0) - 12);
  const struct {
    const char* line;
    const Kelm<float>* input;
    double before_factor;  // the result's mean difference to the clean picture is below this share of the input's
  } cases[] = {
      {"nx_remove_spots 5,35,0,0", &spotted, 0.2},
      {"nx_remove_scratches 0,1,20,25,0,0", &scratched, 0.2},
      {"nx_despeckle 3,20,1", &speckled, 0.2},
      {"nx_denoise_patch 10,20,5,6", &noisy, 0.7},
      {"nx_denoise_wavelet 5,4,150", &noisy, 0.7},
      {"nx_denoise_anisotropic 40,0.6,0.5,1,1.5", &noisy, 0.7},
  };
  for (const auto& k : cases) {
    const Run_result r = run_filter(runner, std::string("v -99 ") + k.line, *k.input);
    ASSERT_FALSE(r.is_error) << k.line << "\n" << r.error;
    EXPECT_LT(mean_difference(r.images[0], clean), k.before_factor * mean_difference(*k.input, clean)) << k.line;
  }
  // Nothing to repair: the spots and scratches filters leave the smooth picture alone.
  for (const char* line : {"v -99 nx_remove_spots 5,35,2,0", "v -99 nx_remove_scratches 0,1,20,25,2,0"}) {
    const Run_result r = run_filter(runner, line, clean);
    ASSERT_FALSE(r.is_error) << line << "\n" << r.error;
    EXPECT_EQ(max_difference(r.images[0], clean), 0) << line;
  }
  // A step blurred (deviation 1.2) and deblurred with that radius.
  Kelm<float> step(48, 8, 1, 1);
  for (unsigned int y = 0; y < 8; ++y)
    for (unsigned int x = 0; x < 48; ++x) step(x, y) = x < 24 ? 60.0f : 190.0f;
  Run_result blurred = run_filter(runner, "v -99 blur 1.2,1", step);
  ASSERT_FALSE(blurred.is_error) << blurred.error;
  const Run_result deblurred = run_filter(runner, "v -99 nx_deblur 1.2,40,0", blurred.images[0]);
  ASSERT_FALSE(deblurred.is_error) << deblurred.error;
  EXPECT_LT(mean_difference(deblurred.images[0], step), 0.6 * mean_difference(blurred.images[0], step));
  // A ramp of 2 levels per pixel rounded to steps of 16 (bands that the
  // threshold of 20 takes for bands, not for edges).
  Kelm<float> ramp(96, 8, 1, 1), banded(96, 8, 1, 1);
  for (unsigned int y = 0; y < 8; ++y)
    for (unsigned int x = 0; x < 96; ++x) {
      ramp(x, y) = 30.0f + 2 * x;
      banded(x, y) = 16 * std::floor(ramp(x, y) / 16 + 0.5f);
    }
  const Run_result debanded = run_filter(runner, "v -99 nx_deband 8,20,0,1", banded);
  ASSERT_FALSE(debanded.is_error) << debanded.error;
  Kelm<float> inner_result = debanded.images[0].get_crop(16, 0, 79, 7, 0), inner_ramp = ramp.get_crop(16, 0, 79, 7, 0),
              inner_banded = banded.get_crop(16, 0, 79, 7, 0);
  EXPECT_LT(mean_difference(inner_result, inner_ramp), 0.5 * mean_difference(inner_banded, inner_ramp));
}

// Dust is grey: of two dots of the same brightness on a flat greyish
// ground, the grey one is a spot and goes, the red one (more colourful than
// the ground) is the picture's own detail and stays.
TEST(LibraryFilters, SpotsMoreColourfulThanTheirGroundStay) {
  Runner runner(nullptr, true);
  Kelm<float> picture(48, 32, 1, 3);
  const float ground[3] = {150, 130, 110}, grey[3] = {60, 60, 60}, red[3] = {140, 30, 0};
  for (unsigned int y = 0; y < 32; ++y)
    for (unsigned int x = 0; x < 48; ++x)
      for (unsigned int c = 0; c < 3; ++c) picture(x, y, 0, c) = ground[c];
  for (int y = 15; y <= 17; ++y)
    for (int x = 0; x < 3; ++x)
      for (unsigned int c = 0; c < 3; ++c) picture(12 + x, y, 0, c) = grey[c], picture(34 + x, y, 0, c) = red[c];
  const Run_result r = run_filter(runner, "v -99 nx_remove_spots 5,35,0,0", picture);
  ASSERT_FALSE(r.is_error) << r.error;
  for (unsigned int c = 0; c < 3; ++c) {
    EXPECT_NEAR(r.images[0](13, 16, 0, c), ground[c], 2) << "grey dot, channel " << c;
    EXPECT_EQ(r.images[0](35, 16, 0, c), red[c]) << "red dot, channel " << c;
  }
}

// On a steep smooth ramp (its spread above a fifth of the spots' contrast)
// a spot is judged by its depth below the ground's darkest pixel around,
// here a little over half its contrast: enough for a round dot, which goes,
// while a thin upright line as deep (a detail drawn out along the picture)
// stays.
TEST(LibraryFilters, RoundSpotsOnARampGoWhereThinOnesAsDeepStay) {
  Runner runner(nullptr, true);
  Kelm<float> picture(48, 32, 1, 3);
  const auto ramp = [](int x) { return 10.0f + 5.0f * x; };
  for (unsigned int y = 0; y < 32; ++y)
    for (unsigned int x = 0; x < 48; ++x)
      for (unsigned int c = 0; c < 3; ++c) picture(x, y, 0, c) = ramp(x);
  for (int d = -1; d <= 1; ++d)
    for (int e = -1; e <= 1; ++e)
      for (unsigned int c = 0; c < 3; ++c) picture(16 + d, 16 + e, 0, c) = ramp(16) - 52;
  for (int e = -2; e <= 2; ++e)
    for (unsigned int c = 0; c < 3; ++c) picture(32, 16 + e, 0, c) = ramp(32) - 52;
  const Run_result r = run_filter(runner, "v -99 nx_remove_spots 5,35,0,0", picture);
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_NEAR(r.images[0](16, 16, 0, 0), ramp(16), 8) << "round dot";
  EXPECT_EQ(r.images[0](32, 16, 0, 0), ramp(32) - 52) << "thin line";
}

// Colour transfer from a second layer of one colour: the spreads of the
// model are 0, so every pixel takes the model's colour (at full strength,
// no brightness kept); the model's layer comes back as it was. With one
// layer, the first model is taken.
TEST(LibraryFilters, ColourTransferTakesTheColoursOfTheSecondLayer) {
  Runner runner(nullptr, true);
  nuxa::Images<float> images;
  images.insert(smooth_picture());
  images.insert(Kelm<float>(20, 10, 1, 3, 0.0f));
  for (unsigned int y = 0; y < 10; ++y)
    for (unsigned int x = 0; x < 20; ++x) {
      images[1](x, y, 0, 0) = 200;
      images[1](x, y, 0, 1) = 60;
      images[1](x, y, 0, 2) = 30;
    }
  const Kelm<float> model = images[1];
  const Run_result r = runner.run((std::string(library_entries::environment()) + "v -99 nx_colour_transfer 0,100,0").c_str(),
                                  images, {"name(a)", "name(b)"});
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_TRUE(nuxa_test::same(r.images[1], model));
  const float expected[3] = {200, 60, 30};
  for (unsigned int c = 0; c < 3; ++c)
    for (unsigned int y = 0; y < 32; y += 5)
      for (unsigned int x = 0; x < 48; x += 5) EXPECT_NEAR(r.images[0](x, y, 0, c), expected[c], 1.0) << x << "," << y << "," << c;
  const Run_result one = run_filter(runner, "v -99 nx_colour_transfer 0,100,0", smooth_picture());
  ASSERT_FALSE(one.is_error) << one.error;
  ASSERT_EQ(one.images.width, 1U);
  EXPECT_TRUE(differs(one.images[0], smooth_picture()));
}

// JPEG blocks: at quality 95 without chroma subsampling the smooth picture
// comes back within a few levels; at quality 1 every coefficient but the
// mean of a gentle ramp rounds to 0, so each 8x8 block is flat.
TEST(LibraryFilters, JpegBlocksRoundTheCosineCoefficients) {
  Runner runner(nullptr, true);
  const Kelm<float> input = smooth_picture();
  Run_result r = run_filter(runner, "v -99 nx_jpeg_blocks 95,0", input);
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_LE(max_difference(r.images[0], input), 6);
  EXPECT_LE(mean_difference(r.images[0], input), 1.5);
  Kelm<float> ramp(32, 16, 1, 1);
  for (unsigned int y = 0; y < 16; ++y)
    for (unsigned int x = 0; x < 32; ++x) ramp(x, y) = 100.0f + x + 0.5f * y;
  r = run_filter(runner, "v -99 nx_jpeg_blocks 1,0", ramp);
  ASSERT_FALSE(r.is_error) << r.error;
  for (unsigned int by = 0; by < 2; ++by)
    for (unsigned int bx = 0; bx < 4; ++bx)
      for (unsigned int y = 0; y < 8; ++y)
        for (unsigned int x = 0; x < 8; ++x)
          EXPECT_NEAR(r.images[0](8 * bx + x, 8 * by + y), r.images[0](8 * bx, 8 * by), 1e-3) << bx << "," << by;
}

// Edge filters on a vertical step (60 left of x = 16, 190 from it) find it
// there and nothing elsewhere; a flat picture has no edges.
TEST(LibraryFilters, EdgeFiltersFindAStepAndNothingElse) {
  Runner runner(nullptr, true);
  Kelm<float> step(32, 12, 1, 1), flat(32, 12, 1, 1, 128.0f);
  for (unsigned int y = 0; y < 12; ++y)
    for (unsigned int x = 0; x < 32; ++x) step(x, y) = x < 16 ? 60.0f : 190.0f;
  const struct {
    const char* line;
    unsigned int x0, x1;  // the columns where the edge may be drawn
  } cases[] = {
      {"nx_edges_gradient 1,0,500,0,0", 15, 16},
      {"nx_edges_hysteresis 0.5,1.5,4,1,0", 15, 16},
      {"nx_edges_laplacian 1,4,1,0", 15, 16},
      {"nx_morpho_outline 3,0,200,0,0", 14, 17},
  };
  for (const auto& k : cases) {
    Run_result r = run_filter(runner, std::string("v -99 ") + k.line, step);
    ASSERT_FALSE(r.is_error) << k.line << "\n" << r.error;
    const Kelm<float>& e = r.images[0];
    float on_edge = 0;
    for (unsigned int y = 0; y < 12; ++y)
      for (unsigned int x = 0; x < 32; ++x) {
        if (x >= k.x0 && x <= k.x1) on_edge = std::max(on_edge, e(x, y));
        else EXPECT_EQ(e(x, y), 0) << k.line << " at " << x << "," << y;
      }
    EXPECT_GT(on_edge, 100) << k.line;
    r = run_filter(runner, std::string("v -99 ") + k.line, flat);
    ASSERT_FALSE(r.is_error) << k.line << "\n" << r.error;
    EXPECT_EQ(max_difference(r.images[0], Kelm<float>(32, 12, 1, 1, 0.0f)), 0) << k.line << " (flat)";
  }
}

}  // namespace
