// The repair filters of the script library on real photographs (those that
// Debian's python3-skimage ships, grey and colour, beyond the three the
// filters were first tuned on; the tests skip without them). At their
// defaults the filters whose job is removing defects leave a clean
// photograph nearly unchanged, and nothing at all in its faces and on its
// highlights; and they remove the specks, scratches and impulses planted on
// it. A planted defect counts where it stands out of smooth surroundings
// (its contrast at least 60, or 40 for a scratch, six times the spread of
// the clean photograph around it and four times the spread farther out):
// those every filter must remove. On the photographs enlarged to 1200x800
// (half the 2400 pixels across that users work on): dark and light specks
// of 3 to 8 pixels, alone, in twos and threes and faint, on smooth and
// textured ground, thin scratches across the picture either way, and a
// quality-10 JPEG; and the clean photographs, which keep their own small
// details. The counts are printed with each case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kelm/io/temporary.h"
#include "tests/kelm/io/program_helpers.h"
#include "tests/nuxa/run_helper.h"
#include "tools/library_entries.h"
#include "tools/planted_damage.h"

namespace {

using kelm_library::Kelm;
using nuxa_test::Run_result;
using nuxa_test::Runner;

const std::string photo_folder = "/usr/lib/python3/dist-packages/skimage/data/";

// A rectangle of a photograph, both corners inside.
struct Box {
  int x0, y0, x1, y1;
  bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// The photographs, the parts of them that no repair may touch (the faces,
// the saucer's rim and the spoon, which shine: picked by eye), the share of
// their pixels that a repair may move visibly at 2400x1600 (a few of the
// photograph's own marks that look like dust; fewer on the deep field,
// whose faint galaxies are its subject), whether its light details are its
// subject (stars and galaxies: no setting for light dust is for it), and
// the share of its pixels that the scratch filter may move visibly away
// from planted scratches at 1200x800: more where the photograph's own
// lines are the width of a scratch there and are crossed by one (the
// tower's rods and lattice, the gaps between stones, the grain of the
// table, the tubes of the frame), which the line found fills too; and the
// share of the dark specks that stand out to go in each row of the speck
// table at 1200x800 (nine tenths on the three the filters were first tuned
// on, as before; 85 percent on the others, whose own details come closer
// to the size of dust there).
struct Photograph {
  const char* file;
  std::vector<Box> untouchable;
  double visible_share = 5e-5;
  bool is_of_light_details = false;
  double scratch_elsewhere = 1e-3;
  double speck_share = 0.85;
};

// A photograph in the names and messages of the tests: its file.
void PrintTo(const Photograph& p, std::ostream* os) { *os << p.file; }

// The three the filters were first tuned on, as they are (small specks,
// impulses, thin scratches) and enlarged, and ten more, enlarged.
const Photograph tuned_photographs[] = {
    {"astronaut.png", {{155, 20, 300, 195}}, 5e-5, false, 1e-3, 0.9},
    {"coffee.png", {{95, 285, 420, 380}, {320, 60, 410, 330}, {195, 225, 250, 300}}, 5e-5, false, 1e-3, 0.9},
    {"chelsea.png", {{30, 0, 390, 299}}, 5e-5, false, 1e-3, 0.9},
};

const Photograph photographs[] = {
    tuned_photographs[0],
    {"coffee.png", tuned_photographs[1].untouchable, 5e-5, false, 5e-3, 0.9},
    tuned_photographs[2],
    {"rocket.jpg", {}, 5e-5, false, 5e-3},
    {"motorcycle_left.png", {}, 5e-5, false, 5e-3},
    {"retina.jpg", {}},
    {"ihc.png", {}},
    {"camera.png", {}},
    {"moon.png", {}},
    {"coins.png", {}},
    {"page.png", {}},
    {"gravel.png", {}, 5e-5, false, 5e-3},
    {"hubble_deep_field.jpg", {}, 1e-5, true},
};

// The photograph read by the interpreter (grey or RGB, values 0 to 255), or
// an empty image when the file is absent.
Kelm<float> load_photograph(const char* file) {
  const std::string path = photo_folder + file;
  std::FILE* const f = std::fopen(path.c_str(), "rb");
  if (!f) return Kelm<float>();
  std::fclose(f);
  Runner runner;
  const Run_result r = runner.run(("v -99 " + path).c_str());
  return r.is_error || r.images.width != 1 ? Kelm<float>() : r.images[0];
}

using planted_damage::luma;

// The mean and the standard deviation of the luma over the square of the
// given half-size around (x, y), brute force.
void luma_spread(const Kelm<float>& img, int x, int y, int half, double& mean, double& deviation) {
  double s = 0, s2 = 0, n = 0;
  for (int v = y - half; v <= y + half; ++v)
    for (int u = x - half; u <= x + half; ++u) {
      const double l = luma(img, u, v);
      s += l;
      s2 += l * l;
      ++n;
    }
  mean = s / n;
  deviation = std::sqrt(std::max(0.0, s2 / n - mean * mean));
}

// A defect drawn on the photograph: its pixels (those it covers more than
// half) with the luma of the clean photograph there and the planted one.
struct Defect {
  std::vector<int> xs, ys;
  double contrast = 0;  // of its most covered pixel, planted luma minus clean luma
  bool counts = false;  // it stands out of smooth surroundings
};

// A defect at (x, y) of the given contrast stands out of smooth surroundings
// when its contrast is at least the least one, and the clean photograph's
// luma spreads over the 21 pixels around by at most 20 and a sixth of the
// contrast, and over the 43 pixels around by at most a quarter of it.
bool stands_out(const Kelm<float>& clean, int x, int y, double contrast, double least) {
  double mean, near_spread, far_spread;
  luma_spread(clean, x, y, 10, mean, near_spread);
  luma_spread(clean, x, y, 21, mean, far_spread);
  contrast = std::fabs(contrast);
  return contrast >= least && near_spread <= std::min(20.0, contrast / 6) && far_spread <= contrast / 4;
}

// Mixes a value into a pixel by a coverage of 0 to 1.
void cover(Kelm<float>& img, int x, int y, double coverage, double value) {
  if (x < 0 || y < 0 || x >= int(img.width) || y >= int(img.height) || coverage <= 0) return;
  for (unsigned int c = 0; c < img.spectrum; ++c)
    img(x, y, 0, c) = static_cast<float>(img(x, y, 0, c) * (1 - coverage) + value * coverage);
}

// A small generator of its own, so that the positions never change.
struct Positions {
  unsigned long long state;
  explicit Positions(unsigned long long seed) : state(seed) {}
  double next() {  // in [0, 1)
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
};

// Round specks of radius 0.7 to 2.5 with soft edges, dark (20) and bright
// (235) in turn, or only dark ones, one in each square of 48 pixels at a
// place drawn in it, so that specks stand 28 pixels apart at least (dust
// lies scattered); each is judged against the clean photograph around it.
std::vector<Defect> plant_specks(Kelm<float>& img, bool dark_only, unsigned long long seed) {
  const Kelm<float> clean = img;
  Positions p(seed);
  std::vector<Defect> specks;
  unsigned int k = 0;
  for (int gy = 0; gy + 48 <= int(img.height); gy += 48)
    for (int gx = 0; gx + 48 <= int(img.width); gx += 48, ++k) {
      const double cx = gx + 14 + 20 * p.next(), cy = gy + 14 + 20 * p.next(), r = 0.7 + 1.8 * p.next(),
                   value = dark_only || k % 2 ? 20 : 235;
      Defect d;
      for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y)
        for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x) {
          const double coverage = std::min(1.0, std::max(0.0, r + 0.5 - std::hypot(x - cx, y - cy)));
          cover(img, x, y, coverage, value);
          if (coverage > 0.5) {
            d.xs.push_back(x);
            d.ys.push_back(y);
          }
        }
      if (d.xs.empty()) continue;
      double mean, deviation;
      luma_spread(clean, int(cx + 0.5), int(cy + 0.5), 10, mean, deviation);
      d.contrast = value - mean;
      d.counts = stands_out(clean, int(cx + 0.5), int(cy + 0.5), d.contrast, 60);
      specks.push_back(d);
    }
  return specks;
}

// Impulse noise: one pixel in 200, at places drawn over the picture, black
// or white in turn; each is a defect of its own.
std::vector<Defect> plant_impulses(Kelm<float>& img, unsigned long long seed) {
  const Kelm<float> clean = img;
  Positions p(seed);
  std::vector<Defect> impulses;
  const unsigned int count = img.width * img.height / 200;
  for (unsigned int k = 0; k < count; ++k) {
    const int x = int(p.next() * img.width), y = int(p.next() * img.height);
    const double value = k % 2 ? 255 : 0;
    cover(img, x, y, 1, value);
    Defect d;
    d.xs.push_back(x);
    d.ys.push_back(y);
    d.contrast = value - luma(clean, x, y);
    d.counts = stands_out(clean, x, y, d.contrast, 60);
    impulses.push_back(d);
  }
  return impulses;
}

// A straight scratch one pixel wide from (x0, 0) to (x1, h - 1), or along
// the rows from (0, y0) to (w - 1, y1), darker (the picture times 0.35) or
// lighter (0.65 of the way to white) than the picture. Each of its pixels
// is a defect of its own.
std::vector<Defect> plant_scratch(Kelm<float>& img, double a0, double a1, bool is_vertical, bool is_dark) {
  const Kelm<float> clean = img;
  std::vector<Defect> pixels;
  const int n = is_vertical ? int(img.height) : int(img.width);
  for (int t = 0; t < n; ++t) {
    const double a = a0 + (a1 - a0) * t / (n - 1);
    const int a_low = int(std::floor(a));
    for (int k = a_low; k <= a_low + 1; ++k) {
      const int x = is_vertical ? k : t, y = is_vertical ? t : k;
      const double coverage = 1 - std::fabs(a - k), l = luma(clean, x, y);
      const double value = is_dark ? 0.35 * l : l + 0.65 * (255 - l);
      if (x < 0 || y < 0 || x >= int(img.width) || y >= int(img.height)) continue;
      for (unsigned int c = 0; c < img.spectrum; ++c) {
        const double v = img(x, y, 0, c);
        img(x, y, 0, c) = static_cast<float>(v + (is_dark ? -0.65 * v : 0.65 * (255 - v)) * coverage);
      }
      if (coverage > 0.5) {
        Defect d;
        d.xs.push_back(x);
        d.ys.push_back(y);
        d.contrast = value - l;
        d.counts = stands_out(clean, x, y, d.contrast, 40);
        pixels.push_back(d);
      }
    }
  }
  return pixels;
}

// A defect is removed when its pixels are left, on the mean, closer to the
// clean photograph than a quarter of its contrast (a repair of a textured
// place gives its own texture, not the photograph's).
bool is_removed(const Defect& d, const Kelm<float>& clean, const Kelm<float>& result) {
  double error = 0;
  for (std::size_t k = 0; k < d.xs.size(); ++k)
    error += std::fabs(luma(result, d.xs[k], d.ys[k]) - luma(clean, d.xs[k], d.ys[k]));
  return error / d.xs.size() <= std::fabs(d.contrast) / 4;
}

// How many of the defects that count were removed, of how many.
void removed_of(const std::vector<Defect>& defects, const Kelm<float>& clean, const Kelm<float>& result,
                unsigned int& removed, unsigned int& counted) {
  removed = counted = 0;
  for (const Defect& d : defects)
    if (d.counts) {
      ++counted;
      removed += is_removed(d, clean, result);
    }
}

Kelm<float> run_filter(Runner& runner, const std::string& line, const Kelm<float>& picture) {
  nuxa::Images<float> images;
  images.insert(picture);
  const Run_result r = runner.run((std::string(library_entries::environment()) + "v -99 " + line).c_str(), images,
                                  {"mode(alpha),opacity(100),pos(0,0),name(photo)"});
  EXPECT_FALSE(r.is_error) << line << "\n" << r.error;
  if (r.is_error || r.images.width != 1) return Kelm<float>();
  return r.images[0];
}

// The pixels of which some channel moved by more than the tolerance.
bool has_moved(const Kelm<float>& a, const Kelm<float>& b, int x, int y, double tolerance) {
  for (unsigned int c = 0; c < a.spectrum; ++c)
    if (!(std::fabs(a(x, y, 0, c) - b(x, y, 0, c)) <= tolerance)) return true;
  return false;
}

// The filters whose job is removing defects, at their defaults (the command
// without arguments runs them so), each with the change of a pixel that
// counts: a level, or four for those that smooth steps of a few levels
// where the picture is flat (bands, the borders of compression blocks),
// and whose grain or smoothing there stays below sight.
struct Repair_filter {
  const char* command;
  double tolerance;
};

const Repair_filter repair_filters[] = {
    {"nx_heal_defects", 1}, {"nx_remove_spots", 1}, {"nx_remove_scratches", 1}, {"nx_inpaint_mask", 1},
    {"nx_despeckle", 1},    {"nx_deband", 4},       {"nx_deblock", 4},
};

class RepairOnPhotographs : public testing::TestWithParam<Photograph> {};
class RepairOnPhotographsAsTheyAre : public testing::TestWithParam<Photograph> {};

// At its defaults, a filter moves at most a thousandth of the clean
// photograph's pixels by more than its tolerance, and none of its
// untouchable parts.
TEST_P(RepairOnPhotographsAsTheyAre, CleanPhotographStaysAsItIs) {
  const Photograph& photo = GetParam();
  const Kelm<float> clean = load_photograph(photo.file);
  if (clean.is_empty()) GTEST_SKIP() << "no " << photo_folder << photo.file << " (python3-skimage is not installed)";
  Runner runner(nullptr, true);
  for (const Repair_filter& f : repair_filters) {
    const Kelm<float> result = run_filter(runner, f.command, clean);
    ASSERT_EQ(result.width, clean.width) << f.command;
    ASSERT_EQ(result.height, clean.height) << f.command;
    ASSERT_EQ(result.spectrum, clean.spectrum) << f.command;
    unsigned int changed = 0, untouchable_changed = 0;
    for (int y = 0; y < int(clean.height); ++y)
      for (int x = 0; x < int(clean.width); ++x)
        if (has_moved(clean, result, x, y, f.tolerance)) {
          ++changed;
          for (const Box& b : photo.untouchable) untouchable_changed += b.holds(x, y);
        }
    const double share = double(changed) / (clean.width * clean.height);
    std::printf("%s on clean %s: %u pixels changed (%.3f%%)\n", f.command, photo.file, changed, 100 * share);
    EXPECT_LE(share, 0.001) << f.command << " on " << photo.file;
    EXPECT_EQ(untouchable_changed, 0U) << f.command << " on " << photo.file << ": pixels of a face or a highlight";
  }
}

// Specks, scratches or impulses planted on the photograph, then the filters
// at their defaults: nine tenths of the specks and impulses that stand out of
// smooth surroundings go, and 85 percent of the pixels of the scratches; the
// rest of the picture stays as it was but for a few pixels.
TEST_P(RepairOnPhotographsAsTheyAre, PlantedDefectsGo) {
  const Photograph& photo = GetParam();
  const Kelm<float> clean = load_photograph(photo.file);
  if (clean.is_empty()) GTEST_SKIP() << "no " << photo_folder << photo.file << " (python3-skimage is not installed)";
  Runner runner(nullptr, true);
  const double w = clean.width, h = clean.height;
  enum Specks { no_specks, dust, impulses };
  enum Scratches { no_scratches, vertical_scratches, slanted_scratches };
  const struct {
    const char* command;
    Specks specks;
    bool dark_only;  // what the filter looks for at its defaults
    Scratches scratches;
  } cases[] = {
      {"nx_heal_defects", dust, true, slanted_scratches},
      {"nx_inpaint_mask", dust, true, slanted_scratches},
      {"nx_remove_spots", dust, true, no_scratches},
      {"nx_remove_scratches", no_specks, false, vertical_scratches},
      {"nx_despeckle", impulses, false, no_scratches},
  };
  for (const auto& k : cases) {
    Kelm<float> planted = clean;
    std::vector<Defect> specks, scratches;
    if (k.specks == dust) specks = plant_specks(planted, k.dark_only, 2024);
    if (k.specks == impulses) specks = plant_impulses(planted, 2024);
    for (const bool is_dark : {true, false}) {
      if (k.dark_only && !is_dark) continue;
      std::vector<Defect> s;
      if (k.scratches == vertical_scratches) {
        s = plant_scratch(planted, w * (is_dark ? 0.31 : 0.77), w * (is_dark ? 0.33 : 0.76), true, is_dark);
      } else if (k.scratches == slanted_scratches) {  // about 30 degrees from the rows
        const double y0 = h * (is_dark ? 0.1 : 0.3);
        s = plant_scratch(planted, y0, y0 + 0.55 * w, false, is_dark);
      }
      scratches.insert(scratches.end(), s.begin(), s.end());
    }
    const Kelm<float> result = run_filter(runner, k.command, planted);
    ASSERT_EQ(result.width, clean.width) << k.command;
    unsigned int specks_removed, specks_counted, scratch_removed, scratch_counted;
    removed_of(specks, clean, result, specks_removed, specks_counted);
    removed_of(scratches, clean, result, scratch_removed, scratch_counted);
    // Pixels away from every planted defect (by more than 6) that moved.
    Kelm<float> near(clean.width, clean.height, 1, 1, 0.0f);
    for (const std::vector<Defect>* list : {&specks, &scratches})
      for (const Defect& d : *list)
        for (std::size_t l = 0; l < d.xs.size(); ++l)
          for (int y = d.ys[l] - 6; y <= d.ys[l] + 6; ++y)
            for (int x = d.xs[l] - 6; x <= d.xs[l] + 6; ++x)
              if (x >= 0 && y >= 0 && x < int(w) && y < int(h)) near(x, y) = 1;
    unsigned int moved_elsewhere = 0;
    for (int y = 0; y < int(h); ++y)
      for (int x = 0; x < int(w); ++x) moved_elsewhere += !near(x, y) && has_moved(clean, result, x, y, 1);
    std::printf("%s on planted %s: specks removed %u of %u, scratch pixels removed %u of %u, %u pixels moved elsewhere\n",
                k.command, photo.file, specks_removed, specks_counted, scratch_removed, scratch_counted, moved_elsewhere);
    if (k.specks != no_specks) {
      EXPECT_GE(specks_counted, 20U) << k.command << " on " << photo.file;
      EXPECT_GE(specks_removed, 0.9 * specks_counted) << k.command << " on " << photo.file;
    }
    if (k.scratches != no_scratches) {
      EXPECT_GE(scratch_counted, 30U) << k.command << " on " << photo.file;
      EXPECT_GE(scratch_removed, 0.85 * scratch_counted) << k.command << " on " << photo.file;
    }
    EXPECT_LE(moved_elsewhere, 0.001 * w * h) << k.command << " on " << photo.file;
  }
}

namespace pd = planted_damage;

// The photograph enlarged to 1200x800 or the given width at 3:2 (cubic),
// values kept in 0..255.
Kelm<float> enlarged(const Kelm<float>& photo, int width = 1200) {
  Kelm<float> p = photo;
  p.resize(width, width * 2 / 3, 1, -100, 5);
  for (float& v : p) v = std::min(255.0f, std::max(0.0f, v));
  return p;
}

// The share of the pixels farther than 6 from every pixel of the defects
// that a filter moved by more than the tolerance, a level unless given
// (from the damaged picture: a speck too faint on its ground to count as
// planted is no change of the filter's).
double share_moved_elsewhere(const Kelm<float>& damaged, const Kelm<float>& result,
                             const std::vector<pd::Defect>& defects, double tolerance = 1) {
  Kelm<float> near(damaged.width, damaged.height, 1, 1, 0.0f);
  for (const pd::Defect& d : defects)
    for (std::size_t l = 0; l < d.xs.size(); ++l)
      for (int y = std::max(0, d.ys[l] - 6); y <= std::min(int(damaged.height) - 1, d.ys[l] + 6); ++y)
        for (int x = std::max(0, d.xs[l] - 6); x <= std::min(int(damaged.width) - 1, d.xs[l] + 6); ++x) near(x, y) = 1;
  double moved = 0;
  for (int y = 0; y < int(damaged.height); ++y)
    for (int x = 0; x < int(damaged.width); ++x) moved += !near(x, y) && has_moved(damaged, result, x, y, tolerance);
  return moved / (double(damaged.width) * damaged.height);
}

// The groups of planted specks of a table, each with its share to go.
struct Speck_row {
  const char* name;
  std::function<bool(const pd::Defect&)> holds;
  double share;  // of them gone (0: the photograph's share of the dark ones, 70 percent of the light)
};

const Speck_row speck_rows[] = {
    {"3 to 4 pixels", [](const pd::Defect& d) { return d.stands_out() && d.size < 5; }, 0},
    {"5 to 6 pixels", [](const pd::Defect& d) { return d.stands_out() && d.size >= 5 && d.size < 7; }, 0},
    {"7 to 8 pixels", [](const pd::Defect& d) { return d.stands_out() && d.size >= 7; }, 0},
    {"alone", [](const pd::Defect& d) { return d.stands_out() && d.cluster == 1; }, 0},
    {"in twos", [](const pd::Defect& d) { return d.stands_out() && d.cluster == 2; }, 0},
    {"in threes", [](const pd::Defect& d) { return d.stands_out() && d.cluster == 3; }, 0},
    {"on smooth ground", [](const pd::Defect& d) { return d.stands_out() && d.ground <= 4; }, 0},
    {"on textured ground", [](const pd::Defect& d) { return d.stands_out() && d.ground > 4; }, 0},
    {"faint, on smooth ground", [](const pd::Defect& d) { return d.depth() >= 20 && d.depth() < 40 && d.ground <= 2; },
     0.6},
};

// How many of the specks of a row a result took away, of how many.
void gone_of(const Speck_row& row, const std::vector<pd::Defect>& specks, const Kelm<float>& clean,
             const Kelm<float>& result, unsigned int& gone, unsigned int& counted) {
  gone = counted = 0;
  for (const pd::Defect& d : specks)
    if (row.holds(d)) {
      ++counted;
      gone += pd::is_gone(d, clean, result);
    }
}

// Specks of 3 to 8 pixels across, one in each square of 64 pixels or two or
// three close together (half a diameter to one apart), dark (dust on a
// print) and light (on a negative): at their defaults the filters that
// remove spots take away nine tenths of the dark ones that stand out of
// their ground (by 40 levels and six times its spread) on the three
// photographs they were first tuned on and 85 percent on the others, in
// each row of the table of 10 specks or more: by size, alone, in twos and
// threes, on smooth and on textured ground (halved, the photographs' own
// details come close to the size of dust and a speck's ground is busier:
// bench/repair_damage measures the 95 percent at 2400 pixels across); and
// three fifths of the
// faint ones on smooth ground (by 20 to 40 levels, rows of 5 or more),
// which show as plainly but are told less surely from the dots of the
// picture itself; the rest of the picture stays visibly as it was but for
// a thousandth of its pixels. The light specks are left to the filters'
// Bright setting, which takes 70 percent of them; the defaults take none.
TEST_P(RepairOnPhotographs, PlantedSpecksOfUpToEightPixelsGo) {
  const Photograph& photo = GetParam();
  const Kelm<float> native = load_photograph(photo.file);
  if (native.is_empty()) GTEST_SKIP() << "no " << photo_folder << photo.file << " (python3-skimage is not installed)";
  const Kelm<float> clean = enlarged(native);
  const struct {
    const char* command;
    bool is_dark;  // the specks planted
    bool takes;    // the command is to take them
  } cases[] = {
      {"nx_heal_defects", true, true},           {"nx_remove_spots", true, true},
      {"nx_inpaint_mask", true, true},           {"nx_heal_defects 8,30,1,15,1", false, true},
      {"nx_remove_spots 8,35,1", false, true},   {"nx_heal_defects", false, false},
      {"nx_remove_spots", false, false},         {"nx_inpaint_mask", false, false},
  };
  Runner runner(nullptr, true);
  for (const bool is_dark : {true, false}) {
    Kelm<float> specked = clean;
    const std::vector<pd::Defect> specks = pd::plant_specks(specked, 64, 3, 8, 2024, is_dark);
    // (dark dust on the deep field's black sky does not show)
    if (is_dark && photo.is_of_light_details) continue;
    const std::size_t standing_out = std::count_if(specks.begin(), specks.end(), [](const pd::Defect& d) {
      return d.stands_out();
    });
    EXPECT_GE(standing_out, 10U) << photo.file;
    for (const auto& k : cases) {
      if (k.is_dark != is_dark || (!is_dark && k.takes && photo.is_of_light_details)) continue;
      const Kelm<float> result = run_filter(runner, k.command, specked);
      ASSERT_EQ(result.width, clean.width) << k.command;
      const char* const kind = is_dark ? "dark" : "light";
      for (const Speck_row& row : speck_rows) {
        unsigned int counted, gone;
        gone_of(row, specks, clean, result, gone, counted);
        std::printf("%s on %s, %s specks %s: %u of %u gone\n", k.command, photo.file, kind, row.name, gone, counted);
        // (Bright, on a positive, is held to 70 percent: the picture's own
        // catchlights and glints make a light speck's ground busier)
        const double share = row.share ? row.share : is_dark ? photo.speck_share : 0.7;
        if (!k.takes) {
          EXPECT_EQ(gone, 0U) << k.command << " on " << photo.file << ", " << kind << " specks " << row.name;
        } else if (counted >= (row.share ? 5U : 10U)) {
          EXPECT_GE(gone, share * counted) << k.command << " on " << photo.file << ", " << kind << " specks "
                                           << row.name;
        }
      }
      const double elsewhere = share_moved_elsewhere(specked, result, specks, pd::visible);
      std::printf("%s on %s: %.3f%% of the pixels moved visibly elsewhere\n", k.command, photo.file, 100 * elsewhere);
      // (Bright on a positive takes its highlights too: it is for negatives)
      if (is_dark) {
        EXPECT_LE(elsewhere, 0.001) << k.command << " on " << photo.file;
      }
    }
  }
}

// The photograph enlarged to 2400x1600, the size users work at, keeps its
// own details, dark and light (the moon's craters, the holes and slots of a
// motorcycle, the windows of a building, a coin's relief, the gaps between
// stones, the deep field's galaxies): the filters that look for defects at
// their defaults move visibly (by more than 10 levels) at most the
// photograph's share of its pixels. (Halved, the smallest of those details
// are the size of dust.)
TEST_P(RepairOnPhotographs, CleanPhotographKeepsItsDetails) {
  const Photograph& photo = GetParam();
  const Kelm<float> native = load_photograph(photo.file);
  if (native.is_empty()) GTEST_SKIP() << "no " << photo_folder << photo.file << " (python3-skimage is not installed)";
  const Kelm<float> clean = enlarged(native, 2400);
  Runner runner(nullptr, true);
  for (const char* command : {"nx_heal_defects", "nx_remove_spots", "nx_inpaint_mask", "nx_remove_scratches"}) {
    const Kelm<float> result = run_filter(runner, command, clean);
    ASSERT_EQ(result.width, clean.width) << command;
    const double share = pd::share_changed(clean, result, pd::visible);
    std::printf("%s on clean %s at 2400x1600: %.4f%% of the pixels moved visibly\n", command, photo.file, 100 * share);
    EXPECT_LE(share, photo.visible_share) << command << " on " << photo.file;
  }
}

// Eight scratches from the top to the bottom, 1.5 to 3 pixels wide,
// slanting by up to 11 pixels, dark and light in turn, or as many from the
// left to the right: the scratch filter set to their direction (Vertical,
// its default, or Horizontal) leaves damaged (more than 10 levels off, or
// three times the spread of a textured ground) at most 15 percent of the
// pixels they damaged, and the rest of the picture visibly as it was but
// for a thousandth (the lines found run over the whole picture: where they
// cross the picture's own dark details, these are filled too, by a level
// or a few).
TEST_P(RepairOnPhotographs, PlantedScratchesGo) {
  const Photograph& photo = GetParam();
  const Kelm<float> native = load_photograph(photo.file);
  if (native.is_empty()) GTEST_SKIP() << "no " << photo_folder << photo.file << " (python3-skimage is not installed)";
  const Kelm<float> clean = enlarged(native);
  Runner runner(nullptr, true);
  for (const bool is_horizontal : {false, true}) {
    Kelm<float> scratched = clean;
    const std::vector<pd::Defect> scratches = pd::plant_scratches(scratched, is_horizontal);
    const char* const command = is_horizontal ? "nx_remove_scratches 1" : "nx_remove_scratches";
    const Kelm<float> result = run_filter(runner, command, scratched);
    ASSERT_EQ(result.width, clean.width);
    double damaged = 0, left = 0;
    for (const pd::Defect& d : scratches) {
      damaged += d.xs.size();
      left += pd::left_damaged(d, clean, result);
    }
    const double elsewhere = share_moved_elsewhere(scratched, result, scratches, pd::visible);
    std::printf("%s on %s: %.0f of %.0f damaged pixels left, %.3f%% of the pixels moved elsewhere\n", command,
                photo.file, left, damaged, 100 * elsewhere);
    EXPECT_GE(damaged, 4000) << command << " on " << photo.file;
    EXPECT_LE(left, 0.15 * damaged) << command << " on " << photo.file;
    EXPECT_LE(elsewhere, photo.scratch_elsewhere) << command << " on " << photo.file;
  }
}

// The photograph saved as a JPEG of quality 10 and read back: its blocks
// show (the steps across the borders of the blocks of 8 are twice those
// beside them, or more) and JPEG artefact removal at its defaults brings
// that ratio to 1.5 or less, and the picture closer to the photograph.
TEST_P(RepairOnPhotographs, JpegBlocksGo) {
  const Photograph& photo = GetParam();
  const Kelm<float> native = load_photograph(photo.file);
  if (native.is_empty()) GTEST_SKIP() << "no " << photo_folder << photo.file << " (python3-skimage is not installed)";
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  const Kelm<float> clean = enlarged(native);
  Kelm<float> blocky;
  {
    kelm_library::kelm::Exception_mode_scope quiet(0);
    kelm_library::kelm::Temporary_file jpeg(".jpg");
    clean.save_jpeg(nullptr, jpeg.name(), 10);
    blocky.load(jpeg.name());
  }
  ASSERT_EQ(blocky.width, clean.width);
  blocky.channels(0, int(clean.spectrum) - 1);
  Runner runner(nullptr, true);
  const Kelm<float> result = run_filter(runner, "nx_deblock", blocky);
  ASSERT_EQ(result.width, clean.width);
  const double before = pd::block_edge_ratio(blocky), after = pd::block_edge_ratio(result);
  std::printf("nx_deblock on %s at quality 10: block-edge ratio %.2f to %.2f (clean %.2f), %.2f to %.2f levels off\n",
              photo.file, before, after, pd::block_edge_ratio(clean), pd::mean_difference(blocky, clean),
              pd::mean_difference(result, clean));
  EXPECT_GE(before, 2.0) << photo.file;
  EXPECT_LE(after, 1.5) << photo.file;
  EXPECT_LT(pd::mean_difference(result, clean), pd::mean_difference(blocky, clean)) << photo.file;
}

// A flat grey ground of the given value with a fine noise of about the
// given deviation (the sum of three draws), in three channels.
Kelm<float> flat_ground(int width, int height, double value, double deviation, unsigned long long seed) {
  pd::Generator g(seed);
  Kelm<float> img(width, height, 1, 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float v = static_cast<float>(value + 2 * deviation * (g.next() + g.next() + g.next() - 1.5));
      for (unsigned int c = 0; c < 3; ++c) img(x, y, 0, c) = v;
    }
  return img;
}

// The largest change of any value between two pictures.
double largest_change(const Kelm<float>& a, const Kelm<float>& b) {
  double m = 0;
  for (kelm_library::uint64 l = 0; l < a.size(); ++l) m = std::max(m, double(std::fabs(a[l] - b[l])));
  return m;
}

// Dust falls in twos and threes: on flat grounds with a fine noise, specks
// of 3 to 8 pixels half a diameter to one apart go as those alone do, each
// judged against the ground around its cluster: dark specks of 25 on a
// ground of 55 (30 levels below it, fainter than the thresholds: the
// ground between two specks is lighter than the specks around it, not a
// light detail that joins them) and on one of 150 (the specks of a cluster
// of three leave little ground beside each).
TEST(RepairFilters, SpecksInTwosAndThreesGoAsThoseAloneDo) {
  Runner runner(nullptr, true);
  for (const double ground : {55.0, 150.0}) {
    const Kelm<float> clean = flat_ground(768, 512, ground, 1, 7);
    Kelm<float> specked = clean;
    const std::vector<pd::Defect> specks = pd::plant_specks(specked, 64, 3, 8, 2024);
    for (const char* command : {"nx_heal_defects", "nx_remove_spots", "nx_inpaint_mask"}) {
      const Kelm<float> result = run_filter(runner, command, specked);
      ASSERT_EQ(result.width, clean.width) << command;
      for (unsigned int cluster = 1; cluster <= 3; ++cluster) {
        unsigned int counted = 0, gone = 0;
        for (const pd::Defect& d : specks)
          if (d.cluster == cluster && !d.is_faint) {
            ++counted;
            gone += pd::is_gone(d, clean, result);
          }
        std::printf("%s on a ground of %.0f, %u in a cluster: %u of %u gone\n", command, ground, cluster, gone,
                    counted);
        EXPECT_GE(counted, 10U);
        EXPECT_GE(gone, 0.95 * counted) << command << " on a ground of " << ground << ", " << cluster
                                        << " in a cluster";
      }
    }
  }
}

// The specks of a cluster go beside the picture's own details: three light
// specks on a dark sky with a coloured star 18 pixels from the smallest
// (within the square of twice the spot size around it, not within twice the
// size: the star stays, the three go), and three light specks, the
// largest across the border of a darker band, which splits it into a
// lighter and a darker part of the same speck (the two beside it go; the
// one on the border is an edge's and may stay).
TEST(RepairFilters, ClustersBesideTheirGroundsDetailsGo) {
  Runner runner(nullptr, true);
  struct Speck {
    double x, y, diameter;
    bool must_go;
  };
  const struct {
    const char* name;
    double ground, band;      // a band of this value above y = 40 when not 0
    double star[3];           // a coloured disc of 5 pixels at (star_x, star_y) when not 0
    double star_x, star_y;
    std::vector<Speck> specks;
  } cases[] = {
      {"a triple beside a star", 10, 0, {60, 200, 230}, 74, 73, {{59, 55, 5, true}, {55, 61, 4.5, true}, {61, 61, 3.3, true}}},
      {"a triple across a band's border", 165, 85, {0, 0, 0}, 0, 0,
       {{60, 42, 7.5, false}, {66, 52, 5, true}, {56, 56, 7, true}}},
  };
  for (const auto& k : cases) {
    Kelm<float> clean = flat_ground(128, 128, k.ground, 1, 3);
    if (k.band > 0)
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 128; ++x)
          for (unsigned int c = 0; c < 3; ++c) clean(x, y, 0, c) += static_cast<float>(k.band - k.ground);
    if (k.star[0] > 0)
      for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
          const double coverage = std::min(1.0, std::max(0.0, 3 - std::hypot(x + 0.5 - k.star_x, y + 0.5 - k.star_y)));
          for (unsigned int c = 0; c < 3; ++c)
            clean(x, y, 0, c) = static_cast<float>(clean(x, y, 0, c) * (1 - coverage) + k.star[c] * coverage);
        }
    Kelm<float> specked = clean;
    std::vector<pd::Defect> planted;
    for (const Speck& p : k.specks) planted.push_back(pd::plant_speck(specked, clean, p.x, p.y, p.diameter, 230));
    for (const char* command : {"nx_heal_defects 8,30,1,15,1", "nx_remove_spots 8,35,1"}) {
      const Kelm<float> result = run_filter(runner, command, specked);
      ASSERT_EQ(result.width, clean.width) << command;
      for (std::size_t s = 0; s < planted.size(); ++s) {
        if (!k.specks[s].must_go) continue;
        EXPECT_TRUE(pd::is_gone(planted[s], clean, result))
            << command << ", " << k.name << ": the speck at " << k.specks[s].x << "," << k.specks[s].y << " stays";
      }
      if (k.star[0] > 0) {
        double moved = 0;
        for (int y = static_cast<int>(k.star_y) - 4; y <= static_cast<int>(k.star_y) + 4; ++y)
          for (int x = static_cast<int>(k.star_x) - 4; x <= static_cast<int>(k.star_x) + 4; ++x)
            for (unsigned int c = 0; c < 3; ++c) moved = std::max(moved, std::fabs(static_cast<double>(result(x, y, 0, c)) - clean(x, y, 0, c)));
        EXPECT_LE(moved, 2) << command << ", " << k.name << ": the star moved";
      }
    }
  }
}

// Dark takes only the spots darker than their ground and Bright only the
// lighter ones: light discs of 60 and 140, 3 to 8 pixels across (stars,
// lamps, catchlights), on a ground of 10 stay as they are at the defaults
// (Dark) and go at Bright; dark discs of 195 and 115 on a ground of 245
// stay at Bright and go at the defaults.
TEST(RepairFilters, DarkTakesDarkSpotsAndBrightLightOnes) {
  Runner runner(nullptr, true);
  for (const bool is_dark_ground : {true, false}) {
    const double ground = is_dark_ground ? 10 : 245;
    const Kelm<float> clean = flat_ground(512, 384, ground, 0.5, 11);
    Kelm<float> discs = clean;
    std::vector<pd::Defect> planted;
    pd::Generator g(5);
    for (int y = 32; y < 384; y += 64)
      for (int x = 32; x < 512; x += 64) {
        const double value = (x / 64 + y / 64) % 2 ? (is_dark_ground ? 60 : 195) : (is_dark_ground ? 140 : 115);
        planted.push_back(pd::plant_speck(discs, clean, x + 8 * g.next(), y + 8 * g.next(), 3 + 5 * g.next(), value));
      }
    const struct {
      const char* command;
      bool takes_light;
    } cases[] = {
        {"nx_heal_defects", false},
        {"nx_remove_spots", false},
        {"nx_inpaint_mask", false},
        {"nx_heal_defects 8,30,1,15,1", true},
        {"nx_remove_spots 8,35,1", true},
    };
    for (const auto& k : cases) {
      const Kelm<float> result = run_filter(runner, k.command, discs);
      ASSERT_EQ(result.width, clean.width) << k.command;
      const char* const kind = is_dark_ground ? "light discs on a dark ground" : "dark discs on a light ground";
      if (k.takes_light == is_dark_ground) {
        unsigned int gone = 0;
        for (const pd::Defect& d : planted) gone += pd::is_gone(d, clean, result);
        std::printf("%s, %s: %u of %zu gone\n", k.command, kind, gone, planted.size());
        EXPECT_EQ(gone, planted.size()) << k.command << ", " << kind;
      } else {
        std::printf("%s, %s: values moved by up to %.1f\n", k.command, kind, largest_change(discs, result));
        EXPECT_LE(largest_change(discs, result), 1) << k.command << ", " << kind;
      }
    }
  }
}

// A soft spot (dust out of focus: a Gaussian blob 8 pixels across, 4 times
// its deviation, 125 or 60 levels deep at its centre) goes with its edge,
// not its core alone: no pixel of the ground of 150 is left more than 10
// levels off (the edge left behind would be a dark ring 18 to 31 levels
// below it).
TEST(RepairFilters, SoftSpotsGoWithTheirEdges) {
  Runner runner(nullptr, true);
  const Kelm<float> clean = flat_ground(384, 256, 150, 1, 3);
  Kelm<float> blobs = clean;
  for (int k = 0; k < 12; ++k) {
    const double cx = 32 + 64 * (k % 6) + 0.37 * k, cy = 64 + 128 * (k / 6) + 0.21 * k, depth = k % 2 ? 60 : 125;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 384; ++x) {
        const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        for (unsigned int c = 0; c < 3; ++c) blobs(x, y, 0, c) -= static_cast<float>(depth * std::exp(-d2 / 8));
      }
  }
  for (const char* command : {"nx_heal_defects", "nx_remove_spots", "nx_inpaint_mask"}) {
    const Kelm<float> result = run_filter(runner, command, blobs);
    ASSERT_EQ(result.width, clean.width) << command;
    std::printf("%s on soft spots: values off the clean ground by up to %.1f\n", command,
                largest_change(clean, result));
    EXPECT_LE(largest_change(clean, result), 10) << command;
  }
}

// Bright keeps the light details that carry their colour, however softly
// they fade into a dark ground (the stars and galaxies of a deep field, a
// coloured lamp at night): blue and orange Gaussian blobs, 4 to 6 pixels
// across at half their height, on a ground of 10, stay within 10 levels.
// (Their soft edge, taken in, once made them larger than a speck and left
// them unjudged by their colour.)
TEST(RepairFilters, BrightKeepsColouredLightDetailsWithSoftEdges) {
  Runner runner(nullptr, true);
  const Kelm<float> ground = flat_ground(512, 384, 10, 0.5, 13);
  Kelm<float> sky = ground;
  const double colours[2][3] = {{70, 140, 255}, {255, 150, 60}};
  pd::Generator g(7);
  for (int y = 32; y < 384; y += 64)
    for (int x = 32; x < 512; x += 64) {
      const double cx = x + 8 * g.next(), cy = y + 8 * g.next(), sigma = 1.7 + 0.8 * g.next();
      const double* const colour = colours[(x / 64 + y / 64) % 2];
      for (int v = y - 24; v < y + 32; ++v)
        for (int u = x - 24; u < x + 32; ++u) {
          const double w = std::exp(-((u - cx) * (u - cx) + (v - cy) * (v - cy)) / (2 * sigma * sigma));
          for (unsigned int c = 0; c < 3; ++c) sky(u, v, 0, c) += static_cast<float>(w * (colour[c] - 10));
        }
    }
  for (const char* command : {"nx_heal_defects 8,30,1,15,1", "nx_remove_spots 8,35,1"}) {
    const Kelm<float> result = run_filter(runner, command, sky);
    ASSERT_EQ(result.width, sky.width) << command;
    std::printf("%s on coloured soft details: values moved by up to %.1f\n", command, largest_change(sky, result));
    EXPECT_LE(largest_change(sky, result), 10) << command;
  }
}

// Inpaint by mask's automatic mode takes the key colour only when the
// picture holds a region of it painted on purpose (7 pixels across or
// more): specks with a 4x4 patch of (230, 60, 210), within the tolerance of
// the key colour (255, 0, 255), are the defects found (the specks go, the
// patch stays); a square of the key colour 16 pixels across is filled (the
// specks stay).
TEST(RepairFilters, AutomaticInpaintTakesTheKeyColourWhenPainted) {
  Runner runner(nullptr, true);
  const Kelm<float> clean = flat_ground(384, 256, 150, 1, 13);
  Kelm<float> specked = clean;
  std::vector<pd::Defect> specks;
  for (int k = 0; k < 8; ++k)
    specks.push_back(pd::plant_speck(specked, clean, 40 + 44 * k, 200, 5, 25));
  for (const int side : {4, 16}) {
    Kelm<float> picture = specked;
    const float key[3] = {side == 4 ? 230.0f : 255.0f, side == 4 ? 60.0f : 0.0f, side == 4 ? 210.0f : 255.0f};
    for (int y = 60; y < 60 + side; ++y)
      for (int x = 100; x < 100 + side; ++x)
        for (unsigned int c = 0; c < 3; ++c) picture(x, y, 0, c) = key[c];
    const Kelm<float> result = run_filter(runner, "nx_inpaint_mask", picture);
    ASSERT_EQ(result.width, clean.width);
    unsigned int gone = 0;
    for (const pd::Defect& d : specks) gone += pd::is_gone(d, clean, result);
    const double patch_off = std::fabs(pd::luma(result, 100 + side / 2, 60 + side / 2) - 150);
    std::printf("a patch of %d pixels: %u of %zu specks gone, the patch %.0f levels off the ground\n", side, gone,
                specks.size(), patch_off);
    if (side == 4) {
      EXPECT_EQ(gone, specks.size());
      for (unsigned int c = 0; c < 3; ++c) EXPECT_EQ(result(101, 61, 0, c), key[c]) << "channel " << c;
    } else {
      EXPECT_EQ(gone, 0U);
      EXPECT_LE(patch_off, 10);
    }
  }
}

// A scratch beside an edge is filled from the ground on its own side: a
// dark scratch 3 pixels wide from the top to the bottom of a white picture,
// one pixel from the side of a dark square (its soft edges touch the
// square's): the white beside the square stays white (no block of the
// square's colour pasted into it) and the scratch goes, with the scratch
// filter, healing (both looking for scratches) and Inpaint's defects.
TEST(RepairFilters, ScratchesBesideAnEdgeAreFilledFromTheirOwnSide) {
  Runner runner(nullptr, true);
  const Kelm<float> white = flat_ground(160, 240, 240, 1, 17);
  Kelm<float> clean = white;
  for (int y = 80; y < 160; ++y)
    for (int x = 0; x < 78; ++x)
      for (unsigned int c = 0; c < 3; ++c) clean(x, y, 0, c) = 40;
  Kelm<float> scratched = clean;
  pd::plant_scratch(scratched, 80.5, 80.5, 3, true);
  for (const char* command : {"nx_remove_scratches", "nx_heal_defects 8,30,1,15,2", "nx_inpaint_mask 4"}) {
    const Kelm<float> result = run_filter(runner, command, scratched);
    ASSERT_EQ(result.width, clean.width) << command;
    unsigned int off = 0;
    for (int y = 0; y < 240; ++y)
      for (int x = 78; x < 160; ++x) off += !(std::fabs(pd::luma(result, x, y) - 240) <= 15);
    std::printf("%s: %u pixels of the white more than 15 levels off\n", command, off);
    EXPECT_EQ(off, 0U) << command;
  }
}

// A photograph in the names of the tests: its file without the extension.
std::string photograph_name(const testing::TestParamInfo<Photograph>& info) {
  const std::string name = info.param.file;
  return name.substr(0, name.find('.'));
}

INSTANTIATE_TEST_SUITE_P(Photographs, RepairOnPhotographs, testing::ValuesIn(photographs), photograph_name);
INSTANTIATE_TEST_SUITE_P(Photographs, RepairOnPhotographsAsTheyAre, testing::ValuesIn(tuned_photographs),
                         photograph_name);

}  // namespace
