// Files that other programs wrote, read whole through the converters and the
// PAM reader, against a peer reading the same file: the colours of a
// palette of 4 bits as PIL gives them (not cut to 4 bits), floating sources
// as floats, every image of a file of several (a list, each of its own
// size; one image joined along z), the converter's own reason for a file it
// fails on, and PAM of every tuple type of Netpbm and ImageMagick. The
// files are made in the tests by PIL, ImageMagick, Netpbm and GIMP; a test
// whose program is absent skips and says so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/list.h"
#include "tests/kelm/io/native_helpers.h"
#include "tests/kelm/io/program_helpers.h"

using namespace kelm_library;
using kelm_test::read_bytes;
using kelm_test::Scratch;
using kelm_test::shell;
using kelm_test::write_bytes;

namespace {

// Runs a Python program of the test's own in the scratch folder; its
// status.
int python(const Scratch& scratch, const std::string& program) {
  write_bytes(scratch.file("make.py"), program);
  return shell("cd '" + scratch.path() + "' && /usr/bin/python3 make.py");
}

std::string load_error(const std::function<void()>& load) {
  try {
    load();
  } catch (const KelmIOException& e) {
    return e.what();
  }
  return "(loaded)";
}

// A 4-bit palette PNG of 16 colours that are no multiples of 17 (128 among
// them), 16 x 4, written by PIL.
const char* const palette_png =
    "from PIL import Image\n"
    "pal = []\n"
    "for x in range(16): v = x * 13 + x % 3; pal += [v, 128 if x == 5 else v, 255 - v]\n"
    "p = Image.new('P', (16, 4)); p.putpalette(pal + [0] * (768 - len(pal)))\n"
    "p.putdata([x for y in range(4) for x in range(16)])\n"
    "p.save('pal.png', bits=4)\n";

TEST(ConverterImages, PaletteColoursKeepTheirBits) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  KELM_NEEDS_PIL();
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  ASSERT_EQ(python(scratch, palette_png), 0);
  // ImageMagick keeps 4 bits in a palette TIFF (LZW: the converters read
  // it) and a 16-colour icon.
  const std::string png = scratch.file("pal.png");
  ASSERT_EQ(shell("convert " + png + " -compress lzw " + scratch.file("pal.tif")), 0);
  ASSERT_EQ(shell("convert " + png + " " + scratch.file("pal.ico")), 0);
  for (const char* name : {"pal.tif", "pal.ico"}) {
    SCOPED_TRACE(name);
    const std::string file = scratch.file(name);
    const KelmList<float> peer = kelm_test::pil_frames(file, scratch.file("peer.txt"));
    ASSERT_EQ(peer.width, 1u);
    Kelm<float> img;
    img.load(file.c_str());
    // The icon's alpha is PIL's fourth band; both give the colours first.
    ASSERT_EQ(img.width, peer[0].width);
    ASSERT_EQ(img.height, peer[0].height);
    ASSERT_GE(img.spectrum, 3u);
    double error = 0;
    for (unsigned int c = 0; c < 3; ++c)
      for (unsigned int y = 0; y < img.height; ++y)
        for (unsigned int x = 0; x < img.width; ++x)
          error = std::max(error, std::fabs(double(img(x, y, 0, c)) - peer[0](x, y, 0, c)));
    EXPECT_EQ(error, 0.0);
  }
}

// A FITS file of one row of 32-bit floats (BITPIX -32, big-endian), its
// header and data each in blocks of 2880 bytes.
std::string fits_row(const std::vector<float>& values) {
  std::string header;
  const auto card = [&](const std::string& key, const std::string& value) {
    std::string c = key + std::string(8 - key.size(), ' ') + "= " + std::string(20 - value.size(), ' ') + value;
    header += c + std::string(80 - c.size(), ' ');
  };
  card("SIMPLE", "T");
  card("BITPIX", "-32");
  card("NAXIS", "2");
  card("NAXIS1", std::to_string(values.size()));
  card("NAXIS2", "1");
  header += "END" + std::string(77, ' ');
  header.resize(2880, ' ');
  std::string data;
  for (const float v : values) {
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    data += std::string{static_cast<char>(b[3]), static_cast<char>(b[2]), static_cast<char>(b[1]), static_cast<char>(b[0])};
  }
  data.resize(2880, '\0');
  return header + data;
}

// Values beyond 1 (and beyond 65535) in files of floating values:
// ImageMagick's build for floats wrote the Radiance and MIFF files from a
// PFM (Radiance keeps these powers of two exactly, float MIFF every
// value); the FITS file is written here, and comes through ImageMagick's
// coder as the place of each value between the file's least and greatest,
// read without the 16-bit steps.
TEST(ConverterImages, FloatSourcesComeAsFloats) {
  KELM_NEEDS_PROGRAM("convert-im6.q16hdri", "imagemagick-6.q16hdri");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::vector<float> row = {1024, 512, 256, 131072};
  std::string pfm = "PF\n4 1\n-1.0\n";
  for (const float v : row)
    for (unsigned int c = 0; c < 3; ++c) pfm.append(reinterpret_cast<const char*>(&v), 4);
  write_bytes(scratch.file("row.pfm"), pfm);
  write_bytes(scratch.file("row.fits"), fits_row(row));
  for (const char* name : {"row.hdr", "row.miff", "row.fits"}) {
    SCOPED_TRACE(name);
    const std::string file = scratch.file(name);
    const std::string options = std::string(name) == "row.miff" ? " -define quantum:format=floating-point -depth 32" : "";
    if (std::string(name) != "row.fits")
      ASSERT_EQ(shell("convert-im6.q16hdri " + scratch.file("row.pfm") + options + " " + file), 0);
    KelmList<float> images;
    images.load(file.c_str());
    ASSERT_EQ(images.width, 1u);
    const Kelm<float>& img = images[0];
    ASSERT_EQ(img.width, 4u);
    for (unsigned int x = 0; x < 4; ++x) {
      const double expected = std::string(name) == "row.fits" ? (row[x] - 256.0) / (131072.0 - 256.0) : row[x];
      EXPECT_NEAR(img(x, 0, 0, 0), expected, 1e-6 * expected + 1e-12) << x;
    }
  }
}

// The images of a file of several, counted and sized by the peer that made
// it (PIL for the WebP animation and the icon, ImageMagick for MIFF and
// MNG, ffprobe for WebM), their values PIL's where it reads them; a
// multi-page TIFF still reads as its first page.
TEST(ConverterImages, EveryImageOfAFileIsRead) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  KELM_NEEDS_PROGRAM("ffmpeg", "ffmpeg");
  KELM_NEEDS_PIL();
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  ASSERT_EQ(python(scratch,
                   "from PIL import Image\n"
                   "fr = [Image.new('RGB', (8, 6), (v, 255 - v, v // 2)) for v in (10, 120, 230)]\n"
                   "fr[0].save('anim.webp', save_all=True, append_images=fr[1:], duration=100, lossless=True)\n"
                   "big = Image.new('RGB', (64, 64))\n"
                   "big.putdata([((x * 7) % 256, (y * 5) % 256, (x + y) % 256) for y in range(64) for x in range(64)])\n"
                   "big.save('sizes.ico', sizes=[(16, 16), (32, 32), (64, 64)])\n"),
            0);
  const std::string s = scratch.path() + "/";
  ASSERT_EQ(shell("convert -size 5x4 xc:red xc:lime -size 3x2 xc:blue " + s + "three.miff"), 0);
  ASSERT_EQ(shell("convert -size 5x4 xc:red xc:lime xc:blue " + s + "three.mng"), 0);
  ASSERT_EQ(shell("convert -size 5x4 xc:red -size 3x2 xc:blue -compress lzw " + s + "pages.tif"), 0);
  ASSERT_EQ(shell("ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=5 -frames:v 4 -c:v libvpx-vp9 " + s +
                  "clip.webm"),
            0);
  const struct {
    const char* name;
    std::vector<unsigned int> sizes;  // width, height of each image
    bool has_peer_values;
  } cases[] = {{"anim.webp", {8, 6, 8, 6, 8, 6}, true},        {"sizes.ico", {16, 16, 32, 32, 64, 64}, true},
               {"three.miff", {5, 4, 5, 4, 3, 2}, false},        {"three.mng", {5, 4, 5, 4, 5, 4}, false},
               {"clip.webm", {32, 24, 32, 24, 32, 24, 32, 24}, false}, {"pages.tif", {5, 4}, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string file = s + k.name;
    KelmList<float> images;
    images.load(file.c_str());
    ASSERT_EQ(images.width, k.sizes.size() / 2);
    for (unsigned int l = 0; l < images.width; ++l) {
      EXPECT_EQ(images[l].width, k.sizes[2 * l]) << l;
      EXPECT_EQ(images[l].height, k.sizes[2 * l + 1]) << l;
    }
    if (!k.has_peer_values) continue;
    const KelmList<float> peer = kelm_test::pil_frames(file, s + "peer.txt");
    ASSERT_EQ(peer.width, images.width);
    for (unsigned int l = 0; l < peer.width; ++l) EXPECT_EQ(kelm_test::max_difference(images[l], peer[l]), 0.0) << l;
  }
  // One image: the frames joined along z.
  Kelm<float> img;
  img.load((s + "anim.webp").c_str());
  EXPECT_EQ(img.depth, 3u);
  EXPECT_EQ(img(0, 0, 2, 0), 230.0f);
}

// A file that a converter fails on fails with the converter's reason (PIL
// wrote the WebP and the TGA, cut here; GIMP the XCF, which ImageMagick 6
// does not decompress); without a converter, a file of their formats names
// them, one of no known format is not recognised.
TEST(ConverterImages, TheConvertersReasonIsTheError) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  KELM_NEEDS_PIL();
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  ASSERT_EQ(python(scratch,
                   "from PIL import Image\n"
                   "im = Image.new('RGB', (64, 48), (200, 100, 50))\n"
                   "im.putdata([((x * 4) % 256, y * 5, 50) for y in range(48) for x in range(64)])\n"
                   "im.save('whole.webp', lossless=True)\n"
                   "im.save('whole.tga')\n"
                   "for n in ('webp', 'tga'):\n"
                   "    b = open('whole.' + n, 'rb').read()\n"
                   "    open('cut.' + n, 'wb').write(b[:len(b) // 3])\n"),
            0);
  struct Case {
    std::string name, reason;
  };
  std::vector<Case> cases = {{"cut.webp", "insufficient image data"}, {"cut.tga", "unable to read image data"}};
  const std::string xcf = scratch.file("layer.xcf");
  if (kelm_test::has_program("gimp-console-2.10")) {
    const std::string home = scratch.file("home");
    shell("mkdir -p '" + home + "' && HOME='" + home + "' GIMP2_DIRECTORY='" + home +
          "/gimp' timeout 120 gimp-console-2.10 -i -d -f -b '(let* ((img (car (gimp-image-new 16 12 RGB))) "
          "(layer (car (gimp-layer-new img 16 12 RGB-IMAGE \"bg\" 100 LAYER-MODE-NORMAL)))) "
          "(gimp-image-insert-layer img layer 0 0) (gimp-drawable-fill layer FILL-WHITE) "
          "(gimp-xcf-save 0 img layer \"" + xcf + "\" \"" + xcf + "\") (gimp-quit 0))' >/dev/null 2>&1");
    if (read_bytes(xcf).compare(0, 8, "gimp xcf") == 0) cases.push_back({"layer.xcf", "memory allocation failed"});
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string file = scratch.file(k.name.c_str());
    for (const bool is_list : {false, true}) {
      const std::string error = load_error([&] {
        if (is_list) KelmList<float>().load(file.c_str());
        else Kelm<float>().load(file.c_str());
      });
      EXPECT_NE(error.find("Failed to load file '" + file + "' with external command 'magick/convert': "),
                std::string::npos)
          << error;
      EXPECT_NE(error.find(k.reason), std::string::npos) << error;
    }
  }
  write_bytes(scratch.file("noise.xyz"), "not an image at all");
  const kelm_test::No_programs no_programs;
  for (const char* name : {"cut.webp", "cut.tga", "noise.xyz"}) {
    SCOPED_TRACE(name);
    const std::string file = scratch.file(name);
    const std::string error = load_error([&] { KelmList<float>().load(file.c_str()); });
    const bool is_theirs = std::string(name) != "noise.xyz";
    EXPECT_EQ(error.find("external commands 'magick/convert' and 'gm' are not installed (Debian packages "
                         "imagemagick and graphicsmagick)") != std::string::npos,
              is_theirs)
        << error;
    EXPECT_EQ(error.find("Failed to recognize format of file '" + file + "'.") != std::string::npos, !is_theirs)
        << error;
  }
}

// PAM as Netpbm writes it (GRAYSCALE, GRAYSCALE_ALPHA, RGB, RGB_ALPHA,
// BLACKANDWHITE; 8 and 16 bits) and as ImageMagick does, read as the PNG
// that PIL wrote and reads: the values as stored, BLACKANDWHITE's bits as
// 0 and 255.
TEST(ConverterImages, PamOfNetpbmAndImageMagick) {
  KELM_NEEDS_PROGRAM("pngtopam", "netpbm");
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  KELM_NEEDS_PIL();
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  ASSERT_EQ(python(scratch,
                   "from PIL import Image\n"
                   "g = [0, 17, 128, 255, 3, 77, 200, 250, 9, 99, 160, 1]\n"
                   "def make(mode, data, name):\n"
                   "    im = Image.new(mode, (4, 3)); im.putdata(data); im.save(name)\n"
                   "make('L', g, 'g.png')\n"
                   "make('LA', [(v, 255 - v) for v in g], 'ga.png')\n"
                   "make('RGB', [(v, g[-1 - i], 255 - v) for i, v in enumerate(g)], 'rgb.png')\n"
                   "make('RGBA', [(v, g[-1 - i], 255 - v, i * 20) for i, v in enumerate(g)], 'rgba.png')\n"
                   "make('1', [255 * (v > 100) for v in g], 'bw.png')\n"
                   "make('I;16', [v * 257 + 3 for v in g], 'g16.png')\n"),
            0);
  const std::string s = scratch.path() + "/";
  const struct {
    const char* png;
    const char* command;  // makes the PAM from the PNG ('%' the PNG, '@' the PAM)
    const char* tupltype;
  } cases[] = {
      {"g.png", "pngtopam % | pamtopam > @", "GRAYSCALE"},
      {"ga.png", "pngtopam -alphapam % > @", "GRAYSCALE_ALPHA"},
      {"rgb.png", "pngtopam % | pamtopam > @", "RGB"},
      {"rgba.png", "pngtopam -alphapam % > @", "RGB_ALPHA"},
      {"bw.png", "pngtopam % | pamtopam > @", "BLACKANDWHITE"},
      {"g16.png", "pngtopam % | pamtopam > @", "GRAYSCALE"},
      {"ga.png", "convert % @", "GRAYSCALE_ALPHA"},
      {"rgba.png", "convert % -depth 16 -evaluate multiply 1 @", "RGB_ALPHA"},
  };
  unsigned int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.png) + ": " + k.command);
    const std::string pam = s + "file" + std::to_string(n++) + ".pam";
    std::string command = k.command;
    command.replace(command.find('%'), 1, s + k.png);
    command.replace(command.find('@'), 1, pam);
    ASSERT_EQ(shell(command), 0);
    ASSERT_NE(read_bytes(pam).find(std::string("TUPLTYPE ") + k.tupltype + "\n"), std::string::npos);
    KelmList<float> peer = kelm_test::pil_frames(s + k.png, s + "peer.txt");
    ASSERT_EQ(peer.width, 1u);
    if (std::string(k.command).find("-depth 16") != std::string::npos)
      for (unsigned int i = 0; i < peer[0].size(); ++i) peer[0][i] *= 257;
    Kelm<float> img;
    img.load(pam.c_str());
    EXPECT_EQ(kelm_test::max_difference(img, peer[0]), 0.0);
  }
}

// PAM headers that do not hold an image fail with their reason before
// anything is allocated; sizes beyond the bytes are a short file.
TEST(ConverterImages, PamRefusals) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string head = "P7\nWIDTH 4\nHEIGHT 2\n";
  const struct {
    std::string bytes, reason;
  } cases[] = {
      {"P7\nHEIGHT 2\nDEPTH 1\nMAXVAL 255\nENDHDR\n" + std::string(8, 'a'), "WIDTH and HEIGHT fields undefined"},
      {head + "DEPTH 1\nMAXVAL 70000\nENDHDR\n" + std::string(16, 'a'), "no MAXVAL of 1 to 65535"},
      {head + "MAXVAL 255\nENDHDR\n" + std::string(8, 'a'), "no DEPTH of 1 or more"},
      {head + "DEPTH 1\nMAXVAL 255\n", "has no ENDHDR line"},
      {head + "DEPTH 3\nMAXVAL 255\nENDHDR\n" + std::string(23, 'a'), "holds less data than its header announces"},
      {"P7\nWIDTH 20000\nHEIGHT 20000\nDEPTH 4\nMAXVAL 65535\nENDHDR\nab", "holds less data than its header"},
      {"P7\nWIDTH 4000000\nHEIGHT 4000000\nDEPTH 4\nMAXVAL 255\nENDHDR\n", "Image dimensions (4000000,4000000,1,4)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.reason);
    const std::string file = scratch.file("bad.pam");
    write_bytes(file, k.bytes);
    Kelm<float> img(1, 1, 1, 1, 5.0f);
    const std::string error = load_error([&] { img.load_pnm(nullptr, file.c_str()); });
    EXPECT_NE(error.find(k.reason), std::string::npos) << error;
    EXPECT_EQ(img.size(), 1u);
  }
  // The volumes of the PNK extension keep their P7 of sizes.
  write_bytes(scratch.file("volume.pnk"), "P7\n2 1 2\n255\nabcd");
  Kelm<float> volume;
  volume.load_pnm(nullptr, scratch.file("volume.pnk").c_str());
  EXPECT_EQ(volume.depth, 2u);
  EXPECT_EQ(volume(1, 0, 1, 0), float('d'));
}

}  // namespace
