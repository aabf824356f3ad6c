// Files of other programs and ours in other programs: PNG, PPM, PGM and BMP
// written by ImageMagick's convert from our files of a picture give the same
// values as our files; our files open in ImageMagick (identify, compare with
// the absolute-error metric, the values it lists) and in GIMP
// (gimp-console-2.10 through its file procedures). A test whose program is
// absent skips and says so.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/image.h"
#include "kelm/io/process.h"
#include "kelm/io/tool_paths.h"
#include "tests/kelm/io/native_helpers.h"

using namespace kelm_library;
using kelm_test::read_bytes;
using kelm_test::Scratch;

namespace {

bool has_program(const char* name) {
  char path[4096];
  return kelm::find_program(name, path, sizeof(path));
}

// Runs a program with arguments; its standard output, or "<failed>".
std::string output_of(const std::vector<std::string>& words, const std::string& scratch_file, int* status = nullptr) {
  kelm::Command command(words[0].c_str());
  for (std::size_t k = 1; k < words.size(); ++k) command.add(words[k]);
  const int s = command.run(scratch_file.c_str());
  if (status) *status = s;
  return s && !status ? "<failed>" : read_bytes(scratch_file);
}

// A picture of many colours (w x h x 1 x s), values below limit.
Kelm<float> picture(unsigned int w, unsigned int h, unsigned int s, unsigned int limit) {
  Kelm<float> img(w, h, 1, s);
  for (unsigned int c = 0; c < s; ++c)
    for (unsigned int y = 0; y < h; ++y)
      for (unsigned int x = 0; x < w; ++x)
        img(x, y, 0, c) = static_cast<float>((x * 37 + y * 91 + c * 53 + (x * y) % 17) * (limit / 256 + 1) % limit);
  return img;
}

void expect_same(const Kelm<float>& a, const Kelm<float>& b) {
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  ASSERT_EQ(a.spectrum, b.spectrum);
  for (uint64 i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "at " << i;
}

// The values that ImageMagick lists for a file ("x,y: (v,v,v)" lines), as
// an image of s channels.
Kelm<float> listed_values(const std::string& text, unsigned int w, unsigned int h, unsigned int s) {
  Kelm<float> img(w, h, 1, s, -1.0f);
  std::size_t at = text.find('\n');
  while (at != std::string::npos && at + 1 < text.size()) {
    unsigned int x = 0, y = 0;
    float v[4] = {-1, -1, -1, -1};
    const char* const line = text.c_str() + at + 1;
    if (std::sscanf(line, "%u,%u: (%f,%f,%f,%f", &x, &y, v, v + 1, v + 2, v + 3) >= 3 && x < w && y < h)
      for (unsigned int c = 0; c < s; ++c) img(x, y, 0, c) = v[c];
    at = text.find('\n', at + 1);
  }
  return img;
}

TEST(PeerFiles, ImageMagickFilesLoadAndOursOpenInImageMagick) {
  if (!has_program("convert") || !has_program("compare") || !has_program("identify"))
    GTEST_SKIP() << "ImageMagick (convert, compare, identify) is not installed";
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string out = scratch.file("out.txt");
  const Kelm<float> rgb = picture(64, 48, 3, 256), grey = picture(64, 48, 1, 256), deep = picture(40, 30, 3, 65536);
  const auto f = [&](const char* name) { return scratch.file(name); };
  rgb.save(f("ours.ppm").c_str());
  rgb.save(f("ours.png").c_str());
  rgb.save(f("ours.bmp").c_str());
  grey.save(f("ours.pgm").c_str());
  grey.save(f("ours_grey.png").c_str());
  deep.save(f("ours16.ppm").c_str());
  deep.save(f("ours16.png").c_str());

  // ImageMagick's files of the same pictures.
  struct Theirs {
    const char* source;
    const char* theirs;
    const Kelm<float>* expected;
  } theirs[] = {
      {"ours.ppm", "theirs.png", &rgb},       {"ours.ppm", "theirs.bmp", &rgb},
      {"ours.ppm", "theirs.ppm", &rgb},       {"ours.pgm", "theirs.pgm", &grey},
      {"ours.pgm", "theirs_grey.png", &grey}, {"ours16.ppm", "theirs16.png", &deep},
      {"ours16.ppm", "theirs16.ppm", &deep},
  };
  for (const Theirs& t : theirs) {
    SCOPED_TRACE(t.theirs);
    ASSERT_NE(output_of({"convert", f(t.source), f(t.theirs)}, out), "<failed>");
    Kelm<float> back;
    back.load(f(t.theirs).c_str());
    expect_same(back, *t.expected);
  }

  // Ours in ImageMagick: the format and sizes it sees, the values it lists,
  // and no pixel apart between our files of one picture.
  struct Ours {
    const char* file;
    const char* identified;
    const Kelm<float>* expected;
    unsigned int depth;
  } ours[] = {
      {"ours.png", "PNG 64 48", &rgb, 8},     {"ours.ppm", "PPM 64 48", &rgb, 8}, {"ours.bmp", "BMP3 64 48", &rgb, 8},
      {"ours.pgm", "PGM 64 48", &grey, 8},    {"ours16.png", "PNG 40 30", &deep, 16},
  };
  for (const Ours& o : ours) {
    SCOPED_TRACE(o.file);
    EXPECT_EQ(output_of({"identify", "-format", "%m %w %h", f(o.file)}, out), o.identified);
    const std::string listed = output_of({"convert", f(o.file), "-depth", std::to_string(o.depth), "txt:-"}, out);
    expect_same(listed_values(listed, o.expected->width, o.expected->height, o.expected->spectrum), *o.expected);
  }
  for (const char* other : {"ours.png", "ours.bmp"}) {
    int status = -1;
    const std::string distortion =
        output_of({"compare", "-metric", "AE", f("ours.ppm"), f(other), "-format", "%[distortion]", "info:"}, out,
                  &status);
    EXPECT_EQ(status, 0) << other;
    EXPECT_EQ(distortion.substr(0, 1), "0") << other;
  }
}

TEST(PeerFiles, OursOpenInGimp) {
  if (!has_program("gimp-console-2.10") || !has_program("timeout"))
    GTEST_SKIP() << "gimp-console-2.10 is not installed";
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const Kelm<float> rgb = picture(9, 7, 3, 256), grey = picture(9, 7, 1, 256);
  const std::vector<std::pair<std::string, const Kelm<float>*>> files = {
      {scratch.file("ours.png"), &rgb}, {scratch.file("ours.ppm"), &rgb}, {scratch.file("ours.bmp"), &rgb},
      {scratch.file("ours.pgm"), &grey}};
  for (const auto& file : files) file.second->save(file.first.c_str());
  // GIMP loads each file by its own procedures and writes every pixel's
  // bytes as a line "x y v..." of a results file.
  const std::string results = scratch.file("results.txt");
  std::string script = "(let ((port (open-output-file \"" + results + "\")))";
  for (const auto& file : files)
    script += " (let* ((img (car (gimp-file-load RUN-NONINTERACTIVE \"" + file.first + "\" \"" + file.first +
              "\"))) (d (car (gimp-image-get-active-drawable img))))"
              " (display \"file\" port) (newline port)"
              " (let yl ((y 0)) (if (< y 7) (begin (let xl ((x 0)) (if (< x 9) (begin"
              " (let* ((p (gimp-drawable-get-pixel d x y)) (n (car p)) (v (cadr p)))"
              " (display x port) (display \" \" port) (display y port)"
              " (let cl ((c 0)) (if (< c n) (begin (display \" \" port) (display (vector-ref v c) port) (cl (+ c 1))))))"
              " (newline port) (xl (+ x 1))))) (yl (+ y 1))))) (gimp-image-delete img))";
  script += " (close-output-port port))";
  ASSERT_EQ(mkdir(scratch.file("profile").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(scratch.file("home").c_str(), 0700), 0);
  kelm::Command gimp("env");
  gimp.add("-u").add("DISPLAY").add("GIMP2_DIRECTORY=" + scratch.file("profile")).add("HOME=" + scratch.file("home"));
  gimp.add("timeout").add("180").add("gimp-console-2.10").add("-i").add("-d").add("-f").add("-b").add(script);
  gimp.add("-b").add("(gimp-quit 0)");
  ASSERT_EQ(gimp.run(), 0) << "gimp-console failed";
  const std::string text = read_bytes(results);
  std::size_t at = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file.first);
    at = text.find("file\n", at);
    ASSERT_NE(at, std::string::npos) << text;
    at += 5;
    const Kelm<float>& expected = *file.second;
    for (unsigned int k = 0; k < expected.width * expected.height; ++k) {
      unsigned int x = 0, y = 0, v[3] = {0, 0, 0};
      const std::string line = text.substr(at, text.find('\n', at) - at);
      const int n = std::sscanf(line.c_str(), "%u %u %u %u %u", &x, &y, v, v + 1, v + 2);
      ASSERT_EQ(n, 2 + static_cast<int>(expected.spectrum)) << text.substr(at, 40);
      for (unsigned int c = 0; c < expected.spectrum; ++c) EXPECT_EQ(v[c], expected(x, y, 0, c)) << x << "," << y;
      at = text.find('\n', at) + 1;
    }
  }
}

// GIMP's bit-field BMP files (56-byte header; see tests/data/io/gimp_bmp)
// give the picture they were saved from within the precision of their
// fields (half a step of a field of n bits: 5 bits 4, 6 bits 2, 8 bits 0,
// a 1-bit alpha 127), with alpha when the file has an alpha field; our own
// reader and the converters (through PAM) read them. Our reader gave up on
// them (the converters after it).
TEST(PeerFiles, GimpBitFieldBmpsGiveTheirPicture) {
  kelm::Exception_mode_scope quiet(0);
  const std::string folder = KELM_TEST_DATA "/io/gimp_bmp/";
  const struct {
    const char* format;
    float colour_step, alpha_step;  // the largest error of a colour, of the alpha (-1: no alpha field)
  } formats[] = {
      {"rgb565", 4, -1}, {"xrgb1555", 4, -1}, {"argb1555", 4, 127}, {"xrgb8888", 0, -1}, {"argb8888", 0, 0},
  };
  const bool has_converter = has_program("convert");
  for (const char* picture : {"photo64", "plasma16x8"}) {
    Kelm<float> source;
    source.load_png(nullptr, (folder + picture + ".png").c_str());
    for (const auto& f : formats) {
      const std::string file = folder + picture + "_" + f.format + ".bmp";
      for (const bool is_converter : {false, true}) {
        if (is_converter && !has_converter) continue;
        SCOPED_TRACE(file + (is_converter ? " through convert" : ""));
        Kelm<float> img;
        if (is_converter) img.load_imagemagick_external(file.c_str());
        else img.load(file.c_str());
        ASSERT_EQ(img.width, source.width);
        ASSERT_EQ(img.height, source.height);
        ASSERT_EQ(img.spectrum, f.alpha_step < 0 ? 3u : 4u);
        float colour = 0, alpha = 0;
        for (unsigned int c = 0; c < img.spectrum; ++c)
          for (unsigned int y = 0; y < img.height; ++y)
            for (unsigned int x = 0; x < img.width; ++x) {
              const float expected = c < source.spectrum ? source(x, y, 0, c) : 255.0f;
              const float d = std::fabs(img(x, y, 0, c) - expected);
              (c < 3 ? colour : alpha) = std::max(c < 3 ? colour : alpha, d);
            }
        EXPECT_LE(colour, f.colour_step);
        // GIMP fills the alpha field of a picture without alpha with other
        // bytes (its own reader gives them back as alpha, as ours does).
        if (f.alpha_step >= 0 && source.spectrum == 4) { EXPECT_LE(alpha, f.alpha_step); }
      }
    }
  }
}

}  // namespace
