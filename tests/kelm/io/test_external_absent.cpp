// Every writer and reader through outside programs with no program on PATH:
// its own failure message, which says that the program is not installed and
// names its Debian package (the readers of the converters' formats name the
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
  // Only KelmException is caught here, so an exception of another type leaves this function and
  // fails the test. A message without the marker comes back whole.
  try {
    f();
  } catch (const KelmException& e) {
    const std::string m = e.what();
    // The first "(): " ends the prefix, and its four characters are skipped. From
    // "[instance(0,0,0,0,(nil),non-shared)] Kelm<float>::load(): Failed to open" the result is
    // "Failed to open": the "(nil)" before it does not match, as it is not an empty pair of
    // brackets.
    const std::size_t at = m.find("(): ");
    return at == std::string::npos ? m : m.substr(at + 4);
  }
  // Reached when the call returns normally. No case expects this text, so a call that succeeds
  // fails the comparison.
  return "(no exception)";
}

// The search restarts one character after each match, so overlapping matches count: "aa" is found
// twice in "aaa". The marker counted below cannot overlap itself.
unsigned int count_of(const std::string& text, const std::string& word) {
  unsigned int n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST(ProgramsAbsent, EachFailsWithItsMessageAndLeavesNothing) {
  Scratch scratch;
  // The case table below keeps lambdas that use this one by reference, so it and the scratch
  // folder must outlive the loop that runs them.
  const auto file = [&](const char* name) { return scratch.file(name); };
  // Inputs of the readers: files of the right kind of content.
  write_bytes(file("in.tga"), std::string("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\0\1\2\3", 21));
  // The length is given because the bytes hold zeros: built from the bare literal, the string
  // would end after "II*".
  write_bytes(file("in.tif"), std::string("II*\0\x08\0\0\0\0\0", 10));
  write_bytes(file("in.gif"), "GIF89a\1\0\1\0");
  // Just the ten-byte gzip header with no data after it. That is enough, as the case expects to
  // fail for want of gunzip.
  write_bytes(file("in.png.gz"), std::string("\x1f\x8b\x08\0\0\0\0\0\0\3", 10));
  write_bytes(file("in.avi"), "RIFF\4\0\0\0AVI ");
  write_bytes(file("in.nef"), std::string("II*\0", 4));
  // DICOM has its "DICM" mark at offset 128, after a preamble that may be all zeros.
  write_bytes(file("in.dcm"), std::string(128, '\0') + "DICM");
  write_bytes(file("in.jpg"), "\xff\xd8\xff\xe0 not much of a JPEG");
  // The same bytes as in.jpg under an extension that says nothing of JPEG, so the converters can
  // be named only if the content is recognised.
  write_bytes(file("in.dat"), "\xff\xd8\xff\xe0 not much of a JPEG");
  write_bytes(file("in.xyz"), "not a file of any format");
  const auto no_converter = [](const std::string& name) {
    return "Failed to load file '" + name + "': external commands 'magick/convert' and 'gm' are not installed "
           "(Debian packages imagemagick and graphicsmagick).";
  };
  // The medcon cases expect one of two messages, depending on whether the Analyze row has both its
  // reader and its float writer. If either is null, the failure expected is that of format 'hdr',
  // before any program is named.
  const bool has_analyze = kelm::formats::analyze_format().read && kelm::formats::analyze_format().write.f32;
  // A missing program is named with the Debian package that brings it.
  const auto missing = [](const char* kind, const std::string& name, const char* program, const char* package) {
    // Starting from a std::string makes each + a concatenation, since two plain character pointers
    // cannot be added.
    return std::string("Failed to ") + kind + " file '" + name + "': external command '" + program +
           "' is not installed (Debian package " + package + ").";
  };
  // Differs from no_converter above only in the verb: this one is for saving, that one for
  // loading.
  const auto no_converters = [](const std::string& name) {
    return "Failed to save file '" + name + "': external commands 'magick/convert' and 'gm' are not installed "
           "(Debian packages imagemagick and graphicsmagick).";
  };
  const auto medcon_failure = [&](const char* kind, const std::string& name) {
    return has_analyze ? missing(kind, name, "medcon", "medcon")
                       : "File '" + name + "', format 'hdr' is not available.";
  };
  const Kelm<float> img = kelm_test::smooth_picture(4, 3);
  KelmList<float> two(img, img);

  // The run is stored, not called, while the table is built. An empty target marks a reader, which
  // gets one round in the loop and no check of a written file.
  struct Case {
    std::string label, message, target;  // target: a file that must not be written
    std::function<void()> run;
  };
  // A stem without extension. Each writer case adds its own, and the two webp cases share one
  // target.
  const std::string t = file("out");
  const Case cases[] = {
      {"catch-all writer", no_converters(t + ".tga"), t + ".tga", [&] { img.save((t + ".tga").c_str()); }},
      {"TIFF, LZW", no_converters(t + ".tif"), t + ".tif",
       [&] { Kelm<unsigned char>(img).save_tiff((t + ".tif").c_str(), 1, nullptr, nullptr, false); }},
      {"JPEG", no_converters(t + ".jpg"), t + ".jpg", [&] { img.save_jpeg(nullptr, (t + ".jpg").c_str(), 75); }},
      {"MINC2", no_converters(t + ".mnc"), t + ".mnc", [&] { img.save((t + ".mnc").c_str()); }},
      {"ImageMagick", missing("save", t + ".webp", "magick/convert", "imagemagick"), t + ".webp",
       [&] { img.save_imagemagick_external((t + ".webp").c_str(), 90); }},
      {"GraphicsMagick", missing("save", t + ".webp", "gm", "graphicsmagick"), t + ".webp",
       [&] { img.save_graphicsmagick_external((t + ".webp").c_str(), 90); }},
      {"medcon", medcon_failure("save", t + ".dcm"), t + ".dcm", [&] { img.save((t + ".dcm").c_str()); }},
      {"gzip", missing("save", t + ".png.gz", "gzip", "gzip"), t + ".png.gz", [&] { img.save((t + ".png.gz").c_str()); }},
      {"gzip list", missing("save", t + ".kelmz.gz", "gzip", "gzip"), t + ".kelmz.gz",
       [&] { two.save((t + ".kelmz.gz").c_str()); }},
      {"video", missing("save", t + ".avi", "ffmpeg", "ffmpeg"), t + ".avi", [&] { img.save((t + ".avi").c_str()); }},
      {"animated GIF", missing("save", t + ".gif", "magick/convert", "imagemagick"), t + ".gif",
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
      {"ImageMagick reader", missing("load", file("in.tga"), "magick/convert", "imagemagick"), "",
       [&] { Kelm<float>().load_imagemagick_external(file("in.tga").c_str()); }},
      {"GraphicsMagick reader", missing("load", file("in.tga"), "gm", "graphicsmagick"), "",
       [&] { Kelm<float>().load_graphicsmagick_external(file("in.tga").c_str()); }},
      {"dcraw", missing("load", file("in.nef"), "dcraw", "dcraw"), "",
       [&] { Kelm<float>().load_dcraw_external(file("in.nef").c_str()); }},
      {"medcon reader", medcon_failure("load", file("in.dcm")), "",
       [&] { Kelm<float>().load_medcon_external(file("in.dcm").c_str()); }},
      {"gunzip", missing("load", file("in.png.gz"), "gunzip", "gzip"), "",
       [&] { Kelm<float>().load_gzip_external(file("in.png.gz").c_str()); }},
      {"gunzip list", "Failed to open file '" + file("in.png.gz") + "'.", "",
       [&] { KelmList<float>().load_gzip_external(file("in.png.gz").c_str()); }},
      {"ffmpeg", missing("open", file("in.avi"), "ffmpeg", "ffmpeg"), "",
       [&] { KelmList<float>().load_ffmpeg_external(file("in.avi").c_str()); }},
      {"GIF frames", no_converter(file("in.gif")), "",
       [&] { KelmList<float>().load_gif_external(file("in.gif").c_str()); }},
      {"missing input", "Failed to open file '" + file("none.avi") + "' with mode 'rb' (No such file or directory).", "",
       [&] { KelmList<float>().load_ffmpeg_external(file("none.avi").c_str()); }},
  };

  // Declared after the inputs and the table are ready and kept alive through the loop, so it
  // covers each run.
  const kelm_test::No_programs no_programs;
  // The loop counts what is printed, so the runs need a mode that prints. The same value 1 is
  // expected after each run, which shows that a call that changed the mode for its attempts has
  // put it back.
  kelm::Exception_mode_scope loud(1);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    // A writer runs twice, first with no target and then over an existing one, so both creating a
    // file and damaging an old one are noticed.
    for (const bool is_there : {false, true}) {
      if (is_there && k.target.empty()) continue;
      if (is_there) write_bytes(k.target, "old content");
      // Capture begins just before the run and ends just after it, so the count belongs to this
      // round alone. The check between them is an EXPECT, which does not return early and leave
      // the capture open.
      testing::internal::CaptureStderr();
      EXPECT_EQ(message_of(k.run), k.message);
      const std::string printed = testing::internal::GetCapturedStderr();
      // Zero would mean that the failure was silent, two that an earlier attempt printed its own
      // message as well.
      EXPECT_EQ(count_of(printed, "[Kelm] ***"), 1u) << printed;
      EXPECT_EQ(kelm::exception_mode(), 1u);
      EXPECT_FALSE(kelm::is_quiet());
      if (!k.target.empty()) {
        // The content is compared, not just the presence, so a target that was emptied or partly
        // overwritten fails too.
        EXPECT_EQ(read_bytes(k.target), is_there ? "old content" : "<missing>");
      }
      EXPECT_EQ(kelm_test::temporary_entries(), 0u);
      // Needed because targets can be shared: without it, the GraphicsMagick case would find the
      // "old content" of the ImageMagick case at out.webp in its first round, where it expects
      // "<missing>".
      if (is_there) std::remove(k.target.c_str());
    }
  }
}

}  // namespace
