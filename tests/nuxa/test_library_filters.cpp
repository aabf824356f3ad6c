// The filters of the script library: every #@gui entry of the embedded
// library text is read as the dialog reads it (entry lines, continuation
// lines, parameter declarations), its command and preview command are run
// through the interpreter with the default, the lowest and the highest
// parameter values, and a few filters are checked value by value. Also the
// two pictures of the preview: gui_error_preview and gui_preview.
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

#include "tests/nuxa/run_helper.h"

namespace {

using kelm_library::Kelm;
using nuxa_test::Run_result;
using nuxa_test::Runner;

struct Declaration {
  std::string name, type, arguments;  // type in lower case, without the no-preview mark
};

struct Entry {
  std::string name, command, preview, parameters;
  std::vector<Declaration> declarations;
  bool is_whole = false;  // the declarations take the whole parameter text
};

std::string trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Parameter declarations: name '=' type, then arguments in (), [] or {},
// each followed by one separator character. is_whole tells whether the scan
// read the text to its end.
std::vector<Declaration> parse_declarations(const std::string& text, bool* is_whole = nullptr) {
  std::vector<Declaration> result;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t eq = text.find('=', pos);
    if (eq == std::string::npos) break;
    std::size_t t = eq + 1;
    while (t < text.size() && (std::isalpha(static_cast<unsigned char>(text[t])) || text[t] == ' ' || text[t] == '_'))
      ++t;
    if (t >= text.size()) break;
    const char open = text[t], close = open == '(' ? ')' : open == '[' ? ']' : open == '{' ? '}' : 0;
    if (!close) break;
    const std::size_t end = text.find(close, t + 1);
    if (end == std::string::npos) break;
    Declaration d;
    d.name = trim(text.substr(pos, eq - pos));
    std::string type;
    for (std::size_t l = eq + 1; l < t; ++l)
      if (text[l] != ' ') type += static_cast<char>(std::tolower(static_cast<unsigned char>(text[l])));
    if (!type.empty() && type[0] == '_') type.erase(0, 1);
    d.type = type;
    d.arguments = trim(text.substr(t + 1, end - t - 1));
    result.push_back(d);
    pos = end + 2;
  }
  if (is_whole) *is_whole = pos >= text.size();
  return result;
}

// The #@gui entries of a definitions text (lines of any language but
// localized ones; folder lines have no command and are left out).
std::vector<Entry> parse_entries(const char* text) {
  std::vector<Entry> entries;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 6, "#@gui ") != 0) continue;
    const std::string body = line.substr(6);
    if (!body.empty() && body[0] == ':') {
      if (!entries.empty()) entries.back().parameters += " " + trim(body.substr(1));
      continue;
    }
    char name[256] = {0}, command[1024] = {0}, preview[256] = {0};
    static char parameters[65534];
    parameters[0] = 0;
    const int n = std::sscanf(body.c_str(), " %255[^:]: %1023[^,]%*c %255[^,]%*c %65533[^\n]", name, command, preview,
                              parameters);
    if (n < 2) continue;
    Entry e;
    e.name = trim(name);
    e.command = trim(command);
    e.preview = trim(preview);
    const std::size_t p = e.preview.find('(');
    if (p != std::string::npos) e.preview.erase(p);
    e.parameters = trim(parameters);
    entries.push_back(e);
  }
  for (Entry& e : entries) e.declarations = parse_declarations(e.parameters, &e.is_whole);
  return entries;
}

const std::vector<Entry>& library_entries() {
  static const std::vector<Entry> entries = parse_entries(nuxa::decompress_standard_library().data);
  return entries;
}

std::vector<std::string> split_commas(const std::string& s) {
  std::vector<std::string> v;
  std::string field;
  std::istringstream in(s);
  while (std::getline(in, field, ',')) v.push_back(trim(field));
  return v;
}

enum Setting { defaults, lowest, highest };

// The values the dialog stores for a filter's parameters, for one setting;
// empty for declarations that bear no value.
std::vector<std::string> parameter_values(const Entry& e, Setting setting) {
  std::vector<std::string> values;
  for (const Declaration& d : e.declarations) {
    const std::vector<std::string> a = split_commas(d.arguments);
    char buffer[64];
    if (d.type == "float" || d.type == "int") {
      double v = 0, lo = 0, hi = 100;
      std::sscanf(d.arguments.c_str(), "%lf%*c%lf%*c%lf", &v, &lo, &hi);
      const double x = setting == defaults ? v : setting == lowest ? lo : hi;
      if (d.type == "int") std::snprintf(buffer, sizeof(buffer), "%d", static_cast<int>(std::floor(x + 0.5)));
      else std::snprintf(buffer, sizeof(buffer), "%g", x);
      values.push_back(buffer);
    } else if (d.type == "bool") {
      const std::string t = a.empty() ? std::string() : a[0];
      const bool on = !(t.empty() || t == "0" || t == "false" || t == "FALSE");
      values.push_back((setting == defaults ? on : setting == highest) ? "1" : "0");
    } else if (d.type == "button") {
      values.push_back(setting == highest ? "1" : "0");
    } else if (d.type == "choice") {
      unsigned int index = 0;
      const bool has_index = !a.empty() && std::sscanf(a[0].c_str(), "%u", &index) == 1;
      const unsigned int count = static_cast<unsigned int>(a.size()) - (has_index ? 1 : 0);
      values.push_back(std::to_string(setting == defaults ? index : setting == lowest ? 0 : count - 1));
    } else if (d.type == "text") {
      int number = 0;
      char c = 0;
      std::string t = d.arguments;
      if (std::sscanf(t.c_str(), "%d%c", &number, &c) == 2 && c == ',') t = t.substr(t.find(',') + 1);
      t = trim(t);
      if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
      values.push_back(setting == lowest ? "\"\"" : "\"" + t + "\"");
    } else if (d.type == "file" || d.type == "filein" || d.type == "fileout" || d.type == "folder") {
      values.push_back("\"\"");
    } else if (d.type == "color") {
      std::string v;
      for (std::size_t l = 0; l < a.size(); ++l)
        v += (l ? "," : "") + (setting == defaults ? a[l] : setting == lowest ? std::string("0") : std::string("255"));
      values.push_back(v);
    } else if (d.type == "value") {
      values.push_back(d.arguments);
    }
  }
  return values;
}

std::string command_line(const std::string& command, const std::vector<std::string>& values) {
  std::string line = "v -99 " + command;
  for (std::size_t l = 0; l < values.size(); ++l) line += (l ? "," : " ") + values[l];
  return line;
}

const char* const environment =
    "v - _host=gimp_gtk _input_layers=1 _output_mode=0 _output_messages=0 _preview_mode=0 _preview_width=293 "
    "_preview_height=293 ";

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

Run_result run_filter(Runner& runner, const std::string& line, const Kelm<float>& input) {
  nuxa::Images<float> images;
  images.insert(input);
  return runner.run((environment + line).c_str(), images, {"mode(normal),opacity(100),pos(0,0),name(layer)"});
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
  const std::vector<Entry>& entries = library_entries();
  unsigned int filters = 0;
  std::set<std::string> kinds, commands;
  nuxa interpreter;
  unsigned int slot = 0, position = 0;
  for (const Entry& e : entries) {
    if (e.command.compare(0, 3, "nx_") != 0) continue;
    ++filters;
    EXPECT_TRUE(commands.insert(e.command).second) << "two entries run " << e.command;
    EXPECT_TRUE(interpreter.find_command(e.command.c_str(), slot, position)) << e.command;
    EXPECT_TRUE(interpreter.find_command(e.preview.c_str(), slot, position)) << e.preview;
    EXPECT_FALSE(e.declarations.empty()) << e.name;
    // No closing bracket inside the arguments cuts a declaration short.
    EXPECT_TRUE(e.is_whole) << e.name << ": " << e.parameters;
    for (const Declaration& d : e.declarations) {
      kinds.insert(d.type);
      if (d.type == "float" || d.type == "int") {
        double v = 0, lo = 0, hi = 0;
        ASSERT_EQ(std::sscanf(d.arguments.c_str(), "%lf,%lf,%lf", &v, &lo, &hi), 3) << e.name << ": " << d.name;
        EXPECT_LT(lo, hi) << e.name << ": " << d.name;
        EXPECT_TRUE(v >= lo && v <= hi) << e.name << ": " << d.name;
      }
    }
  }
  EXPECT_GE(filters, 40U);
  const char* const all[] = {"float", "int",    "bool",  "button", "choice", "text", "file",     "filein",
                             "fileout", "folder", "color", "value", "note",  "link", "separator"};
  for (const char* k : all) EXPECT_TRUE(kinds.count(k)) << "no parameter of kind " << k;
  for (const std::string& k : kinds)
    EXPECT_TRUE(std::find(std::begin(all), std::end(all), k) != std::end(all)) << "unknown kind " << k;
}

// Every filter and its preview command, at the default, lowest and highest
// values of its parameters: no error, one image of the expected size; at
// the defaults the picture changes, and the command gives the same picture
// on every run and as its preview command (random filters draw from their
// seed), so that the preview shows what Apply gives.
TEST(LibraryFilters, EveryFilterRunsAtDefaultAndExtremeValues) {
  const Kelm<float> input = test_image();
  Runner runner(nullptr, true);
  unsigned int runs = 0;
  for (const Entry& e : library_entries()) {
    if (e.command.compare(0, 3, "nx_") != 0) continue;
    for (const Setting setting : {defaults, lowest, highest}) {
      const std::vector<std::string> values = parameter_values(e, setting);
      unsigned int w = input.width, h = input.height;
      const auto rule = size_rules().find(e.command);
      if (rule != size_rules().end()) rule->second(values, w, h);
      Kelm<float> first;
      for (const std::string& command : {e.command, e.preview, e.command}) {
        const std::string line = command_line(command, values);
        const Run_result r = run_filter(runner, line, input);
        ++runs;
        ASSERT_FALSE(r.is_error) << line << "\n" << r.error;
        ASSERT_EQ(r.images.width, 1U) << line;
        const Kelm<float>& out = r.images[0];
        EXPECT_EQ(out.width, w) << line;
        EXPECT_EQ(out.height, h) << line;
        EXPECT_EQ(out.depth, 1U) << line;
        EXPECT_GE(out.spectrum, 1U) << line;
        EXPECT_TRUE(is_finite(out)) << line;
        if (setting == defaults) {
          EXPECT_TRUE(differs(out, input)) << line << ": the picture is unchanged";
          if (first.is_empty()) first = out;
          else EXPECT_TRUE(nuxa_test::same(out, first)) << line << ": another picture than the first run";
        }
        // The status text is for new parameter values only (the plasma's seed button).
        if (setting != highest) {
          EXPECT_EQ(r.status, "") << line;
        }
      }
    }
  }
  EXPECT_GE(runs, 360U);
}

// Grey with alpha and RGBA pictures, a single pixel and a tiny grey picture
// go through every filter at its defaults.
TEST(LibraryFilters, EveryFilterTakesOtherPictures) {
  Runner runner(nullptr, true);
  const Kelm<float> pictures[] = {test_image(2), test_image(4), test_image(3, 1, 1), test_image(1, 3, 2)};
  for (const Kelm<float>& input : pictures) {
    const unsigned int channels = input.spectrum;
    for (const Entry& e : library_entries()) {
      if (e.command.compare(0, 3, "nx_") != 0) continue;
      const std::vector<std::string> values = parameter_values(e, defaults);
      unsigned int w = input.width, h = input.height;
      const auto rule = size_rules().find(e.command);
      if (rule != size_rules().end()) rule->second(values, w, h);
      const std::string line = command_line(e.command, values);
      const Run_result r = run_filter(runner, line, input);
      ASSERT_FALSE(r.is_error) << line << " (" << channels << " channels)\n" << r.error;
      ASSERT_EQ(r.images.width, 1U) << line;
      EXPECT_EQ(r.images[0].width, w) << line;
      EXPECT_EQ(r.images[0].height, h) << line;
      EXPECT_GE(r.images[0].spectrum, channels) << line;
    }
  }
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
// file's picture resized to the image; a path that does not exist gives the
// fallback layer, a file that cannot be read an error.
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
      {"nx_blend_file \"" + std::string(folder) + "/none.kelm\",0,100", false},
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
  const Run_result r = run_filter(runner, "v -99 nx_blend_file \"" + bad_path + "\",0,100", input);
  EXPECT_TRUE(r.is_error);
  std::remove(bad_path.c_str());
  std::remove(picture_path.c_str());
  rmdir(folder);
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

}  // namespace
