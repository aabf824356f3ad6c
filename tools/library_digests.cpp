// Digests of the script library's filters (a development tool, not part of
// the plug-in): every filter of the dialog runs as the dialog applies it, on
// a picture and on its forms with alpha and in grey, at its default, lowest
// and highest values, with each other option of its choices and each of its
// switches turned over, with layers left out around it, the layer filters
// always with a second layer under it (and once without); one line per run
// gives a hash of what the run leaves (the sizes and values of the images,
// their names, the status or the error, which also goes to the standard
// error). Two tables made
// before and after a change of the library's code that should not change
// any result are compared line by line; where a digest differs, the images
// kept by a former run (-s) tell by how much.
//
//   library_digests [-w width] [-f command] [-l library] [-s folder | -c folder] picture
//     -w  width of the working picture (default 160; the height follows)
//     -f  only the filter of this command
//     -l  the script library's text from this file (its .nx sources joined,
//         as the build joins them) instead of the built-in one
//     -s  also save the images of each run into the folder (native lists)
//     -c  also give, for each run, the largest difference of its values to
//         the images saved in the folder (or "sizes" when they do not match)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "nuxa/nuxa.h"
#include "tools/library_entries.h"

using kelm_library::Kelm;
using kelm_library::KelmList;

namespace {

int usage() {
  std::fprintf(stderr, "usage: library_digests [-w width] [-f command] [-l library] [-s folder | -c folder] picture\n");
  return 2;
}

// FNV-1a over bytes, 64 bits.
struct Hash {
  std::uint64_t h = 14695981039346656037ULL;
  void add(const void* data, std::size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (std::size_t l = 0; l < size; ++l) h = (h ^ p[l]) * 1099511628211ULL;
  }
  void add(unsigned int v) { add(&v, sizeof(v)); }
  void add(const std::string& s) {
    add(static_cast<unsigned int>(s.size()));
    add(s.data(), s.size());
  }
};

std::string text(const Kelm<char>& t) { return t.data ? std::string(t.data) : std::string(); }

// The largest difference between the values of two lists, or -1 when their
// images differ in number or sizes.
double largest_difference(const KelmList<float>& a, const KelmList<float>& b) {
  if (a.width != b.width) return -1;
  double m = 0;
  for (unsigned int l = 0; l < a.width; ++l) {
    if (a[l].width != b[l].width || a[l].height != b[l].height || a[l].depth != b[l].depth ||
        a[l].spectrum != b[l].spectrum)
      return -1;
    for (kelm_library::uint64 k = 0; !a[l].is_empty() && k < a[l].size(); ++k)
      m = std::max(m, static_cast<double>(std::fabs(a[l][k] - b[l][k])));
  }
  return m;
}

// The script library's text the runs use: the built-in one, or one read
// from a file.
std::string library_text;
bool is_library_read = false;

// Runs a command line on the layers with their names, in a new interpreter
// (as every job of the dialog has its own); the digest of what it leaves,
// and its images.
std::string digest(const std::string& line, const std::vector<Kelm<float>>& layers,
                   const std::vector<std::string>& layer_names, KelmList<float>& images) {
  images.assign();
  for (const Kelm<float>& img : layers) images.insert(img);
  KelmList<char> names;
  for (const std::string& n : layer_names)
    names.insert(Kelm<char>(n.c_str(), static_cast<unsigned int>(n.size()) + 1, 1, 1, 1, false));
  Hash hash;
  std::string error;
  try {
    nuxa interpreter(nullptr, is_library_read ? library_text.c_str() : nullptr, !is_library_read);
    interpreter.run((library_entries::environment() + line).c_str(), images, names);
    hash.add(text(interpreter.status));
  } catch (nuxa_exception& e) {
    error = e.what();
  } catch (kelm_library::KelmException& e) {
    error = e.what();
  }
  if (!error.empty()) std::fprintf(stderr, "%s: %s\n", line.c_str(), error.c_str());
  hash.add(error);
  hash.add(images.width);
  for (unsigned int l = 0; l < images.width; ++l) {
    const Kelm<float>& img = images[l];
    hash.add(img.width);
    hash.add(img.height);
    hash.add(img.depth);
    hash.add(img.spectrum);
    if (!img.is_empty()) hash.add(img.data, static_cast<std::size_t>(img.size()) * sizeof(float));
    hash.add(l < names.width ? text(names[l]) : std::string());
  }
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%016llx %u%s", static_cast<unsigned long long>(hash.h), images.width,
                error.empty() ? "" : " error");
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned int width = 160;
  const char *only = nullptr, *saved = nullptr;
  bool is_compare = false;
  int a = 1;
  for (; a + 1 < argc && argv[a][0] == '-'; a += 2) {
    if (!std::strcmp(argv[a], "-w")) width = static_cast<unsigned int>(std::atoi(argv[a + 1]));
    else if (!std::strcmp(argv[a], "-f")) only = argv[a + 1];
    else if (!std::strcmp(argv[a], "-l")) {
      std::FILE* const file = std::fopen(argv[a + 1], "rb");
      if (!file) {
        std::perror(argv[a + 1]);
        return 1;
      }
      char buffer[65536];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) library_text.append(buffer, n);
      std::fclose(file);
      is_library_read = true;
    }
    else if (!std::strcmp(argv[a], "-s") || !std::strcmp(argv[a], "-c")) {
      saved = argv[a + 1];
      is_compare = argv[a][1] == 'c';
    }
    else return usage();
  }
  if (argc - a != 1 || width < 8 || width > 4000) return usage();
  try {
    Kelm<float> rgb;
    rgb.load(argv[a]);
    if (rgb.spectrum < 3) {
      std::fprintf(stderr, "library_digests: %s: not a colour picture\n", argv[a]);
      return 1;
    }
    rgb.channels(0, 2);
    const unsigned int height = std::max(1U, static_cast<unsigned int>(rgb.height * width / rgb.width));
    rgb.resize(static_cast<int>(width), static_cast<int>(height), 1, 3, 2);
    // An alpha channel that is opaque in the middle and fades out to the
    // left and right, and a grey form (the green channel).
    Kelm<float> rgba(rgb.width, rgb.height, 1, 4), grey(rgb.width, rgb.height, 1, 1);
    for (unsigned int y = 0; y < rgb.height; ++y)
      for (unsigned int x = 0; x < rgb.width; ++x) {
        for (unsigned int c = 0; c < 3; ++c) rgba(x, y, 0, c) = rgb(x, y, 0, c);
        rgba(x, y, 0, 3) = static_cast<float>(std::min(255U, 4 * std::min(x, rgb.width - 1 - x)));
        grey(x, y) = rgb(x, y, 0, 1);
      }
    const Kelm<float> mirrored = rgba.get_mirror("x");
    const std::string layer = "mode(normal),opacity(100),pos(0,0),name(layer)",
                      below = "mode(multiply),opacity(80),pos(3,-2),name(below)";
    static const std::vector<library_entries::Entry> entries =
        library_entries::parse_entries(is_library_read ? library_text.c_str() : nuxa::decompress_standard_library().data);
    for (const library_entries::Entry& e : entries) {
      if (e.command.compare(0, 3, "nx_") != 0) continue;
      if (only && e.command != only) continue;
      // A file to read (the picture blended in by a filter) is the picture
      // itself, so that each run reaches the filter's work.
      const auto values_of = [&](library_entries::Setting setting) {
        std::vector<std::string> values = parameter_values(e, setting);
        std::size_t k = 0;
        for (const library_entries::Declaration& d : e.declarations) {
          if (!library_entries::bears_value(d.type)) continue;
          if (d.type == "filein") values[k] = "\"" + std::string(argv[a]) + "\"";
          ++k;
        }
        return values;
      };
      const std::string defaults = library_entries::command_line(e.command, values_of(library_entries::defaults)),
                        lowest = library_entries::command_line(e.command, values_of(library_entries::lowest)),
                        highest = library_entries::command_line(e.command, values_of(library_entries::highest));
      struct Run {
        std::string label;
        std::string line;
        std::vector<Kelm<float>> layers;
        std::vector<std::string> names;
      };
      // The layer filters take two layers in every run (the picture over
      // the mirrored one, which has alpha), and once only the picture.
      const bool is_layer_filter = !e.folders.empty() && library_entries::plain_text(e.folders[0]) == "Layers";
      const auto run = [&](const std::string& label, const std::string& line, const Kelm<float>& picture) {
        return is_layer_filter ? Run{label, line, {picture, mirrored}, {layer, below}} : Run{label, line, {picture}, {layer}};
      };
      std::vector<Run> runs = {
          run("rgb", defaults, rgb),
          run("rgb-lowest", lowest, rgb),
          run("rgb-highest", highest, rgb),
          run("rgba", defaults, rgba),
          run("grey", defaults, grey),
      };
      if (is_layer_filter) {
        runs.push_back({"empty-around", defaults, {Kelm<float>(), rgb, mirrored, Kelm<float>()}, {layer, layer, below, layer}});
        runs.push_back({"one-layer", defaults, {rgb}, {layer}});
      } else {
        runs.push_back({"empty-around", defaults, {Kelm<float>(), rgb, Kelm<float>()}, {layer, layer, layer}});
      }
      // Each other choice of a choice parameter, each switch turned over,
      // the other values at their defaults.
      const std::vector<std::string> values = values_of(library_entries::defaults);
      std::size_t k = 0;
      for (const library_entries::Declaration& d : e.declarations) {
        if (!library_entries::bears_value(d.type)) continue;
        if (d.type == "choice" || d.type == "bool") {
          unsigned int index = 0;
          const unsigned int count =
              d.type == "bool" ? 2 : library_entries::choice_count(library_entries::split_commas(d.arguments), index);
          for (unsigned int option = 0; option < count; ++option) {
            if (std::to_string(option) == values[k]) continue;
            std::vector<std::string> other = values;
            other[k] = std::to_string(option);
            runs.push_back(run("value" + std::to_string(k) + "=" + other[k], library_entries::command_line(e.command, other), rgb));
          }
        }
        ++k;
      }
      if (e.preview != e.command)
        runs.push_back(run("preview", library_entries::command_line(e.preview, values), rgb));
      for (const Run& r : runs) {
        KelmList<float> images;
        std::printf("%s %s %s", e.command.c_str(), r.label.c_str(), digest(r.line, r.layers, r.names, images).c_str());
        const std::string path = saved ? std::string(saved) + "/" + e.command + "." + r.label + ".kelm" : std::string();
        if (saved && !is_compare) {
          images.save_kelm(nullptr, path.c_str());
        } else if (saved) {
          KelmList<float> before;
          before.load_kelm(nullptr, path.c_str());
          const double d = largest_difference(images, before);
          if (d < 0) std::printf(" sizes");
          else std::printf(" max %g", d);
        }
        std::printf("\n");
        std::fflush(stdout);
      }
    }
    return 0;
  } catch (nuxa_exception& e) {
    std::fprintf(stderr, "library_digests: %s\n", e.what());
  } catch (kelm_library::KelmException& e) {
    std::fprintf(stderr, "library_digests: %s\n", e.what());
  }
  return 1;
}
