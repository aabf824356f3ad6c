// Files of other programs and ours in other programs: Analyze pairs (in
// both byte orders) and NIfTI files of 8 and 16 bits written by medcon from
// a PNG picture give the picture's values, and medcon reads our Analyze and
// NIfTI files back to the same picture; nibabel's NIfTI-1 files (scaled,
// compressed, pairs, every datatype, vectors) give nibabel's values, and
// nibabel reads each pixel type of ours with its own dtype; raw YUV video written by ffmpeg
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
#include "tests/kelm/io/program_helpers.h"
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

bool has_nibabel() { return kelm_test::has_python_modules("nibabel"); }

// Our .nii is a single-file NIfTI-1 that nibabel (python3-nibabel) reads:
// its magic, the values at byte 352 and the picture's values.
TEST(VolumePeers, NibabelReadsOurNifti) {
  if (!has_nibabel())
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

// nibabel's NIfTI-1 files and their values as nibabel reads them: for each
// file "<name> <w> <h> <d> <channels> <values in buffer order>" (x fastest,
// then y, z, and the dimensions from the fourth on as channels; the three
// colours of RGB24 as channels).
const char* const nibabel_writes = R"(
import sys, numpy as np, nibabel as nb
folder = sys.argv[1]
def save(name, data, slope=None, inter=None, dtype=None, pair=False, big=False):
    header = nb.Nifti1Header(endianness='>') if big else None
    kind = nb.Nifti1Pair if pair else nb.Nifti1Image
    img = kind(data, np.eye(4), header=header, dtype=dtype or data.dtype)
    if slope is not None:
        img.header.set_slope_inter(slope, inter)
    nb.save(img, folder + '/' + name)
    back = nb.load(folder + '/' + name)
    a = np.asanyarray(back.dataobj)
    shape = tuple(a.shape) + (1,) * (3 - min(3, a.ndim))
    volumes = int(np.prod(shape[3:]))
    if a.dtype.names:
        flat = a.reshape(shape[:3] + (volumes,), order='F')
        values = [flat[c][..., k].ravel(order='F') for k in range(volumes) for c in a.dtype.names]
        values, channels = np.concatenate(values), 3 * volumes
    else:
        values, channels = back.get_fdata().ravel(order='F'), volumes
    print(name, *shape[:3], channels, *[repr(float(v)) for v in values])
u8 = np.array([0, 13, 26], np.uint8).reshape(3, 1, 1)
save('u8.nii', u8, 0.5, -100)
save('u8z.nii.gz', u8, 0.5, -100)
save('pair.hdr', u8, 0.5, -100, pair=True)
save('s16.nii', np.array([[-300, 0], [1000, 7]], np.int16).reshape(2, 2, 1), 2, 1)
save('big.nii', np.array([-300, 0, 1000], np.int16).reshape(3, 1, 1), 0.25, 10, big=True)
save('f32.nii', np.array([0.25, -1.5, 3], np.float32).reshape(3, 1, 1), 0.5, 3)
save('s8.nii', np.array([-50, 0, 127], np.int8).reshape(3, 1, 1))
save('u16.nii', np.array([63700, 1, 65535], np.uint16).reshape(3, 1, 1))
save('u32.nii', np.array([4000000000, 1, 7], np.uint32).reshape(3, 1, 1))
save('s64.nii', np.array([-5000000000, 3, 2**40], np.int64).reshape(3, 1, 1), dtype=np.int64)
save('u64.nii', np.array([2**50, 2, 3], np.uint64).reshape(3, 1, 1), dtype=np.uint64)
rgb = np.zeros((2, 2, 1), dtype=[('R', 'u1'), ('G', 'u1'), ('B', 'u1')])
rgb['R'][:, :, 0] = [[1, 2], [3, 4]]
rgb['G'] = 10
rgb['B'][:, :, 0] = [[20, 21], [22, 23]]
save('rgb.nii', rgb)
save('vector.nii', np.arange(18, dtype=np.int16).reshape(2, 3, 1, 1, 3, order='F'))
save('vectors.nii', np.arange(12, dtype=np.int16).reshape(2, 1, 1, 2, 3, order='F'))
)";

// Files that nibabel writes read as nibabel reads them: scaled by their
// slope and intercept (one file, gzip-compressed, a pair, big-endian), the
// datatypes of NIfTI-1, RGB24 and vectors in the fifth dimension.
TEST(VolumePeers, NibabelsNiftiReadsAsNibabelReadsIt) {
  if (!has_nibabel()) GTEST_SKIP() << "nibabel is not installed (Debian package python3-nibabel): test not run.";
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string script = scratch.file("writes.py"), listing = scratch.file("values.txt");
  write_bytes(script, nibabel_writes);
  ASSERT_EQ(run({"/usr/bin/python3", script, scratch.path()}, listing), 0) << read_bytes(listing);
  std::FILE* const f = std::fopen(listing.c_str(), "r");
  ASSERT_NE(f, nullptr);
  unsigned int files = 0;
  char name[64];
  unsigned int w, h, d, s;
  while (std::fscanf(f, "%63s %u %u %u %u", name, &w, &h, &d, &s) == 5) {
    SCOPED_TRACE(name);
    ++files;
    Kelm<float> img;
    img.load(scratch.file(name).c_str());
    ASSERT_EQ(img.width, w);
    ASSERT_EQ(img.height, h);
    ASSERT_EQ(img.depth, d);
    ASSERT_EQ(img.spectrum, s);
    for (uint64 i = 0; i < img.size(); ++i) {
      double v = 0;
      ASSERT_EQ(std::fscanf(f, "%lf", &v), 1);
      EXPECT_EQ(img[i], static_cast<float>(v)) << "at " << i;
    }
  }
  std::fclose(f);
  EXPECT_EQ(files, 14u) << read_bytes(listing);
  // The values nibabel gives, by hand: 0, 13 and 26 at 0.5 and -100.
  Kelm<float> u8;
  u8.load(scratch.file("u8.nii").c_str());
  EXPECT_EQ(std::vector<float>(u8.data, u8.data + 3), (std::vector<float>{-100, -93.5f, -87}));
}

// Our .nii of each pixel type has the NIfTI-1 datatype of that type:
// nibabel reads it with the type's dtype and the values as they were.
TEST(VolumePeers, NibabelReadsEachTypeOfOurNifti) {
  if (!has_nibabel()) GTEST_SKIP() << "nibabel is not installed (Debian package python3-nibabel): test not run.";
  Scratch scratch;
  std::vector<std::string> files;
  std::vector<std::vector<double>> sources;
  const auto write = [&](auto zero, std::vector<double> values) {
    typedef decltype(zero) T;
    Kelm<T> img(3, 1, 1, 1);
    for (unsigned int i = 0; i < 3; ++i) img[i] = static_cast<T>(values[i]);
    files.push_back(scratch.file((std::to_string(files.size()) + ".nii").c_str()));
    img.save_analyze(files.back().c_str());
    sources.push_back(values);
  };
  write(static_cast<unsigned char>(0), {0, 200, 255});
  write(static_cast<char>(0), {-50, 0, 127});
  write(static_cast<unsigned short>(0), {63700, 1, 65535});
  write(static_cast<short>(0), {-300, 0, 1000});
  write(0u, {4000000000.0, 1, 7});
  write(0, {-2000000000, 5, 7});
  write(static_cast<uint64>(0), {1125899906842624.0, 2, 3});
  write(static_cast<int64>(0), {-5000000000.0, 3, 1099511627776.0});
  write(0.0f, {0.25, -1.5, 1e30f});
  write(0.0, {-2.5, 1e300, 0.1});
  const char* const dtypes[] = {"uint8", "int8", "uint16", "int16", "uint32", "int32", "uint64", "int64",
                                "float32", "float64"};
  std::vector<std::string> words = {"/usr/bin/python3", "-c",
                                    "import sys, numpy as np, nibabel as nb\n"
                                    "for name in sys.argv[1:]:\n"
                                    "    a = np.asanyarray(nb.load(name).dataobj)\n"
                                    "    print(a.dtype.name, *[repr(float(v)) for v in a.ravel(order='F')])\n"};
  words.insert(words.end(), files.begin(), files.end());
  const std::string listing = scratch.file("values.txt");
  ASSERT_EQ(run(words, listing), 0) << read_bytes(listing);
  std::FILE* const f = std::fopen(listing.c_str(), "r");
  ASSERT_NE(f, nullptr);
  for (std::size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(dtypes[k]);
    char dtype[32] = {};
    ASSERT_EQ(std::fscanf(f, "%31s", dtype), 1);
    EXPECT_STREQ(dtype, dtypes[k]);
    for (unsigned int i = 0; i < 3; ++i) {
      double v = 0;
      ASSERT_EQ(std::fscanf(f, "%lf", &v), 1);
      EXPECT_EQ(v, k == 8 ? static_cast<double>(static_cast<float>(sources[k][i])) : sources[k][i]) << "value " << i;
    }
  }
  std::fclose(f);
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
