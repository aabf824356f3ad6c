// Every writer and reader through outside programs with no program on PATH:
// its own failure message (the readers of the converters' formats name the
// converters, by extension or by content), printed once (the attempts before it stay
// quiet), no target written (one that was there is left as it was and does
// not count as written), nothing left in the temporary folder, and the
// exception mode as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kelm/core/exception.h"
#include "kelm/core/list.h"
#include "kelm/io/formats/format.h"
#include "tests/kelm/io/native_helpers.h"
#include "tests/kelm/io/program_helpers.h"

using namespace kelm_library;
using kelm_test::read_bytes;
using kelm_test::Scratch;
using kelm_test::write_bytes;

namespace {

// The text after the method's "(): ", or "(no exception)".
std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const KelmException& e) {
    const std::string m = e.what();
    const std::size_t at = m.find("(): ");
    return at == std::string::npos ? m : m.substr(at + 4);
  }
  return "(no exception)";
}

unsigned int count_of(const std::string& text, const std::string& word) {
  unsigned int n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST(ProgramsAbsent, EachFailsWithItsMessageAndLeavesNothing) {
  Scratch scratch;
  const auto file = [&](const char* name) { return scratch.file(name); };
  // Inputs of the readers: files of the right kind of content.
  write_bytes(file("in.tga"), std::string("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\0\1\2\3", 21));
  write_bytes(file("in.tif"), std::string("II*\0\x08\0\0\0\0\0", 10));
  write_bytes(file("in.gif"), "GIF89a\1\0\1\0");
  write_bytes(file("in.png.gz"), std::string("\x1f\x8b\x08\0\0\0\0\0\0\3", 10));
  write_bytes(file("in.avi"), "RIFF\4\0\0\0AVI ");
  write_bytes(file("in.nef"), std::string("II*\0", 4));
  write_bytes(file("in.dcm"), std::string(128, '\0') + "DICM");
  write_bytes(file("in.jpg"), "\xff\xd8\xff\xe0 not much of a JPEG");
  write_bytes(file("in.dat"), "\xff\xd8\xff\xe0 not much of a JPEG");
  write_bytes(file("in.xyz"), "not a file of any format");
  const auto no_converter = [](const std::string& name) {
    return "Failed to load file '" + name + "': external commands 'magick/convert' and 'gm' are not installed "
           "(Debian packages imagemagick and graphicsmagick).";
  };
  const bool has_analyze = kelm::formats::analyze_format().read && kelm::formats::analyze_format().write.f32;
  const auto medcon_failure = [&](const char* kind, const std::string& name) {
    return has_analyze ? std::string("Failed to ") + kind + " file '" + name + "' with external command 'medcon'."
                       : "File '" + name + "', format 'hdr' is not available.";
  };
  const Kelm<float> img = kelm_test::smooth_picture(4, 3);
  KelmList<float> two(img, img);

  struct Case {
    std::string label, message, target;  // target: a file that must not be written
    std::function<void()> run;
  };
  const std::string t = file("out");
  const Case cases[] = {
      {"catch-all writer", "Failed to save file '" + t + ".tif'. Format is not natively supported, and no external "
                           "commands succeeded.", t + ".tif", [&] { img.save((t + ".tif").c_str()); }},
      {"JPEG", "Failed to save file '" + t + ".jpg'. Format is not natively supported, and no external commands "
               "succeeded.", t + ".jpg", [&] { img.save_jpeg(nullptr, (t + ".jpg").c_str(), 75); }},
      {"MINC2", "Failed to save file '" + t + ".mnc'. Format is not natively supported, and no external commands "
                "succeeded.", t + ".mnc", [&] { img.save((t + ".mnc").c_str()); }},
      {"ImageMagick", "Failed to save file '" + t + ".webp' with external command 'magick/convert'.", t + ".webp",
       [&] { img.save_imagemagick_external((t + ".webp").c_str(), 90); }},
      {"GraphicsMagick", "Failed to save file '" + t + ".webp' with external command 'gm'.", t + ".webp",
       [&] { img.save_graphicsmagick_external((t + ".webp").c_str(), 90); }},
      {"medcon", medcon_failure("save", t + ".dcm"), t + ".dcm", [&] { img.save((t + ".dcm").c_str()); }},
      {"gzip", "Failed to save file '" + t + ".png.gz' with external command 'gzip'.", t + ".png.gz",
       [&] { img.save((t + ".png.gz").c_str()); }},
      {"gzip list", "Failed to save file '" + t + ".kelmz.gz' with external command 'gzip'.", t + ".kelmz.gz",
       [&] { two.save((t + ".kelmz.gz").c_str()); }},
      {"video", "Failed to save file '" + t + ".avi' with external command 'ffmpeg'.", t + ".avi",
       [&] { img.save((t + ".avi").c_str()); }},
      {"animated GIF", "Failed to save file '" + t + ".gif' with external command 'magick/convert'.", t + ".gif",
       [&] { two.save_gif_external((t + ".gif").c_str(), 10, 0); }},
      {"catch-all reader", no_converter(file("in.tga")), "", [&] { Kelm<float>().load_other(file("in.tga").c_str()); }},
      {"catch-all, missing", "Failed to open file '" + file("none.tga") + "'.", "",
       [&] { Kelm<float>().load_other(file("none.tga").c_str()); }},
      {"TIFF by name", no_converter(file("in.tif")), "", [&] { Kelm<float>().load(file("in.tif").c_str()); }},
      {"TIFF list by name", no_converter(file("in.tif")), "", [&] { KelmList<float>().load(file("in.tif").c_str()); }},
      {"JPEG by name", no_converter(file("in.jpg")), "", [&] { Kelm<float>().load(file("in.jpg").c_str()); }},
      {"JPEG by content", no_converter(file("in.dat")), "", [&] { KelmList<float>().load(file("in.dat").c_str()); }},
      {"GIF by name", no_converter(file("in.gif")), "", [&] { KelmList<float>().load(file("in.gif").c_str()); }},
      // No reader claims it: the converters are not named.
      {"unclaimed", "Failed to recognize format of file '" + file("in.xyz") + "'.", "",
       [&] { KelmList<float>().load(file("in.xyz").c_str()); }},
      {"ImageMagick reader", "Failed to load file '" + file("in.tga") + "' with external command 'magick/convert'.",
       "", [&] { Kelm<float>().load_imagemagick_external(file("in.tga").c_str()); }},
      {"GraphicsMagick reader", "Failed to load file '" + file("in.tga") + "' with external command 'gm'.", "",
       [&] { Kelm<float>().load_graphicsmagick_external(file("in.tga").c_str()); }},
      {"dcraw", "Failed to load file '" + file("in.nef") + "' with external command 'dcraw'.", "",
       [&] { Kelm<float>().load_dcraw_external(file("in.nef").c_str()); }},
      {"medcon reader", medcon_failure("load", file("in.dcm")), "",
       [&] { Kelm<float>().load_medcon_external(file("in.dcm").c_str()); }},
      {"gunzip", "Failed to load file '" + file("in.png.gz") + "' with external command 'gunzip'.", "",
       [&] { Kelm<float>().load_gzip_external(file("in.png.gz").c_str()); }},
      {"gunzip list", "Failed to open file '" + file("in.png.gz") + "'.", "",
       [&] { KelmList<float>().load_gzip_external(file("in.png.gz").c_str()); }},
      {"ffmpeg", "Failed to open file '" + file("in.avi") + "' with external command 'ffmpeg'.", "",
       [&] { KelmList<float>().load_ffmpeg_external(file("in.avi").c_str()); }},
      {"GIF frames", no_converter(file("in.gif")), "",
       [&] { KelmList<float>().load_gif_external(file("in.gif").c_str()); }},
      {"missing input", "Failed to open file '" + file("none.avi") + "' with mode 'rb'.", "",
       [&] { KelmList<float>().load_ffmpeg_external(file("none.avi").c_str()); }},
  };

  const kelm_test::No_programs no_programs;
  kelm::Exception_mode_scope loud(1);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    for (const bool is_there : {false, true}) {
      if (is_there && k.target.empty()) continue;
      if (is_there) write_bytes(k.target, "old content");
      testing::internal::CaptureStderr();
      EXPECT_EQ(message_of(k.run), k.message);
      const std::string printed = testing::internal::GetCapturedStderr();
      EXPECT_EQ(count_of(printed, "[Kelm] ***"), 1u) << printed;
      EXPECT_EQ(kelm::exception_mode(), 1u);
      EXPECT_FALSE(kelm::is_quiet());
      if (!k.target.empty()) {
        EXPECT_EQ(read_bytes(k.target), is_there ? "old content" : "<missing>");
      }
      EXPECT_EQ(kelm_test::temporary_entries(), 0u);
      if (is_there) std::remove(k.target.c_str());
    }
  }
}

}  // namespace
