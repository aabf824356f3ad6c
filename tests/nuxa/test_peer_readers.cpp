// Files that other programs wrote, read with the values that PIL
// (python3-pil) reads from them: OS/2 BMPs of ImageMagick's bmp2 coder (a
// 12-byte header, 16-bit sizes, palette entries of 3 bytes; 1, 4, 8 and
// 24 bits) and of the OS/2 2.x header (64 bytes, and cut to 16), which
// were refused as "Invalid BMP file"; numpy's comma-separated text as
// .csv. A test whose peer is absent skips and says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kelm/io/program_helpers.h"
#include "tests/nuxa/file_helpers.h"
#include "tests/nuxa/peer_helpers.h"
#include "tests/nuxa/run_helper.h"

using nuxa_test::pil_values;
using nuxa_test::python_output;
using nuxa_test::Run_result;
using nuxa_test::Runner;

namespace {

// The image read as PIL lists an RGB file: pixel after pixel, the bands of
// each pixel together.
std::vector<double> interleaved(const nuxa::Image<float>& img) {
  std::vector<double> v;
  const unsigned long long plane = static_cast<unsigned long long>(img.width) * img.height;
  for (unsigned long long i = 0; i < plane; ++i)
    for (unsigned int c = 0; c < img.spectrum; ++c) v.push_back(img[c * plane + i]);
  return v;
}

TEST(PeerReaders, Os2Bitmaps) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  KELM_NEEDS_PIL();
  nuxa_test::Temp_folder folder("nuxa_os2");
  const struct {
    const char* name;
    std::vector<std::string> words;  // ImageMagick's, the source before the target
    unsigned int bits;
  } cases[] = {
      {"rose8.bmp", {"rose:", "-type", "palette"}, 8},
      {"rose4.bmp", {"rose:", "-colors", "12", "-type", "palette"}, 4},
      {"rose1.bmp", {"rose:", "-monochrome"}, 1},
      {"rose24.bmp", {"rose:", "-type", "truecolor"}, 24},
  };
  std::vector<std::string> files;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    kelm_library::kelm::Command convert("convert");
    for (const std::string& w : k.words) convert.add(w);
    const std::string file = folder.file(k.name);
    convert.add("bmp2:" + file);
    ASSERT_EQ(convert.run(), 0);
    const std::string bytes = nuxa_test::bytes_of(file);
    ASSERT_GT(bytes.size(), 26u);
    ASSERT_EQ(bytes[14], 12);                           // the header of OS/2 1.x
    ASSERT_EQ(static_cast<unsigned char>(bytes[24]), k.bits);
    files.push_back(file);
  }
  // OS/2 2.x: PIL's 8-bit file of 40 bytes of header made 64 and 16 bytes
  // long (the fields past them zero, the offset moved), palette entries of 4
  // bytes. PIL does not read the 16-byte header: it must read as the 64.
  ASSERT_EQ(python_output("import sys, struct\nfrom PIL import Image\n"
                          "im = Image.open('" + files[0] + "').convert('RGB').quantize(200)\n"
                          "im.save(sys.argv[1] + '/w40.bmp')\n"
                          "d = open(sys.argv[1] + '/w40.bmp', 'rb').read()\n"
                          "off = struct.unpack('<I', d[10:14])[0]\n"
                          "for size in (64, 16):\n"
                          "    h = bytearray(d[14:14 + min(size, 40)]) + bytes(max(0, size - 40))\n"
                          "    h[0:4] = struct.pack('<I', size)\n"
                          "    body = bytes(h) + d[54:]\n"
                          "    f = b'BM' + struct.pack('<IHHI', 14 + len(body), 0, 0, off - 40 + size) + body\n"
                          "    open(sys.argv[1] + '/os2v2_%d.bmp' % size, 'wb').write(f)\n"
                          "print('ok')\n",
                          {folder.path()}, folder.file("py.txt")),
            "ok\n");
  files.push_back(folder.file("os2v2_64.bmp"));
  files.push_back(folder.file("os2v2_16.bmp"));
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string peer = file == folder.file("os2v2_16.bmp") ? folder.file("os2v2_64.bmp") : file;
    std::string mode;  // PIL's palette files are given as RGB, its 1-bit ones as one band
    const std::vector<double> pil = pil_values(peer, folder.file("pil.txt"), &mode);
    std::vector<double> expected;
    for (const double v : pil) expected.insert(expected.end(), mode == "1" ? 3 : 1, v);
    const Run_result r = Runner().run(("input " + file).c_str());
    ASSERT_FALSE(r.is_error) << r.error;
    ASSERT_EQ(r.images.width, 1u);
    EXPECT_EQ(r.images[0].width, 70u);
    EXPECT_EQ(r.images[0].height, 46u);
    EXPECT_EQ(interleaved(r.images[0]), expected) << mode;
  }
}

// numpy.savetxt with a comma as its delimiter: the same values as the text
// read as .txt; and our .csv reads back in numpy.
TEST(PeerReaders, CommaSeparatedText) {
  nuxa_test::Temp_folder folder("nuxa_csv");
  const std::string theirs = folder.file("theirs.csv"), ours = folder.file("ours.csv");
  const std::string made = python_output("import sys\nimport numpy\n"
                                         "numpy.savetxt(sys.argv[1], numpy.arange(12).reshape(3, 4) * 1.5 - 2, "
                                         "delimiter=',')\nprint('ok')\n",
                                         {theirs}, folder.file("py.txt"));
  if (made != "ok\n") GTEST_SKIP() << "numpy is not installed (Debian package python3-numpy): test not run.";
  const Run_result r = Runner().run(("input " + theirs + " output " + ours).c_str());
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 1u);
  ASSERT_EQ(r.images[0].width, 4u);
  ASSERT_EQ(r.images[0].height, 3u);
  for (unsigned int i = 0; i < 12; ++i) EXPECT_EQ(r.images[0][i], 1.5f * i - 2) << i;
  EXPECT_EQ(python_output("import sys\nimport numpy\n"
                          "print(numpy.loadtxt(sys.argv[1], delimiter=',').ravel().tolist())\n",
                          {ours}, folder.file("py.txt")),
            "[-2.0, -0.5, 1.0, 2.5, 4.0, 5.5, 7.0, 8.5, 10.0, 11.5, 13.0, 14.5]\n");
}

}  // namespace
