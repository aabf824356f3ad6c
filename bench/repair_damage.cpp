// Measures the repair filters of the script library on photographs enlarged
// to 2400x1600 with planted damage: dark and light specks of 3 to 8 pixels
// (alone, in clusters of two and three, faint), eight thin scratches across
// the picture from the top to the bottom and eight from the left to the
// right, and a quality-10 JPEG; how much of a clean photograph they change;
// and their times, against `blur 2` in the same run (not a test: nothing is
// asserted). The filters run at their defaults, and at the settings for
// light specks and scratches across.
//
//   repair_damage [-w width] [-o folder] [-p folder] [-l] [-t] [-c file] [-s line]... [-b line]... [-k line]...
//                 [-h line]... [-j line]... [picture ...]
//     -w  the width of the pictures (default 2400; 0: as they are)
//     -o  save there crops at 1:1 of the damage before and after each filter
//         (a few specks, the specks standing out that are left, scratches,
//         the JPEG) and of the places of the clean photographs moved visibly
//     -l  list the specks left: place, size, contrast, ground
//     -t  strictly: a speck that hid a detail of the photograph's own is
//         gone only where that detail is given back too
//     -c  load the filters from this script file first (another version of
//         the library's, to compare)
//     -p  save there the clean pictures and those with their planted damage
//         (PNG) and the lists of the specks planted (text), for other command
//         lines
//     -s, -b, -k, -h, -j  run these command lines on the dark specks, the
//         light specks, the scratches from top to bottom, those from left to
//         right or the JPEG instead of the filters (repeatable; the others
//         are left out). A line whose result has one channel is taken for a
//         mask of the damage found.
//   Without pictures, the thirteen photographs of python3-skimage that the
//   repair tests use.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/io/temporary.h"
#include "nuxa/nuxa.h"
#include "tools/library_entries.h"
#include "tools/planted_damage.h"

using kelm_library::Kelm;
using kelm_library::KelmList;
namespace pd = planted_damage;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: repair_damage [-w width] [-o folder] [-p folder] [-l] [-t] [-c file] [-s line]... [-b line]... [-k line]... "
               "[-h line]... [-j line]... [picture ...]\n");
  return 2;
}

void clamp(Kelm<float>& p) {
  for (float& v : p) v = std::min(255.0f, std::max(0.0f, v));
}

// The picture in RGB, enlarged (cubic) to the width at 3:2 as
// bench/library_filters makes it, or as it is for a width of 0.
Kelm<float> photograph(const std::string& path, unsigned int width) {
  Kelm<float> p;
  p.load(path.c_str());
  if (p.spectrum >= 3) p.channels(0, 2);
  else p.resize(-100, -100, -100, 3);
  if (width) p.resize(static_cast<int>(width), static_cast<int>(width * 2 / 3), 1, 3, 5);
  clamp(p);
  return p;
}

struct Result {
  Kelm<float> image;
  double seconds = 0;
};

// The script file loaded before every line (-c), or none.
std::string library_file;

// A command line run as the dialog runs a filter on one layer (after the
// script file, for a filter).
Result run(nuxa& interpreter, std::string line, const Kelm<float>& picture, bool is_filter = true) {
  if (is_filter && !library_file.empty()) line = "command \"" + library_file + "\" " + line;
  KelmList<float> images;
  images.insert(picture);
  KelmList<char> names;
  const char* const name = "mode(alpha),opacity(100),pos(0,0),name(picture)";
  names.insert(Kelm<char>(name, static_cast<unsigned int>(std::strlen(name)) + 1, 1, 1, 1, false));
  const auto t0 = std::chrono::steady_clock::now();
  interpreter.run((std::string(library_entries::environment()) + "v -99 " + line).c_str(), images, names);
  Result r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.image = images[0];
  return r;
}

void save_crop(const char* folder, const std::string& name, const Kelm<float>& img, int x, int y, int size) {
  if (!folder) return;
  Kelm<float> c = img.get_crop(x - size / 2, y - size / 2, x + size / 2 - 1, y + size / 2 - 1, 1);
  if (c.spectrum == 1) c.resize(-100, -100, -100, 3);
  clamp(c);
  c.save((std::string(folder) + "/" + name + ".png").c_str());
}

// A picture saved whole, its values cut to 0..255 and rounded (PNG).
void save_picture(const char* folder, const std::string& name, const Kelm<float>& img) {
  if (!folder) return;
  Kelm<float> p = img;
  clamp(p);
  for (float& v : p) v = std::floor(v + 0.5f);
  p.save((std::string(folder) + "/" + name + ".png").c_str());
}

// The planted defects listed beside their picture: the place of the first
// pixel, size, cluster, depth below (or above) the ground, spread of the
// ground, and whether it stands out.
void save_defects(const char* folder, const std::string& name, const std::vector<pd::Defect>& defects) {
  if (!folder) return;
  std::FILE* const f = std::fopen((std::string(folder) + "/" + name + ".txt").c_str(), "w");
  if (!f) return;
  for (const pd::Defect& d : defects)
    std::fprintf(f, "%d %d %.2f %u %.1f %.2f %d\n", d.xs[0], d.ys[0], d.size, d.cluster, d.depth(), d.ground,
                 d.stands_out());
  std::fclose(f);
}

// A defect is repaired by a result, or found by a mask (one channel).
bool is_repaired(const pd::Defect& d, const Kelm<float>& clean, const Kelm<float>& result) {
  if (result.spectrum > 1) return pd::is_gone(d, clean, result);
  for (std::size_t k = 0; k < d.xs.size(); ++k)
    if (result(d.xs[k], d.ys[k])) return true;
  return false;
}

// The share of the damaged pixels left damaged.
double left_share(const std::vector<pd::Defect>& defects, const Kelm<float>& clean, const Kelm<float>& result) {
  double left = 0, all = 0;
  for (const pd::Defect& d : defects) {
    left += pd::left_damaged(d, clean, result);
    all += d.xs.size();
  }
  return all ? left / all : 0;
}

struct Group {
  const char* name;
  std::function<bool(const pd::Defect&)> holds;
};

const Group speck_groups[] = {
    {"all", [](const pd::Defect&) { return true; }},
    {"standing out", [](const pd::Defect& d) { return d.stands_out(); }},
    {"of which 3-4 px", [](const pd::Defect& d) { return d.stands_out() && d.size < 5; }},
    {"5-6 px", [](const pd::Defect& d) { return d.stands_out() && d.size >= 5 && d.size < 7; }},
    {"7-8 px", [](const pd::Defect& d) { return d.stands_out() && d.size >= 7; }},
    {"alone", [](const pd::Defect& d) { return d.stands_out() && d.cluster == 1; }},
    {"in twos", [](const pd::Defect& d) { return d.stands_out() && d.cluster == 2; }},
    {"in threes", [](const pd::Defect& d) { return d.stands_out() && d.cluster == 3; }},
    {"on smooth ground", [](const pd::Defect& d) { return d.stands_out() && d.ground <= 4; }},
    {"on textured ground", [](const pd::Defect& d) { return d.stands_out() && d.ground > 4; }},
    {"not standing out: faint", [](const pd::Defect& d) { return std::fabs(d.contrast) < 40; }},
    {"of which on smooth ground", [](const pd::Defect& d) { return d.depth() >= 20 && d.depth() < 40 && d.ground <= 2; }},
    {"on busy ground", [](const pd::Defect& d) { return std::fabs(d.contrast) >= 40 && !d.stands_out(); }},
};

// Crops of the places of the clean photograph that a filter moved by more
// than the visible change, the first four in scan order 64 pixels apart,
// each 64 pixels across, before and after.
void save_most_moved(const char* folder, const std::string& name, const Kelm<float>& clean,
                     const Kelm<float>& result) {
  if (!folder) return;
  std::vector<std::pair<int, int>> shown;
  for (int y = 0; y < static_cast<int>(clean.height) && shown.size() < 4; ++y)
    for (int x = 0; x < static_cast<int>(clean.width) && shown.size() < 4; ++x) {
      bool is_moved = false;
      for (unsigned int c = 0; c < clean.spectrum; ++c)
        is_moved |= std::fabs(clean(x, y, 0, c) - result(x, y, 0, c)) > pd::visible;
      bool is_near = false;
      for (const auto& p : shown) is_near |= std::abs(p.first - x) < 64 && std::abs(p.second - y) < 64;
      if (!is_moved || is_near) continue;
      const std::string crop = name + "_" + std::to_string(shown.size());
      save_crop(folder, crop + "_before", clean, x, y, 64);
      save_crop(folder, crop + "_after", result, x, y, 64);
      shown.emplace_back(x, y);
    }
}

struct Output {
  const char* folder;
  std::string name;
  bool is_listing;
};

// The lines run on the specked picture: what they leave of the specks, by
// group, the specks left listed, and crops of a few and of those left.
void report_specks(nuxa& interpreter, const std::vector<std::string>& lines, const std::vector<pd::Defect>& specks,
                   const Kelm<float>& clean, const Kelm<float>& specked, double blur, const Output& out) {
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const Result r = run(interpreter, lines[l], specked);
    std::printf("  %s, %s: %.1f%% of the damaged pixels left, %.2f s (%.0f times blur 2); %s:\n   ",
                out.name.substr(out.name.rfind('_') + 1).c_str(), lines[l].c_str(),
                100 * left_share(specks, clean, r.image), r.seconds, r.seconds / blur,
                r.image.spectrum == 1 ? "found" : "gone");
    for (const Group& g : speck_groups) {
      unsigned int n = 0, repaired = 0;
      for (const pd::Defect& d : specks)
        if (g.holds(d)) ++n, repaired += is_repaired(d, clean, r.image);
      std::printf(" %s %u/%u", g.name, repaired, n);
    }
    std::printf("\n");
    if (out.is_listing)
      for (const pd::Defect& d : specks)
        if (!is_repaired(d, clean, r.image))
          std::printf("   left: at %d,%d, %.1f px, %u in its cluster, contrast %.0f, ground %.1f\n", d.xs[0], d.ys[0],
                      d.size, d.cluster, d.contrast, d.ground);
    if (r.image.spectrum == 1) {
      const Result c = run(interpreter, lines[l], clean);
      unsigned int found = 0;
      for (const float v : c.image) found += v != 0;
      std::printf("   on the clean photograph: %u pixels found\n", found);
    }
    const std::string name = out.name + std::to_string(l);
    for (std::size_t k = 0, shown = 0, left = 0; k < specks.size(); ++k) {
      const pd::Defect& d = specks[k];
      const bool is_shown = k % (specks.size() / 6 + 1) == 0 && shown < 6,
                 is_left = d.stands_out() && !is_repaired(d, clean, r.image) && left < 12;
      if (!is_shown && !is_left) continue;
      const std::string crop = name + (is_left ? "_left" + std::to_string(left++) : "_" + std::to_string(shown++));
      save_crop(out.folder, crop + "_before", specked, d.xs[0], d.ys[0], 64);
      save_crop(out.folder, crop + "_after", r.image, d.xs[0], d.ys[0], 64);
    }
  }
}

// The lines run on the scratched picture: what they leave of each scratch
// (dark and light in turn), and crops of every third.
void report_scratches(nuxa& interpreter, const std::vector<std::string>& lines,
                      const std::vector<pd::Defect>& scratches, const Kelm<float>& clean, const Kelm<float>& scratched,
                      double blur, const char* folder, const std::string& name) {
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const Result r = run(interpreter, lines[l], scratched);
    std::printf("  %s, %s: %.1f%% of the damaged pixels left, %.2f s (%.0f times blur 2); left of each:",
                name.substr(name.rfind('_') + 1).c_str(), lines[l].c_str(), 100 * left_share(scratches, clean, r.image),
                r.seconds, r.seconds / blur);
    for (const pd::Defect& d : scratches) std::printf(" %.0f%%", 100.0 * pd::left_damaged(d, clean, r.image) / d.xs.size());
    std::printf("\n");
    for (std::size_t k = 0; k < scratches.size(); k += 3) {
      const pd::Defect& d = scratches[k];
      const std::string crop = name + std::to_string(l) + "_" + std::to_string(k);
      save_crop(folder, crop + "_before", scratched, d.xs[d.xs.size() / 3], d.ys[d.xs.size() / 3], 96);
      save_crop(folder, crop + "_after", r.image, d.xs[d.xs.size() / 3], d.ys[d.xs.size() / 3], 96);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* folder = nullptr;
  const char* picture_folder = nullptr;
  unsigned int width = 2400;
  bool is_listing = false;
  std::vector<std::string> paths, speck_lines, light_lines, scratch_lines, across_lines, jpeg_lines;
  for (int a = 1; a < argc; ++a) {
    if (a + 1 < argc && !std::strcmp(argv[a], "-w")) width = static_cast<unsigned int>(std::atoi(argv[++a]));
    else if (a + 1 < argc && !std::strcmp(argv[a], "-o")) folder = argv[++a];
    else if (a + 1 < argc && !std::strcmp(argv[a], "-p")) picture_folder = argv[++a];
    else if (!std::strcmp(argv[a], "-l")) is_listing = true;
    else if (!std::strcmp(argv[a], "-t")) pd::is_strict = true;
    else if (a + 1 < argc && !std::strcmp(argv[a], "-c")) library_file = argv[++a];
    else if (a + 1 < argc && !std::strcmp(argv[a], "-s")) speck_lines.push_back(argv[++a]);
    else if (a + 1 < argc && !std::strcmp(argv[a], "-b")) light_lines.push_back(argv[++a]);
    else if (a + 1 < argc && !std::strcmp(argv[a], "-k")) scratch_lines.push_back(argv[++a]);
    else if (a + 1 < argc && !std::strcmp(argv[a], "-h")) across_lines.push_back(argv[++a]);
    else if (a + 1 < argc && !std::strcmp(argv[a], "-j")) jpeg_lines.push_back(argv[++a]);
    else if (argv[a][0] == '-') return usage();
    else paths.push_back(argv[a]);
  }
  const bool is_defaults = speck_lines.empty() && light_lines.empty() && scratch_lines.empty() &&
                           across_lines.empty() && jpeg_lines.empty();
  if (is_defaults) {
    // the defaults, and the settings that look for light specks (Bright)
    // and for scratches from left to right (Horizontal) or light ones (Both)
    speck_lines = {"nx_heal_defects", "nx_remove_spots", "nx_inpaint_mask"};
    light_lines = {"nx_heal_defects", "nx_remove_spots", "nx_inpaint_mask", "nx_heal_defects 8,30,1,15,1",
                   "nx_remove_spots 8,35,1"};
    scratch_lines = {"nx_remove_scratches", "nx_heal_defects", "nx_inpaint_mask", "nx_heal_defects 8,30,1,15,2"};
    across_lines = {"nx_remove_scratches", "nx_remove_scratches 1", "nx_heal_defects", "nx_inpaint_mask"};
    jpeg_lines = {"nx_deblock"};
  }
  if (paths.empty())
    for (const char* f : {"astronaut.png", "coffee.png", "chelsea.png", "rocket.jpg", "motorcycle_left.png",
                          "retina.jpg", "ihc.png", "camera.png", "moon.png", "coins.png", "page.png", "gravel.png",
                          "hubble_deep_field.jpg"})
      paths.push_back(std::string("/usr/lib/python3/dist-packages/skimage/data/") + f);
  try {
    nuxa interpreter(nullptr, nullptr, true);
    for (const std::string& path : paths) {
      const Kelm<float> clean = photograph(path, width);
      std::string base = path.substr(path.rfind('/') + 1);
      base = base.substr(0, base.find('.'));
      double blur = 1e30;  // the fastest of five
      for (int k = 0; k < 5; ++k) blur = std::min(blur, run(interpreter, "blur 2", clean, false).seconds);
      std::printf("%s at %ux%u, blur 2 %.4f s\n", base.c_str(), clean.width, clean.height, blur);
      save_picture(picture_folder, base + "_clean", clean);

      // The clean photograph: the pixels moved by more than a level (four
      // for JPEG artefact removal, which smooths steps of a few levels) and
      // by more than the visible change.
      if (is_defaults)
        for (const char* f :
             {"nx_heal_defects", "nx_remove_spots", "nx_remove_scratches", "nx_inpaint_mask", "nx_deblock"}) {
          const Result r = run(interpreter, f, clean);
          const double tolerance = std::strcmp(f, "nx_deblock") ? 1 : 4;
          std::printf("  clean, %-20s %.3f%% of the pixels moved, %.4f%% visibly, %.2f s (%.0f times blur 2)\n", f,
                      100 * pd::share_changed(clean, r.image, tolerance),
                      100 * pd::share_changed(clean, r.image, pd::visible), r.seconds, r.seconds / blur);
          save_most_moved(folder, base + "_clean_" + f, clean, r.image);
        }

      // Specks of 3 to 8 pixels, one in each square of 96 or two or three
      // close together, dark and light.
      for (const bool is_dark : {true, false}) {
        Kelm<float> specked = clean;
        const std::vector<pd::Defect> specks = pd::plant_specks(specked, 96, 3, 8, 2024, is_dark);
        save_picture(picture_folder, base + (is_dark ? "_specks" : "_light"), specked);
        save_defects(picture_folder, base + (is_dark ? "_specks" : "_light"), specks);
        report_specks(interpreter, is_dark ? speck_lines : light_lines, specks, clean, specked, blur,
                      {folder, base + (is_dark ? "_specks" : "_light"), is_listing});
      }

      // Eight scratches from the top to the bottom, 1.5 to 3 pixels wide,
      // slanting by up to 11 pixels, dark and light in turn; and as many
      // from the left to the right.
      for (const bool is_horizontal : {false, true}) {
        Kelm<float> scratched = clean;
        const std::vector<pd::Defect> scratches = pd::plant_scratches(scratched, is_horizontal);
        save_picture(picture_folder, base + (is_horizontal ? "_across" : "_scratches"), scratched);
        report_scratches(interpreter, is_horizontal ? across_lines : scratch_lines, scratches, clean, scratched,
                         blur, folder, base + (is_horizontal ? "_across" : "_scratches"));
      }

      // A quality-10 JPEG, through the outside converters.
      if (!jpeg_lines.empty()) {
        Kelm<float> blocky;
        {
          kelm_library::kelm::Temporary_file jpeg(".jpg");
          clean.save_jpeg(nullptr, jpeg.name(), 10);
          blocky.load(jpeg.name());
        }
        // (a grey picture comes back grey)
        if (blocky.spectrum >= 3) blocky.channels(0, 2);
        else blocky.resize(-100, -100, -100, 3);
        std::printf("  JPEG of quality 10: block-edge ratio %.2f (the photograph: %.2f), %.2f levels off\n",
                    pd::block_edge_ratio(blocky), pd::block_edge_ratio(clean), pd::mean_difference(blocky, clean));
        for (std::size_t l = 0; l < jpeg_lines.size(); ++l) {
          const Result r = run(interpreter, jpeg_lines[l], blocky);
          std::printf("  JPEG, %s: block-edge ratio %.2f, %.2f levels off, %.2f s (%.0f times blur 2)\n",
                      jpeg_lines[l].c_str(), pd::block_edge_ratio(r.image), pd::mean_difference(r.image, clean),
                      r.seconds, r.seconds / blur);
          const std::string crop = base + "_jpeg" + std::to_string(l);
          save_crop(folder, crop + "_before", blocky, clean.width / 2, clean.height / 3, 192);
          save_crop(folder, crop + "_after", r.image, clean.width / 2, clean.height / 3, 192);
        }
      }
      std::fflush(stdout);
    }
  } catch (kelm_library::KelmException& e) {
    std::fprintf(stderr, "repair_damage: %s\n", e.what());
    return 1;
  } catch (nuxa_exception& e) {
    std::fprintf(stderr, "repair_damage: %s\n", e.what());
    return 1;
  }
  return 0;
}
