// Test helpers for the formats through outside programs: whether a program
// is installed (a test that needs an absent one is skipped and says so), a
// PATH without any program for the tests of their absence, the count of
// files left in the private temporary folder, small picture fixtures (and
// a gzip bomb, a GIF of many frames), and the Python peers: whether
// Debian's Python has a module, a program's output, the frames PIL reads.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "kelm/core/files.h"
#include "kelm/core/list.h"
#include "kelm/io/process.h"
#include "kelm/io/temporary.h"
#include "kelm/io/tool_paths.h"

namespace kelm_test {

// Runs a shell line of the test's own (fixed words and names of its
// scratch folder); its status.
inline int shell(const std::string& line) { return std::system(line.c_str()); }

inline bool has_program(const char* command) {
  char path[4096];
  return kelm_library::kelm::find_program(command, path, sizeof(path));
}

// Skips the test when command is not installed.
#define KELM_NEEDS_PROGRAM(command, package)                                                           \
  do {                                                                                                 \
    if (!kelm_test::has_program(command))                                                              \
      GTEST_SKIP() << "'" command "' is not installed (Debian package " package "): test not run.";   \
  } while (0)

// Every tool path forgotten, so that the next command looks PATH up again.
inline void forget_tool_paths() {
  namespace k = kelm_library::kelm;
  k::curl_path(nullptr, true);
  k::wget_path(nullptr, true);
  k::gunzip_path(nullptr, true);
  k::gzip_path(nullptr, true);
  k::imagemagick_path(nullptr, true);
  k::graphicsmagick_path(nullptr, true);
  k::medcon_path(nullptr, true);
  k::ffmpeg_path(nullptr, true);
  k::dcraw_path(nullptr, true);
  k::imagemagick_float_path(nullptr, true);
}

// While it lives, PATH names one empty folder: no outside program can run.
class No_programs {
 public:
  No_programs() {
    const char* const old = std::getenv("PATH");
    had_path_ = old != nullptr;
    if (old) old_ = old;
    setenv("PATH", "/nonexistent-kelm-test-folder", 1);
    forget_tool_paths();
  }
  ~No_programs() {
    if (had_path_) setenv("PATH", old_.c_str(), 1);
    else unsetenv("PATH");
    forget_tool_paths();
  }

 private:
  bool had_path_ = false;
  std::string old_;
};

// While it lives, the process works in the given folder (the one before is
// taken back on every way out of the test).
class Working_folder {
 public:
  explicit Working_folder(const std::string& folder) {
    is_valid_ = getcwd(before_, sizeof(before_)) && chdir(folder.c_str()) == 0;
  }
  ~Working_folder() {
    if (is_valid_ && chdir(before_) != 0) std::abort();
  }
  Working_folder(const Working_folder&) = delete;
  Working_folder& operator=(const Working_folder&) = delete;
  bool is_valid() const { return is_valid_; }

 private:
  char before_[4096] = {};
  bool is_valid_ = false;
};

// Entries of the process's private temporary folder.
inline unsigned int temporary_entries() {
  return kelm_library::kelm::list_files((kelm_library::kelm::temporary_folder() + "/*").c_str()).width;
}

// A smooth RGB picture of w x h with values in [16,239]: the red channel
// grows along x, green along y, blue is their mean.
inline kelm_library::Kelm<float> smooth_picture(unsigned int w = 32, unsigned int h = 24) {
  kelm_library::Kelm<float> img(w, h, 1, 3);
  for (unsigned int y = 0; y < h; ++y)
    for (unsigned int x = 0; x < w; ++x) {
      const float r = 16 + 223.0f * x / (w - 1), g = 16 + 223.0f * y / (h - 1);
      img(x, y, 0, 0) = std::round(r);
      img(x, y, 0, 1) = std::round(g);
      img(x, y, 0, 2) = std::round((r + g) / 2);
    }
  return img;
}

// The largest absolute difference between two images of the same sizes
// (infinity when the sizes differ).
inline double max_difference(const kelm_library::Kelm<float>& a, const kelm_library::Kelm<float>& b) {
  if (a.width != b.width || a.height != b.height || a.depth != b.depth || a.spectrum != b.spectrum)
    return std::numeric_limits<double>::infinity();
  double m = 0;
  for (unsigned int i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(double(a[i]) - double(b[i])));
  return m;
}

// A pointer as messages write it ("%p").
inline std::string pointer_text(const void* p) {
  char text[32];
  std::snprintf(text, sizeof(text), "%p", p);
  return text;
}

// A gzip file of n zero bytes (zlib's gzip wrapper).
inline std::string gzip_of_zeros(std::size_t n) {
  z_stream z = {};
  std::string out;
  if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return out;
  std::vector<unsigned char> zeros(1 << 20, 0), buffer(1 << 16);
  for (std::size_t left = n;;) {
    const std::size_t chunk = left < zeros.size() ? left : zeros.size();
    z.next_in = zeros.data();
    z.avail_in = static_cast<uInt>(chunk);
    left -= chunk;
    const int flush = left ? Z_NO_FLUSH : Z_FINISH;
    int r;
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      r = deflate(&z, flush);
      out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
    if (flush == Z_FINISH && r == Z_STREAM_END) break;
  }
  deflateEnd(&z);
  return out;
}

// A GIF of frames of 1x1 (black and white in turn, each behind a graphic
// control block) on a canvas of w x h, written by hand: its LZW data are the
// codes clear (4), the pixel and end (5) of 3 bits each.
inline std::string gif_of_dots(unsigned int frames, unsigned int w, unsigned int h) {
  const auto word = [](unsigned int v) { return std::string{static_cast<char>(v & 255), static_cast<char>(v >> 8)}; };
  std::string g = "GIF89a" + word(w) + word(h) + std::string("\x80\0\0\0\0\0\xff\xff\xff", 9);
  for (unsigned int n = 0; n < frames; ++n) {
    g += std::string("\x21\xf9\x04\x04\x01\0\0\0", 8);
    g += "\x2c" + word(0) + word(0) + word(1) + word(1) + std::string("\0\x02\x02", 3);
    g += std::string{static_cast<char>(n % 2 ? 0x4c : 0x44), '\x01', '\0'};
  }
  return g + "\x3b";
}

// Debian's Python, the peers' (not another Python on PATH).
inline const char* python() { return "/usr/bin/python3"; }

// Can Debian's Python import the modules (a list such as "tifffile, PIL")?
inline bool has_python_modules(const std::string& modules) {
  return std::system((std::string(python()) + " -c 'import " + modules + "' 2>/dev/null").c_str()) == 0;
}

// Runs a Python program on arguments; its standard output (written to the
// file out), or "<failed>".
inline std::string python_output(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::string& out) {
  kelm_library::kelm::Command command(python());
  command.add("-c").add(program);
  for (const std::string& a : arguments) command.add(a);
  if (command.run(out.c_str()) != 0) return "<failed>";
  std::string text;
  std::FILE* const f = std::fopen(out.c_str(), "rb");
  char buffer[65536];
  for (std::size_t n; f && (n = std::fread(buffer, 1, sizeof(buffer), f)) > 0;) text.append(buffer, n);
  if (f) std::fclose(f);
  return text;
}

inline bool has_pil() { return has_python_modules("PIL"); }

// Skips the test when PIL is not installed.
#define KELM_NEEDS_PIL()                                                                                \
  do {                                                                                                \
    if (!kelm_test::has_pil()) GTEST_SKIP() << "PIL is not installed (Debian package python3-pil): test not run."; \
  } while (0)

// The frames that PIL reads from a file, each an image of its sizes and
// bands (a palette's colours, with their alpha when it has one; every size
// of an ICO, smallest first); the text PIL printed goes through out, a file
// of the test's. An empty list when PIL cannot read the file.
inline kelm_library::KelmList<float> pil_frames(const std::string& file, const std::string& out) {
  const std::string text = python_output(
      "import sys\n"
      "from PIL import Image, ImageSequence\n"
      "im = Image.open(sys.argv[1])\n"
      "frames = [im.ico.getimage(s) for s in sorted(im.ico.sizes())] if im.format == 'ICO' else "
      "[f.copy() for f in ImageSequence.Iterator(im)]\n"
      "for f in frames:\n"
      "    if f.mode == 'P': f = f.convert('RGBA' if 'transparency' in f.info else 'RGB')\n"
      "    bands = len(f.getbands())\n"
      "    print(f.size[0], f.size[1], bands)\n"
      "    print(' '.join(str(v) for p in f.getdata() for v in (p if isinstance(p, tuple) else (p,))))\n",
      {file}, out);
  kelm_library::KelmList<float> frames;
  if (text == "<failed>") return frames;
  std::istringstream in(text);
  unsigned int w = 0, h = 0, bands = 0;
  while (in >> w >> h >> bands) {
    kelm_library::Kelm<float> img(w, h, 1, bands);
    const unsigned long long plane = static_cast<unsigned long long>(w) * h;
    for (unsigned long long i = 0; i < plane * bands; ++i) {
      double v = 0;
      if (!(in >> v)) break;
      img[(i % bands) * plane + i / bands] = static_cast<float>(v);
    }
    frames.insert(img);
  }
  return frames;
}

}  // namespace kelm_test
