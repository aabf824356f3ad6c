// Contact sheets of the script library's filters (a development tool, not
// part of the plug-in): every filter of the dialog runs at its default
// values on a picture, as the dialog applies it to one layer, and the
// results are laid out in tiles with each filter's name under its tile, one
// PNG sheet per top-level folder of the dialog's tree. The PNG files are
// read and written here with libpng.
//
//   contact_sheet [-w width] [-f folder] picture.png output_folder
//   contact_sheet [-w width] -c 'command line' picture.png output.png
//     -w  width of the working picture (default 360; the height follows)
//     -f  only the sheet of the top-level folder of this name (plain text)
//     -c  one command line instead of the library's filters: one tile
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "nuxa/nuxa.h"
#include "tools/library_entries.h"

using kelm_library::Kelm;
using kelm_library::KelmList;

namespace {

const unsigned int columns = 4, label_height = 20, margin = 6;

int usage() {
  std::fprintf(stderr,
               "usage: contact_sheet [-w width] [-f folder] picture.png output_folder\n"
               "       contact_sheet [-w width] -c 'command line' picture.png output.png\n");
  return 2;
}

// An RGB picture read from a PNG file (alpha laid over white), values 0 to 255.
bool read_png(const char* path, Kelm<float>& picture) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    std::fprintf(stderr, "contact_sheet: %s: %s\n", path, image.message);
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  if (image.width == 0 || image.height == 0 || image.width > 20000 || image.height > 20000) {
    std::fprintf(stderr, "contact_sheet: %s: unsupported size\n", path);
    png_image_free(&image);
    return false;
  }
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  png_color white = {255, 255, 255};
  if (!png_image_finish_read(&image, &white, bytes.data(), 0, nullptr)) {
    std::fprintf(stderr, "contact_sheet: %s: %s\n", path, image.message);
    return false;
  }
  picture.assign(image.width, image.height, 1, 3);
  for (unsigned int y = 0; y < image.height; ++y)
    for (unsigned int x = 0; x < image.width; ++x)
      for (unsigned int c = 0; c < 3; ++c)
        picture(x, y, 0, c) = bytes[(static_cast<std::size_t>(y) * image.width + x) * 3 + c];
  return true;
}

bool write_png(const char* path, const Kelm<float>& rgb) {
  std::vector<png_byte> bytes(static_cast<std::size_t>(rgb.width) * rgb.height * 3);
  for (unsigned int y = 0; y < rgb.height; ++y)
    for (unsigned int x = 0; x < rgb.width; ++x)
      for (unsigned int c = 0; c < 3; ++c) {
        const float v = rgb(x, y, 0, c);
        bytes[(static_cast<std::size_t>(y) * rgb.width + x) * 3 + c] =
            static_cast<png_byte>(!(v > 0) ? 0 : v >= 255 ? 255 : static_cast<int>(v + 0.5f));
      }
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = rgb.width;
  image.height = rgb.height;
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path, 0, bytes.data(), 0, nullptr)) {
    std::fprintf(stderr, "contact_sheet: %s: %s\n", path, image.message);
    return false;
  }
  return true;
}

// An output as an RGB picture: grey channels repeated, alpha laid over a
// checkerboard.
Kelm<float> to_rgb(const Kelm<float>& img) {
  Kelm<float> rgb(img.width, img.height, 1, 3);
  const bool has_alpha = img.spectrum == 2 || img.spectrum >= 4;
  const unsigned int colours = img.spectrum >= 3 ? 3 : 1, alpha = colours;
  for (unsigned int y = 0; y < img.height; ++y)
    for (unsigned int x = 0; x < img.width; ++x) {
      const float a = has_alpha ? std::min(1.0f, std::max(0.0f, img(x, y, 0, alpha) / 255)) : 1.0f;
      const float back = ((x / 8 + y / 8) % 2) ? 200.0f : 150.0f;
      for (unsigned int c = 0; c < 3; ++c) {
        const float v = img(x, y, 0, colours == 3 ? c : 0);
        rgb(x, y, 0, c) = a * v + (1 - a) * back;
      }
    }
  return rgb;
}

// Does the list hold the frames of a sequence, named as the host names the
// frames of an animation ("Frame 1 (80ms)")?
bool are_frames(const KelmList<char>& names) {
  if (names.width < 2) return false;
  for (unsigned int l = 0; l < names.width; ++l)
    if (!names[l].data || !std::strstr(names[l].data, "name(Frame ")) return false;
  return true;
}

struct Tile {
  std::string label;
  Kelm<float> picture;  // RGB, or empty when the filter failed
};

// Runs one command line on the picture, as the dialog applies a filter to
// one layer; several outputs are laid out by the preview's montage.
Tile run_tile(nuxa& interpreter, const std::string& label, const std::string& line, const Kelm<float>& picture) {
  Tile tile;
  tile.label = label;
  KelmList<float> images;
  images.insert(picture);
  KelmList<char> names;
  const char* const name = "mode(alpha),opacity(100),pos(0,0),name(picture)";
  names.insert(Kelm<char>(name, static_cast<unsigned int>(std::strlen(name)) + 1, 1, 1, 1, false));
  try {
    interpreter.run((library_entries::environment() + line).c_str(), images, names);
    // The frames come last first (the host plays an animation from its
    // bottom layer up): the montage shows them in time order.
    if (are_frames(names)) interpreter.run("reverse", images, names);
    if (images.width > 1) interpreter.run("gui_preview", images, names);
    if (images.width >= 1 && !images[0].is_empty()) tile.picture = to_rgb(images[0]);
    else std::fprintf(stderr, "contact_sheet: %s: no image\n", line.c_str());
  } catch (nuxa_exception& e) {
    std::fprintf(stderr, "contact_sheet: %s: %s\n", line.c_str(), e.what());
  } catch (kelm_library::KelmException& e) {
    std::fprintf(stderr, "contact_sheet: %s: %s\n", line.c_str(), e.what());
  }
  return tile;
}

// Text of a label for the text command: commas and double quotes would end
// or open the item, so they are dropped; the UTF-8 name becomes the codes of
// the built-in fonts, which hold the Latin-1 characters ('?' for others).
std::string label_text(const std::string& s) {
  std::string r;
  for (std::size_t l = 0; l < s.size(); ++l) {
    const unsigned char c = static_cast<unsigned char>(s[l]);
    if (c < 0x80) {
      if (c != ',' && c != '"' && c != '$' && c != '{' && c != '}') r += static_cast<char>(c);
      continue;
    }
    const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    unsigned long code = c & (0x3F >> more);
    for (int k = 0; k < more && l + 1 < s.size(); ++k) code = (code << 6) | (static_cast<unsigned char>(s[++l]) & 0x3F);
    r += code >= 0xA0 && code <= 0xFF ? static_cast<char>(code) : '?';
  }
  return r;
}


// The tiles in rows of four, each picture fitted into the working size and
// its label under it in dark ink; a failed filter is a red tile.
Kelm<float> lay_out(nuxa& interpreter, const std::vector<Tile>& tiles, unsigned int tw, unsigned int th) {
  const unsigned int n = static_cast<unsigned int>(tiles.size()), cols = std::min(columns, n),
                     rows = (n + columns - 1) / columns;
  const unsigned int cell_w = tw + margin, cell_h = th + label_height + margin;
  Kelm<float> sheet(cols * cell_w + margin, rows * cell_h + margin, 1, 3, 235.0f);
  std::string labels;
  for (unsigned int l = 0; l < n; ++l) {
    const unsigned int x0 = margin + (l % columns) * cell_w, y0 = margin + (l / columns) * cell_h;
    const Kelm<float>& p = tiles[l].picture;
    if (p.is_empty()) {
      Kelm<float> red(tw, th, 1, 3, 0.0f);
      for (unsigned int y = 0; y < th; ++y)
        for (unsigned int x = 0; x < tw; ++x) red(x, y, 0, 0) = 200.0f;
      sheet.draw_image(static_cast<int>(x0), static_cast<int>(y0), 0, 0, red);
    } else {
      // Fitted into the tile, the aspect kept, centred.
      const double k = std::min(static_cast<double>(tw) / p.width, static_cast<double>(th) / p.height);
      const int w = std::max(1, static_cast<int>(p.width * k + 0.5)), h = std::max(1, static_cast<int>(p.height * k + 0.5));
      const Kelm<float> fitted =
          (static_cast<unsigned int>(w) == p.width && static_cast<unsigned int>(h) == p.height) ? p : p.get_resize(w, h, 1, 3, 2);
      sheet.draw_image(static_cast<int>(x0 + (tw - w) / 2), static_cast<int>(y0 + (th - h) / 2), 0, 0, fitted);
    }
    labels += " text \"" + label_text(tiles[l].label) + "\"," + std::to_string(x0) + "," + std::to_string(y0 + th + 3) +
              ",13,1,20,20,20";
  }
  KelmList<float> images;
  images.insert(sheet);
  KelmList<char> names;
  interpreter.run(("v -99" + labels).c_str(), images, names);
  return images[0];
}

std::string slug(const std::string& s) {
  std::string r;
  for (const char c : s) {
    if (std::isalnum(static_cast<unsigned char>(c))) r += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else if (!r.empty() && r.back() != '_') r += '_';
  }
  while (!r.empty() && r.back() == '_') r.pop_back();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned int width = 360;
  const char *only = nullptr, *command = nullptr;
  int a = 1;
  for (; a + 1 < argc && argv[a][0] == '-'; a += 2) {
    if (!std::strcmp(argv[a], "-w")) width = static_cast<unsigned int>(std::atoi(argv[a + 1]));
    else if (!std::strcmp(argv[a], "-f")) only = argv[a + 1];
    else if (!std::strcmp(argv[a], "-c")) command = argv[a + 1];
    else return usage();
  }
  if (argc - a != 2 || width < 16 || width > 4000) return usage();
  const char *input = argv[a], *output = argv[a + 1];
  try {
    Kelm<float> picture;
    if (!read_png(input, picture)) return 1;
    const unsigned int height = std::max(1U, static_cast<unsigned int>(picture.height * width / picture.width));
    picture.resize(static_cast<int>(width), static_cast<int>(height), 1, 3, 2);
    nuxa interpreter(nullptr, nullptr, true);
    if (command) {
      const std::vector<Tile> tiles = {run_tile(interpreter, command, command, picture)};
      return write_png(output, lay_out(interpreter, tiles, width, height)) ? 0 : 1;
    }
    // The filters by top-level folder, in the order of the library.
    std::vector<std::string> order;
    std::map<std::string, std::vector<const library_entries::Entry*>> families;
    static const std::vector<library_entries::Entry> entries =
        library_entries::parse_entries(nuxa::decompress_standard_library().data);
    for (const library_entries::Entry& e : entries) {
      if (e.command.compare(0, 3, "nx_") != 0 || e.folders.empty()) continue;
      const std::string family = library_entries::plain_text(e.folders[0]);
      if (only && family != only) continue;
      if (!families.count(family)) order.push_back(family);
      families[family].push_back(&e);
    }
    int status = 0;
    for (const std::string& family : order) {
      std::vector<Tile> tiles = {Tile{"Original", picture}};
      for (const library_entries::Entry* e : families[family]) {
        const std::string line =
            library_entries::command_line(e->command, library_entries::parameter_values(*e, library_entries::defaults));
        tiles.push_back(run_tile(interpreter, library_entries::plain_text(e->name), line, picture));
        if (tiles.back().picture.is_empty()) status = 1;
      }
      const std::string path = std::string(output) + "/" + slug(family) + ".png";
      if (!write_png(path.c_str(), lay_out(interpreter, tiles, width, height))) return 1;
      std::printf("%s: %u filters\n", path.c_str(), static_cast<unsigned int>(tiles.size() - 1));
    }
    return status;
  } catch (nuxa_exception& e) {
    std::fprintf(stderr, "contact_sheet: %s\n", e.what());
  } catch (kelm_library::KelmException& e) {
    std::fprintf(stderr, "contact_sheet: %s\n", e.what());
  }
  return 1;
}
