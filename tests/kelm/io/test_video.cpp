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
#include "kelm/io/process.h"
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

// What ffprobe says of the first video stream of a file: "codec,frames".
std::string probe(const std::string& file) {
  const std::string out = file + ".probe";
  kelm::Command c("ffprobe");
  c.add("-v").add("quiet").add("-count_frames").add("-select_streams").add("v:0");
  c.add("-show_entries").add("stream=codec_name,nb_read_frames").add("-of").add("csv=p=0").add_file(file.c_str());
  if (c.run(out.c_str())) return "<failed>";
  std::string s = read_bytes(out);
  while (!s.empty() && (s.back() == '\n' || s.back() == ',')) s.pop_back();
  return s;
}

// Every extension of the video list gives a file that ffmpeg reads back
// with all its frames, in a codec its container takes; a codec asked for is
// the one written; a volume in a list gives one frame per slice.
TEST(Video, EveryContainerIsWrittenAndReadBack) {
  KELM_NEEDS_PROGRAM("ffmpeg", "ffmpeg");
  KELM_NEEDS_PROGRAM("ffprobe", "ffmpeg");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  KelmList<float> frames = ten_frames();
  frames.remove(4, 9);
  const struct {
    const char* extension;
    const char* codec;  // what ffprobe names the stream
  } cases[] = {{"avi", "mpeg2video"}, {"mov", "mpeg2video"},   {"asf", "wmv2"},   {"divx", "mpeg2video"}, {"flv", "flv1"},
               {"mpg", "mpeg2video"}, {"m1v", "mpeg1video"}, {"m2v", "mpeg2video"}, {"m4v", "mpeg4"},
               {"mjp", "mjpeg"}, {"mp4", "mpeg2video"},   {"mkv", "mpeg2video"},  {"mpe", "mpeg2video"},
               {"movie", "mpeg2video"}, {"ogm", "theora"}, {"ogg", "theora"}, {"ogv", "theora"}, {"qt", "mpeg2video"},
               {"rm", "rv20"},   {"vob", "mpeg2video"}, {"wmv", "wmv2"}, {"xvid", "mpeg2video"}, {"mpeg", "mpeg2video"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.extension);
    const std::string file = scratch.file((std::string("clip.") + k.extension).c_str());
    frames.save(file.c_str(), -1, 6);
    EXPECT_EQ(probe(file), std::string(k.codec) + ",4");
    KelmList<float> back;
    back.load(file.c_str());
    ASSERT_EQ(back.width, 4u);
    for (unsigned int n = 0; n < 4; ++n) EXPECT_LT(mean_difference(back[n], frames[n]), 8.0) << "frame " << n;
  }
  const std::string mjpeg = scratch.file("asked.avi");
  frames.save_ffmpeg_external(mjpeg.c_str(), 25, "mjpeg", 2048);
  EXPECT_EQ(probe(mjpeg), "mjpeg,4");
  KelmList<float> volume(1);
  Kelm<float>(32, 24, 6, 3, 100.0f).move_to(volume[0]);
  const std::string slices = scratch.file("slices.mp4");
  volume.save(slices.c_str(), -1, 6);
  EXPECT_EQ(probe(slices), "mpeg2video,6");
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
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
