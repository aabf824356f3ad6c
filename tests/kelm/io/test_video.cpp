// Videos through ffmpeg: every frame written comes back at the rate it was
// written at (none dropped or repeated), an image's slices are its frames,
// the codec follows the extension or is one plain word, frames must share
// their sizes, names that ffmpeg would take for protocols or options are
// files, and only the whole file can be read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>

#include "kelm/core/exception.h"
#include "kelm/core/list.h"
#include "tests/kelm/io/native_helpers.h"
#include "tests/kelm/io/program_helpers.h"

using namespace kelm_library;
using kelm_test::read_bytes;
using kelm_test::Scratch;

namespace {

// Ten frames of 32x24 of flat colours, frame n with red 20 (n + 1).
KelmList<float> ten_frames() {
  KelmList<float> frames(10);
  for (unsigned int n = 0; n < 10; ++n) {
    Kelm<float>& f = frames[n].assign(32, 24, 1, 3);
    for (unsigned int i = 0; i < f.size(); ++i) f[i] = i < 768 ? 20.0f * (n + 1) : i < 1536 ? 128.0f : 64.0f;
  }
  return frames;
}

// The mean absolute difference of two frames of the same sizes.
double mean_difference(const Kelm<float>& a, const Kelm<float>& b) {
  double s = 0;
  for (unsigned int i = 0; i < a.size(); ++i) s += std::fabs(double(a[i]) - double(b[i]));
  return s / a.size();
}

std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const KelmException& e) {
    return e.what();
  }
  return "(no exception)";
}

TEST(Video, EveryFrameComesBackInOrder) {
  KELM_NEEDS_PROGRAM("ffmpeg", "ffmpeg");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const KelmList<float> frames = ten_frames();
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
  ASSERT_EQ(chdir(scratch.path().c_str()), 0);
  // 10 frames at 10 per second; names that ffmpeg would read as a protocol,
  // an option or a pattern.
  for (const char* name : {"clip.avi", "clip.mkv", "concat:clip.avi", "-y.avi", "a b'\"$`;%d.avi", "clip.FLV"}) {
    SCOPED_TRACE(name);
    frames.save_ffmpeg_external(name, 10, nullptr, 2048);
    KelmList<float> back;
    back.load(name);
    ASSERT_EQ(back.width, 10u);
    for (unsigned int n = 0; n < 10; ++n) {
      ASSERT_EQ(back[n].width, 32u);
      ASSERT_EQ(back[n].spectrum, 3u);
      EXPECT_LT(mean_difference(back[n], frames[n]), 4.0) << "frame " << n;
    }
  }
  EXPECT_EQ(read_bytes("clip.FLV").substr(0, 3), "FLV");  // the flv codec in its container
  EXPECT_EQ(read_bytes("clip.avi").substr(8, 3), "AVI");
  // An image: one frame per slice, and read back as a volume.
  Kelm<float> volume(32, 24, 10, 3);
  for (unsigned int n = 0; n < 10; ++n)
    for (unsigned int c = 0; c < 3; ++c)
      for (unsigned int i = 0; i < 768; ++i) volume(i % 32, i / 32, n, c) = frames[n][c * 768 + i];
  volume.save("volume.mp4");
  Kelm<float> back;
  back.load("volume.mp4");
  EXPECT_EQ(back.depth, 10u);
  EXPECT_EQ(back.width, 32u);
  EXPECT_LT(mean_difference(back, volume), 4.0);
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(Video, RefusalsWriteNothing) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string clip = scratch.file("clip.avi");
  KelmList<float> frames = ten_frames();
  // A codec is one word: anything else never reaches ffmpeg.
  EXPECT_EQ(message_of([&] { frames.save_ffmpeg_external(clip.c_str(), 10, "mpeg4 -y", 2048); }),
            "[instance(10,16," + std::string(kelm_test::pointer_text(frames.data)) +
                ")] KelmList<float>::save_ffmpeg_external(): Invalid codec 'mpeg4 -y' for file '" + clip + "'.");
  frames[3] = Kelm<float>(32, 20, 1, 3, 0);
  EXPECT_THROW(frames.save_ffmpeg_external(clip.c_str(), 10, nullptr, 2048), KelmInstanceException);
  EXPECT_EQ(read_bytes(clip), "<missing>");
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
  // An empty list or image: an empty file, no program.
  KelmList<float>().save_ffmpeg_external(clip.c_str());
  Kelm<float>().save(scratch.file("empty.mp4").c_str());
  EXPECT_EQ(read_bytes(clip), "");
  EXPECT_EQ(read_bytes(scratch.file("empty.mp4")), "");
  // Only the whole file is read; a list is kept when the range is refused.
  struct Range {
    unsigned int first, last, step;
  } refused[] = {{2, ~0U, 1}, {0, 10, 1}, {0, ~0U, 2}, {~0U, 0, 1}};
  for (const Range& r : refused) {
    KelmList<float> kept(2);
    EXPECT_EQ(message_of([&] { kept.load_video(clip.c_str(), r.first, r.last, r.step); }),
              "[instance(2,16," + std::string(kelm_test::pointer_text(kept.data)) +
                  ")] KelmList<float>::load_video() : File '" + clip +
                  "', arguments 'first_frame', 'last_frame' and 'step_frame' can be only set when using OpenCV "
                  "(-Dkelm_use_opencv must be enabled).");
    EXPECT_EQ(kept.width, 2u);
    Kelm<float> img(1, 1, 1, 1, 5);
    EXPECT_THROW(img.load_video(clip.c_str(), r.first, r.last, r.step), KelmArgumentException);
    EXPECT_EQ(img.size(), 1u);
  }
}

}  // namespace
