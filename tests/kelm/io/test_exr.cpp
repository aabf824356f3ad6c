// OpenEXR files of other programs, read by the library as OpenImageIO's
// oiiotool reads the same file: ImageMagick's files in each compression it
// writes (PIZ and PXR24 too), oiiotool's of other channels (a depth pass
// alone, R, G, B and Z, layers, unsigned integers, grey and alpha) and
// tiles (one level, and the full level of mipmaps and ripmaps from
// OpenEXR's exrmaketiled). B44 and DWA go to the converters with the file's
// channels, or fail naming what is not read. Damaged files, and files
// whose sizes their bytes cannot hold, are refused with the reader's
// reason before anything large is allocated; OpenEXR is found by content.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/list.h"
#include "kelm/io/formats/exr_codec.h"
#include "kelm/io/ftype.h"
#include "tests/kelm/address_limit.h"
#include "tests/kelm/io/native_helpers.h"
#include "tests/kelm/io/program_helpers.h"

using namespace kelm_library;
using kelm_test::read_bytes;
using kelm_test::Scratch;
using kelm_test::shell;
using kelm_test::write_bytes;

namespace {

const std::string photo = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

// What oiiotool reads from a file: its channels' names (its order puts
// R, G, B, A and Z first) and its values ("Pixel (x, y): v v v" lines of
// --dumpdata, an integer file's values before their normalised form in
// brackets), pixel after pixel.
struct Peer_image {
  unsigned int width = 0, height = 0, spectrum = 0;
  std::vector<std::string> names;
  std::vector<double> values;
};

Peer_image peer_read(const std::string& file, Scratch& scratch) {
  Peer_image res;
  const std::string out = scratch.file("dump.txt");
  if (shell("oiiotool --info -v --dumpdata " + file + " > " + out + " 2>&1")) return res;
  const std::string text = read_bytes(out), list = "channel list: ";
  const std::size_t from = text.find(list) + list.size(), end = text.find('\n', from);
  for (std::size_t at = from; at < end;) {
    const std::size_t next = std::min(text.find(',', at), end);
    res.names.push_back(text.substr(at, next - at));
    at = next + 2;
  }
  std::sscanf(text.c_str() + text.find(" : "), " : %u x %u, %u channel", &res.width, &res.height, &res.spectrum);
  for (std::size_t at = text.find("): "); at != std::string::npos; at = text.find("): ", at)) {
    const char* p = text.c_str() + at + 3;
    for (unsigned int c = 0; c < res.spectrum; ++c) {
      char* end = nullptr;
      res.values.push_back(std::strtod(p, &end));
      p = end;
    }
    at += 3;
  }
  return res;
}

// Our image is what the peer read: sizes, the channels named by order
// (comma-separated) in this order, and every value (to the peer's nine
// decimals).
void expect_as_peer(const Kelm<float>& ours, const Peer_image& theirs, const std::string& order) {
  ASSERT_EQ(ours.width, theirs.width);
  ASSERT_EQ(ours.height, theirs.height);
  ASSERT_EQ(ours.spectrum, theirs.spectrum);
  ASSERT_EQ(theirs.values.size(), ours.size());
  std::vector<std::size_t> from;
  for (std::size_t at = 0; at < order.size();) {
    const std::size_t end = std::min(order.find(',', at), order.size());
    const auto name = std::find(theirs.names.begin(), theirs.names.end(), order.substr(at, end - at));
    ASSERT_NE(name, theirs.names.end()) << order.substr(at, end - at);
    from.push_back(static_cast<std::size_t>(name - theirs.names.begin()));
    at = end + 1;
  }
  ASSERT_EQ(from.size(), ours.spectrum);
  unsigned int wrong = 0;
  for (unsigned int y = 0; y < ours.height; ++y)
    for (unsigned int x = 0; x < ours.width; ++x)
      for (unsigned int c = 0; c < ours.spectrum; ++c) {
        const double v = theirs.values[(static_cast<std::size_t>(y) * ours.width + x) * ours.spectrum + from[c]],
                     tolerance = 6e-10 * (std::fabs(v) > 1 ? std::fabs(v) : 1);
        if (std::fabs(ours(x, y, 0, c) - v) > tolerance && ++wrong < 5)
          ADD_FAILURE() << "(" << x << "," << y << "," << c << "): " << ours(x, y, 0, c) << ", theirs " << v;
      }
  EXPECT_EQ(wrong, 0u);
}

std::string load_error(const std::string& file) {
  try {
    Kelm<float> img;
    img.load(file.c_str());
    return "read as " + std::to_string(img.width) + "x" + std::to_string(img.height);
  } catch (const KelmException& e) {
    return e.what();
  }
}

#define NEEDS_PEERS()                                                                                 \
  KELM_NEEDS_PROGRAM("oiiotool", "openimageio-tools");                                                \
  KELM_NEEDS_PROGRAM("convert-im6.q16hdri", "imagemagick-6.q16hdri");                                 \
  KELM_NEEDS_PROGRAM("exrmaketiled", "openexr");                                                       \
  if (shell("convert-im6.q16hdri -size 1x1 xc:red " + Scratch().file("x.exr") + " 2>/dev/null"))       \
  GTEST_SKIP() << "ImageMagick has no OpenEXR coder (Debian package libmagickcore-6.q16hdri-6-extra): test not run."

// A photograph of an odd size (chunks and tiles cut at its edges) and a
// second picture of other values, the depth pass.
void make_sources(Scratch& scratch) {
  ASSERT_EQ(shell("convert-im6.q16hdri " + photo + " -resize '75x53!' " + scratch.file("rgb.png") +
                  " && convert-im6.q16hdri " + scratch.file("rgb.png") + " -alpha set -channel A -fx 'u.g*0.8+0.1' "
                  "+channel " + scratch.file("rgba.png")),
            0);
}

TEST(ExrPeers, EveryChannelOfTheirFilesAsOiiotoolReadsThem) {
  NEEDS_PEERS();
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  make_sources(scratch);
  const std::string rgb = scratch.file("rgb.png"), rgba = scratch.file("rgba.png"), file = scratch.file("t.exr"),
                    o = "oiiotool --nosoftwareattrib " + rgb + " ", im = "convert-im6.q16hdri ";
  // A depth pass in 0..1000 and a second layer, from the picture flipped.
  const std::string depth = " --dup --flop --ch G --mulc 1000 --chnames Z --chappend ";
  const struct {
    std::string maker;  // writes file
    const char* order;  // our channels
  } cases[] = {
      {im + rgb + " -compress None " + file, "R,G,B"},
      {im + rgb + " -compress RLE " + file, "R,G,B"},
      {im + rgb + " -compress ZipS " + file, "R,G,B"},
      {im + rgb + " -compress Zip " + file, "R,G,B"},
      {im + rgb + " -compress Piz " + file, "R,G,B"},
      {im + rgb + " -compress Pxr24 " + file, "R,G,B"},
      {im + rgba + " -compress Piz " + file, "R,G,B,A"},
      {im + rgba + " -compress Pxr24 " + file, "R,G,B,A"},
      {im + rgb + " -define exr:color-type=Y -compress Piz " + file, "Y"},
      {im + rgb + " -define exr:color-type=Y -compress Pxr24 " + file, "Y"},
      {o + "-d half --compression piz -o " + file, "R,G,B"},
      {o + depth + "-d float --compression piz -o " + file, "R,G,B,Z"},
      {o + depth + "-d half --compression pxr24 -o " + file, "R,G,B,Z"},
      {o + depth + "-d float --compression pxr24 -o " + file, "R,G,B,Z"},
      {o + depth + "--ch Z -d float --compression piz -o " + file, "Z"},
      {o + depth + "--ch Z -d float --compression pxr24 -o " + file, "Z"},
      {o + depth + "--ch Z -d float --compression zip -o " + file, "Z"},
      {o + depth + "--ch G,Z --chnames Y,A -d half --compression rle -o " + file, "Y,A"},
      {o + "--ch R,G,B,A=1,N.x=G,N.z=B,Z=R -d half --compression piz -o " + file, "R,G,B,A,N.x,N.z,Z"},
      {o + "--mulc 0.00001 -d uint32 --compression piz -o " + file, "R,G,B"},
      {o + "--mulc 0.00001 -d uint32 --compression pxr24 -o " + file, "R,G,B"},
      {o + depth + "-d half --compression piz --tile 16 16 -o " + file, "R,G,B,Z"},
      {o + depth + "-d float --compression pxr24 --tile 32 8 -o " + file, "R,G,B,Z"},
      {o + depth + "-d half --compression zips --tile 7 5 -o " + file, "R,G,B,Z"},
      {o + "-d half -o " + scratch.file("s.exr") + " && exrmaketiled -m -t 16 8 -z piz " + scratch.file("s.exr") +
           " " + file, "R,G,B"},
      {o + "-d float -o " + scratch.file("s.exr") + " && exrmaketiled -r -u -t 20 20 -z pxr24 " +
           scratch.file("s.exr") + " " + file, "R,G,B"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.maker);
    ASSERT_EQ(shell(k.maker + " 2>/dev/null"), 0);
    Kelm<float> ours;
    ours.load(file.c_str());
    expect_as_peer(ours, peer_read(file, scratch), k.order);
  }
}

// B44 and DWA go to the converters, which give R, G, B and A: the planes
// of the file's channels are kept. Other channels fail naming them and the
// compression.
TEST(ExrPeers, OtherCompressionsThroughTheConvertersWithTheFilesChannels) {
  NEEDS_PEERS();
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  make_sources(scratch);
  const std::string rgb = scratch.file("rgb.png"), file = scratch.file("t.exr"), pfm = scratch.file("t.pfm");
  const struct {
    std::string maker;
    unsigned int spectrum;
  } cases[] = {
      {"convert-im6.q16hdri " + rgb + " -compress B44 " + file, 3},
      {"convert-im6.q16hdri " + rgb + " -compress B44A -define exr:color-type=Y " + file, 1},
      {"oiiotool " + rgb + " -d half --compression dwaa -o " + file, 3},
      {"oiiotool " + rgb + " --ch R,G,B,A=0.5 -d half --compression dwab --tile 16 16 -o " + file, 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.maker);
    ASSERT_EQ(shell(k.maker), 0);
    // (The values as stored, linear.)
    ASSERT_EQ(shell("convert-im6.q16hdri " + file + " -set colorspace sRGB " + pfm), 0);
    Kelm<float> ours, theirs;
    ours.load(file.c_str());
    theirs.load_pfm(nullptr, pfm.c_str());
    ASSERT_EQ(ours.spectrum, k.spectrum);
    // (PFM holds no alpha: that of the file is 0.5.)
    if (k.spectrum == 4) {
      EXPECT_EQ(ours.get_shared_channels(3, 3).min(), 0.5f);
      EXPECT_EQ(ours.get_shared_channels(3, 3).max(), 0.5f);
    }
    ours.channels(0, k.spectrum == 1 ? 0 : 2);
    theirs.channels(0, k.spectrum == 1 ? 0 : 2);
    // (The PFM of ImageMagick's 16-bit quanta: a few units of 2^-24 apart.)
    EXPECT_LT(kelm_test::max_difference(ours, theirs), 1e-6);
  }
  // What is not read, named.
  const std::string o = "oiiotool --nosoftwareattrib " + rgb, half = scratch.file("h.exr");
  const struct {
    std::string maker;
    const char* reason;
  } unread[] = {
      {o + " --ch R,G,B,Z=R -d half --compression b44 -o " + file,
       "channel 'Z' compressed by B44 (the converters read channels R, G, B, A and Y only)"},
      {o + " -d half -o " + half + " && exrmultipart -combine -i " + half + " " + half + " -o " + file + " >/dev/null",
       "2 parts: only files of one part are read"},
      {o + " --ch R,G,B,A=1,Z=2 --deepen -o " + file, "deep data"},
  };
  for (const auto& k : unread) {
    SCOPED_TRACE(k.maker);
    std::remove(file.c_str());
    ASSERT_EQ(shell(k.maker), 0);
    EXPECT_EQ(load_error(file), "[instance(0,0,0,0,(nil),non-shared)] Kelm<float>::load(): Unable to read OpenEXR "
                                "file '" + file + "': " + k.reason + ".");
  }
}

// The bytes of an OpenEXR header: the magic number, version 2 (flags
// added), the attributes, the empty name that ends them.
struct Exr_bytes {
  std::string bytes = std::string("\x76\x2f\x31\x01\x02\x00\x00\x00", 8);
  void u32(std::uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes += static_cast<char>(v >> (8 * k));
  }
  void u64(std::uint64_t v) {
    u32(static_cast<std::uint32_t>(v));
    u32(static_cast<std::uint32_t>(v >> 32));
  }
  void attribute(const std::string& name, const std::string& type, const std::string& value) {
    bytes += name + '\0' + type + '\0';
    u32(static_cast<std::uint32_t>(value.size()));
    bytes += value;
  }
  // One channel of the type (0 UINT, 1 HALF, 2 FLOAT), the compression
  // and the data window from (0, 0) to (w - 1, h - 1).
  Exr_bytes(const std::string& channel, int type, int compression, std::uint32_t w, std::uint32_t h) {
    Exr_bytes v;
    v.bytes = channel + '\0';
    v.u32(static_cast<std::uint32_t>(type));
    v.u32(0);
    v.u32(1);
    v.u32(1);
    attribute("channels", "chlist", v.bytes + '\0');
    attribute("compression", "compression", std::string(1, static_cast<char>(compression)));
    v.bytes.clear();
    for (const std::uint32_t b : {0u, 0u, w - 1, h - 1}) v.u32(b);
    attribute("dataWindow", "box2i", v.bytes);
    attribute("displayWindow", "box2i", v.bytes);
    bytes += '\0';
  }
  Exr_bytes() = default;
};

// Our file cut in half, or with one chunk offset far beyond its end, is
// refused with the reader's reason (the converters read both with rows
// of zeros); a file without extension is OpenEXR by its magic number.
TEST(ExrDamage, OwnReaderRefusesWithItsReason) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string whole = scratch.file("whole.exr"), cut = scratch.file("cut.exr"), far = scratch.file("far.exr"),
                    bare = scratch.file("bare");
  Kelm<float> img = kelm_test::smooth_picture(240, 160);
  img.save(whole.c_str());
  const std::string bytes = read_bytes(whole);
  write_bytes(cut, bytes.substr(0, bytes.size() / 2));
  // The fourth chunk's offset: the table follows the header, whose last
  // attribute (our writer's) is a float and whose end is a zero byte.
  const std::string last("screenWindowWidth\0float\0", 24);
  const std::size_t table = bytes.find(last) + last.size() + 4 + 4 + 1;
  std::string changed = bytes;
  for (int k = 0; k < 8; ++k) changed[table + 24 + k] = static_cast<char>((0xFFFFFFFFFFFFFFF0ULL >> (8 * k)) & 255);
  write_bytes(far, changed);
  write_bytes(bare, bytes);
  const std::string prefix = "[instance(0,0,0,0,(nil),non-shared)] Kelm<float>::load(): Invalid OpenEXR file '";
  EXPECT_EQ(load_error(cut), prefix + cut + "' (truncated chunk).");
  EXPECT_EQ(load_error(far), prefix + far + "' (chunk offset beyond the file).");
  EXPECT_STREQ(kelm::ftype(nullptr, bare.c_str()), "exr");
  Kelm<float> back;
  back.load(bare.c_str());
  EXPECT_EQ(kelm_test::max_difference(back, img), 0.0);
  // A file of the extension that is not OpenEXR is read by its content.
  img.save(scratch.file("p.png").c_str());
  write_bytes(scratch.file("p.exr"), read_bytes(scratch.file("p.png")));
  back.load(scratch.file("p.exr").c_str());
  EXPECT_EQ(kelm_test::max_difference(back, img), 0.0);
}

// Sizes that the file's bytes cannot hold fail with the reason before the
// image is allocated (within 512 MiB of address space): a window of 2^26 x
// 16 grey halves in one ZIP chunk of a few bytes (2 GiB raw), the same as
// tiles, and a chunk table longer than the file.
TEST(ExrDamage, SizesBeyondWhatTheBytesHold) {
  Scratch scratch;
  std::string zeros(64, '\0'), packed(128, '\0');
  uLongf packed_size = packed.size();
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(&packed[0]), &packed_size,
                     reinterpret_cast<const Bytef*>(zeros.data()), zeros.size()),
            Z_OK);
  packed.resize(packed_size);
  const auto with_chunk = [&](Exr_bytes e, bool is_tiled) {
    const std::size_t head = e.bytes.size() + 8;
    e.u64(head);
    for (std::uint32_t v = 0; v < (is_tiled ? 4u : 1u); ++v) e.u32(0);
    e.u32(static_cast<std::uint32_t>(packed.size()));
    return e.bytes + packed;
  };
  Exr_bytes lines("Y", 1, 3, 1u << 26, 16), tiles("Y", 1, 3, 1u << 26, 16), table("Y", 1, 0, 4, 1u << 20);
  tiles.bytes.pop_back();
  tiles.bytes[5] = 2;  // tiled
  std::string desc;
  for (const std::uint32_t v : {1u << 26, 16u}) desc += std::string(reinterpret_cast<const char*>(&v), 4);
  tiles.attribute("tiles", "tiledesc", desc + '\0');
  tiles.bytes += '\0';
  const struct {
    std::string bytes;
    const char* reason;
  } cases[] = {
      {with_chunk(lines, false), "chunk too short for its pixels"},
      {with_chunk(tiles, true), "chunk too short for its pixels"},
      {table.bytes + std::string(800, '\0'), "truncated offset table"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.reason);
    const std::string file = scratch.file("big.exr");
    write_bytes(file, k.bytes);
    const auto reason_of = [&] {
      Kelm<float> img;
      std::string reason;
      try {
        kelm::formats::exr_codec::read(file.c_str(), img, reason);
      } catch (const KelmException& e) {
        reason = e.what();
      }
      return reason;
    };
#ifdef KELM_ADDRESS_SANITIZER
    // (Its shadow memory needs an unlimited address space.)
    EXPECT_EQ(reason_of(), k.reason);
#else
    EXPECT_EQ(kelm_test::text_within(512ULL << 20, reason_of), k.reason);
#endif
  }
}

}  // namespace
