// Files of other programs and ours in other programs: Analyze pairs (in
// both byte orders) and NIfTI files of 8 and 16 bits written by medcon from
// a PNG picture give the picture's values, and medcon reads our Analyze and
// NIfTI files back to the same picture; raw YUV video written by ffmpeg
// gives its planes as ffmpeg extracts them, and ffmpeg reads the planes of
// ours. A test whose program is absent skips and says so. (No Debian program
// writes INRIMAGE-4, Pandore, PAR/REC or OFF files for these tests.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "kelm/io/process.h"
#include "kelm/io/tool_paths.h"
#include "tests/kelm/io/volume_helpers.h"

using namespace kelm_library;
using namespace kelm_test;

namespace {

bool has_program(const char* name) {
  char path[4096];
  return kelm::find_program(name, path, sizeof(path));
}

// Runs a program with arguments; its exit status.
int run(const std::vector<std::string>& words, const std::string& log) {
  kelm::Command command(words[0].c_str());
  for (std::size_t k = 1; k < words.size(); ++k) command.add(words[k]);
  return command.run(log.c_str());
}

// A picture of many grey levels, w x h.
Kelm<float> picture(unsigned int w, unsigned int h) {
  Kelm<float> img(w, h, 1, 1);
  for (unsigned int y = 0; y < h; ++y)
    for (unsigned int x = 0; x < w; ++x) img(x, y) = static_cast<float>((x * 13 + y * 29 + x * y % 7) % 256);
  return img;
}

void expect_same(const Kelm<float>& a, const Kelm<float>& b) {
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  ASSERT_EQ(a.spectrum, b.spectrum);
  for (uint64 i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "at " << i;
}

TEST(VolumePeers, MedconAnalyzeAndNiftiFiles) {
  if (!has_program("medcon")) GTEST_SKIP() << "medcon is not installed";
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string log = scratch.file("log.txt"), png = scratch.file("in.png");
  const Kelm<float> pic = picture(40, 24);
  pic.save_png(nullptr, png.c_str());
  // medcon's files: Analyze little- and big-endian, NIfTI of bytes and of
  // 16-bit integers.
  struct Case {
    std::vector<std::string> options;
    const char* file;
  } cases[] = {
      {{"-c", "anlz"}, "a.hdr"},
      {{"-c", "anlz", "-big"}, "b.hdr"},
      {{"-c", "nifti"}, "n.nii"},
      {{"-c", "nifti", "-b16"}, "s.nii"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    std::vector<std::string> words = {"medcon", "-f", png};
    words.insert(words.end(), k.options.begin(), k.options.end());
    const std::string out = scratch.file(k.file);
    words.push_back("-o");
    words.push_back(out.substr(0, out.size() - 4));
    ASSERT_EQ(run(words, log), 0) << read_bytes(log);
    Kelm<float> img;
    img.load_analyze(nullptr, out.c_str());
    expect_same(img, pic);
  }
  // Ours in medcon: back to PNG, the same picture. Each file in a folder of
  // its own, so that no other file can stand in for a missing one.
  for (const char* name : {"ours.hdr", "ours.nii"}) {
    SCOPED_TRACE(name);
    const std::string folder = scratch.file(name + 5);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string file = folder + "/" + name, back = folder + "/back";
    Kelm<unsigned char>(pic).save_analyze(file.c_str());
    ASSERT_EQ(run({"medcon", "-f", file, "-c", "png", "-o", back}, log), 0) << read_bytes(log);
    Kelm<float> img;
    img.load_png(nullptr, (back + ".png").c_str());
    expect_same(img, pic);
  }
}

// Our .nii is a single-file NIfTI-1 that nibabel (python3-nibabel) reads:
// its magic, the values at byte 352 and the picture's values.
TEST(VolumePeers, NibabelReadsOurNifti) {
  if (std::system("/usr/bin/python3 -c 'import nibabel' 2>/dev/null"))
    GTEST_SKIP() << "nibabel is not installed (Debian package python3-nibabel): test not run.";
  Scratch scratch;
  const Kelm<float> pic = picture(40, 24);
  const std::string file = scratch.file("ours.nii"), values = scratch.file("values.txt");
  Kelm<short>(pic).save_analyze(file.c_str());
  EXPECT_EQ(read_bytes(file).substr(344, 4), std::string("n+1\0", 4));
  ASSERT_EQ(std::system(("/usr/bin/python3 -c 'import nibabel,sys; i=nibabel.load(sys.argv[1]); "
                         "print(type(i).__name__, i.dataobj.offset, *i.shape[:2]); "
                         "print(\" \".join(str(int(v)) for v in i.get_fdata().ravel(order=\"F\")))' " +
                         file + " > " + values)
                            .c_str()),
            0);
  std::FILE* const f = std::fopen(values.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char type[64] = {};
  float offset = 0;
  unsigned int w = 0, h = 0;
  ASSERT_EQ(std::fscanf(f, "%63s %f %u %u", type, &offset, &w, &h), 4) << read_bytes(values).substr(0, 80);
  EXPECT_STREQ(type, "Nifti1Image");
  EXPECT_EQ(offset, 352.0f) << read_bytes(values).substr(0, 80);
  ASSERT_EQ(w, 40u);
  ASSERT_EQ(h, 24u);
  for (uint64 i = 0; i < pic.size(); ++i) {
    int v = -1;
    ASSERT_EQ(std::fscanf(f, "%d", &v), 1);
    ASSERT_EQ(v, pic[i]) << "at " << i;
  }
  std::fclose(f);
  // Read back by us too, and the Analyze pair as it was.
  Kelm<float> back;
  back.load(file.c_str());
  expect_same(back, pic);
}

TEST(VolumePeers, FfmpegRawYuvVideo) {
  if (!has_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string log = scratch.file("log.txt"), clip = scratch.file("clip.yuv");
  const auto plane = [&](const std::string& file, const char* format, const char* size, const char* which) {
    const std::string out = scratch.file("plane.raw");
    const int status = run({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", format, "-s", size, "-i",
                            file, "-vf", std::string("extractplanes=") + which, "-f", "rawvideo", "-pix_fmt",
                            "gray", out},
                           log);
    return status ? "<failed> " + read_bytes(log) : read_bytes(out);
  };
  // ffmpeg's 4:2:0 frames: their planes, chroma replicated over 2 x 2.
  ASSERT_EQ(run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x16:rate=1", "-frames:v", "3",
                 "-pix_fmt", "yuv420p", "-f", "rawvideo", clip},
                log),
            0)
      << read_bytes(log);
  KelmList<float> frames;
  frames.load_yuv(nullptr, clip.c_str(), 32, 16, 420, 0, ~0U, 1, false);
  ASSERT_EQ(frames.width, 3u);
  const std::string y = plane(clip, "yuv420p", "32x16", "y"), u = plane(clip, "yuv420p", "32x16", "u"),
                    v = plane(clip, "yuv420p", "32x16", "v");
  ASSERT_EQ(y.size(), 3u * 32 * 16) << y;
  ASSERT_EQ(u.size(), 3u * 16 * 8) << u;
  for (unsigned int f = 0; f < 3; ++f)
    for (unsigned int j = 0; j < 16; ++j)
      for (unsigned int i = 0; i < 32; ++i) {
        ASSERT_EQ(frames[f](i, j, 0, 0), static_cast<unsigned char>(y[(f * 16 + j) * 32 + i]));
        ASSERT_EQ(frames[f](i, j, 0, 1), static_cast<unsigned char>(u[(f * 8 + j / 2) * 16 + i / 2]));
        ASSERT_EQ(frames[f](i, j, 0, 2), static_cast<unsigned char>(v[(f * 8 + j / 2) * 16 + i / 2]));
      }
  // Ours in ffmpeg: two frames of 4:2:2, planes as we wrote them.
  KelmList<float> ours;
  Kelm<float> a(6, 4, 1, 3), b(6, 4, 1, 3);
  for (unsigned int i = 0; i < a.size(); ++i) a[i] = static_cast<float>(i * 3 % 256), b[i] = static_cast<float>(255 - i);
  ours.insert(a).insert(b);
  const std::string mine = scratch.file("ours.yuv");
  ours.save_yuv(nullptr, mine.c_str(), 422, false);
  const std::string bytes = read_bytes(mine);
  ASSERT_EQ(bytes.size(), 2u * 48);
  std::string expected_y, expected_u;
  for (unsigned int f = 0; f < 2; ++f) {
    expected_y += bytes.substr(48 * f, 24);
    expected_u += bytes.substr(48 * f + 24, 12);
  }
  EXPECT_EQ(hex(plane(mine, "yuv422p", "6x4", "y")), hex(expected_y));
  EXPECT_EQ(hex(plane(mine, "yuv422p", "6x4", "u")), hex(expected_u));
}

}  // namespace
