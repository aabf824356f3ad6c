// Measures the repair filters of the script library at their defaults on
// photographs at 2400x1600 with planted damage: dark specks of 3 to 8
// pixels (alone and in clusters), thin scratches across the picture, and a
// quality-10 JPEG; and how much of the clean photograph they change. Prints
// what is left of the damage and the times (not a test: nothing is
// asserted).
//
//   repair_damage [-o folder] [-s command]... [-k command]... [-j] [picture.png ...]
//     -o  save there, for each picture, crops at 1:1 of the damage before
//         and after each filter
//     -s, -k  run these command lines on the specks or the scratches instead
//         of the filters at their defaults (repeatable); either alone skips
//         the rest; -j only the JPEG
//   Without pictures, astronaut, coffee and chelsea of python3-skimage.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "nuxa/nuxa.h"
#include "tools/library_entries.h"
#include "tools/planted_damage.h"

using kelm_library::Kelm;
using kelm_library::KelmList;
namespace pd = planted_damage;

namespace {

const unsigned int W = 2400, H = 1600;

void clamp(Kelm<float>& p) {
  for (float& v : p) v = std::min(255.0f, std::max(0.0f, v));
}

// The picture at 2400x1600 RGB, as bench/library_filters makes it.
Kelm<float> photograph(const std::string& path, bool is_native, unsigned int width) {
  Kelm<float> p;
  p.load(path.c_str());
  if (p.spectrum >= 3) p.channels(0, 2);
  else p.resize(-100, -100, -100, 3);
  if (!is_native) p.resize(static_cast<int>(width), static_cast<int>(width * H / W), 1, 3, 5);
  clamp(p);
  return p;
}

struct Result {
  Kelm<float> image;
  double seconds = 0;
};

Result run(nuxa& interpreter, const std::string& command, const Kelm<float>& picture) {
  KelmList<float> images;
  images.insert(picture);
  KelmList<char> names;
  const char* const name = "mode(alpha),opacity(100),pos(0,0),name(picture)";
  names.insert(Kelm<char>(name, static_cast<unsigned int>(std::strlen(name)) + 1, 1, 1, 1, false));
  const auto t0 = std::chrono::steady_clock::now();
  const std::string line = std::string(library_entries::environment()) + "v -99 " + command;
  interpreter.run(line.c_str(), images, names);
  Result r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.image = images[0];
  return r;
}

void save_crop(const char* folder, const std::string& name, const Kelm<float>& img, int x, int y, int size) {
  if (!folder) return;
  Kelm<float> c = img.get_crop(x - size / 2, y - size / 2, x + size / 2 - 1, y + size / 2 - 1, 1);
  clamp(c);
  c.save((std::string(folder) + "/" + name + ".png").c_str());
}

// Specks gone, of how many, among those that pass the test.
template<typename Test>
void print_gone(const char* label, const std::vector<pd::Defect>& defects, const Kelm<float>& clean,
                const Kelm<float>& result, Test test) {
  unsigned int gone = 0, n = 0;
  for (const pd::Defect& d : defects)
    if (test(d)) {
      ++n;
      if (result.spectrum == 1) {  // a mask: the defects it touches
        bool is_found = false;
        for (std::size_t k = 0; k < d.xs.size(); ++k) is_found |= result(d.xs[k], d.ys[k]) == 1;
        gone += is_found;
      } else {
        gone += pd::is_gone(d, clean, result);
      }
    }
  std::printf(" %s %u/%u", label, gone, n);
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

}  // namespace

int main(int argc, char** argv) {
  const char* folder = nullptr;
  std::vector<std::string> paths, speck_filters, scratch_filters, jpeg_filters;
  bool is_jpeg_only = false, is_native = false;
  int cell = 96, with_clusters = 1;
  unsigned int width = W;
  double smallest = 3, largest = 8;
  for (int a = 1; a < argc; ++a) {
    if (a + 1 < argc && !std::strcmp(argv[a], "-o")) folder = argv[++a];
    else if (a + 1 < argc && !std::strcmp(argv[a], "-s")) speck_filters.push_back(argv[++a]);
    else if (a + 1 < argc && !std::strcmp(argv[a], "-k")) scratch_filters.push_back(argv[++a]);
    else if (!std::strcmp(argv[a], "-j")) is_jpeg_only = true;
    else if (a + 1 < argc && !std::strcmp(argv[a], "-d")) jpeg_filters.push_back(argv[++a]), is_jpeg_only = true;
    else if (!std::strcmp(argv[a], "-n")) is_native = true;
    else if (a + 1 < argc && !std::strcmp(argv[a], "-w")) width = static_cast<unsigned int>(std::atoi(argv[++a]));
    else if (a + 1 < argc && !std::strcmp(argv[a], "-c")) std::sscanf(argv[++a], "%d,%lf,%lf,%d", &cell, &smallest, &largest, &with_clusters);
    else if (argv[a][0] == '-') {
      std::fprintf(stderr, "usage: repair_damage [-o folder] [-s command]... [-k command]... [-j] [picture.png ...]\n");
      return 2;
    } else paths.push_back(argv[a]);
  }
  const bool is_all = speck_filters.empty() && scratch_filters.empty() && !is_jpeg_only;
  if (is_all) {
    speck_filters = {"nx_heal_defects", "nx_remove_spots", "nx_inpaint_mask"};
    scratch_filters = {"nx_remove_scratches", "nx_heal_defects", "nx_inpaint_mask"};
  }
  if (paths.empty())
    for (const char* f : {"astronaut", "coffee", "chelsea"})
      paths.push_back(std::string("/usr/lib/python3/dist-packages/skimage/data/") + f + ".png");
  try {
    nuxa interpreter(nullptr, nullptr, true);
    for (const std::string& path : paths) {
      const Kelm<float> clean = photograph(path, is_native, width);
      std::string base = path.substr(path.rfind('/') + 1);
      base = base.substr(0, base.find('.'));
      std::printf("%s at %ux%u\n", base.c_str(), clean.width, clean.height);
      for (const char* f : {"nx_heal_defects", "nx_remove_spots", "nx_remove_scratches", "nx_inpaint_mask",
                            "nx_deblock"}) {
        if (!is_all) break;
        const Result r = run(interpreter, f, clean);
        std::printf("  clean, %-20s %.3f%% of the pixels changed (by more than %d), %.2f s\n", f,
                    100 * pd::share_changed(clean, r.image, std::strcmp(f, "nx_deblock") ? 1 : 4),
                    std::strcmp(f, "nx_deblock") ? 1 : 4, r.seconds);
      }

      // Specks: 3 to 8 pixels across, one in each square of 96 or three close together.
      Kelm<float> specked = clean;
      const std::vector<pd::Defect> specks = pd::plant_specks(specked, cell, smallest, largest, 2024, with_clusters != 0);
      if (std::getenv("REPAIR_DEBUG") && folder) {
        specked.save((std::string(folder) + "/" + base + "_specked.png").c_str());
        std::FILE* f = std::fopen((std::string(folder) + "/" + base + "_specks.txt").c_str(), "w");
        for (const pd::Defect& d : specks) {
          double sx = 0, sy = 0;
          for (std::size_t k = 0; k < d.xs.size(); ++k) sx += d.xs[k], sy += d.ys[k];
          std::fprintf(f, "%g %g %g %g %g %d %d\n", sx / d.xs.size(), sy / d.xs.size(), d.size, d.contrast, d.ground,
                       d.stands_out(), d.is_cluster);
        }
        std::fclose(f);
      }
      for (std::size_t l = 0; l < speck_filters.size(); ++l) {
        const char* const f = speck_filters[l].c_str();
        const Result r = run(interpreter, f, specked);
        if (!is_all) {
          const Result c = run(interpreter, f, clean);
          unsigned int n = 0;
          for (const float v : c.image) n += c.image.spectrum == 1 ? v == 1 : 0;
          if (c.image.spectrum == 1) std::printf("  clean: %u pixels found\n", n);
          else std::printf("  clean: %.3f%% changed\n", 100 * pd::share_changed(clean, c.image, 1));
          if (folder && c.image.spectrum == 1) {
            Kelm<float> m = c.image;
            for (float& v : m) v = v == 1 ? 255.0f : 0.0f;
            m.save((std::string(folder) + "/" + base + "_clean_" + std::to_string(l) + ".png").c_str());
          }
        }
        std::printf("  specks, %-19s %.1f%% of the damaged pixels left, %.2f s; gone:", f,
                    100 * left_share(specks, clean, r.image), r.seconds);
        print_gone("all", specks, clean, r.image, [](const pd::Defect&) { return true; });
        print_gone("standing out", specks, clean, r.image, [](const pd::Defect& d) { return d.stands_out(); });
        std::printf(" of which");
        print_gone("3-4", specks, clean, r.image, [](const pd::Defect& d) { return d.stands_out() && d.size < 5; });
        print_gone("5-6", specks, clean, r.image,
                   [](const pd::Defect& d) { return d.stands_out() && d.size >= 5 && d.size < 7; });
        print_gone("7-8", specks, clean, r.image, [](const pd::Defect& d) { return d.stands_out() && d.size >= 7; });
        print_gone("clusters", specks, clean, r.image, [](const pd::Defect& d) { return d.stands_out() && d.is_cluster; });
        print_gone("smooth", specks, clean, r.image, [](const pd::Defect& d) { return d.stands_out() && d.ground <= 4; });
        print_gone("textured", specks, clean, r.image, [](const pd::Defect& d) { return d.stands_out() && d.ground > 4; });
        std::printf("; not standing out:");
        print_gone("faint", specks, clean, r.image, [](const pd::Defect& d) { return std::fabs(d.contrast) < 40; });
        print_gone("busy", specks, clean, r.image,
                   [](const pd::Defect& d) { return std::fabs(d.contrast) >= 40 && !d.stands_out(); });
        std::printf("\n");
        if (r.image.spectrum == 1) {  // the codes of the misses
          std::map<int, int> codes;
          for (const pd::Defect& d : specks) {
            if (!d.stands_out()) continue;
            float v = 0;
            for (std::size_t k = 0; k < d.xs.size(); ++k) v = std::max(v, r.image(d.xs[k], d.ys[k]));
            if (v != 1) ++codes[static_cast<int>(v)];
            if (v != 1 && std::getenv("REPAIR_DEBUG"))
              std::printf("   missed at %d,%d size %.1f contrast %.0f ground %.1f code %g\n", d.xs[d.xs.size() / 2],
                          d.ys[d.xs.size() / 2], d.size, d.contrast, d.ground, v);
          }
          std::printf("   misses by code:");
          for (const auto& c : codes) std::printf(" %d:%d", c.first, c.second);
          std::printf("\n");
        }
        // a few of the specks standing out that were not removed
        if (folder)
          for (std::size_t k = 0, n = 0; k < specks.size() && n < 12; ++k) {
            const pd::Defect& d = specks[k];
            const bool is_missed = r.image.spectrum == 1 ? r.image(d.xs[0], d.ys[0]) != 1 : !pd::is_gone(d, clean, r.image);
            if (!d.stands_out() || !is_missed) continue;
            const int x = d.xs[0], y = d.ys[0];
            save_crop(folder, base + "_missed" + std::to_string(l) + "_" + std::to_string(n) + "_before", specked, x, y, 64);
            save_crop(folder, base + "_missed" + std::to_string(l) + "_" + std::to_string(n++) + "_after", r.image.spectrum == 1 ? specked : r.image, x, y, 64);
          }
      }

      // Scratches: eight, 1.5 to 3 pixels wide, slanting by up to 11 pixels
      // over the height, dark and light in turn.
      Kelm<float> scratched = clean;
      std::vector<pd::Defect> scratches;
      for (int k = 0; k < 8; ++k) {
        const double x0 = clean.width * (0.07 + 0.12 * k), slant = (k % 3 - 1) * 11.0 * (k + 1) / 8;
        scratches.push_back(pd::plant_scratch(scratched, x0, x0 + slant, 1.5 + 1.5 * k / 7, k % 2 == 0));
      }
      if (std::getenv("REPAIR_DEBUG") && folder && !scratch_filters.empty())
        scratched.save((std::string(folder) + "/" + base + "_scratched.png").c_str());
      for (std::size_t l = 0; l < scratch_filters.size(); ++l) {
        const char* const f = scratch_filters[l].c_str();
        const Result r = run(interpreter, f, scratched);
        if (std::getenv("REPAIR_DEBUG") && folder) {
          Kelm<float> m = r.image;
          if (m.spectrum == 1) for (float& v : m) v = v ? 255.0f : 0.0f;
          clamp(m);
          m.save((std::string(folder) + "/" + base + "_scratched_" + std::to_string(l) + ".png").c_str());
          for (const pd::Defect& d : scratches)
            std::printf("   scratch at %d: %u of %zu damaged pixels left, contrast %.0f\n", d.xs[0],
                        pd::left_damaged(d, clean, r.image), d.xs.size(), d.contrast);
        }
        unsigned int cleared = 0;
        for (const pd::Defect& d : scratches) cleared += pd::is_gone(d, clean, r.image);
        std::printf("  scratches, %-16s %.1f%% of the damaged pixels left, %u of %u scratches cleared, %.2f s\n", f,
                    100 * left_share(scratches, clean, r.image), cleared, static_cast<unsigned int>(scratches.size()),
                    r.seconds);
        if (folder)
          for (std::size_t k = 0; k < scratches.size(); k += 3) {
            const pd::Defect& d = scratches[k];
            const int x = d.xs[d.xs.size() / 3], y = d.ys[d.xs.size() / 3];
            save_crop(folder, base + "_scratch" + std::to_string(k) + "_before", scratched, x, y, 96);
            save_crop(folder, base + "_scratch" + std::to_string(k) + "_" + std::to_string(l), r.image, x, y, 96);
          }
      }

      // A quality-10 JPEG.
      if (!is_all && !is_jpeg_only) continue;
      char tmpl[] = "/tmp/repair_damage_XXXXXX";
      if (!mkdtemp(tmpl)) throw kelm_library::KelmIOException("repair_damage: no temporary folder");
      const std::string jpeg = std::string(tmpl) + "/q10.jpg";
      clean.save_jpeg(nullptr, jpeg.c_str(), 10);
      Kelm<float> blocky;
      blocky.load(jpeg.c_str());
      std::remove(jpeg.c_str());
      rmdir(tmpl);
      blocky.channels(0, 2);
      if (jpeg_filters.empty()) jpeg_filters.push_back("nx_deblock");
      double blur = 1e30;
      for (int k = 0; k < 5; ++k) blur = std::min(blur, run(interpreter, "blur 2", blocky).seconds);
      std::printf("  JPEG q10: block-edge ratio %.2f (clean %.2f); blur 2 %.4f s\n", pd::block_edge_ratio(blocky),
                  pd::block_edge_ratio(clean), blur);
      save_crop(folder, base + "_jpeg_before", blocky, clean.width / 2, clean.height / 3, 192);
      for (std::size_t l = 0; l < jpeg_filters.size(); ++l) {
        const Result r = run(interpreter, jpeg_filters[l], blocky);
        std::printf("  JPEG q10, %s: block-edge ratio %.2f, %.2f s (%.1f times blur 2); %.2f levels from the clean picture on the mean (%.2f before)\n",
                    jpeg_filters[l].c_str(), pd::block_edge_ratio(r.image), r.seconds, r.seconds / blur,
                    pd::mean_difference(r.image, clean), pd::mean_difference(blocky, clean));
        save_crop(folder, base + "_jpeg_" + std::to_string(l), r.image, clean.width / 2, clean.height / 3, 192);
        if (std::getenv("REPAIR_DEBUG") && folder) {
          Kelm<float> m = r.image;
          clamp(m);
          m.save((std::string(folder) + "/" + base + "_jpeg_full_" + std::to_string(l) + ".png").c_str());
        }
      }
      if (std::getenv("REPAIR_DEBUG") && folder) blocky.save((std::string(folder) + "/" + base + "_jpeg.png").c_str());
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
