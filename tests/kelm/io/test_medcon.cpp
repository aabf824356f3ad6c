// DICOM files through medcon, by way of the Analyze pair that the volume
// formats write and read: integer values come back as saved, negative ones
// included, under any name (.dcm and .dicom); the channels of a colour
// picture are grey frames that pydicom reads as such and that we read back
// as channels; the pair never lies in the working folder; a file that medcon
// fails on, or converts without its values, fails with medcon's reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "kelm/core/exception.h"
#include "kelm/core/list.h"
#include "kelm/io/formats/format.h"
#include "kelm/io/process.h"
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

// Debian's Python with pydicom (python3-pydicom), or the empty text.
std::string pydicom_python() {
  return !std::system("/usr/bin/python3 -c 'import pydicom, numpy' 2>/dev/null") ? "/usr/bin/python3" : "";
}

// Fractions survive: medcon rescales them into its integers and writes the
// factors, which pydicom applies; a file with a Rescale Slope and Intercept
// that pydicom wrote loads with its real values.
TEST(Medcon, RealValuesBothWays) {
  KELM_NEEDS_PROGRAM("medcon", "medcon");
  const std::string python = pydicom_python();
  if (python.empty()) GTEST_SKIP() << "pydicom is not installed (Debian package python3-pydicom): test not run.";
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  Kelm<float> img(4, 3, 1, 1);
  for (unsigned int i = 0; i < img.size(); ++i) img[i] = -2.0f + 4.5f * i / (img.size() - 1);
  const std::string ours = scratch.file("ours.dcm"), real = scratch.file("real.txt");
  img.save(ours.c_str());
  ASSERT_EQ(std::system((python + " -c 'import pydicom,sys; d=pydicom.dcmread(sys.argv[1]); "
                                  "v=d.pixel_array*float(d.get(\"RescaleSlope\",1))+float(d.get(\"RescaleIntercept\",0)); "
                                  "print(\" \".join(repr(float(x)) for x in v.ravel()))' " + ours + " > " + real)
                            .c_str()),
            0);
  std::FILE* const f = std::fopen(real.c_str(), "r");
  ASSERT_NE(f, nullptr);
  for (unsigned int i = 0; i < img.size(); ++i) {
    double v = 0;
    ASSERT_EQ(std::fscanf(f, "%lf", &v), 1) << i;
    EXPECT_NEAR(v, img[i], 1e-4) << i;
  }
  std::fclose(f);

  // Stored 0, 10, ..., 110 with slope 0.5 and intercept -100: -100 to -45.
  const std::string theirs = scratch.file("theirs.dcm");
  ASSERT_EQ(std::system((python + " -c 'import pydicom,sys,numpy; "
                                  "from pydicom.dataset import FileDataset, FileMetaDataset; "
                                  "from pydicom.uid import ExplicitVRLittleEndian, generate_uid; "
                                  "m=FileMetaDataset(); m.MediaStorageSOPClassUID=\"1.2.840.10008.5.1.4.1.1.7\"; "
                                  "m.MediaStorageSOPInstanceUID=generate_uid(); m.TransferSyntaxUID=ExplicitVRLittleEndian; "
                                  "d=FileDataset(sys.argv[1], {}, file_meta=m, preamble=b\"\\0\"*128); "
                                  "d.is_little_endian=True; d.is_implicit_VR=False; "
                                  "d.SOPClassUID=m.MediaStorageSOPClassUID; d.SOPInstanceUID=m.MediaStorageSOPInstanceUID; "
                                  "d.Modality=\"OT\"; d.PatientName=\"x\"; d.Rows=3; d.Columns=4; d.SamplesPerPixel=1; "
                                  "d.PhotometricInterpretation=\"MONOCHROME2\"; d.BitsAllocated=16; d.BitsStored=16; "
                                  "d.HighBit=15; d.PixelRepresentation=0; d.RescaleSlope=\"0.5\"; d.RescaleIntercept=\"-100\"; "
                                  "d.PixelData=(numpy.arange(12,dtype=numpy.uint16)*10).tobytes(); "
                                  "d.save_as(sys.argv[1], write_like_original=False)' " + theirs)
                            .c_str()),
            0);
  Kelm<float> back;
  back.load(theirs.c_str());
  ASSERT_EQ(back.size(), 12u);
  for (unsigned int i = 0; i < 12; ++i) EXPECT_NEAR(back[i], -100.0 + 5.0 * i, 1e-4) << i;
}

// medcon writes no colour DICOM: a picture's channels are frames after its
// slices, grey (MONOCHROME2) for pydicom, with the study description
// "Kelm: 3 channels", by which our reader gives the channels back. Both
// names of the format are written.
TEST(Medcon, ChannelsAreFramesThatReadBackAsChannels) {
  KELM_NEEDS_PROGRAM("medcon", "medcon");
  const std::string python = pydicom_python();
  if (python.empty()) GTEST_SKIP() << "pydicom is not installed (Debian package python3-pydicom): test not run.";
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const Kelm<float> photo = kelm_test::smooth_picture(16, 12);
  Kelm<float> volume(5, 4, 2, 3);
  for (unsigned int i = 0; i < volume.size(); ++i) volume[i] = static_cast<float>(i % 251);
  const struct {
    const char* name;
    const Kelm<float>& img;
  } cases[] = {{"photo.dcm", photo}, {"photo.dicom", photo}, {"volume.dcm", volume}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string file = scratch.file(k.name), listing = scratch.file("pydicom.txt");
    k.img.save(file.c_str());
    Kelm<float> back;
    back.load(file.c_str());
    EXPECT_EQ(max_difference(back, k.img), 0.0);
    kelm::Command command(python.c_str());
    command.add("-c").add("import sys, pydicom\n"
                          "d = pydicom.dcmread(sys.argv[1])\n"
                          "v = d.pixel_array * float(d.get('RescaleSlope', 1)) + float(d.get('RescaleIntercept', 0))\n"
                          "print(d.PhotometricInterpretation, d.SamplesPerPixel, d.NumberOfFrames, d.Columns, d.Rows)\n"
                          "print(d.StudyDescription)\n"
                          "print(*[repr(float(x)) for x in v.ravel()])\n");
    command.add(file);
    ASSERT_EQ(command.run(listing.c_str()), 0) << read_bytes(listing);
    std::FILE* const f = std::fopen(listing.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char kind[32] = {}, description[81] = {};
    unsigned int samples = 0, frames = 0, columns = 0, rows = 0;
    EXPECT_EQ(std::fscanf(f, "%31s %u %u %u %u %80[^\n]", kind, &samples, &frames, &columns, &rows, description), 6);
    EXPECT_STREQ(kind, "MONOCHROME2");
    EXPECT_EQ(samples, 1u);
    EXPECT_EQ(frames, k.img.depth * k.img.spectrum);
    EXPECT_EQ(columns, k.img.width);
    EXPECT_EQ(rows, k.img.height);
    EXPECT_STREQ(description, "Kelm: 3 channels");
    // Frame n: slice n % depth of channel n / depth, rows top down.
    for (uint64 i = 0; i < k.img.size(); ++i) {
      double v = 0;
      ASSERT_EQ(std::fscanf(f, "%lf", &v), 1);
      ASSERT_NEAR(v, k.img[i], 1e-3) << "at " << i;
    }
    std::fclose(f);
  }
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
}

// A DICOM file of explicit little-endian elements: a grey picture of w x h
// with samples of `bits` bits, the frame count when given, and pixel data of
// `data` whose length field says `declared` bytes.
std::string dicom_file(unsigned int w, unsigned int h, unsigned int bits, const char* frames, const std::string& data,
                       std::size_t declared) {
  const auto u16 = [](unsigned int v) { return std::string{static_cast<char>(v & 255), static_cast<char>(v >> 8)}; };
  const auto u32 = [&](std::size_t v) { return u16(v & 0xFFFF) + u16((v >> 16) & 0xFFFF); };
  const auto element = [&](unsigned int group, unsigned int number, const char* vr, std::string value) {
    if (value.size() % 2) value += std::strcmp(vr, "UI") ? ' ' : '\0';
    return u16(group) + u16(number) + vr + u16(static_cast<unsigned int>(value.size())) + value;
  };
  const std::string meta = element(2, 0x10, "UI", "1.2.840.10008.1.2.1");
  std::string f = std::string(128, '\0') + "DICM" + element(2, 0, "UL", u32(meta.size())) + meta;
  f += element(0x28, 2, "US", u16(1)) + element(0x28, 4, "CS", "MONOCHROME2");
  if (frames) f += element(0x28, 8, "IS", frames);
  f += element(0x28, 0x10, "US", u16(h)) + element(0x28, 0x11, "US", u16(w));
  f += element(0x28, 0x100, "US", u16(bits)) + element(0x28, 0x101, "US", u16(bits)) +
       element(0x28, 0x102, "US", u16(bits - 1)) + element(0x28, 0x103, "US", u16(0));
  return f + u16(0x7FE0) + u16(0x10) + "OW" + u16(0) + u32(declared) + data;
}

// Files that medcon fails on, or converts into values that are not the
// file's, fail with medcon's reason: no converter's rendering stands in
// (GraphicsMagick reads all but the first as pictures).
TEST(Medcon, ItsFailureIsTheError) {
  KELM_NEEDS_PROGRAM("medcon", "medcon");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  std::string samples16, samples32;
  for (unsigned int i = 0; i < 16; ++i) {
    samples16 += std::string{static_cast<char>(37 * i + 5), 0};
    samples32 += std::string{static_cast<char>(37 * i + 5), static_cast<char>(i), 0, 0};
  }
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;  // medcon's, as its message ends
  } cases[] = {
      // BitsAllocated 32: medcon writes zeros.
      {"wide.dcm", dicom_file(4, 4, 32, nullptr, samples32, 64), "Large BitsAllocated."},
      // Pixel data longer than the file.
      {"short.dcm", dicom_file(4, 4, 16, nullptr, samples16, 40), "Unexpected end of file."},
      // Three frames said, two given: medcon fills the third with other bytes.
      {"frames.dcm", dicom_file(4, 2, 16, "3", samples16, 32), "Incorrect PixelData length."},
      // 2^31 - 1 frames said: medcon crashes (or refuses them).
      {"many.dcm", dicom_file(4, 4, 16, "2147483647", samples16, 32), ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string file = scratch.file(k.name);
    kelm_test::write_bytes(file, k.bytes);
    const std::string failure = "load_medcon_external(): Failed to load file '" + file + "' with external command 'medcon'";
    for (const bool is_list : {false, true}) {
      std::string error = "(loaded)";
      try {
        if (is_list) KelmList<float>().load(file.c_str());
        else Kelm<float>().load(file.c_str());
      } catch (const KelmIOException& e) {
        error = e.what();
      }
      EXPECT_NE(error.find(failure), std::string::npos) << error;
      EXPECT_EQ(error.size() - std::min(error.size(), std::strlen(k.reason)), error.rfind(k.reason)) << error;
    }
  }
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
}

}  // namespace
