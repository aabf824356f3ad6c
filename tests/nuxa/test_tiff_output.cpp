// What the output command writes as other programs read it: a volume
// through every writer that keeps it or cuts it to its first slice (TIFF
// read by tifffile, PNG, BMP and PPM by PIL, the formats without a peer
// here read back by the library), and the 16-bit samples of a TIFF without
// a pixel type said by a warning. A test whose peer is absent skips and
// says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kelm/io/tiff_peers.h"
#include "tests/nuxa/file_helpers.h"
#include "tests/nuxa/run_helper.h"

using nuxa_test::contains;
using nuxa_test::Run_result;
using nuxa_test::Runner;

namespace {

// 6,4,3,3 volumes written by output and read by a peer or by input: the
// first slice where the format holds one (the TIFF writer found the channel
// planes without the depth: 48 of the 72 values of x+10*y+100*z+1000*c were
// wrong), the whole volume where it holds one.
TEST(TiffOutput, VolumesThroughTheWritersThatKeepOrCutThem) {
  KELM_NEEDS_TIFF_PEERS();
  nuxa_test::Temp_folder folder("nuxa_volumes");
  const struct {
    const char* name;
    int k_y, k_z, k_c;    // value x + k_y*y + k_z*z + k_c*c
    bool has_peer, keeps_depth;
  } cases[] = {
      {"issue.tif", 10, 100, 1000, true, false}, {"v.tif", 6, 24, 72, true, false},
      {"v.png", 6, 24, 72, true, false},         {"v.bmp", 6, 24, 72, true, false},
      {"v.ppm", 6, 24, 72, true, false},         {"v.exr", 10, 100, 1000, false, false},
      {"v.pfm", 10, 100, 1000, false, false},    {"v.kelm", 10, 100, 1000, false, true},
      {"v.nii", 10, 100, 1000, false, true},     {"v.hdr", 10, 100, 1000, false, true},
      {"v.inr", 10, 100, 1000, false, true},     {"v.pan", 10, 100, 1000, false, true},
  };
  std::vector<std::string> read_by_peer;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string file = folder.file(k.name);
    const std::string line = "6,4,3,3,x+" + std::to_string(k.k_y) + "*y+" + std::to_string(k.k_z) + "*z+" +
                             std::to_string(k.k_c) + "*c output " + file;
    const Run_result r = Runner().run(line.c_str());
    ASSERT_FALSE(r.is_error) << r.error;
    if (k.has_peer) {
      read_by_peer.push_back(file);
      continue;
    }
    const Run_result back = Runner().run(("input " + file).c_str());
    ASSERT_FALSE(back.is_error) << back.error;
    const auto& img = back.images[0];
    ASSERT_EQ(img.width, 6u);
    ASSERT_EQ(img.height, 4u);
    ASSERT_EQ(img.depth, k.keeps_depth ? 3u : 1u);
    ASSERT_EQ(img.spectrum, 3u);
    for (unsigned int c = 0; c < 3; ++c)
      for (unsigned int z = 0; z < img.depth; ++z)
        for (unsigned int y = 0; y < 4; ++y)
          for (unsigned int x = 0; x < 6; ++x)
            ASSERT_EQ(img(x, y, z, c), static_cast<float>(x + k.k_y * y + k.k_z * z + k.k_c * c))
                << x << "," << y << "," << z << "," << c;
  }
  const std::vector<kelm_test::Peer_values> peers = kelm_test::peer_values(read_by_peer, folder.file("read.txt"));
  ASSERT_EQ(peers.size(), read_by_peer.size());
  std::size_t n = 0;
  for (const auto& k : cases) {
    if (!k.has_peer) continue;
    SCOPED_TRACE(k.name);
    const kelm_test::Peer_values& p = peers[n++];
    ASSERT_EQ(p.w, 6u);
    ASSERT_EQ(p.h, 4u);
    ASSERT_EQ(p.c, 3u);
    for (unsigned int y = 0; y < 4; ++y)
      for (unsigned int x = 0; x < 6; ++x)
        for (unsigned int c = 0; c < 3; ++c)
          ASSERT_EQ(p.at(x, y, c), x + k.k_y * y + k.k_c * c) << x << "," << y << "," << c;
  }
}

// A TIFF without a pixel type gets 16-bit samples where a value is above
// 255, the output message naming them as before, and a warning says so; 8
// bits, or a type asked, give no warning.
TEST(TiffOutput, SixteenBitSamplesAreSaidByAWarning) {
  nuxa_test::Temp_folder folder("nuxa_tiff16");
  const std::string file = folder.file("w.tif");
  const std::string warning = "Command 'output': Image [0] has pixel values above 255 (up to 300), saved with 16-bit "
                              "samples in file '" + file + "'.";
  const struct {
    const char* values;
    const char* options;
    const char* printed;
    bool warns;
  } cases[] = {
      {"x*100", "", "ushort", true},
      {"x*85", "", "uchar", false},
      {"x*100", ",ushort,none", "ushort", false},
      {"x*100", ",uchar,none", "uchar", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.values) + k.options);
    const Run_result r = Runner().run(("4,1,1,1," + std::string(k.values) + " output " + file + k.options).c_str());
    ASSERT_FALSE(r.is_error) << r.error;
    EXPECT_TRUE(contains(r.console, "Output image [0] as tif file '" + file + "', with pixel type '" + k.printed +
                                        "', no compression and bigtiff support (1 image 4x1x1x1)."))
        << r.console;
    EXPECT_EQ(contains(r.console, warning), k.warns) << r.console;
  }
}

}  // namespace
