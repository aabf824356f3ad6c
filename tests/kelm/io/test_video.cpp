// Videos through ffmpeg: every frame written comes back at the rate it was
// written at (none dropped or repeated, repeated frames of Theora and rates
// of MPEG-4 containers too; a rate that no codec of the container codes is
// refused), values beyond the samples are cut (16 bits kept where the codec
// holds them), an image's slices are its frames, the codec follows the
// extension or is one plain word, frames must share their sizes, names
// that ffmpeg would take for protocols or options are files, ffmpeg's
// reason reaches the message, only the whole file can be read, and alpha
// is kept both ways by the codecs that hold it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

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

// What ffprobe says of the first video stream of a file: the entries asked
// ("stream=codec_name,nb_read_frames" gives "codec,frames"), its frames
// counted when counts_frames.
std::string probe(const std::string& file, const char* entries = "stream=codec_name,nb_read_frames",
                  bool counts_frames = true) {
  const std::string out = file + ".probe";
  kelm::Command c("ffprobe");
  c.add("-v").add("quiet");
  if (counts_frames) c.add("-count_frames");
  c.add("-select_streams").add("v:0");
  c.add("-show_entries").add(entries).add("-of").add("csv=p=0").add_file(file.c_str());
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
               {"rm", "rv20"},   {"vob", "mpeg2video"}, {"wmv", "wmv2"}, {"xvid", "mpeg2video"}, {"mpeg", "mpeg2video"},
               {"webm", "vp9"}, {"3gp", "mpeg4"}, {"3g2", "mpeg4"}, {"apng", "apng"}};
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

// The values ffmpeg decodes of the pixel (8,8) of the first frame of a
// 16x16 video, in 8 bits (rgb24) or 16 (rgb48le).
std::vector<unsigned int> peer_pixel(const std::string& file, bool is_16) {
  const std::string out = file + ".rgb";
  kelm::Command c("ffmpeg");
  c.add("-v").add("quiet").add("-i").add_file(file.c_str()).add("-frames:v").add("1").add("-f").add("rawvideo");
  c.add("-pix_fmt").add(is_16 ? "rgb48le" : "rgb24").add("-y").add(out.c_str());
  if (c.run()) return {};
  const std::string bytes = read_bytes(out);
  const unsigned int size = is_16 ? 2 : 1;
  const std::size_t at = 3 * size * (8 * 16 + 8);
  if (bytes.size() < at + 3 * size) return {};
  std::vector<unsigned int> rgb;
  for (unsigned int k = 0; k < 3; ++k) {
    const unsigned int low = static_cast<unsigned char>(bytes[at + size * k]);
    rgb.push_back(is_16 ? low + 256u * static_cast<unsigned char>(bytes[at + 2 * k + 1]) : low);
  }
  return rgb;
}

// Values beyond what a codec's samples hold come out cut to its range
// (8-bit codecs 0..255, rounded; codecs of 16 bits 0..65535), as ffmpeg
// itself decodes the file and as we read it back.
TEST(Video, ValuesAreCutToTheSamples) {
  KELM_NEEDS_PROGRAM("ffmpeg", "ffmpeg");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const struct {
    const char* name;
    const char* codec;
    float value;
    double expected, tolerance;  // what comes back, in the file's own range
    bool is_16;                  // 16-bit samples in the file
  } cases[] = {{"bright.avi", nullptr, 300, 255, 2, false},  {"dark.avi", nullptr, -50, 0, 2, false},
               {"bright.mp4", "mpeg4", 1000, 255, 2, false}, {"round.mkv", "ffv1", 127.6f, 128, 0, false},
               {"dark.mkv", "ffv1", -50, 0, 0, false},       {"wide.mkv", "ffv1", 300, 300, 0, true},
               {"wider.mkv", "ffv1", 70000, 65535, 0, true}, {"wide.mov", "png", 4801.4f, 4801, 0, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string file = scratch.file(k.name);
    KelmList<float> frames(2);
    frames[0] = Kelm<float>(16, 16, 1, 3, k.value);
    frames[1] = Kelm<float>(16, 16, 1, 3, 20.0f);
    frames.save_ffmpeg_external(file.c_str(), 25, k.codec, 2048);
    const std::vector<unsigned int> peer = peer_pixel(file, k.is_16);
    ASSERT_EQ(peer.size(), 3u);
    KelmList<float> back;
    back.load(file.c_str());
    ASSERT_EQ(back.width, 2u);
    for (unsigned int c = 0; c < 3; ++c) {
      EXPECT_NEAR(peer[c], k.expected, k.tolerance) << "channel " << c;
      EXPECT_NEAR(back[0](8, 8, 0, c), k.expected, k.tolerance) << "channel " << c;
    }
  }
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
}

// Each frame given is a frame of the file: Theora's repeated frames, and
// rates that MPEG-2 cannot code, in the containers that take MPEG-4; a
// rate that the container's codecs cannot keep is refused, naming the
// nearest ones.
TEST(Video, EveryFrameIsKeptAtItsRate) {
  KELM_NEEDS_PROGRAM("ffmpeg", "ffmpeg");
  KELM_NEEDS_PROGRAM("ffprobe", "ffmpeg");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  // n frames of 32x32: a ramp that moves, or one frame repeated; the last
  // black ones black.
  const auto clip = [](unsigned int n, bool is_repeated, unsigned int black) {
    KelmList<float> frames(n);
    for (unsigned int l = 0; l < n; ++l) {
      Kelm<float>& f = frames[l].assign(32, 32, 1, 3);
      for (unsigned int i = 0; i < f.size(); ++i)
        f[i] = l >= n - black ? 0.0f : static_cast<float>((i % 32 * 7 + (is_repeated ? 0 : 9 * l)) % 256);
    }
    return frames;
  };
  const struct {
    const char* name;
    unsigned int fps, frames;
    bool is_repeated;
    unsigned int black;
    const char* probed;  // ffprobe's rate and count
  } cases[] = {{"same.ogv", 25, 20, true, 0, "25/1,20"},    {"tail.ogv", 25, 100, false, 36, "25/1,100"},
               {"fast.mkv", 1000, 20, false, 0, "1000/1,20"}, {"fast.avi", 500, 20, false, 0, "500/1,20"},
               {"slow.mp4", 7, 14, false, 0, "7/1,14"},       {"same.mp4", 25, 20, true, 0, "25/1,20"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string file = scratch.file(k.name);
    clip(k.frames, k.is_repeated, k.black).save_ffmpeg_external(file.c_str(), k.fps, nullptr, 2048);
    EXPECT_EQ(probe(file, "stream=r_frame_rate,nb_read_frames"), k.probed);
    KelmList<float> back;
    back.load(file.c_str());
    EXPECT_EQ(back.width, k.frames);
  }
  const struct {
    const char* name;
    const char* codec;
    unsigned int fps;
    const char* reason;
  } refused[] = {{"slow.mpg", nullptr, 7, "codec 'mpeg2video' of external command 'ffmpeg' cannot keep 7 frames per "
                                          "second (the nearest rates it takes: 6 and 8)."},
                 {"slow.m1v", nullptr, 7, "codec 'mpeg1video' of external command 'ffmpeg' cannot keep 7 frames per "
                                          "second (the nearest rates it takes: 5 and 10)."},
                 {"fast.mkv", "mpeg2video", 1000, "codec 'mpeg2video' of external command 'ffmpeg' cannot keep 1000 "
                                                  "frames per second (the nearest rates it takes: 240)."}};
  const KelmList<float> frames = clip(4, false, 0);
  for (const auto& k : refused) {
    SCOPED_TRACE(k.name);
    const std::string file = scratch.file((std::string("refused.") + k.name).c_str());
    EXPECT_EQ(message_of([&] { frames.save_ffmpeg_external(file.c_str(), k.fps, k.codec, 2048); }),
              "[instance(4,16," + std::string(kelm_test::pointer_text(frames.data)) +
                  ")] KelmList<float>::save_ffmpeg_external(): Failed to save file '" + file + "': " + k.reason);
    EXPECT_EQ(read_bytes(file), "<missing>");
  }
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
}

// When ffmpeg fails, its reason ends the message.
TEST(Video, FfmpegsReasonIsTold) {
  KELM_NEEDS_PROGRAM("ffmpeg", "ffmpeg");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const KelmList<float> frames(Kelm<float>(101, 77, 1, 3, 100.0f), Kelm<float>(101, 77, 1, 3, 50.0f));
  const std::string prefix = "[instance(2,16," + std::string(kelm_test::pointer_text(frames.data)) +
                             ")] KelmList<float>::save_ffmpeg_external(): Failed to save file '";
  const struct {
    const char* name;
    const char* codec;
    const char* reason;
  } cases[] = {{"odd.rm", nullptr, "width and height must be a multiple of 4."},
               {"odd.wmv", nullptr, "width must be multiple of 2."},
               {"odd.mkv", "nosuchcodec", "Unknown encoder 'nosuchcodec'."}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string file = scratch.file(k.name);
    EXPECT_EQ(message_of([&] { frames.save_ffmpeg_external(file.c_str(), 25, k.codec, 2048); }),
              prefix + file + "' with external command 'ffmpeg': " + k.reason);
    EXPECT_EQ(read_bytes(file), "<missing>");
  }
  const std::string junk = scratch.file("junk.avi");
  kelm_test::write_bytes(junk, "RIFF junk");
  KelmList<float> back;
  EXPECT_EQ(message_of([&] { back.load_ffmpeg_external(junk.c_str()); }),
            "[instance(0,0," + std::string(kelm_test::pointer_text(nullptr)) +
                ")] KelmList<float>::load_ffmpeg_external(): Failed to open file '" + junk +
                "' with external command 'ffmpeg': file:" + junk + ": Invalid data found when processing input.");
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
}

// The alpha of every pixel of every frame as ffmpeg decodes the file to
// RGBA of 8 bits (libvpx's decoder for VP9, which keeps it).
std::vector<unsigned char> peer_alpha(const std::string& file, bool is_vp9) {
  const std::string out = file + ".rgba";
  kelm::Command c("ffmpeg");
  c.add("-v").add("quiet");
  if (is_vp9) c.add("-c:v").add("libvpx-vp9");
  c.add("-i").add_file(file.c_str()).add("-f").add("rawvideo").add("-pix_fmt").add("rgba").add("-y").add(out.c_str());
  if (c.run()) return {};
  const std::string bytes = read_bytes(out);
  std::vector<unsigned char> alpha;
  for (std::size_t at = 3; at < bytes.size(); at += 4) alpha.push_back(static_cast<unsigned char>(bytes[at]));
  return alpha;
}

// Three RGBA frames of 32x24, transparent in their first 8 rows, written
// with each codec that holds alpha: ffprobe names alpha in the stream and
// ffmpeg's decoding gives the frames' alpha. The same frames as PAM,
// coded by ffmpeg, read back with their alpha (ProRes of 12 bits in 16).
TEST(Video, AlphaIsKeptWhereTheCodecHoldsIt) {
  KELM_NEEDS_PROGRAM("ffmpeg", "ffmpeg");
  KELM_NEEDS_PROGRAM("ffprobe", "ffmpeg");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  KelmList<float> frames(3);
  std::string pam;
  for (unsigned int n = 0; n < 3; ++n) {
    frames[n] = Kelm<float>(32, 24, 1, 4, 255.0f);
    Kelm<float>& f = frames[n];
    for (unsigned int y = 0; y < 24; ++y)
      for (unsigned int x = 0; x < 32; ++x) {
        f(x, y, 0, 0) = 60.0f * (n + 1), f(x, y, 0, 1) = 100, f(x, y, 0, 2) = 30;
        if (y < 8) f(x, y, 0, 3) = 0;
      }
    std::string bytes = "P7\nWIDTH 32\nHEIGHT 24\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (unsigned int i = 0; i < 768; ++i)
      for (unsigned int c = 0; c < 4; ++c) bytes += static_cast<char>(static_cast<unsigned char>(f[c * 768 + i]));
    kelm_test::write_bytes(scratch.file(("peer_" + std::to_string(n + 1) + ".pam").c_str()), bytes);
  }
  const struct {
    const char* name;
    const char* codec;    // null: the container's
    const char* pixels;   // ffprobe's words
    double tolerance;     // on alpha, of 8 bits
  } cases[] = {{"qtrle.mov", "qtrle", "argb", 0},          {"png.mov", "png", "rgba", 0},
               {"ffv1.mkv", "ffv1", "bgra", 0},            {"prores.mov", "prores_ks", "yuva444p12le", 1},
               {"vp9.webm", nullptr, "yuv420p,1", 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const bool is_vp9 = !k.codec;
    const std::string ours = scratch.file((std::string("ours_") + k.name).c_str());
    frames.save_ffmpeg_external(ours.c_str(), 5, k.codec, 2048);
    EXPECT_EQ(probe(ours, "stream=pix_fmt:stream_tags=alpha_mode", false), k.pixels);
    const std::vector<unsigned char> alpha = peer_alpha(ours, is_vp9);
    ASSERT_EQ(alpha.size(), 3u * 768);
    for (std::size_t i = 0; i < alpha.size(); ++i) ASSERT_NEAR(alpha[i], (i % 768) < 256 ? 0 : 255, k.tolerance) << i;
    const std::string theirs = scratch.file((std::string("theirs_") + k.name).c_str());
    kelm::Command c("ffmpeg");
    c.add("-v").add("quiet").add("-framerate").add("5").add("-i").add(scratch.file("peer_%d.pam"));
    c.add("-c:v").add(k.codec ? k.codec : "libvpx-vp9").add_file(theirs.c_str());
    ASSERT_EQ(c.run(), 0);
    KelmList<float> back;
    back.load(theirs.c_str());
    ASSERT_EQ(back.width, 3u);
    for (unsigned int n = 0; n < 3; ++n) {
      ASSERT_EQ(back[n].spectrum, 4u);
      const double scale = back[n].max() > 255 ? 257 : 1;
      EXPECT_NEAR(back[n](5, 2, 0, 3) / scale, 0, k.tolerance);
      EXPECT_NEAR(back[n](5, 20, 0, 3) / scale, 255, k.tolerance);
      EXPECT_NEAR(back[n](5, 20, 0, 0) / scale, 60.0 * (n + 1), 4);
    }
  }
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
}

}  // namespace
