// input and output of the volume and mesh formats: OFF meshes as 3D
// objects, YUV frames with their options, Pandore files with a pixel type,
// Analyze, NIfTI and INRIMAGE-4 through the loading and saving by name, and
// the errors of their options.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "kelm/core/files.h"
#include "kelm/io/temporary.h"
#include "tests/nuxa/file_helpers.h"
#include "tests/nuxa/run_helper.h"

using nuxa_test::contains;
using nuxa_test::Run_result;
using nuxa_test::Runner;

using nuxa_test::bytes_of;
using nuxa_test::message_of;
using nuxa_test::write_file;

namespace {

// A fresh folder of this file's own name.
class Folder : public nuxa_test::Temp_folder {
 public:
  Folder() : nuxa_test::Temp_folder("nuxa_volume") {}
};

std::vector<float> values_of(const kelm_library::Kelm<float>& img) {
  return std::vector<float>(img.data, img.data + img.size());
}

// Two images: 3 x 2 grey and 2 x 2 with three channels.
nuxa::Images<float> fixture() {
  nuxa::Images<float> images(2);
  const float a[] = {0, 1, 2, 3, 4, 250}, b[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  images[0].assign(a, 3, 2, 1, 1, false);
  images[1].assign(b, 2, 2, 1, 3, false);
  return images;
}

// A 3D object of four vertices, a triangle and a quadrangle, as a Kelm3d
// buffer.
nuxa::Images<float> object() {
  kelm_library::Kelm<float> v(4, 3, 1, 1, 0);
  v(1, 0) = 1, v(2, 1) = 1, v(3, 2) = 1;
  kelm_library::KelmList<unsigned int> p;
  kelm_library::Kelm<unsigned int> t(1, 3, 1, 1), q(1, 4, 1, 1);
  t[0] = 0, t[1] = 1, t[2] = 2, q[0] = 0, q[1] = 1, q[2] = 2, q[3] = 3;
  p.insert(t).insert(q);
  kelm_library::KelmList<float> c;
  c.insert(kelm_library::Kelm<float>(1, 3, 1, 1, 51)).insert(kelm_library::Kelm<float>(1, 3, 1, 1, 102));
  nuxa::Images<float> images(1);
  images[0] = v.get_object3dtoKelm3d(p, c, false);
  return images;
}

TEST(VolumeFileCommands, OffMeshesAreThreeDObjects) {
  Folder folder;
  Runner runner;
  const std::string mesh = folder.file("mesh.off");
  Run_result w = runner.run(("o " + mesh).c_str(), object());
  ASSERT_FALSE(w.is_error) << w.error;
  EXPECT_TRUE(contains(w.console, "Output 3d object [0] as off file '" + mesh + "'.")) << w.console;
  EXPECT_EQ(bytes_of(mesh).substr(0, 10), "OFF\n4 2 6\n");
  EXPECT_TRUE(contains(bytes_of(mesh), "\n3 0 2 1 0.200000 0.200000 0.200000\n4 0 3 2 1 0.400000 0.400000 0.400000\n"));
  // Read back: the same object, as one Kelm3d buffer named after the file.
  Run_result r = runner.run(("i " + mesh).c_str());
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 1u);
  EXPECT_TRUE(contains(r.console, "Input 3d object '" + mesh + "' at position [0]")) << r.console;
  EXPECT_EQ(r.names[0], mesh);
  EXPECT_EQ(values_of(r.images[0]), values_of(object()[0]));
  // A file without extension whose content is OFF.
  write_file(folder.file("mesh"), bytes_of(mesh));
  r = runner.run(("i " + folder.file("mesh")).c_str());
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(values_of(r.images[0]), values_of(object()[0]));
  // Several objects: numbered files.
  nuxa::Images<float> two = object();
  two.insert(object()[0]);
  w = runner.run(("o " + folder.file("two.off")).c_str(), two);
  ASSERT_FALSE(w.is_error) << w.error;
  EXPECT_EQ(bytes_of(folder.file("two_000001.off")), bytes_of(mesh));
  // Options are refused; an image that is no 3D object writes nothing.
  struct Case {
    std::string line, error;
  } cases[] = {
      {"i " + mesh + ",1",
       "Command 'input': File '" + mesh + "', format does not take any input options (options '1' specified)."},
      {"o " + folder.file("x.off") + ",1",
       "Command 'output': File '" + folder.file("x.off") +
           "', format does not take any output options (options '1' specified)."},
      {"o[0,1] " + folder.file("y.off"),
       "Command 'output': 3d object file '" + folder.file("y.off") +
           "', invalid 3d object [1] in selected images [0,1] (Kelm3d has invalid dimensions (3,2,1,1))."},
  };
  nuxa::Images<float> mixed = object();
  mixed.insert(fixture()[0]);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    r = runner.run(k.line.c_str(), mixed);
    EXPECT_TRUE(r.is_error);
    EXPECT_EQ(message_of(r.error), k.error);
    EXPECT_EQ(r.images.width, 2u);
  }
  EXPECT_EQ(bytes_of(folder.file("x.off")), "<missing>");
  EXPECT_EQ(bytes_of(folder.file("y_000000.off")), "<missing>");
}

TEST(VolumeFileCommands, YuvFramesAndTheirOptions) {
  Folder folder;
  Runner runner;
  const std::string clip = folder.file("clip.yuv");
  // Several images, one video of the first one's size; 4:2:0 from the
  // options.
  Run_result w = runner.run(("o " + clip + ",420").c_str(), fixture());
  ASSERT_FALSE(w.is_error) << w.error;
  EXPECT_TRUE(contains(w.console, "Output images [0,1] as YUV-4:2:0 file '" + clip + "'.")) << w.console;
  EXPECT_EQ(bytes_of(clip).size(), 2u * (4 * 2 + 2 * 2 * 1));  // frames of 4 x 2
  w = runner.run(("o[1] " + clip).c_str(), fixture());
  ASSERT_FALSE(w.is_error) << w.error;
  EXPECT_TRUE(contains(w.console, "Output image [1] as YUV-4:4:4 file '" + clip + "'.")) << w.console;
  ASSERT_EQ(bytes_of(clip).size(), 12u);
  // Read back in 4:4:4: all frames, one frame, a range.
  struct Read {
    std::string options, message;
    unsigned int count;
  } reads[] = {
      {",2,2", "Input all frames of YUV-4:4:4 file '" + clip + "' at position [0]", 1},
      {",2,2,444,0", "Input frames 0 of YUV-4:4:4 file '" + clip + "' at position [0]", 1},
      {",2,2,444,0,3,2", "Input frames 0...3:2 of YUV-4:4:4 file '" + clip + "' at position [0]", 1},
      {",2,1,444", "Input all frames of YUV-4:4:4 file '" + clip + "' at position [0]", 2},
      {",1", "Input all frames of YUV-4:4:4 file '" + clip + "' at position [0]", 4},
  };
  for (const Read& k : reads) {
    SCOPED_TRACE(k.options);
    const Run_result r = runner.run(("i " + clip + k.options).c_str());
    ASSERT_FALSE(r.is_error) << r.error;
    EXPECT_TRUE(contains(r.console, k.message)) << r.console;
    EXPECT_EQ(r.images.width, k.count);
  }
  // The pixels come back through the colour conversions within a step.
  const Run_result r = runner.run(("i " + clip + ",2,2").c_str());
  ASSERT_EQ(r.images.width, 1u);
  for (unsigned int i = 0; i < 12; ++i) EXPECT_NEAR(r.images[0][i], fixture()[1][i], 4.0f) << i;
  struct Case {
    std::string line, error;
  } cases[] = {
      {"o " + folder.file("x.yuv") + ",421",
       "Command 'output': YUV file '" + folder.file("x.yuv") + "', specified chroma subsampling '421' is invalid."},
      {"i " + clip, "Command 'input': YUV file '" + clip + "', invalid or missing file options ''."},
      {"i " + clip + ",x", "Command 'input': YUV file '" + clip + "', invalid or missing file options 'x'."},
      {"i " + clip + ",2,2,444,-1", "Command 'input': YUV file '" + clip + "', invalid or missing file options '2,2,444,-1'."},
      {"i " + clip + ",0,2", "Command 'input': YUV file '" + clip + "', specified dimensions (0,2) are invalid."},
      {"i " + clip + ",2,2,411", "Command 'input': YUV file '" + clip + "', specified chroma subsampling '411' is invalid."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    const Run_result e = runner.run(k.line.c_str(), fixture());
    EXPECT_TRUE(e.is_error);
    EXPECT_EQ(message_of(e.error), k.error);
    EXPECT_EQ(e.images.width, 2u);
  }
  EXPECT_EQ(bytes_of(folder.file("x.yuv")), "<missing>");
  // The reader's own refusal of an odd width in 4:2:0.
  const Run_result e = runner.run(("i " + clip + ",3,2,420").c_str());
  EXPECT_TRUE(e.is_error);
  EXPECT_TRUE(contains(e.error, "load_yuv(): Specified dimensions (3,2) are invalid, for file '" + clip + "'."))
      << e.error;
}

TEST(VolumeFileCommands, PandoreAnalyzeNiftiAndInrimage) {
  Folder folder;
  Runner runner;
  // Pandore takes a pixel type like the source arrays.
  const std::string pan = folder.file("x.pan");
  Run_result w = runner.run(("o[0] " + pan + ",uchar").c_str(), fixture());
  ASSERT_FALSE(w.is_error) << w.error;
  EXPECT_TRUE(contains(w.console, "Output image [0] as pan file '" + pan + "', with pixel type 'uchar' (1 image 3x2x1x1)."))
      << w.console;
  EXPECT_EQ(bytes_of(pan).substr(12, 1), "\x05");  // 2D grey image of bytes
  Run_result r = runner.run(("i " + pan).c_str());
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(values_of(r.images[0]), values_of(fixture()[0]));
  // The others through the saving and loading by name.
  for (const char* name : {"x.hdr", "x.nii", "x.inr", "x.NII"}) {
    SCOPED_TRACE(name);
    const std::string file = folder.file(name);
    w = runner.run(("o[1] " + file).c_str(), fixture());
    ASSERT_FALSE(w.is_error) << w.error;
    r = runner.run(("i " + file).c_str());
    ASSERT_FALSE(r.is_error) << r.error;
    ASSERT_EQ(r.images.width, 1u);
    EXPECT_EQ(values_of(r.images[0]), values_of(fixture()[1]));
  }
  EXPECT_NE(bytes_of(folder.file("x.img")), "<missing>");
  // PAR/REC: the volumes of the pair, one image each.
  write_file(folder.file("scan.PAR"), "# header\n1 0 0 0 0 0 0 8 0 2 1 0 1 1\n1 0 0 0 0 0 0 8 0 2 1 0 1 1\n");
  write_file(folder.file("scan.REC"), "\x01\x02\x03\x04");
  r = runner.run(("i " + folder.file("scan.REC")).c_str());
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 2u);
  EXPECT_EQ(values_of(r.images[1]), (std::vector<float>{3, 4}));
  EXPECT_EQ(r.names[0], folder.file("scan.REC"));
  // Their errors: a pixel type the writer refuses, options the generic
  // writer does not take.
  struct Case {
    std::string line, error;
  } cases[] = {
      {"o " + pan + ",bool", "Command 'output': File '" + pan + "', invalid specified pixel type 'bool'."},
      {"o " + folder.file("y.hdr") + ",uchar",
       "Command 'output': File '" + folder.file("y.hdr") +
           "', format 'hdr' does not take any output options (options 'uchar' specified)."},
      {"i " + folder.file("x.inr") + ",1",
       "Command 'input': File '" + folder.file("x.inr") +
           "', format does not take any input options (options '1' specified)."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    const Run_result e = runner.run(k.line.c_str(), fixture());
    EXPECT_TRUE(e.is_error);
    EXPECT_EQ(message_of(e.error), k.error);
  }
}

}  // namespace
