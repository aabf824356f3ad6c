// DICOM files through medcon, by way of the Analyze pair that the volume
// formats write and read: integer values come back as saved, negative ones
// included, under any name; the pair never lies in the working folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "kelm/core/exception.h"
#include "kelm/core/list.h"
#include "kelm/io/formats/format.h"
#include "tests/kelm/io/native_helpers.h"
#include "tests/kelm/io/program_helpers.h"

using namespace kelm_library;
using kelm_test::max_difference;
using kelm_test::read_bytes;
using kelm_test::Scratch;
using kelm_test::write_bytes;

namespace {

TEST(Medcon, DicomComesBackAsSaved) {
  KELM_NEEDS_PROGRAM("medcon", "medcon");
  const kelm::formats::Format& analyze = kelm::formats::analyze_format();
  if (!analyze.read || !analyze.write.s16)
    GTEST_SKIP() << "the Analyze reader and writer, through which DICOM files pass, are not built: test not run.";
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
  ASSERT_EQ(chdir(scratch.path().c_str()), 0);
  Kelm<unsigned char> bytes(6, 5, 2, 1);
  for (unsigned int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(7 * i % 256);
  Kelm<short> signed_values(6, 5, 1, 1);
  for (unsigned int i = 0; i < signed_values.size(); ++i) signed_values[i] = static_cast<short>(100 * i - 1500);
  struct Case {
    const char* name;
    bool is_signed;
    Kelm<float> img;
  } cases[] = {{"scan.dcm", false, Kelm<float>(bytes)}, {"-v.dcm", true, Kelm<float>(signed_values)},
               {"a b'$`;.DCM", false, Kelm<float>(bytes)}};
  unsigned int count = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    if (k.is_signed) signed_values.save(k.name);
    else bytes.save(k.name);
    ++count;
    EXPECT_EQ(read_bytes(k.name).substr(128, 4), "DICM");
    Kelm<float> back;
    back.load(k.name);
    EXPECT_EQ(max_difference(back, k.img), 0.0);
  }
  // Told by its content.
  write_bytes("scan.bin", read_bytes("scan.dcm"));
  ++count;
  Kelm<float> back;
  back.load("scan.bin");
  EXPECT_EQ(max_difference(back, cases[0].img), 0.0);
  EXPECT_EQ(kelm::list_files((scratch.path() + "/*").c_str()).width, count);
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
  ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace
