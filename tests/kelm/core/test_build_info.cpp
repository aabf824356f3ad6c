// The build report printed by the exceptions at the loudest modes.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "kelm/core/files.h"
#include "kelm/io/tool_paths.h"
#include "tests/kelm/core/capture.h"

using namespace kelm_library;
using kelm_test::Message_capture;

namespace {

// Known paths for the report's last rows; the cached ones are searched again
// afterwards.
class Known_paths {
 public:
  // The paths are set for the life of the object, so a test has to keep it in scope while the
  // report is printed. The ImageMagick path is a parameter because the tests vary it; the other
  // three are fixed in the text that report() builds.
  explicit Known_paths(const char* imagemagick) {
    kelm::imagemagick_path(imagemagick, true);
    kelm::graphicsmagick_path("/opt/gm", true);
    kelm::medcon_path("medcon", true);
    kelm::temporary_path("/some/tmp", true);
  }
  ~Known_paths() {
    // A null path with the same reinitialising flag drops the made-up values, so tests run later
    // in the same program don't see them.
    kelm::imagemagick_path(nullptr, true);
    kelm::graphicsmagick_path(nullptr, true);
    kelm::medcon_path(nullptr, true);
    kelm::temporary_path(nullptr, true);
  }
};

// The argument is the whole field, quotes and padding included. The report pads a path to 13
// columns: "/opt/gm" with its quotes takes 9 and gets 4 spaces, while "/usr/bin/convert" takes 18
// and gets none.
std::string report(const std::string& imagemagick) {
  // The flag rows are fixed text, so the tests hold for a build with exactly these settings;
  // changing a flag of the test build means changing its row here.
  return "\n Kelm Library 1.0.0, compiled DATE ( TIME ) with the following flags:\n\n"
         "  > Operating System:       Unix          ('kelm_OS'=1)\n"
         "  > CPU endianness:         Little Endian\n"
         "  > Verbosity mode:         Console       ('kelm_verbosity'=1)\n"
         "  > Stricts warnings:       No            ('kelm_strict_warnings' undefined)\n"
         "  > Using C++17:            Yes           ('kelm_use_cpp17'=1)\n"
         "  > Using VT100 messages:   No            ('kelm_use_vt100' undefined)\n"
         "  > Display type:           No display    ('kelm_display'=0)\n"
         "  > Using OpenMP:           No            ('kelm_use_openmp' undefined)\n"
         "  > Using PNG library:      Yes           ('kelm_use_png' defined)\n"
         "  > Using JPEG library:     No            ('kelm_use_jpeg' undefined)\n"
         "  > Using TIFF library:     No            ('kelm_use_tiff' undefined)\n"
         "  > Using Magick++ library: No            ('kelm_use_magick' undefined)\n"
         "  > Using FFTW3 library:    No            ('kelm_use_fftw3' undefined)\n"
         "  > Using LAPACK library:   No            ('kelm_use_lapack' undefined)\n"
         "  > Path of ImageMagick:    " + imagemagick + "\n"
         "  > Path of GraphicsMagick: \"/opt/gm\"    \n"
         "  > Path of 'medcon':       \"medcon\"     \n"
         "  > Temporary path:         \"/some/tmp\"  \n"
         "\n";
}

// The compilation date ("Mmm dd yyyy") and time ("hh:mm:ss") masked.
std::string masked(const std::string& text) {
  // The day may start with a space, as __DATE__ pads days below 10. Each match is replaced, so a
  // capture holding two reports is masked throughout. A stamp in another format stays as it is and
  // makes the comparison fail.
  return std::regex_replace(text, std::regex("compiled [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} \\( [0-9]{2}:[0-9]{2}:[0-9]{2} \\)"),
                            "compiled DATE ( TIME )");
}

}  // namespace

TEST(BuildInfo, PrintedAtModesThreeAndFour) {
  Known_paths paths("/usr/bin/convert");
  const std::string line = "\n[Kelm] *** KelmIOException *** disk is gone\n";
  const std::string expected = line + report("\"/usr/bin/convert\"");
  for (unsigned int mode : { 3u, 4u, 9u }) {  // 9 is stored as 4
    SCOPED_TRACE(mode);
    Message_capture capture(mode);
    EXPECT_EQ(kelm::exception_mode(), mode < 4 ? mode : 4u);
    // Nothing is thrown here: building the exception is what prints the line and the report.
    KelmIOException e("disk is %s", "gone");
    EXPECT_EQ(masked(capture.text()), expected);
  }
  {
    // Mode 2 is the last one without the report, so the whole output is the exception's line.
    Message_capture capture(2);
    KelmArgumentException e("quiet");
    EXPECT_EQ(capture.text(), "\n[Kelm] *** KelmArgumentException *** quiet\n");
  }
  // Two exceptions under one capture print two full reports, each straight after its own line and
  // in order of construction.
  for (unsigned int mode : { 3u, 4u }) {
    Message_capture capture(mode);
    KelmInstanceException a("i");
    KelmDisplayException b("d");
    const std::string text = masked(capture.text());
    EXPECT_EQ(text, "\n[Kelm] *** KelmInstanceException *** i\n" + report("\"/usr/bin/convert\"") +
                        "\n[Kelm] *** KelmDisplayException *** d\n" + report("\"/usr/bin/convert\""));
  }
}

TEST(BuildInfo, LongPathIsCutInsideQuotes) {
  // 1100 characters exceed what the row can hold: 1020 are kept and the closing quote still
  // follows them.
  const std::string path(1100, 'q');
  Known_paths paths(path.c_str());
  Message_capture capture(3);
  kelm::print_build_info();
  EXPECT_EQ(masked(capture.text()), report("\"" + path.substr(0, 1020) + "\""));
}
