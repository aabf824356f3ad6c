// The converters' formats that write more than one file (HTML pages and
// their pictures, MPC and its cache) are refused by name before anything is
// written, by the catch-all saver and by each converter's own: only one file
// would reach its place, and the others would be lost or left in the
// current folder.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kelm/core/exception.h"
#include "kelm/core/image.h"
#include "tests/kelm/io/native_helpers.h"
#include "tests/kelm/io/program_helpers.h"

using namespace kelm_library;
using kelm_test::Scratch;

namespace {

TEST(ConverterSeveralFiles, RefusedBeforeWriting) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const kelm_test::Working_folder in_scratch(scratch.path());
  ASSERT_TRUE(in_scratch.is_valid());
  const Kelm<float> img = kelm_test::smooth_picture(8, 6);
  const std::string prefix = "[instance(8,6,1,3," + kelm_test::pointer_text(img.data) + ",non-shared)] Kelm<float>::";
  const struct {
    const char* name;
    const char* title;
  } formats[] = {{"o.mpc", "MPC"}, {"o.htm", "HTM"}, {"o.HTML", "HTML"}, {"o.shtml", "SHTML"}};
  const struct {
    const char* method;
    const char* programs;
    std::function<void(const char*)> save;
  } savers[] = {
      {"save_other", "external commands 'magick/convert' and 'gm'", [&](const char* name) { img.save(name); }},
      {"save_imagemagick_external", "external command 'magick/convert'",
       [&](const char* name) { img.save_imagemagick_external(name, 100); }},
      {"save_graphicsmagick_external", "external command 'gm'",
       [&](const char* name) { img.save_graphicsmagick_external(name, 100); }},
  };
  for (const auto& f : formats)
    for (const auto& s : savers) {
      SCOPED_TRACE(std::string(f.name) + " " + s.method);
      std::string message = "(no exception)";
      try {
        s.save(f.name);
      } catch (const KelmIOException& e) {
        message = e.what();
      }
      EXPECT_EQ(message, prefix + s.method + "(): Failed to save file '" + f.name + "': " + s.programs + " write " +
                             f.title + " files as more than one file, which is not supported.");
      EXPECT_EQ(kelm_library::kelm::list_files((scratch.path() + "/*").c_str()).width, 0u);
    }
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
}

}  // namespace
