// Values through the outside converters as other programs read them: a
// format of 8 bits gets the values cut to 0..255 (TIFF keeps 16 bits where
// they are needed, floats when asked), TGA files keep their rows in order
// both ways whatever their origin, and a quality below 1 is 1. The peers
// are PIL (python3-pil) and ImageMagick; a test whose program is absent
// skips and says so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "kelm/io/process.h"
#include "tests/kelm/io/program_helpers.h"
#include "tests/nuxa/file_helpers.h"
#include "tests/nuxa/peer_helpers.h"
#include "tests/nuxa/run_helper.h"

using nuxa_test::contains;
using nuxa_test::Run_result;
using nuxa_test::Runner;
using nuxa_test::pil_values;
using nuxa_test::python_output;

namespace {

// 20 x 20 grey pictures of one value written to each format through the
// converters, read back by PIL: the value cut to 0..255 (the values of the
// old writer were their low bits: -50 gave 206, 300 gave 44), or, for a TIFF
// without a pixel type, 16 bits where a value is above 255.
TEST(ConverterValues, ValuesOutsideEightBitsAreCutForFormatsOfEightBits) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  KELM_NEEDS_PIL();
  nuxa_test::Temp_folder folder("nuxa_values");
  const struct {
    const char* extension;
    double tolerance;    // a lossy format's error on a flat picture
    bool keeps_16_bits;  // without a pixel type
  } formats[] = {{"jpg", 1, false}, {"tif", 0, true}, {"webp", 1, false}, {"tga", 0, false}, {"gif", 0, false}};
  const struct {
    const char* value;
    double cut, wide;  // the value in 8 bits, in 16 bits
  } values[] = {{"-50", 0, 0}, {"300", 255, 300}, {"60.4", 60, 60}, {"70000", 255, 65535}};
  for (const auto& f : formats)
    for (const auto& v : values) {
      const std::string file = folder.file((std::string("v") + v.value + "." + f.extension).c_str());
      SCOPED_TRACE(file);
      Runner runner;
      const Run_result r = runner.run(("20,20,1,1," + std::string(v.value) + " output " + file).c_str());
      ASSERT_FALSE(r.is_error) << r.error;
      const std::vector<double> read = pil_values(file, folder.file("pil.txt"));
      ASSERT_TRUE(!read.empty() && read.size() % 400 == 0) << read.size();  // one band or three
      const double expected = f.keeps_16_bits ? v.wide : v.cut;
      for (const double x : read) ASSERT_NEAR(x, expected, f.tolerance);
    }
  // A colour photograph made brighter, as JPEG: ImageMagick's mean of it is
  // the mean of the brighter values cut to 255, not a dark picture (the 16
  // bits handed over were taken for 0..65535).
  const std::string photograph = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
  if (!kelm_library::kelm::is_readable(photograph.c_str())) return;
  const std::string jpg = folder.file("bright.jpg");
  Runner runner;
  const Run_result r = runner.run(("input " + photograph + " * 1.2 output " + jpg).c_str());
  ASSERT_FALSE(r.is_error) << r.error;
  const std::string expected = python_output(
      "import sys\nimport numpy\nfrom PIL import Image\n"
      "a = numpy.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=float)\n"
      "print(numpy.minimum(a * 1.2, 255).mean())\n",
      {photograph}, folder.file("mean.txt"));
  kelm_library::kelm::Command identify("identify");
  identify.add("-format").add("%[fx:255*mean]").add(jpg);
  ASSERT_EQ(identify.run(folder.file("identify.txt").c_str()), 0);
  EXPECT_NEAR(std::atof(nuxa_test::bytes_of(folder.file("identify.txt")).c_str()), std::atof(expected.c_str()), 1.0);
}

// TGA: our file reads in PIL with its first row on top, and files that PIL
// writes with either origin (bottom-left, descriptor 0x00, and top-left,
// 0x20) read with their first row on top; both converters.
TEST(ConverterValues, TgaRowsStayInOrderBothWays) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  KELM_NEEDS_PROGRAM("gm", "graphicsmagick");
  KELM_NEEDS_PIL();
  nuxa_test::Temp_folder folder("nuxa_tga");
  // 3 x 2 RGB: row 0 holds 10, 20, 30 in red, row 1 holds 40, 50, 60.
  nuxa::Images<float> picture(1);
  picture[0].assign(3, 2, 1, 3);
  for (float& v : picture[0]) v = 0;
  for (unsigned int i = 0; i < 6; ++i) picture[0][i] = 10.0f * (i + 1);
  const std::string ours = folder.file("ours.tga");
  Runner runner;
  Run_result r = runner.run(("output " + ours).c_str(), picture);
  ASSERT_FALSE(r.is_error) << r.error;
  std::string mode;
  const std::vector<double> read = pil_values(ours, folder.file("pil.txt"), &mode);
  ASSERT_EQ(mode, "RGB");
  ASSERT_EQ(read.size(), 18u);
  for (unsigned int i = 0; i < 6; ++i) EXPECT_EQ(read[3 * i], 10.0 * (i + 1)) << i;
  // PIL's files of the same picture.
  for (const char* origin : {"bottom", "top"}) {
    SCOPED_TRACE(origin);
    const std::string theirs = folder.file((std::string(origin) + ".tga").c_str());
    ASSERT_EQ(python_output("import sys\nfrom PIL import Image\n"
                            "im = Image.new('RGB', (3, 2))\n"
                            "im.putdata([(10 * (i + 1), 0, 0) for i in range(6)])\n"
                            "im.save(sys.argv[1], orientation=(1 if sys.argv[2] == 'top' else -1))\n"
                            "print(open(sys.argv[1], 'rb').read()[17])\n",
                            {theirs, origin}, folder.file("pil.txt")),
              std::string(origin) == "top" ? "32\n" : "0\n");
    for (const char* reader : {"", "convert", "gm"}) {
      SCOPED_TRACE(reader);
      nuxa_test::Image img;
      if (!*reader) img.load(theirs.c_str());
      else if (std::string(reader) == "gm") img.load_graphicsmagick_external(theirs.c_str());
      else img.load_imagemagick_external(theirs.c_str());
      ASSERT_EQ(img.width, 3u);
      ASSERT_EQ(img.height, 2u);
      for (unsigned int i = 0; i < 6; ++i) EXPECT_EQ(img[i], 10.0f * (i + 1)) << i;
    }
  }
}

// A quality of 0 (or below) writes quality 1, not the converter's default
// of 92: the same bytes as quality 1.
TEST(ConverterValues, QualityIsAtLeastOne) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  nuxa_test::Temp_folder folder("nuxa_quality");
  nuxa::Images<float> picture(1);
  picture[0].assign(64, 64, 1, 3);
  for (unsigned int i = 0; i < picture[0].size(); ++i) picture[0][i] = static_cast<float>((i * 37) % 256);
  std::vector<std::string> bytes;
  for (const char* quality : {"0", "1", "92"}) {
    const std::string file = folder.file((std::string("q") + quality + ".jpg").c_str());
    Runner runner;
    const Run_result r = runner.run(("output " + file + "," + quality).c_str(), picture);
    ASSERT_FALSE(r.is_error) << r.error;
    EXPECT_TRUE(contains(r.console, std::string("with quality ") + (*quality == '0' ? "1" : quality) + "%"))
        << r.console;
    bytes.push_back(nuxa_test::bytes_of(file));
  }
  EXPECT_EQ(bytes[0], bytes[1]);
  EXPECT_LT(2 * bytes[1].size(), bytes[2].size());
}

// TIFF keeps the pixel type asked, as PIL reads it: 8 bits, 16 bits and
// 32-bit floats (negative and large values too), with and without LZW; a
// float TIFF that PIL writes reads back as its floats (it read 16384, 32768,
// 65535, 0 through the converters' 16 bits).
TEST(ConverterValues, TiffKeepsItsPixelTypeBothWays) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  KELM_NEEDS_PIL();
  nuxa_test::Temp_folder folder("nuxa_tiff");
  nuxa::Images<float> picture(1);
  const float values[] = {0.25f, 0.5f, 1.5f, -1.0f, 300.0f, 100000.0f};
  picture[0].assign(values, 6, 1, 1, 1, false);
  const struct {
    const char* options;
    const char* mode;      // PIL's
    const char* printed;   // the pixel type of the message
    std::vector<double> read;
  } cases[] = {
      {",uchar,none", "L", "uchar", {0, 1, 2, 0, 255, 255}},
      {",uchar,lzw", "L", "uchar", {0, 1, 2, 0, 255, 255}},
      {",ushort,none", "I;16", "ushort", {0, 1, 2, 0, 300, 65535}},
      {"", "I;16", "ushort", {0, 1, 2, 0, 300, 65535}},
      {",float,none", "F", "float", {0.25, 0.5, 1.5, -1, 300, 100000}},
      {",float,lzw", "F", "float", {0.25, 0.5, 1.5, -1, 300, 100000}},
      {",double,none", "F", "float", {0.25, 0.5, 1.5, -1, 300, 100000}},
  };
  for (const auto& k : cases) {
    const std::string file = folder.file("t.tif");
    SCOPED_TRACE(k.options);
    Runner runner;
    const Run_result r = runner.run(("output " + file + k.options).c_str(), picture);
    ASSERT_FALSE(r.is_error) << r.error;
    EXPECT_TRUE(contains(r.console, std::string("with pixel type '") + k.printed + "'")) << r.console;
    std::string mode;
    const std::vector<double> read = pil_values(file, folder.file("pil.txt"), &mode);
    EXPECT_EQ(mode, k.mode);
    EXPECT_EQ(read, k.read);
    // And back through our reader.
    const Run_result back = Runner().run(("input " + file).c_str());
    ASSERT_FALSE(back.is_error) << back.error;
    ASSERT_EQ(back.images.width, 1u);
    ASSERT_EQ(back.images[0].size(), 6u);
    for (unsigned int x = 0; x < 6; ++x) EXPECT_EQ(back.images[0][x], static_cast<float>(k.read[x])) << x;
  }
  // Colour, alpha and an odd number of bytes (3 x 1 RGB, 8 bits): PIL's
  // values pixel by pixel.
  const struct {
    const char* options;
    unsigned int spectrum;
    const char* mode;
  } colours[] = {{",uchar,none", 3, "RGB"}, {",uchar,none", 4, "RGBA"}, {",uchar,lzw", 4, "RGBA"}};
  for (const auto& k : colours) {
    SCOPED_TRACE(std::string(k.mode) + k.options);
    nuxa::Images<float> colour(1);
    colour[0].assign(3, 1, 1, k.spectrum);
    for (unsigned int i = 0; i < colour[0].size(); ++i) colour[0][i] = static_cast<float>(20 * i + 5);
    const std::string file = folder.file("c.tif");
    const Run_result r = Runner().run(("output " + file + k.options).c_str(), colour);
    ASSERT_FALSE(r.is_error) << r.error;
    std::string mode;
    const std::vector<double> read = pil_values(file, folder.file("pil.txt"), &mode);
    EXPECT_EQ(mode, k.mode);
    ASSERT_EQ(read.size(), 3u * k.spectrum);
    for (unsigned int x = 0; x < 3; ++x)
      for (unsigned int c = 0; c < k.spectrum; ++c) EXPECT_EQ(read[k.spectrum * x + c], 20.0 * (3 * c + x) + 5);
  }
  // PIL's float TIFF.
  const std::string theirs = folder.file("pil.tif");
  ASSERT_EQ(python_output("import sys\nfrom PIL import Image\n"
                          "im = Image.new('F', (4, 1))\n"
                          "im.putdata([0.25, 0.5, 1.5, -1])\n"
                          "im.save(sys.argv[1])\nprint('ok')\n",
                          {theirs}, folder.file("pil.txt")),
            "ok\n");
  const Run_result r = Runner().run(("input " + theirs).c_str());
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images[0].size(), 4u);
  const float expected[] = {0.25f, 0.5f, 1.5f, -1.0f};
  for (unsigned int x = 0; x < 4; ++x) EXPECT_EQ(r.images[0][x], expected[x]) << x;
}

}  // namespace
