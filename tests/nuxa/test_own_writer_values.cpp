// Values of the library's own writers as PIL (python3-pil) reads them: a
// value that the file's samples cannot hold is cut to their range (0..255,
// 0..65535 where PNG and PNM switch to 16 bits), never its low bits, which
// made -50 white; the switch to 16 bits is said as a warning. A test whose
// peer is absent skips and says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelm/core/files.h"
#include "tests/nuxa/file_helpers.h"
#include "tests/nuxa/peer_helpers.h"
#include "tests/nuxa/run_helper.h"

using nuxa_test::contains;
using nuxa_test::pil_values;
using nuxa_test::python_output;
using nuxa_test::Run_result;
using nuxa_test::Runner;

namespace {

// 20 x 20 pictures of one value in every channel. PIL gives 16-bit grey
// as it is stored (mode I) when the maxval is 65535; 16-bit colour it
// reduces to 8 bits, so the wide values are tried on grey.
TEST(OwnWriterValues, ValuesBeyondTheSamplesAreCut) {
  KELM_NEEDS_PIL();
  nuxa_test::Temp_folder folder("nuxa_own_values");
  const struct {
    const char* extension;
    unsigned int channels;
    const char* value;
    double read;        // PIL's value
    bool is_16_bits;    // written with 16-bit samples (and a warning)
  } cases[] = {
      {"png", 3, "-50", 0, false},   {"png", 3, "60.7", 60, false}, {"png", 1, "5000", 5000, true},
      {"png", 1, "70000", 65535, true}, {"png", 1, "-1e20", 0, false}, {"bmp", 3, "-50", 0, false},
      {"bmp", 3, "300", 255, false}, {"bmp", 1, "1e10", 255, false}, {"bmp", 3, "60.7", 60, false},
      {"ppm", 3, "-50", 0, false},   {"ppm", 1, "70000", 65535, true}, {"pgm", 1, "-50", 0, false},
      {"pgm", 1, "5000", 5000, true}, {"pnm", 1, "-0.5", 0, false},
  };
  for (const auto& k : cases) {
    const std::string file = folder.file((std::string("v") + k.value + "_" + std::to_string(k.channels) + "." +
                                          k.extension).c_str());
    SCOPED_TRACE(file);
    const Run_result r =
        Runner().run(("20,20,1," + std::to_string(k.channels) + "," + k.value + " output " + file).c_str());
    ASSERT_FALSE(r.is_error) << r.error;
    EXPECT_EQ(contains(r.console, "Instance has pixel values above 255"), k.is_16_bits) << r.console;
    std::string mode;
    const std::vector<double> read = pil_values(file, folder.file("pil.txt"), &mode);
    ASSERT_EQ(read.size(), 400u * (k.channels == 1 && std::string(k.extension) != "bmp" ? 1 : 3)) << mode;
    for (const double x : read) ASSERT_EQ(x, k.read);
  }
}

// The photograph made darker: PIL reads the values cut at 0 (the old
// writers gave 141,431 samples of 246 to 255 in its shadows).
TEST(OwnWriterValues, DarkerPhotographKeepsItsShadows) {
  KELM_NEEDS_PIL();
  const std::string photograph = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
  if (!kelm_library::kelm::is_readable(photograph.c_str())) GTEST_SKIP() << "skimage's astronaut is not installed";
  nuxa_test::Temp_folder folder("nuxa_own_dark");
  for (const char* extension : {"png", "bmp", "ppm", "pgm"}) {
    const std::string file = folder.file((std::string("dark.") + extension).c_str());
    SCOPED_TRACE(file);
    const Run_result r = Runner().run(("input " + photograph + " sub 10 output " + file).c_str());
    ASSERT_FALSE(r.is_error) << r.error;
    EXPECT_EQ(python_output("import sys\nimport numpy\nfrom PIL import Image\n"
                            "a = numpy.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=int)\n"
                            "b = numpy.asarray(Image.open(sys.argv[2]).convert('RGB'), dtype=int)\n"
                            "print(int(numpy.abs(numpy.maximum(a - 10, 0) - b).max()))\n",
                            {photograph, file}, folder.file("py.txt")),
              "0\n");
  }
}

}  // namespace
