// GIF files: animations written through ImageMagick with the delay of their
// frame rate and their loop count, and read back frame by frame through
// ImageMagick or GraphicsMagick, as a list or as one volume; frames that the
// converters could not hold are refused before any is split; frames of
// alpha keep their transparent pixels (as PIL counts them) and come back
// with their alpha.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/list.h"
#include "tests/kelm/address_limit.h"
#include "tests/kelm/io/native_helpers.h"
#include "tests/kelm/io/program_helpers.h"

using namespace kelm_library;
using kelm_test::max_difference;
using kelm_test::read_bytes;
using kelm_test::Scratch;

namespace {

// Five frames of 12x8 in a few colours (exact in a GIF palette): frame n is
// grey n * 50 with a red square.
KelmList<float> five_frames() {
  KelmList<float> frames(5);
  for (unsigned int n = 0; n < 5; ++n) {
    Kelm<float>& f = frames[n];
    f.assign(12, 8, 1, 3);
    for (unsigned int c = 0; c < 3; ++c)
      for (unsigned int y = 0; y < 8; ++y)
        for (unsigned int x = 0; x < 12; ++x)
          f(x, y, 0, c) = x >= 2 * n && x < 2 * n + 3 && y < 3 ? (c ? 0.0f : 255.0f) : 50.0f * n;
  }
  return frames;
}

// The delays (hundredths of a second) of the graphic control blocks of a GIF
// file, and the loop count of its NETSCAPE2.0 block (-1 when there is none).
std::vector<unsigned int> delays_of(const std::string& gif) {
  std::vector<unsigned int> delays;
  for (std::size_t at = gif.find("\x21\xf9\x04"); at != std::string::npos; at = gif.find("\x21\xf9\x04", at + 1))
    delays.push_back(static_cast<unsigned char>(gif[at + 4]) + 256u * static_cast<unsigned char>(gif[at + 5]));
  return delays;
}
int loops_of(const std::string& gif) {
  const std::size_t at = gif.find("NETSCAPE2.0\x03\x01");
  if (at == std::string::npos) return -1;
  return static_cast<unsigned char>(gif[at + 13]) + 256 * static_cast<unsigned char>(gif[at + 14]);
}

TEST(Gif, FiveFramesThroughEitherConverter) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  KELM_NEEDS_PROGRAM("gm", "graphicsmagick");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const KelmList<float> frames = five_frames();
  const std::string anim = scratch.file("anim.gif");
  frames.save_gif_external(anim.c_str(), 10, 3);
  EXPECT_EQ(delays_of(read_bytes(anim)), std::vector<unsigned int>(5, 10));
  EXPECT_EQ(loops_of(read_bytes(anim)), 2);  // ImageMagick stores the plays after the first
  for (const bool is_gm : {false, true}) {
    SCOPED_TRACE(is_gm ? "gm" : "convert");
    KelmList<float> back;
    if (is_gm) back.extract_gif_frames(anim.c_str(), true);
    else back.load(anim.c_str());
    ASSERT_EQ(back.width, 5u);
    for (unsigned int n = 0; n < 5; ++n) EXPECT_EQ(max_difference(back[n], frames[n]), 0.0) << "frame " << n;
  }
  // As one image: the frames along z.
  Kelm<float> volume;
  volume.load(anim.c_str());
  EXPECT_EQ(volume.depth, 5u);
  EXPECT_EQ(volume(2 * 4, 0, 4, 0), 255.0f);
  // A GIF of one frame, under a name that does not say GIF.
  const std::string still = scratch.file("still.dat");
  KelmList<float> single;
  single.insert(frames[2]).save_gif_external(still.c_str(), 10, 0);
  KelmList<float> one;
  one.load(still.c_str());
  ASSERT_EQ(one.width, 1u);
  EXPECT_EQ(max_difference(one[0], frames[2]), 0.0);
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
}

TEST(Gif, DelaysFromTheFrameRate) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const KelmList<float> frames(five_frames()[0], five_frames()[1]);
  // floor(100 / fps + 0.5).
  const struct {
    float fps;
    unsigned int delay;
  } cases[] = {{25, 4}, {30, 3}, {7, 14}, {0.5f, 200}, {300, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.fps);
    const std::string anim = scratch.file("rate.gif");
    frames.save_gif_external(anim.c_str(), k.fps, 0);
    EXPECT_EQ(delays_of(read_bytes(anim)), std::vector<unsigned int>(2, k.delay));
  }
}

// In a process of 1 GiB of address space: 20000 frames of 1x1 (the
// converter keeps records of tens of kilobytes for each, twice) and 3 frames
// on a canvas of 30000x30000 are refused at once, by the list and the image
// loader, saying how many frames of what size; a GIF of 3 frames still reads.
TEST(Gif, FramesBeyondTheMemoryAreRefusedBeforeTheConverterRuns) {
#ifdef KELM_ADDRESS_SANITIZER
  GTEST_SKIP() << "address-space limits do not combine with the sanitizer's shadow memory";
#else
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const struct {
    const char* name;
    unsigned int frames, w, h;
    std::string outcome;  // a part of the message, or the frames read
  } cases[] = {
      {"many.gif", 20000, 1, 1, "': its 20000 frames of 1x1 need "},
      {"wide.gif", 3, 30000, 30000, "': its 3 frames of 30000x30000 need "},
      {"few.gif", 3, 4, 3, "3 frames of 4x3"},
  };
  const bool has_converter = kelm_test::has_program("convert") || kelm_test::has_program("gm");
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const bool is_refused = k.outcome[0] == '\'';
    if (!is_refused && !has_converter) continue;
    const std::string file = scratch.file(k.name);
    kelm_test::write_bytes(file, kelm_test::gif_of_dots(k.frames, k.w, k.h));
    // What the list loader, then the image loader, made of the file.
    const std::string text = kelm_test::text_within(1ULL << 30, [&] {
      std::string res;
      try {
        KelmList<float> list;
        list.load(file.c_str());
        res = std::to_string(list.width) + " frames of " + std::to_string(list[0].width) + "x" +
              std::to_string(list[0].height);
      } catch (const KelmIOException& e) {
        res = e.what();
      }
      try {
        Kelm<float>().load(file.c_str());
      } catch (const KelmIOException& e) {
        res += std::string("\n") + e.what();
      }
      return res;
    });
    if (!is_refused) {
      EXPECT_EQ(text, k.outcome);
      continue;
    }
    const std::string message = "[instance(0,0,(nil))] KelmList<float>::load_gif_external(): Failed to load file '" +
                                file + k.outcome;
    const std::string ending = " through external commands 'magick/convert' or 'gm', more than the memory available "
                               "(1.0 Gio).";
    const std::size_t line_end = text.find('\n');
    ASSERT_NE(line_end, std::string::npos) << text;
    EXPECT_EQ(text.substr(line_end + 1), text.substr(0, line_end));
    EXPECT_EQ(text.rfind(message, 0), 0u) << text;
    EXPECT_EQ(line_end - std::min(line_end, ending.size()), text.rfind(ending, line_end)) << text;
  }
#endif
}

// Two RGBA frames, transparent where alpha is 0 (24 and 18 pixels: rows 0
// to 2 of the first, columns 0 to 2 of the second), and a grey frame with
// alpha (its first row transparent): PIL finds them transparent in each
// frame, and the frames read back carry alpha.
TEST(Gif, TransparentPixelsStayTransparent) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  KELM_NEEDS_PIL();
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  KelmList<float> frames(3);
  frames[0] = Kelm<float>(8, 6, 1, 4, 255.0f);
  frames[1] = Kelm<float>(8, 6, 1, 4, 255.0f);
  frames[2] = Kelm<float>(8, 6, 1, 2, 180.0f);
  for (unsigned int y = 0; y < 6; ++y)
    for (unsigned int x = 0; x < 8; ++x) {
      frames[0](x, y, 0, 1) = frames[1](x, y, 0, 0) = 0;
      if (y < 3) frames[0](x, y, 0, 3) = 0;
      if (x < 3) frames[1](x, y, 0, 3) = 0;
      if (y < 1) frames[2](x, y, 0, 1) = 0;
    }
  const std::string file = scratch.file("alpha.gif");
  frames.save_gif_external(file.c_str(), 5, 0);
  const KelmList<float> peer = kelm_test::pil_frames(file, scratch.file("peer.txt"));
  ASSERT_EQ(peer.width, 3u);
  const unsigned int transparent[] = {24, 18, 8};
  for (unsigned int n = 0; n < 3; ++n) {
    ASSERT_EQ(peer[n].spectrum, 4u) << n;
    unsigned int count = 0;
    for (unsigned int i = 0; i < 48; ++i) count += peer[n](i % 8, i / 8, 0, 3) == 0;
    EXPECT_EQ(count, transparent[n]) << n;
  }
  KelmList<float> back;
  back.load(file.c_str());
  ASSERT_EQ(back.width, 3u);
  EXPECT_EQ(back[0].spectrum, 4u);
  EXPECT_EQ(back[0](0, 0, 0, 3), 0.0f);
  EXPECT_EQ(back[0](0, 5, 0, 3), 255.0f);
  EXPECT_EQ(back[2](4, 3, 0, 0), 180.0f);
}

}  // namespace
