// GIF files: animations written through ImageMagick with the delay of their
// frame rate and their loop count, and read back frame by frame through
// ImageMagick or GraphicsMagick, as a list or as one volume.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/list.h"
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

}  // namespace
