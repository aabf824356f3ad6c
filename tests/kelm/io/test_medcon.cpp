// DICOM files through medcon, by way of the Analyze pair that the volume
// formats write and read: integer values come back as saved, negative ones
// included, under any name (.dcm and .dicom); the channels of a colour
// picture are grey frames that pydicom reads as such and that we read back
// as channels; the pair never lies in the working folder; a file that medcon
// fails on, or converts without its values, fails with medcon's reason.
// pydicom's colour files (both planar configurations) read with their three
// channels and MONOCHROME1 files with their stored values, as pydicom's
// pixel_array gives them; the walk over a file's own header finds the
// fields that say so, in every transfer syntax, past nested data sets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/list.h"
#include "kelm/io/formats/dicom_header.h"
#include "kelm/io/formats/format.h"
#include "kelm/io/tool_paths.h"
#include "kelm/io/process.h"
#include "tests/kelm/address_limit.h"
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
  return kelm_test::has_python_modules("pydicom, numpy") ? kelm_test::python() : "";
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

// pydicom writes each file (the program also prints what pydicom's
// pixel_array gives, with the file's Rescale Slope and Intercept applied,
// channels first); our reader gives the same values. medcon inverted
// MONOCHROME1 frames about their own range (0, 30, 60, 90 read 90, 60, 30,
// 0) and refused colour files ("Unable to load datatype 128").
std::vector<unsigned int> sizes_of(const Kelm<float>& img) { return {img.width, img.height, img.depth, img.spectrum}; }

const char* const pydicom_files = R"(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileDataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, ImplicitVRLittleEndian, ExplicitVRBigEndian, generate_uid
from pydicom.pixel_data_handlers.util import apply_modality_lut
def make(name, arr, kind, planar=None, stored=None, signed=False, rescale=None, syntax='el', nested=False):
    m = FileMetaDataset()
    m.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    m.MediaStorageSOPInstanceUID = generate_uid()
    m.TransferSyntaxUID = {'el': ExplicitVRLittleEndian, 'il': ImplicitVRLittleEndian, 'eb': ExplicitVRBigEndian}[syntax]
    name = sys.argv[1] + '/' + name
    d = FileDataset(name, {}, file_meta=m, preamble=b'\0' * 128)
    d.is_little_endian = syntax != 'eb'
    d.is_implicit_VR = syntax == 'il'
    d.SOPClassUID = m.MediaStorageSOPClassUID
    d.SOPInstanceUID = m.MediaStorageSOPInstanceUID
    d.Modality = 'OT'
    d.PatientName = 'x'
    if nested:
        item = Dataset()
        item.PhotometricInterpretation = 'MONOCHROME2'
        item.ReferencedSOPInstanceUID = generate_uid()
        d.ReferencedImageSequence = Sequence([item])
    colour = kind == 'RGB'
    frames = arr.shape[0] if arr.ndim == (4 if colour else 3) else 1
    if frames > 1: d.NumberOfFrames = frames
    d.Rows, d.Columns = arr.shape[-3:-1] if colour else arr.shape[-2:]
    d.PhotometricInterpretation = kind
    d.SamplesPerPixel = 3 if colour else 1
    d.BitsAllocated = arr.dtype.itemsize * 8
    d.BitsStored = stored or d.BitsAllocated
    d.HighBit = d.BitsStored - 1
    d.PixelRepresentation = 1 if signed else 0
    if rescale: d.RescaleSlope, d.RescaleIntercept = rescale
    if colour:
        d.PlanarConfiguration = planar
        if planar: arr = np.moveaxis(arr, -1, -3)
    a = arr.astype(arr.dtype.newbyteorder('>' if syntax == 'eb' else '<'))
    d.PixelData = np.ascontiguousarray(a).tobytes()
    d.save_as(name, write_like_original=False)
    d = pydicom.dcmread(name)
    v = apply_modality_lut(d.pixel_array, d).astype(float)
    if colour: v = np.moveaxis(v, -1, 0)
    print(name, d.Columns, d.Rows, frames, d.SamplesPerPixel, *[repr(float(x)) for x in v.ravel()])
rgb = (np.arange(4 * 5 * 3).reshape(4, 5, 3) * 4 % 256).astype(np.uint8)
make('rgb_interleaved.dcm', rgb, 'RGB', planar=0)
make('rgb_planes.dcm', rgb, 'RGB', planar=1)
make('rgb_frames.dcm', np.stack([rgb, 255 - rgb]), 'RGB', planar=0)
make('mono1.dcm', np.array([[0, 30, 60, 90]], np.uint8), 'MONOCHROME1')
make('mono1_frames.dcm', np.array([[[10, 30], [60, 90]], [[0, 5], [7, 200]]], np.uint8), 'MONOCHROME1')
make('mono1_12bits.dcm', np.array([[10, 300, 4000, 90]], np.uint16), 'MONOCHROME1', stored=12)
make('mono1_signed.dcm', np.array([[-1000, 30, 60, 900]], np.int16), 'MONOCHROME1', signed=True)
make('mono1_rescaled.dcm', np.array([[10, 30, 60, 90]], np.uint16), 'MONOCHROME1', rescale=(2, -5))
make('mono1_implicit.dcm', np.array([[0, 30, 60, 90]], np.uint8), 'MONOCHROME1', syntax='il', nested=True)
make('mono1_big.dcm', np.array([[0, 300, 600, 90]], np.uint16), 'MONOCHROME1', syntax='eb', nested=True)
make('mono2_nested.dcm', np.array([[0, 30, 60, 90]], np.uint8), 'MONOCHROME2', nested=True)
)";

TEST(Medcon, PydicomColourAndMonochrome1AsPixelArray) {
  KELM_NEEDS_PROGRAM("medcon", "medcon");
  const std::string python = pydicom_python();
  if (python.empty()) GTEST_SKIP() << "pydicom is not installed (Debian package python3-pydicom): test not run.";
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string listing = scratch.file("pydicom.txt");
  kelm::Command command(python.c_str());
  command.add("-c").add(pydicom_files).add(scratch.path());
  ASSERT_EQ(command.run(listing.c_str()), 0) << read_bytes(listing);
  std::istringstream lines(read_bytes(listing));
  std::string line;
  unsigned int count = 0;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string name;
    unsigned int w = 0, h = 0, d = 0, s = 0;
    in >> name >> w >> h >> d >> s;
    SCOPED_TRACE(name);
    ++count;
    Kelm<float> expected(w, h, d, s), img;
    for (float& v : expected) ASSERT_TRUE(in >> v);
    img.load(name.c_str());
    EXPECT_EQ(sizes_of(img), sizes_of(expected));
    EXPECT_EQ(max_difference(img, expected), 0.0);
  }
  EXPECT_EQ(count, 11u);
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
}

// Colour of 16 bits, which medcon brings to 8 (1000 read 3), is refused;
// a pair that the Analyze reader refuses names the user's file, never the
// private pair (a medcon that writes one of datatype 132), and medcon's
// reasons name no private folder.
TEST(Medcon, ColourOfSixteenBitsAndRefusedPairs) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const auto u16 = [](unsigned int v) { return std::string{static_cast<char>(v & 255), static_cast<char>(v >> 8)}; };
  const auto element = [&](unsigned int group, unsigned int number, const char* vr, const std::string& value) {
    return u16(group) + u16(number) + vr + u16(static_cast<unsigned int>(value.size())) + value;
  };
  const std::string colour = std::string(128, '\0') + "DICM" + element(2, 0x10, "UI", "1.2.840.10008.1.2.1\0") +
                             element(0x28, 2, "US", u16(3)) + element(0x28, 4, "CS", "RGB ") +
                             element(0x28, 0x100, "US", u16(16));
  const std::string file = scratch.file("colour.dcm");
  kelm_test::write_bytes(file, colour);
  const auto error_of = [&](const std::string& name) {
    try {
      Kelm<float>().load_medcon_external(name.c_str());
    } catch (const KelmIOException& e) {
      return std::string(e.what());
    }
    return std::string("(loaded)");
  };
  std::string error = error_of(file);
  EXPECT_NE(error.find("load_medcon_external(): Failed to load file '" + file +
                       "': colour of 16 bits per sample, which external command 'medcon' brings to 8 bits."),
            std::string::npos)
      << error;
  // The fake medcon copies the pair to the name after -o.
  std::string header(348, '\0');
  header.replace(0, 4, std::string("\x5c\x01\0\0", 4));
  header.replace(40, 8, u16(2) + u16(2) + u16(2) + u16(1));
  header.replace(70, 4, u16(132) + u16(8));
  kelm_test::write_bytes(scratch.file("pair.hdr"), header);
  kelm_test::write_bytes(scratch.file("pair.img"), std::string(4, '\x07'));
  const std::string fake = scratch.file("medcon");
  kelm_test::write_bytes(fake, "#!/bin/sh\nwhile [ \"$1\" != -o ]; do shift; done\n"
                               "cp '" + scratch.file("pair.hdr") + "' \"$2\"; cp '" + scratch.file("pair.img") +
                               "' \"${2%.hdr}.img\"\n");
  ASSERT_EQ(chmod(fake.c_str(), 0755), 0);
  kelm::medcon_path(fake.c_str());
  const std::string grey = scratch.file("grey.dcm");
  kelm_test::write_bytes(grey, std::string(128, '\0') + "DICM");
  error = error_of(grey);
  EXPECT_NE(error.find("load_analyze(): Unable to load datatype 132 in file '" + grey + "'"), std::string::npos)
      << error;
  EXPECT_EQ(error.find(kelm::temporary_folder()), std::string::npos) << error;
  // medcon's reason names the private pair by its own name only.
  kelm_test::write_bytes(fake, "#!/bin/sh\nwhile [ \"$1\" != -o ]; do shift; done\n"
                               "echo \"error: Could not write $2\" >&2; exit 1\n");
  error = error_of(grey);
  kelm::medcon_path(nullptr, true);
  EXPECT_NE(error.find("with external command 'medcon': Could not write pair.hdr."), std::string::npos) << error;
  EXPECT_EQ(error.find(kelm::temporary_folder()), std::string::npos) << error;
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
}

// The walk over a file's own elements, on files made by hand: explicit and
// implicit VR, big endian, no preamble, sequences and items of undefined
// length holding their own PhotometricInterpretation (passed over), and
// damaged lengths or deflated data sets (not read).
TEST(Medcon, HeaderWalk) {
  Scratch scratch;
  const auto b16 = [](unsigned int v, bool big) {
    return big ? std::string{static_cast<char>(v >> 8), static_cast<char>(v & 255)}
               : std::string{static_cast<char>(v & 255), static_cast<char>(v >> 8)};
  };
  const auto b32 = [&](std::uint32_t v, bool big) {
    return big ? b16(v >> 16, true) + b16(v & 0xFFFF, true) : b16(v & 0xFFFF, false) + b16(v >> 16, false);
  };
  // An element of the given syntax (explicit or not, big endian or not).
  const auto el = [&](unsigned int g, unsigned int e, const char* vr, const std::string& v, bool ex, bool big) {
    const std::string tag = b16(g, big) + b16(e, big);
    if (!ex) return tag + b32(static_cast<std::uint32_t>(v.size()), big) + v;
    if (!std::strcmp(vr, "SQ") || !std::strcmp(vr, "OB"))
      return tag + vr + std::string(2, '\0') + b32(static_cast<std::uint32_t>(v.size()), big) + v;
    return tag + vr + b16(static_cast<unsigned int>(v.size()), big) + v;
  };
  const auto meta = [&](const char* syntax) {
    return std::string(128, '\0') + "DICM" + el(2, 1, "OB", std::string("\0\1", 2), true, false) +
           el(2, 0x10, "UI", syntax, true, false);
  };
  // A sequence of undefined length: one item of undefined length holding
  // MONOCHROME2 and a nested empty sequence, one item of defined length.
  const auto sequence = [&](bool ex, bool big) {
    const std::string undefined = b32(0xFFFFFFFFu, big);
    const std::string nested = b16(0x0008, big) + b16(0x1115, big) + (ex ? std::string("SQ") + std::string(2, '\0') : "") +
                               undefined + b16(0xFFFE, big) + b16(0xE0DD, big) + b32(0, big);
    const std::string inner = el(0x28, 4, "CS", "MONOCHROME2 ", ex, big) + nested;
    return b16(0x0008, big) + b16(0x1140, big) + (ex ? std::string("SQ") + std::string(2, '\0') : "") + undefined +
           b16(0xFFFE, big) + b16(0xE000, big) + undefined + inner + b16(0xFFFE, big) + b16(0xE00D, big) + b32(0, big) +
           b16(0xFFFE, big) + b16(0xE000, big) + b32(4, big) + "abcd" + b16(0xFFFE, big) + b16(0xE0DD, big) +
           b32(0, big);
  };
  const auto body = [&](bool ex, bool big) {
    return el(8, 0x60, "CS", "OT", ex, big) + sequence(ex, big) + el(0x28, 2, "US", b16(3, big), ex, big) +
           el(0x28, 4, "CS", "MONOCHROME1 ", ex, big) + el(0x28, 8, "IS", " 12 ", ex, big) +
           el(0x28, 0x10, "US", b16(5, big), ex, big) + el(0x28, 0x11, "US", b16(700, big), ex, big) +
           el(0x28, 0x100, "US", b16(16, big), ex, big) + el(0x7FE0, 0x10, "OB", "xy", ex, big) + "zw";
  };
  // The pixel data holds "xy", its element's length: "zw" after it is not
  // its own. A walk that cannot reach it bounds it by the file's length.
  const struct {
    const char* name;
    std::string bytes;
    bool is_read, is_compressed;
    const char* photometric;
  } cases[] = {
      {"explicit", meta("1.2.840.10008.1.2.1\0") + body(true, false), true, false, "MONOCHROME1"},
      {"implicit", meta("1.2.840.10008.1.2\0") + body(false, false), true, false, "MONOCHROME1"},
      {"big", meta("1.2.840.10008.1.2.2\0") + body(true, true), true, false, "MONOCHROME1"},
      {"bare explicit", body(true, false), true, false, "MONOCHROME1"},
      {"bare implicit", body(false, false), true, false, "MONOCHROME1"},
      {"JPEG", meta("1.2.840.10008.1.2.4.50") + body(true, false), true, true, "MONOCHROME1"},
      {"deflated", meta("1.2.840.10008.1.2.1.99") + body(true, false), false, false, ""},
      {"cut", (meta("1.2.840.10008.1.2.1\0") + body(true, false)).substr(0, 200), false, false, ""},
      {"long", meta("1.2.840.10008.1.2.1\0") + el(8, 0x60, "OB", "OT", true, false).substr(0, 8) + b32(1u << 30, false),
       false, false, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string file = scratch.file("h.dcm");
    kelm_test::write_bytes(file, k.bytes);
    const kelm::formats::dicom_detail::Header h = kelm::formats::dicom_detail::read_header(file.c_str());
    EXPECT_EQ(h.is_read, k.is_read);
    EXPECT_EQ(h.is_compressed, k.is_compressed);
    EXPECT_EQ(h.photometric, k.photometric);
    if (k.is_read) {
      EXPECT_EQ(h.samples, 3u);
      EXPECT_EQ(h.bits_allocated, 16u);
      EXPECT_EQ(h.rows, 5u);
      EXPECT_EQ(h.columns, 700u);
      EXPECT_EQ(h.frames, 12u);
      EXPECT_EQ(h.data_bytes, 2u);
    } else {
      EXPECT_EQ(h.data_bytes, k.bytes.size());
    }
  }
}

// A DICOM file of explicit little-endian elements: a grey picture of w x h
// with samples of `bits` bits, the frame count when given, and pixel data of
// `data` whose length field says `declared` bytes (OB of undefined length,
// the data its items, when declared is 0xFFFFFFFF), in the transfer syntax.
std::string dicom_file(unsigned int w, unsigned int h, unsigned int bits, const char* frames, const std::string& data,
                       std::size_t declared, const char* syntax = "1.2.840.10008.1.2.1") {
  const auto u16 = [](unsigned int v) { return std::string{static_cast<char>(v & 255), static_cast<char>(v >> 8)}; };
  const auto u32 = [&](std::size_t v) { return u16(v & 0xFFFF) + u16((v >> 16) & 0xFFFF); };
  const auto element = [&](unsigned int group, unsigned int number, const char* vr, std::string value) {
    if (value.size() % 2) value += std::strcmp(vr, "UI") ? ' ' : '\0';
    return u16(group) + u16(number) + vr + u16(static_cast<unsigned int>(value.size())) + value;
  };
  const std::string meta = element(2, 0x10, "UI", syntax);
  std::string f = std::string(128, '\0') + "DICM" + element(2, 0, "UL", u32(meta.size())) + meta;
  f += element(0x28, 2, "US", u16(1)) + element(0x28, 4, "CS", "MONOCHROME2");
  if (frames) f += element(0x28, 8, "IS", frames);
  f += element(0x28, 0x10, "US", u16(h)) + element(0x28, 0x11, "US", u16(w));
  f += element(0x28, 0x100, "US", u16(bits)) + element(0x28, 0x101, "US", u16(bits)) +
       element(0x28, 0x102, "US", u16(bits - 1)) + element(0x28, 0x103, "US", u16(0));
  return f + u16(0x7FE0) + u16(0x10) + (declared == 0xFFFFFFFF ? "OB" : "OW") + u16(0) + u32(declared) + data;
}

// The items of encapsulated pixel data: an empty offset table, one
// fragment, the delimiter.
std::string fragments(const std::string& fragment) {
  const auto u32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  return u32(0xE000FFFEu) + u32(0) + u32(0xE000FFFEu) + u32(static_cast<std::uint32_t>(fragment.size())) + fragment +
         u32(0xE0DDFFFEu) + u32(0);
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
      // Two frames said, a sample more given: medcon takes other bytes than
      // the frames' own.
      {"frames.dcm", dicom_file(4, 2, 16, "2", samples16 + samples16.substr(0, 2), 34), "Incorrect PixelData length."},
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

// medcon allocates for the sizes that the header says (a 500-byte file of
// 60000 x 60000 x 20 crashed it under a 4 GB limit). A file whose plain
// samples are fewer than Rows x Columns x frames x samples x bits, or whose
// sizes are beyond the library's, is refused before medcon runs (a medcon
// that leaves a mark shows that it never ran), its sizes in the message;
// compressed samples are bounded by the library's limit only. Files whose
// data is there reach medcon.
TEST(Medcon, SizesBeyondTheFileAreRefusedBeforeItRuns) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string mark = scratch.file("ran"), fake = scratch.file("medcon");
  kelm_test::write_bytes(fake, "#!/bin/sh\n: > '" + mark + "'\necho 'error: ran' >&2\nexit 1\n");
  ASSERT_EQ(chmod(fake.c_str(), 0755), 0);
  kelm::medcon_path(fake.c_str());
  const std::string data200(200, '\x01'), data32(32, '\x02'), data48(48, '\x03');
  const char* const jpeg = "1.2.840.10008.1.2.4.50";
  std::string no_bits = dicom_file(60000, 60000, 16, nullptr, data200, 200);
  no_bits.erase(no_bits.find(std::string("\x28\0\0\x01", 4)), 10);
  const std::string short_of = "' holds less data than its header announces: ";
  const struct {
    const char* name;
    std::string bytes;
    const char* refusal;  // after the file's name; none when medcon runs
  } cases[] = {
      // 60000 * 60000 * 20 frames * 2 bytes.
      {"huge.dcm", dicom_file(60000, 60000, 16, "20", data200, 200),
       "60000 x 60000 pixels x 20 frames x 1 samples x 16 bits take 144000000000 bytes, its pixel data 200."},
      {"frames.dcm", dicom_file(4, 2, 16, "3", data32, 32),
       "4 x 2 pixels x 3 frames x 1 samples x 16 bits take 48 bytes, its pixel data 32."},
      // 4 * 4 * (2^31 - 1) * 2.
      {"many.dcm", dicom_file(4, 4, 16, "2147483647", data32, 32),
       "4 x 4 pixels x 2147483647 frames x 1 samples x 16 bits take 68719476704 bytes, its pixel data 32."},
      // A negative count, which medcon takes as a huge one: 4 * 4 * (2^32 - 1) * 2.
      {"negative.dcm", dicom_file(4, 4, 16, "-5", data32, 32),
       "4 x 4 pixels x 4294967295 frames x 1 samples x 16 bits take 137438953440 bytes, its pixel data 32."},
      // The length says 8192, the file holds 200 of them.
      {"cut.dcm", dicom_file(64, 64, 16, nullptr, data200, 8192),
       "64 x 64 pixels x 1 frames x 1 samples x 16 bits take 8192 bytes, its pixel data 200."},
      {"no data.dcm", dicom_file(4, 4, 16, nullptr, "", 0).substr(0, dicom_file(4, 4, 16, nullptr, "", 0).size() - 12),
       "4 x 4 pixels x 1 frames x 1 samples x 16 bits take 32 bytes, its pixel data 0."},
      // Without BitsAllocated, a bit a sample at least: 60000 * 60000 / 8.
      {"no bits.dcm", no_bits,
       "60000 x 60000 pixels x 1 frames x 1 samples x 1 bits take 450000000 bytes, its pixel data 200."},
      {"jpeg huge.dcm", dicom_file(60000, 60000, 16, "20", fragments(data200), 0xFFFFFFFF, jpeg),
       "Image dimensions (60000,60000,20,1) in file '%' exceed the size limit."},
      {"fits.dcm", dicom_file(4, 2, 16, "3", data48, 48), nullptr},
      {"more than enough.dcm", dicom_file(4, 2, 16, nullptr, data48, 48), nullptr},
      {"jpeg.dcm", dicom_file(640, 480, 8, "2", fragments(data200), 0xFFFFFFFF, jpeg), nullptr},
      {"no sizes.dcm", std::string(128, '\0') + "DICM", nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string file = scratch.file(k.name);
    kelm_test::write_bytes(file, k.bytes);
    std::remove(mark.c_str());
    std::string error = "(loaded)";
    try {
      Kelm<float>().load_medcon_external(file.c_str());
    } catch (const KelmIOException& e) {
      error = e.what();
    }
    std::string expected = "Kelm<float>::load_medcon_external(): ", refusal = k.refusal ? k.refusal : "";
    if (!k.refusal) expected += "Failed to load file '" + file + "' with external command 'medcon': ran.";
    else if (refusal.find('%') != std::string::npos) expected += refusal.replace(refusal.find('%'), 1, file);
    else expected += "File '" + file + short_of + refusal;
    EXPECT_EQ(error.substr(error.find("] ") + 2), expected);
    EXPECT_EQ(access(mark.c_str(), F_OK) == 0, !k.refusal);
  }
  kelm::medcon_path(nullptr, true);
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
}

// Compressed frames that the library could not load under the process's
// memory limit: refused, both sizes said, before medcon runs.
TEST(Medcon, CompressedFramesBeyondTheMemoryAreRefused) {
#ifdef KELM_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer's shadow memory needs an unlimited address space: test not run.";
#endif
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string file = scratch.file("wide.dcm");
  // 40000 * 40000 floats: 6.0 Gio, more than a limit of 4 GB.
  kelm_test::write_bytes(file, dicom_file(40000, 40000, 8, nullptr, fragments(std::string(200, '\x01')), 0xFFFFFFFF,
                                          "1.2.840.10008.1.2.4.50"));
  kelm::medcon_path("/nonexistent/medcon");
  const std::string error = kelm_test::text_within(4000000000ULL, [&] {
    try {
      Kelm<float>().load_medcon_external(file.c_str());
    } catch (const KelmException& e) {
      return std::string(e.what());
    }
    return std::string("(loaded)");
  });
  kelm::medcon_path(nullptr, true);
  EXPECT_NE(error.find("load_medcon_external(): Failed to load file '" + file +
                       "': its 1 frames of 40000x40000 pixels of 1 samples need 6.0 Gio, more than the memory "
                       "available (3.7 Gio)."),
            std::string::npos)
      << error;
}

}  // namespace
