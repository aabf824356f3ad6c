// The readers of the volume formats: every writer read back for every pixel
// type the format holds, in the host's byte order and in the other one
// (fixtures swapped here by the layout of each format), then the readers'
// own cases on files made by hand: Analyze companion names, header lengths,
// dimension counts, scales and offsets; INRIMAGE-4 keys; Pandore object
// ids; PAR/REC slice grouping; YUV frame ranges; OFF records. A refused
// file leaves the image (and the lists) as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kelm/core/image.h"
#include "tests/kelm/io/volume_helpers.h"

using namespace kelm_library;
using namespace kelm_test;

namespace {

// A 3 x 2 x 2 x 2 image of values that test the type's range: its extremes
// and values around 0.
template<typename T> Kelm<T> range_image() {
  // Gives 24 values, two channels of two 3 x 2 planes, so that a reader which confuses axes,
  // planes or channels puts some value in a wrong place. Index i takes sample[i % 6]; for signed
  // types the even indices are negated, so the first values are 0, 1, -2, 7, -100. For unsigned
  // types they stay positive.
  Kelm<T> img(3, 2, 2, 2);
  const double sample[] = {0, 1, 2, 7, 100, 127};
  for (unsigned int i = 0; i < img.size(); ++i)
    img[i] = static_cast<T>(sample[i % 6] * (i % 2 || !std::is_signed<T>::value ? 1 : -1));
  // Index 5 would have been 127; it becomes the lowest value of T, which is 0 for unsigned types,
  // -128 for an 8-bit signed type and the most negative finite number for floating-point ones.
  img[5] = std::numeric_limits<T>::lowest();
  // Integers get their maximum, the value that shows a wrong sign on reading: 65535 read as a
  // signed 16-bit number is -1. Floating-point types get 1e30, which stays within the range of
  // float when a double is converted.
  img[6] = std::is_floating_point<T>::value ? static_cast<T>(1e30) : std::numeric_limits<T>::max();
  // 0.1 has no exact binary form, so a double loses digits on its way to float. The comparison
  // still holds exactly because the expected value is converted to float as well.
  if (std::is_floating_point<T>::value) img[7] = static_cast<T>(0.1);
  return img;
}

// The value that a file holding the low bits of v under a labelled type
// gives: the bits of T read as the label's type L, as a float.
template<typename L, typename T> float as_label(T v) {
  if constexpr (std::is_floating_point<L>::value) {
    return static_cast<float>(static_cast<L>(v));
  } else {
    // The value goes through uint64 first, which extends the sign of negative numbers, then is cut
    // to the width of L and at last read with the sign of L. A char of -100 under the label
    // unsigned char keeps the byte 0x9C and gives 156; an unsigned short of 65535 under the label
    // short gives -1.
    return static_cast<float>(static_cast<L>(static_cast<std::make_unsigned_t<L>>(static_cast<uint64>(v))));
  }
}

// Compares the image read with the one written, after expected() has turned each source value into
// what the format should give back. The four sizes are checked first, so the loop cannot index
// beyond source. A fatal assertion leaves this function only; the calling test goes on with its
// next step.
template<typename F> void expect_values(const Kelm<float>& img, const Kelm<F>& source, float (*expected)(F)) {
  ASSERT_EQ(img.width, source.width);
  ASSERT_EQ(img.height, source.height);
  ASSERT_EQ(img.depth, source.depth);
  ASSERT_EQ(img.spectrum, source.spectrum);
  for (uint64 i = 0; i < img.size(); ++i) ASSERT_EQ(img[i], expected(source[i])) << "value " << i;
}

// Analyze: labels of the widths (char unsigned, unsigned 16 and 32 signed).
template<typename T> float analyze_value(T v) {
  // Floating-point values keep their own type. Integers are judged by width alone, so a char of
  // -100 is expected as 156 and an unsigned int of 4294967295 as -1. An 8-byte integer would fall
  // into the int branch; round_trip does not ask for that.
  if constexpr (std::is_floating_point<T>::value) return static_cast<float>(v);
  else if constexpr (sizeof(T) == 1) return as_label<unsigned char>(v);
  else if constexpr (sizeof(T) == 2) return as_label<short>(v);
  else return as_label<int>(v);
}
// The plain conversion to float, for formats that keep the type of the value. Besides INRIMAGE-4
// it serves the NIfTI-1 and YUV checks, and Pandore for float images.
template<typename T> float inr_value(T v) { return static_cast<float>(v); }
// Only unsigned char is expected back as bytes; the other integers are expected as signed 32-bit
// elements. An unsigned int of 4294967295 therefore comes back as -1, and a 64-bit integer keeps
// its low 32 bits: the lowest int64 gives 0.
template<typename T> float pandore_value(T v) {
  if constexpr (std::is_floating_point<T>::value) return static_cast<float>(v);
  else if constexpr (std::is_same<T, unsigned char>::value) return v;
  else return as_label<int>(v);
}

// The same files in the other byte order.
std::string swapped_analyze(std::string b, unsigned int value_size, std::size_t data_at) {
  // Swaps the header length at byte 0, the field from which a reader can tell the byte order. The
  // arguments after the string are the start, the number of elements and the bytes in each.
  b = reversed(b, 0, 1, 4);
  // 16-bit fields: the number of dimensions at 40, the first four sizes from 42 to 48, the
  // datatype code at 70 and the bits per value at 72.
  for (std::size_t at : {40, 42, 44, 46, 48, 70, 72}) b = reversed(b, at, 1, 2);
  // 32-bit floats: the first four pixel dimensions from 76 to 88, the data offset at 108 and the
  // scale at 112. A test that relies on another multi-byte field in the swapped file has to add
  // its position here.
  for (std::size_t at : {76, 80, 84, 88, 108, 112}) b = reversed(b, at, 1, 4);
  // The data start at data_at and run to the end of the file, so the number of values follows from
  // the file size: 24 shorts after 352 bytes make 400 bytes, and (400 - 352) / 2 = 24.
  return value_size > 1 ? reversed(b, data_at, (b.size() - data_at) / value_size, value_size) : b;
}
// Expects the header to be one block of 256 bytes and to contain the text "CPU=decm"; if the text
// were missing, replace would throw on the position npos.
std::string swapped_inr(std::string b, unsigned int value_size) {
  const std::size_t at = b.find("CPU=decm");
  // The new text has the same 8 characters as the old one, its line feed included, so the header
  // keeps its length and the data stay at byte 256. The old line feed is left behind as an empty
  // line.
  b.replace(at, 8, "CPU=sun\n");
  return value_size > 1 ? reversed(b, 256, (b.size() - 256) / value_size, value_size) : b;
}
// Swaps the object id at byte 12 and the size words from byte 36. Bytes 16 to 35 hold text and
// stay as they are. With 4 words the data begin at 36 + 4 * 4 = 52. The caller passes the number
// of words, since it depends on the kind of object.
std::string swapped_pandore(std::string b, unsigned int words, unsigned int value_size) {
  b = reversed(b, 12, 1, 4);
  b = reversed(b, 36, words, 4);
  const std::size_t data = 36 + 4 * words;
  return value_size > 1 ? reversed(b, data, (b.size() - data) / value_size, value_size) : b;
}

// Writes one image in each format and reads it back into a float image, comparing through the
// function that states what the format does to type T. For the one-file NIfTI, INRIMAGE-4 and
// Pandore, the file is then swapped and read again with the same expectation.
template<typename T> void round_trip(const Scratch& scratch) {
  // Names the pixel type in the message of a failure; the ten instantiations share the same lines
  // and could not be told apart otherwise.
  SCOPED_TRACE(Kelm<T>::pixel_type());
  const Kelm<T> img = range_image<T>();
  const unsigned int size = sizeof(T);
  Kelm<float> back;
  // NIfTI-1, one file: each type its own datatype, its values as they are.
  const std::string nii = scratch.file("rt.nii"), swapped = scratch.file("sw.nii");
  // The name ending in .nii selects the one-file form, with the data at byte 352; the .hdr name
  // used below selects the pair.
  img.save_analyze(nii.c_str());
  back.load_analyze(nullptr, nii.c_str());
  expect_values<T>(back, img, &inr_value<T>);
  write_bytes(swapped, swapped_analyze(read_bytes(nii), size, 352));
  // Empties the image between loads, so that a load which did nothing could not pass with the
  // values of the one before. The same is done before the later loads.
  back.assign();
  back.load_analyze(nullptr, swapped.c_str());
  expect_values<T>(back, img, &inr_value<T>);
  // 8-byte integers skip the pair and INRIMAGE-4: analyze_value has labels of up to 32 bits only,
  // and the INR reader refuses fixed values of 64 bits, as RefusedHeadersLeaveTheImage checks. A
  // double is 8 bytes too but takes part, hence the second condition.
  if constexpr (sizeof(T) < 8 || std::is_floating_point<T>::value) {
    // The Analyze pair: the labels of the widths.
    const std::string hdr = scratch.file("rt.hdr");
    img.save_analyze(hdr.c_str());
    back.assign();
    back.load_analyze(nullptr, hdr.c_str());
    expect_values<T>(back, img, &analyze_value<T>);
    // INRIMAGE-4, "decm" and "sun".
    const std::string inr = scratch.file("rt.inr");
    img.save_inr(nullptr, inr.c_str());
    back.assign();
    back.load_inr(nullptr, inr.c_str());
    expect_values<T>(back, img, &inr_value<T>);
    // Reads the file whole before writing the swapped bytes over it under the same name.
    write_bytes(inr, swapped_inr(read_bytes(inr), size));
    back.assign();
    back.load_inr(nullptr, inr.c_str());
    expect_values<T>(back, img, &inr_value<T>);
  }
  // Pandore: a volume of 2 bands (4 words); ids of 256 and more are swapped.
  const std::string pan = scratch.file("rt.pan");
  img.save_pandore(nullptr, pan.c_str());
  back.assign();
  back.load_pandore(nullptr, pan.c_str());
  expect_values<T>(back, img, &pandore_value<T>);
  // The element width is that of the file, not of T: 1 byte for unsigned char and 4 for the
  // others, double and the 64-bit integers included. Using sizeof(T) here would swap the wrong
  // groups of bytes.
  write_bytes(pan, swapped_pandore(read_bytes(pan), 4, std::is_same<T, unsigned char>::value ? 1 : 4));
  back.assign();
  back.load_pandore(nullptr, pan.c_str());
  expect_values<T>(back, img, &pandore_value<T>);
  // YUV: bytes kept as they are (4:4:4, no colour conversion).
  Kelm<T> bytes(3, 2, 1, 3);
  // The largest value is 17 * 7 = 119, which fits a signed char too, so the bytes of the file
  // equal the values for every pixel type tested.
  for (unsigned int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<T>(i * 7);
  const std::string yuv = scratch.file("rt.yuv");
  bytes.save_yuv(yuv.c_str(), 444, false);
  KelmList<float> frames;
  // Asks for frames from 0 to the end of the file in steps of 1. The file has 3 * 2 * 3 = 18
  // bytes, just one 4:4:4 frame of this size, hence the width of 1 checked next.
  frames.load_yuv(nullptr, yuv.c_str(), 3, 2, 444, 0, ~0U, 1, false);
  ASSERT_EQ(frames.width, 1u);
  expect_values<T>(frames[0], bytes, &inr_value<T>);
}

// Covers the unsigned, signed and floating-point types from 1 to 8 bytes. A pixel type added to
// the library needs a line here and an expected value in the functions above.
TEST(VolumeReaders, EveryWriterReadBackInBothByteOrders) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  round_trip<unsigned char>(scratch);
  round_trip<char>(scratch);
  round_trip<unsigned short>(scratch);
  round_trip<short>(scratch);
  round_trip<unsigned int>(scratch);
  round_trip<int>(scratch);
  round_trip<uint64>(scratch);
  round_trip<int64>(scratch);
  round_trip<float>(scratch);
  round_trip<double>(scratch);
}

// A pipe cannot seek, so the readers have to reach the data by reading forward. The test also
// checks that the voxel sizes handed to the writers come back from the INR and NIfTI readers.
TEST(VolumeReaders, StreamsThatCannotSeekAndVoxelSizes) {
  kelm::Exception_mode_scope quiet(0);
  const Kelm<float> img = range_image<float>();
  // These sizes are exact in binary and short in decimal, so they survive both a text header and a
  // header of floats, and can be compared for equality.
  const float voxel[3] = {0.5f, 0.25f, 4};
  float got[3] = {};
  std::FILE* p = pipe_of(written([&](std::FILE* f) { img.save_inr(f, nullptr, voxel); }));
  Kelm<float> back;
  back.load_inr(p, nullptr, got);
  std::fclose(p);
  expect_values<float>(back, img, &inr_value<float>);
  EXPECT_EQ(std::vector<float>(got, got + 3), std::vector<float>(voxel, voxel + 3));
  Scratch scratch;
  // Goes through a named file, since the one-file form is chosen by the .nii ending; its bytes are
  // then fed to the reader through a pipe.
  img.save_analyze(scratch.file("v.nii").c_str(), voxel);
  p = pipe_of(read_bytes(scratch.file("v.nii")));
  back.assign();
  // Clears the sizes left by the INR load; they are the same three numbers and would otherwise
  // hide a reader that sets none.
  std::fill(got, got + 3, 0.0f);
  back.load_analyze(p, nullptr, got);
  std::fclose(p);
  expect_values<float>(back, img, &inr_value<float>);
  EXPECT_EQ(std::vector<float>(got, got + 3), std::vector<float>(voxel, voxel + 3));
  p = pipe_of(written([&](std::FILE* f) { img.save_pandore(f, nullptr); }));
  back.assign();
  back.load_pandore(p, nullptr);
  std::fclose(p);
  // inr_value fits here because a float image comes back from Pandore with its values unchanged,
  // just as pandore_value states for floating-point types.
  expect_values<float>(back, img, &inr_value<float>);
}

// --- Analyze ---------------------------------------------------------------

TEST(AnalyzeReader, CompanionNamesAndOneFileForms) {
  // Checks which data file is found for a header name, and which names are read as one file that
  // carries its data behind the header.
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  Analyze_fields f;
  f.w = 2, f.code = 2;
  const std::string header = analyze_header(f);
  // From here on the header describes one file: it is filled up to 352 bytes and its offset points
  // just behind that, where the two data bytes follow. The string header above keeps the pair
  // form.
  f.size = 352, f.offset = 352;
  const std::string one = analyze_header(f) + "\x03\x04";
  write_bytes(scratch.file("a.HDR"), header);
  write_bytes(scratch.file("a.img"), "\x01\x02");
  write_bytes(scratch.file("b.hdr"), header);
  write_bytes(scratch.file("b.IMG"), "\x05\x06");
  // The same bytes under three names: .nii, no extension and .hdr.gz. The last is not compressed
  // in spite of its name and must still be read, as one file and without a companion.
  for (const char* name : {"c.nii", "c", "c.hdr.gz"}) write_bytes(scratch.file(name), one);
  struct Case {
    const char* name;
    float first, second;
  } cases[] = {{"a.HDR", 1, 2}, {"b.IMG", 5, 6}, {"c.nii", 3, 4}, {"c", 3, 4}, {"c.hdr.gz", 3, 4}};
  // The first two entries mix upper and lower case between header and data file: a.HDR finds a.img
  // and b.hdr finds b.IMG when it is asked for by the data file's name. Different data bytes show
  // which file was read.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Kelm<float> img;
    img.load_analyze(nullptr, scratch.file(k.name).c_str());
    ASSERT_EQ(img.size(), 2u);
    EXPECT_EQ(img[0], k.first);
    EXPECT_EQ(img[1], k.second);
  }
  // A missing companion is named.
  write_bytes(scratch.file("d.hdr"), header);
  const std::string missing = scratch.file("d.img");
  // The message gives the lower-case name d.img, although upper-case companions are accepted as
  // well.
  EXPECT_EQ(error_of([&] { Kelm<float>().load_analyze(nullptr, scratch.file("d.hdr").c_str()); }),
            "Failed to open file '" + missing + "' with mode 'rb' (No such file or directory).");
}

// One set of header fields is changed step by step, so the cases depend on their order: a field
// set for one check stays set for the next unless it is put back.
TEST(AnalyzeReader, HeaderFieldsAndTheirRefusals) {
  Scratch scratch;
  const std::string name = scratch.file("x.nii");
  // One file: a header of its length, the data at the offset.
  const auto load = [&](Analyze_fields f, const std::string& data, std::string* warnings = nullptr) {
    // A length between 349 and 4095 makes the header as long as it says; any other length gives
    // 352 bytes, that is the 348 of the standard header and 4 of filling. The callers set the
    // offset to match, so that the data bytes come right behind.
    f.size = f.length > 348 && f.length < 4096 ? f.length : 352;
    write_bytes(name, analyze_header(f) + data);
    Kelm<float> img;
    // Warnings are collected only for callers that look at them; in both cases the file is read by
    // the same call.
    if (warnings) *warnings = warnings_of([&] { img.load_analyze(nullptr, name.c_str()); });
    else img.load_analyze(nullptr, name.c_str());
    return img;
  };
  kelm::Exception_mode_scope quiet(0);
  Analyze_fields f;
  f.offset = 352;
  // Lengths up to 4095 are in the host's order.
  f.length = 4095, f.offset = 4095;
  EXPECT_EQ(load(f, "\x09")[0], 9);
  f.length = 348, f.offset = 352.9f;
  EXPECT_EQ(load(f, "\x07")[0], 7);  // the offset truncated
  // Dimension counts: 0 gives one value, 7 the first four sizes.
  std::string w;
  // With no dimensions the width of 5 has no effect: a single value is expected and one data byte
  // is enough for it.
  f.dims = 0, f.w = 5;
  Kelm<float> img = load(f, "\x08", &w);
  EXPECT_EQ(img.size(), 1u);
  EXPECT_NE(w.find("File '" + name + "' defines an image with zero dimensions."), std::string::npos) << w;
  f.dims = 7, f.w = 2, f.h = 1;
  img = load(f, "\x01\x02", &w);
  EXPECT_EQ(img.width, 2u);
  EXPECT_NE(w.find("File '" + name + "' defines an image with 7 dimensions, reading only the 4 first."),
            std::string::npos)
      << w;
  f.dims = 4;
  // A size 0: an empty image, no data read.
  f.d = 0;
  // A depth of 0 makes the product of the sizes 0, so a file without data is complete.
  EXPECT_TRUE(load(f, "").is_empty());
  f.d = 1, f.w = 1;
  // Scale 0 counts as 1; 2 doubles; integer codes are signed but 2.
  f.scale = 0, f.code = 4, f.bits = 16;
  EXPECT_EQ(load(f, "\xFF\xFF")[0], -1);
  f.scale = 2;
  // The bytes FF FF are -1 as a signed 16-bit number, and -1 * 2 = -2. Scaling an unsigned reading
  // would have given 131070.
  EXPECT_EQ(load(f, "\xFF\xFF")[0], -2);
  f.scale = 1, f.code = 8, f.bits = 32;
  EXPECT_EQ(load(f, "\xFF\xFF\xFF\xFF")[0], -1);
  f.code = 2, f.bits = 8;
  EXPECT_EQ(load(f, "\xFF")[0], 255);
  // The pair form ignores the offset.
  f.offset = 352;
  // The data byte is at position 0 of p.img while the header says 352. Following the offset would
  // run past the end of the one-byte file. A header with the NIfTI pair magic behaves otherwise:
  // ScalingDatatypesAndDimensions checks that its offset counts.
  write_bytes(scratch.file("p.hdr"), analyze_header(f));
  write_bytes(scratch.file("p.img"), "\x2A");
  img.load_analyze(nullptr, scratch.file("p.hdr").c_str());
  EXPECT_EQ(img[0], 42);
  // Refused headers and short files leave the image as it was.
  struct Case {
    Analyze_fields f;
    std::string data, error;
  } cases[] = {
      {[] { Analyze_fields g; g.length = 0; return g; }(), "\x01", "Invalid zero-size header in file '" + name + "'."},
      {[] { Analyze_fields g; g.length = 347; return g; }(), "\x01", "Invalid header size 347 in file '" + name + "'."},
      {[] { Analyze_fields g; g.length = 4096; return g; }(), "\x01",
       "Invalid header size 1048576 in file '" + name + "'."},
      {[] { Analyze_fields g; g.code = 512; g.offset = 352; return g; }(), "\x01",
       "Unable to load datatype 512 in file '" + name + "'"},
      {[] { Analyze_fields g; g.w = 3; g.offset = 352; return g; }(), "\x01\x02",
       "File '" + name + "' holds less data than its header announces."},
      {[] { Analyze_fields g; g.offset = -4; return g; }(), "\x01", "Invalid data offset -4 in file '" + name + "'."},
      {[] { Analyze_fields g; g.offset = 1e6f; return g; }(), "\x01",
       "File '" + name + "' holds less data than its header announces."},
  };
  // Length 4096 is reported as 1048576 because a length beyond 4095 is taken for the other byte
  // order: 0x00001000 turned round is 0x00100000. An offset of 1e6 lies past the end of the file
  // and is reported as missing data.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.error);
    // The image holds a value before the load, so that a reader which resizes or clears it before
    // its last check would be caught.
    Kelm<float> kept(1, 1, 1, 1, 42);
    EXPECT_EQ(error_of([&] {
                Analyze_fields g = k.f;
                // Fixes the bytes written, not the length field, which keeps the wrong value under
                // test.
                g.size = 352;
                write_bytes(name, analyze_header(g) + k.data);
                kept.load_analyze(nullptr, name.c_str());
              }),
              k.error);
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], 42);
  }
  // A file shorter than its header.
  write_bytes(name, analyze_header(f).substr(0, 100));
  // The length field is within the 100 bytes left and is valid, so the shortage is noticed while
  // the rest of the header is read.
  EXPECT_EQ(error_of([&] { img.load_analyze(nullptr, name.c_str()); }),
            "File '" + name + "' holds less data than its header announces.");
}

// --- NIfTI-1 -----------------------------------------------------------------

// A header with the NIfTI-1 magic ("n+1" one file, "ni1" a pair), scl_slope
// and scl_inter, and dimensions 5 to 7.
std::string nifti_header(Analyze_fields f, float inter, std::vector<unsigned int> more_dims = {},
                         const char* magic = "n+1") {
  // Starts from an Analyze header and overwrites fields in place with strings of the same length,
  // so the header keeps its size and the data offset stays right.
  std::string b = analyze_header(f);
  b.replace(116, 4, le_float(inter));
  // Size 5 goes to byte 50, size 6 to 52 and size 7 to 54. more_dims may have up to three entries;
  // a fourth would write into the field after the sizes. The number of dimensions is not changed
  // here and has to be set in f.dims.
  for (std::size_t k = 0; k < more_dims.size(); ++k) b.replace(50 + 2 * k, 2, le16(more_dims[k]));
  // Takes the three letters and the zero that ends them, four bytes in all, so magic must have at
  // least three letters. These four bytes are what separates a NIfTI header from an Analyze one in
  // the tests below.
  return b.replace(344, 4, std::string(magic, 4));
}

TEST(NiftiReader, ScalingDatatypesAndDimensions) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string name = scratch.file("n.nii");
  const auto one_file = [](Analyze_fields f) {
    f.size = 352, f.offset = 352;
    return f;
  };
  // Sets width, datatype code, slope and number of dimensions, then makes it the one-file form
  // with data at byte 352. The bits-per-value field keeps its default even for wider codes.
  const auto fields = [&](unsigned int w, unsigned int code, float slope, unsigned int dims = 3) {
    Analyze_fields f;
    f.w = w, f.code = code, f.scale = slope, f.dims = dims;
    return one_file(f);
  };
  // A NaN differs from everything, itself included, and cannot be used as a factor; the cases with
  // it and with infinity expect the stored 7 unchanged.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::string file;
    unsigned int w, s;              // width and channels read
    std::vector<float> values;      // in buffer order
  } cases[] = {
      // value * slope + intercept; a slope of 0 or not finite: no scaling.
      {"u8 0.5 -100", nifti_header(fields(3, 2, 0.5f), -100) + std::string("\x00\x0D\x1A", 3), 3, 1,
       {-100, -93.5f, -87}},
      {"s16 2 1", nifti_header(fields(2, 4, 2), 1) + std::string("\xFF\xFF\x10\x00", 4), 2, 1, {-1, 33}},
      {"f32 0.5 3", nifti_header(fields(1, 16, 0.5f), 3) + le_float(-1.5f), 1, 1, {2.25f}},
      {"slope 0", nifti_header(fields(1, 2, 0), 5) + "\x07", 1, 1, {7}},
      {"slope NaN", nifti_header(fields(1, 2, nan), 5) + "\x07", 1, 1, {7}},
      {"slope inf", nifti_header(fields(1, 2, inf), inf) + "\x07", 1, 1, {7}},
      // The datatypes of NIfTI-1 beyond Analyze's.
      {"int8", nifti_header(fields(2, 256, 1), 0) + "\xCE\x7F", 2, 1, {-50, 127}},
      {"uint16", nifti_header(fields(1, 512, 1), 0) + "\xD4\xF8", 1, 1, {63700}},
      {"uint32", nifti_header(fields(1, 768, 1), 0) + le32(4000000000u), 1, 1, {4e9f}},
      {"int64", nifti_header(fields(1, 1024, 1), 0) + std::string("\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 8), 1, 1,
       {-4294967296.0f}},
      {"uint64", nifti_header(fields(1, 1280, 1), 0) + std::string("\x00\x00\x00\x00\x00\x00\x00\x80", 8), 1, 1,
       {9223372036854775808.0f}},
      // RGB24: three channels, unscaled.
      {"rgb24", nifti_header(fields(2, 128, 2), 1) + "\x01\x02\x03\x04\x05\x06", 2, 3, {1, 4, 2, 5, 3, 6}},
      // Dimensions 4 to 7 are all channels, in the order of the data.
      {"5 dimensions", nifti_header(fields(1, 2, 1, 5), 0, {3}) + "\x01\x02\x03", 1, 3, {1, 2, 3}},
      {"7 dimensions", nifti_header([&] { Analyze_fields f = fields(1, 2, 1, 7); f.s = 2; return f; }(), 0, {1, 2, 1}) +
                           "\x01\x02\x03\x04",
       1, 4, {1, 2, 3, 4}},
  };
  // By hand: FF FF and 10 00 are -1 and 16, which give -1 * 2 + 1 = -1 and 16 * 2 + 1 = 33. D4 F8
  // is 0xF8D4 = 63700. With 7 dimensions the channels are 2 * 1 * 2 * 1 = 4. RGB triples 1 2 3 and
  // 4 5 6 are split into planes, giving 1, 4, 2, 5, 3, 6.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    write_bytes(name, k.file);
    Kelm<float> img;
    std::string warnings = warnings_of([&] { img.load_analyze(nullptr, name.c_str()); });
    // No warning is expected with 5 or 7 dimensions either, unlike in Analyze, where sizes after
    // the fourth are dropped and a message says so.
    EXPECT_EQ(warnings, "");
    ASSERT_EQ(img.width, k.w);
    ASSERT_EQ(img.spectrum, k.s);
    EXPECT_EQ(std::vector<float>(img.data, img.data + img.size()), k.values);
  }
  // A NIfTI pair: the data at the offset of the header in the data file.
  Analyze_fields f;
  // Four filling bytes AA come before the data in p.img and must be skipped. The values are then 1
  // * 10 + 1 = 11 and 2 * 10 + 1 = 21, so both the offset and the scaling are seen to work for a
  // pair.
  f.w = 2, f.scale = 10, f.offset = 4;
  write_bytes(scratch.file("p.hdr"), nifti_header(f, 1, {}, "ni1"));
  write_bytes(scratch.file("p.img"), std::string("\xAA\xAA\xAA\xAA\x01\x02", 6));
  Kelm<float> img;
  img.load_analyze(nullptr, scratch.file("p.hdr").c_str());
  EXPECT_EQ(std::vector<float>(img.data, img.data + img.size()), (std::vector<float>{11, 21}));
  // Refusals leave the image; without the magic, a NIfTI code is Analyze's
  // unknown one.
  const struct {
    const char* what;
    std::string file, error;
  } refused[] = {
      {"intercept inf", nifti_header(fields(1, 2, 1), inf) + "\x07", "Invalid intercept inf in file '" + name + "'."},
      {"8 dimensions", nifti_header(fields(1, 2, 1, 8), 0) + "\x07",
       "Invalid number of dimensions 8 in file '" + name + "'."},
      {"datatype 2304", nifti_header(fields(1, 2304, 1), 0) + "\x07\x07\x07\x07",
       "Unable to load datatype 2304 in file '" + name + "'"},
      {"uint16 in Analyze", analyze_header(fields(1, 512, 1)) + "\x07\x07",
       "Unable to load datatype 512 in file '" + name + "'"},
      {"short RGB24", nifti_header(fields(2, 128, 1), 0) + "\x01\x02\x03\x04",
       "File '" + name + "' holds less data than its header announces."},
      // Dimensions 4 to 7 times the three channels of RGB24: 2^64 + 764,
      // which a 64-bit product wraps to 764.
      {"RGB24 channels beyond 64 bits",
       nifti_header([&] { Analyze_fields f = fields(2, 128, 1, 7); f.s = 59809; return f; }(), 0,
                    {48302, 47294, 45005}) +
           std::string(2048, '\x07'),
       "Image dimensions (2,1,1,18446744073709552380) in file '" + name + "' exceed the size limit."},
      {"NIfTI-2", std::string("\x1C\x02\x00\x00n+2\x00\r\n\x1A\n", 12) + std::string(540, '\0'),
       "File '" + name + "' is a NIfTI-2 file, which is not read."},
  };
  // An infinite intercept is refused with slope 1 but was accepted above with an infinite slope,
  // where no scaling takes place. The 2048 data bytes of the RGB24 case matter: a channel count
  // wrapped to 764 would need only 2 * 764 = 1528 of them, so the file would pass the check for
  // short data and be read.
  for (const auto& k : refused) {
    SCOPED_TRACE(k.what);
    write_bytes(name, k.file);
    Kelm<float> kept(1, 1, 1, 1, 42);
    EXPECT_EQ(error_of([&] { kept.load_analyze(nullptr, name.c_str()); }), k.error);
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], 42);
  }
}

// --- INRIMAGE-4 ------------------------------------------------------------------

TEST(InrReader, HeaderKeysAndValueTypes) {
  kelm::Exception_mode_scope quiet(0);
  // Adds the closing line of the header itself, so callers pass just the keys. The stream is
  // closed on both paths, and the exception is passed on to the test.
  const auto load = [](const std::string& header, const std::string& data) {
    std::FILE* const f = stream_of(header + "##}\n" + data);
    Kelm<float> img;
    try {
      img.load_inr(f, nullptr);
    } catch (...) {
      std::fclose(f);
      throw;
    }
    std::fclose(f);
    return img;
  };
  const std::string u8 = "TYPE=unsigned fixed\nPIXSIZE=8 bits\nCPU=decm\n";
  // The magic is in lower case here and in upper case below; both are accepted. Three by two bytes
  // follow, so the last one, FF, belongs to column 2 of row 1.
  Kelm<float> img = load("#inrimage-4#{\nXDIM=3\nYDIM=2\n" + u8, "\x01\x02\x03\x04\x05\xFF");
  EXPECT_EQ(img.width, 3u);
  EXPECT_EQ(img.height, 2u);
  EXPECT_EQ(img(2, 1), 255);
  struct Case {
    std::string keys, data;
    float value;
  } cases[] = {
      {"TYPE=fixed\nPIXSIZE=8 bits\nCPU=decm\n", "\xFF", -1},
      {"TYPE=signed fixed\nPIXSIZE=8 bits\nCPU=decm\n", "\xFF", -1},
      {"TYPE=double\nPIXSIZE=32 bits\nCPU=decm\n", le_float(2.5f), 2.5f},
      {"TYPE=unsigned float\nPIXSIZE=32 bits\nCPU=pc\n", le_float(-3), -3},
      {"TYPE=float\nPIXSIZE=64 bits\nCPU=alpha\n", std::string("\0\0\0\0\0\0\x04\xC0", 8), -2.5f},
      {"TYPE=fixed\nPIXSIZE=16 bits\nCPU=sun\n", "\xFF\xFE", -2},
      {"TYPE=unsigned fixed\nPIXSIZE=16 bits\nCPU=SUN\n", "\x01\x02", 258},
      {"TYPE=unsigned fixed\nPIXSIZE=32 bits\nCPU=sunos\n", "\xFF\xFF\xFF\xFF", 4294967296.0f},
      {"XDIM 1\nTYPE=fixed\nPIXSIZE=32 bits\nCPU=sgi\n", "\xFE\xFF\xFF\xFF", -2},
  };
  // The size decides the width of a float, not its name: double with 32 bits is read as 4 bytes.
  // FF FE under CPU sun is 0xFFFE = -2, while FE FF FF FF under sgi is read as little-endian and
  // gives -2 too. 4294967295 is not exact in float and rounds to 4294967296.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.keys);
    img = load("#INRIMAGE-4#{\n" + k.keys, k.data);
    // None of these headers gives a usable size above 1; sizes that are left out count as 1, so
    // one value is expected.
    ASSERT_EQ(img.size(), 1u);
    EXPECT_EQ(img[0], k.value);
  }
  // Channels side by side; "XDIM 5" is a key, "XDIM5" is not; a header of
  // several blocks.
  img = load("#INRIMAGE-4#{\nXDIM 2\nVDIM=3\n" + u8, "\x01\x02\x03\x04\x05\x06");
  // The file holds the three channels of a pixel together, 1 2 3 and then 4 5 6, while the image
  // stores channel after channel, hence 1, 4, 2, 5, 3, 6.
  EXPECT_EQ(std::vector<float>(img.data, img.data + 6), (std::vector<float>{1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(load("#INRIMAGE-4#{\nXDIM5\n" + u8, "\x07").width, 1u);
  EXPECT_TRUE(load("#INRIMAGE-4#{\nXDIM=0\n" + u8, "").is_empty());
  const std::string text = "#INRIMAGE-4#{\nXDIM=2\n" + u8;
  // Line feeds fill the text up to 508 characters and load adds the 4 of the closing line, which
  // makes 512, two blocks of 256. The data must be looked for behind the second block.
  img = load(text + std::string(508 - text.size(), '\n'), "\x09\x0A");
  EXPECT_EQ(img[1], 10);
}

TEST(InrReader, RefusedHeadersLeaveTheImage) {
  kelm::Exception_mode_scope quiet(0);
  struct Case {
    std::string file, error;
  } cases[] = {
      {"#INRIMAGE-3#{\n", "INRIMAGE-4 header not found."},
      {"#INRIMAGE-4#{\nPIXSIZE=8 bits\nCPU=decm\n##}\n\x01", "Incomplete pixel type defined in header."},
      {"#INRIMAGE-4#{\nTYPE=fixed\nCPU=decm\n##}\n\x01", "Incomplete PIXSIZE field defined in header."},
      {"#INRIMAGE-4#{\nTYPE=fixed\nPIXSIZE=8 bits\n##}\n\x01", "Big/Little Endian coding type undefined in header."},
      {"#INRIMAGE-4#{\nTYPE=strange\n##}\n", "Invalid pixel type 'strange' defined in header."},
      {"#INRIMAGE-4#{\nTYPE=\n##}\n", "Invalid pixel type '' defined in header."},
      {"#INRIMAGE-4#{\nXDIM=4294967295\nTYPE=fixed\nPIXSIZE=8 bits\nCPU=decm\n##}\n",
       "Invalid dimensions (-1,1,1,1) defined in header."},
      {"#INRIMAGE-4#{\nTYPE=packed\nPIXSIZE=8 bits\nCPU=decm\n##}\n\x01",
       "Unknown pixel type defined in file '(FILE*)'."},
      {"#INRIMAGE-4#{\nTYPE=fixed\nPIXSIZE=64 bits\nCPU=decm\n##}\n\x01",
       "Unknown pixel type defined in file '(FILE*)'."},
      {"#INRIMAGE-4#{\nXDIM=2\nTYPE=fixed\nPIXSIZE=8 bits\nCPU=decm\n##}\n\x01",
       "File '(FILE*)' holds less data than its header announces."},
      // No end line: the keys are complete, the value is missing.
      {"#INRIMAGE-4#{\nTYPE=fixed\nPIXSIZE=8 bits\nCPU=decm\n",
       "File '(FILE*)' holds less data than its header announces."},
      {"#INRIMAGE-4#{\nXDIM=100000\nYDIM=100000\nZDIM=100000\nTYPE=fixed\nPIXSIZE=8 bits\nCPU=decm\n##}\n",
       "Image dimensions (100000,100000,100000,1) in file '(FILE*)' exceed the size limit."},
  };
  // A missing key is reported by its own message, and an XDIM of 4294967295 shows up as -1 since
  // sizes are taken as signed numbers. The size limit is checked before the data, as the 100000
  // cubed case has none and is not reported as short.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    Kelm<float> kept(1, 1, 1, 1, 42);
    std::FILE* const f = stream_of(k.file);
    const std::string e = error_of([&] { kept.load_inr(f, nullptr); });
    std::fclose(f);
    // Looks for the expected text inside the message rather than comparing the whole of it, unlike
    // the Pandore and Analyze tests.
    EXPECT_NE(e.find(k.error), std::string::npos) << e;
    EXPECT_EQ(kept[0], 42);
  }
}

// --- Pandore ---------------------------------------------------------------------

std::string pandore(const std::string& magic, std::uint32_t id, std::initializer_list<std::uint32_t> words,
                    const std::string& data) {
  // Builds the 36 bytes in front of the size words: the magic filled with zeros to 12, the id in 4
  // and 20 bytes of text. The text has zeros inside, so its length is given explicitly. The magic
  // must not be longer than 12 characters, or the count of zeros would wrap around.
  std::string b = magic + std::string(12 - magic.size(), '\0') + le32(id) + std::string("Kelm\0\0\0\0\0No date\0\0\0\0", 20);
  for (std::uint32_t w : words) b += le32(w);
  return b + data;
}

// Reads from a stream, which is why the messages in these tests name the file '(FILE*)'. The
// stream is closed before an exception goes on to the caller.
Kelm<float> load_pandore_bytes(const std::string& bytes) {
  std::FILE* const f = stream_of(bytes);
  Kelm<float> img;
  try {
    img.load_pandore(f, nullptr);
  } catch (...) {
    std::fclose(f);
    throw;
  }
  std::fclose(f);
  return img;
}

TEST(PandoreReader, ObjectKindsItsWritersDoNotMake) {
  kelm::Exception_mode_scope quiet(0);
  // Any case of the magic; a colour image's bands word has no effect.
  Kelm<float> img = load_pandore_bytes(pandore("pAnDoRe07", 16, {5, 1, 2, 0}, "\x01\x02\x03\x04\x05\x06"));
  // The bands word says 5, yet three channels are read. They lie one after the other: with two
  // pixels the third channel is the bytes 5 and 6, and its second pixel is 6.
  EXPECT_EQ(img.spectrum, 3u);
  EXPECT_EQ(img(1, 0, 0, 2), 6);
  // Multi-band: the first band is a whole image.
  std::string data;
  // Each byte equals its position, so a value read tells where it came from. The 24 bytes are 4
  // bands of 2 rows by 3 columns.
  for (int i = 0; i < 24; ++i) data += static_cast<char>(i);
  img = load_pandore_bytes(pandore("PANDORE04", 26, {4, 2, 3}, data));
  EXPECT_EQ(img.width, 3u);
  EXPECT_EQ(img.height, 2u);
  EXPECT_EQ(img.spectrum, 4u);
  // Band 1 starts after the 3 * 2 = 6 values of band 0. If the bands were interleaved, this value
  // would be 1.
  EXPECT_EQ(img(0, 0, 0, 1), 6);
  // Labels: the element width follows the labels count.
  EXPECT_EQ(load_pandore_bytes(pandore("PANDORE04", 12, {0, 1, 1, 255}, "\xFE"))[0], 254);
  // The last size word is the number of labels. 255 gives elements of one byte, 256 elements of
  // two, so 01 02 is 0x0201 = 513, and 65536 elements of four.
  EXPECT_EQ(load_pandore_bytes(pandore("PANDORE04", 12, {0, 1, 1, 256}, "\x01\x02"))[0], 513);
  EXPECT_EQ(load_pandore_bytes(pandore("PANDORE04", 12, {0, 1, 1, 65536}, le32(70000)))[0], 70000);
  // Points, in reverse order; unsigned and signed 32-bit elements.
  img = load_pandore_bytes(pandore("PANDORE04", 36, {}, le32(1) + le32(2) + le32(static_cast<std::uint32_t>(-3))));
  // The file holds 1, 2, -3. The list is expected back to front, with -3 read as a signed number.
  EXPECT_EQ(std::vector<float>(img.data, img.data + img.size()), (std::vector<float>{-3, 2, 1}));
  EXPECT_EQ(load_pandore_bytes(pandore("PANDORE04", 34, {}, le32(7))).size(), 1u);
  // The same four bytes FF under two ids: 24 is unsigned and gives 4294967295, which float rounds
  // to 4294967296, and 23 is signed and gives -1.
  EXPECT_EQ(load_pandore_bytes(pandore("PANDORE04", 24, {1, 1}, le32(4294967295u)))[0], 4294967296.0f);
  EXPECT_EQ(load_pandore_bytes(pandore("PANDORE04", 23, {1, 1}, le32(4294967295u)))[0], -1);
  // Width 0: an empty image.
  EXPECT_TRUE(load_pandore_bytes(pandore("PANDORE04", 5, {1, 1, 0}, "")).is_empty());
  // The other byte order, told by the id.
  EXPECT_EQ(load_pandore_bytes(reversed(pandore("PANDORE04", 2, {1, 1}, "\x09"), 12, 1, 4).replace(36, 8,
                                                                                          reversed(le32(1) + le32(1), 0, 2, 4)))[0],
            9);
}

TEST(PandoreReader, RefusedFilesLeaveTheImage) {
  kelm::Exception_mode_scope quiet(0);
  struct Case {
    std::string file, error;
  } cases[] = {
      {pandore("PANDORX04", 2, {1, 1}, "\x01"), "PANDORE header not found in file '(FILE*)'."},
      {"PAND", "PANDORE header not found in file '(FILE*)'."},
      {pandore("PANDORE04", 14, {}, ""), "Unable to load data with ID_type 14 in file '(FILE*)'."},
      {pandore("PANDORE04", 15, {}, ""), "Unable to load data with ID_type 15 in file '(FILE*)'."},
      {pandore("PANDORE04", 256, {}, ""), "Unable to load data with ID_type 65536 in file '(FILE*)'."},
      {pandore("PANDORE04", 3, {1, 12}, le32(1) + le32(2) + le32(3) + le32(4) + le32(5)),
       "File '(FILE*)' holds less data than its header announces."},
      {pandore("PANDORE04", 3, {1}, ""), "File '(FILE*)' holds less data than its header announces."},
      {pandore("PANDORE04", 8, {1, 65536, 65536, 65536}, "\x01"),
       "Image dimensions (65536,65536,65536,1) in file '(FILE*)' exceed the size limit."},
  };
  // Id 256 is reported as 65536: an id that large is taken for the other byte order, and
  // 0x00000100 turned round is 0x00010000. The file with id 3 and one size word ends inside its
  // header, the one with two words inside its data.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.error);
    Kelm<float> kept(1, 1, 1, 1, 42);
    std::FILE* const f = stream_of(k.file);
    EXPECT_EQ(error_of([&] { kept.load_pandore(f, nullptr); }), k.error);
    std::fclose(f);
    EXPECT_EQ(kept[0], 42);
  }
}

// --- PAR/REC --------------------------------------------------------------------

// A slice line: number, pixel size, width, height, intercept, slope, scale
// slope (the ignored fields 0).
std::string slice(unsigned int number, unsigned int bits, unsigned int w, unsigned int h, const char* factors = "0 1 1") {
  // The reader finds the fields by position: the slice number is first, the pixel size eighth,
  // width and height tenth and eleventh, then the three factors. factors must therefore hold
  // exactly three numbers, in the order intercept, slope, scale slope.
  char line[256];
  std::snprintf(line, sizeof(line), "%u 0 0 0 0 0 0 %u 0 %u %u %s 7 8 9\n", number, bits, w, h, factors);
  return line;
}

TEST(ParRecReader, SliceGroupingAndScaling) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string par = scratch.file("scan.par"), rec = scratch.file("scan.rec");
  // Writes both files anew for each case. Around the slice lines it puts comment lines, a line
  // starting with a dot and blank lines, none of which may be counted as a slice.
  const auto pair = [&](const std::string& slices, const std::string& data) {
    write_bytes(par, "# header\n.  field\n\n   \n# more\n" + slices + "# end\n");
    write_bytes(rec, data);
  };
  // Slices 1, 2, 3, 1, 2, 3 and 1, 1, 2, 2, 3, 3: the same two volumes.
  pair(slice(1, 8, 1, 1) + slice(2, 8, 1, 1) + slice(3, 8, 1, 1) + slice(1, 8, 1, 1) + slice(2, 8, 1, 1) +
           slice(3, 8, 1, 1),
       "\x01\x02\x03\x04\x05\x06");
  KelmList<float> list;
  list.load_parrec(par.c_str());
  ASSERT_EQ(list.width, 2u);
  // A slice goes to the plane given by its number, and to the first volume that does not have that
  // number yet. Here the second slice 1 opens volume 1, which gets 4, 5 and 6.
  EXPECT_EQ(std::vector<float>(list[0].data, list[0].data + 3), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(std::vector<float>(list[1].data, list[1].data + 3), (std::vector<float>{4, 5, 6}));
  pair(slice(1, 8, 1, 1) + slice(1, 8, 1, 1) + slice(2, 8, 1, 1) + slice(2, 8, 1, 1) + slice(3, 8, 1, 1) +
           slice(3, 8, 1, 1),
       "\x01\x04\x02\x05\x03\x06");
  KelmList<float> by_slice;
  by_slice.load_parrec(rec.c_str());  // the REC name finds the PAR file
  ASSERT_EQ(by_slice.width, 2u);
  // In this order the data bytes are 1 4 2 5 3 6; the second slice of each number goes to volume
  // 1, so the result is the same as before.
  EXPECT_EQ(std::vector<float>(by_slice[1].data, by_slice[1].data + 3), (std::vector<float>{4, 5, 6}));
  // 1, 2, 3, 2, 3: plane 0 of the second volume is 0; a smaller slice fills
  // its corner.
  pair(slice(1, 8, 2, 2) + slice(2, 8, 2, 2) + slice(3, 8, 2, 2) + slice(2, 8, 1, 1) + slice(3, 8, 2, 2),
       std::string(12, '\x01') + "\x07" + std::string(4, '\x02'));
  list.assign();
  list.load_parrec(par.c_str());
  ASSERT_EQ(list.width, 2u);
  // The second volume has slices 2 and 3 only, but its depth is still the highest slice number, 3.
  EXPECT_EQ(list[1].depth, 3u);
  // Plane 0 stays 0. Slice 2 is a single pixel, so 7 fills the corner of a 2 x 2 plane and the
  // rest is 0. Slice 3 fills its plane with 2. The data are 12 + 1 + 4 = 17 bytes, so each slice
  // is read with its own size.
  EXPECT_EQ(std::vector<float>(list[1].data, list[1].data + 12),
            (std::vector<float>{0, 0, 0, 0, 7, 0, 0, 0, 2, 2, 2, 2}));
  // (raw x RS + RI) / (RS x SS); 32-bit values are unsigned.
  pair(slice(1, 16, 1, 1, "0 2 0.5") + slice(2, 32, 1, 1, "1 1 1"), "\xE8\x03" + le32(4000000000u));
  list.assign();
  list.load_parrec(par.c_str());
  ASSERT_EQ(list.width, 1u);
  // The raw value is 0x03E8 = 1000, with intercept 0, slope 2 and scale slope 0.5: (1000 * 2 + 0)
  // / (2 * 0.5) = 2000.
  EXPECT_EQ(list[0][0], 2000);
  // (4000000000 * 1 + 1) / 1, as a float. Neighbouring floats are 256 apart here, so the added 1
  // is lost on both sides; the check is about the sign of the raw value.
  EXPECT_EQ(list[0][1], 4000000001.0f);
  // A slice numbered 0 is read past, with a warning.
  pair(slice(1, 8, 1, 1) + slice(0, 8, 1, 1) + slice(2, 8, 1, 1), "\x01\x09\x02");
  list.assign();
  const std::string w = warnings_of([&] { list.load_parrec(par.c_str()); });
  // The number in the message counts slice lines, not lines of the file, which begins with
  // comments.
  EXPECT_NE(w.find("File '" + par + "' holds a slice numbered 0 (slice line 2), skipped."), std::string::npos) << w;
  ASSERT_EQ(list.width, 1u);
  // The byte 09 of the skipped slice still has to be consumed; otherwise slice 2 would get 9
  // instead of 2.
  EXPECT_EQ(std::vector<float>(list[0].data, list[0].data + 2), (std::vector<float>{1, 2}));
  // Two volumes as the channels of one image.
  pair(slice(1, 8, 2, 1) + slice(1, 8, 2, 1), "\x01\x02\x03\x04");
  Kelm<float> img;
  // Joins the volumes along the channel axis: two volumes of 2 x 1 x 1 become one image with two
  // channels, the second holding 3 and 4.
  img.load_parrec(par.c_str(), 'c', 0);
  EXPECT_EQ(img.spectrum, 2u);
  EXPECT_EQ(std::vector<float>(img.data, img.data + 4), (std::vector<float>{1, 2, 3, 4}));
}

TEST(ParRecReader, NamesAndRefusals) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  // Upper-case extensions pair with upper case; a name of two dots keeps
  // all before the last as its base.
  write_bytes(scratch.file("a.b.PAR"), slice(1, 8, 1, 1));
  write_bytes(scratch.file("a.b.REC"), "\x05");
  KelmList<float> list;
  list.load_parrec(scratch.file("a.b.PAR").c_str());
  // The data file is a.b.REC. Cutting the name at its first dot would look for a.REC, which does
  // not exist.
  EXPECT_EQ(list[0][0], 5);
  const std::string par = scratch.file("x.par"), rec = scratch.file("x.rec");
  struct Case {
    std::string slices, data, error;
  } cases[] = {
      {slice(1, 12, 1, 1), "\x01", "Unsupported 12-bits pixel type for file '" + par + "'."},
      {"", "", "Failed to recognize valid PAR-REC data in file '" + par + "'."},
      {slice(0, 8, 1, 1), "\x01", "Failed to recognize valid PAR-REC data in file '" + par + "'."},
      {slice(1, 8, 2, 2), "\x01\x02\x03", "File '" + rec + "' holds less data than file '" + par + "' announces."},
      {slice(1, 8, 1, 1) + slice(100000, 8, 1, 1), "\x01\x02",
       "File '" + par + "' numbers a slice 100000, beyond the 2 slices it lists."},
      // Crossed slice sizes would make a volume of 20000 x 20000 of 40000
      // values read.
      {slice(1, 8, 20000, 1) + slice(2, 8, 1, 20000), std::string(40000, '\x01'),
       "Volume size (20000,20000,2) in file '" + par + "' exceeds the size limit."},
  };
  // The slice number 100000 is refused against the count of slice lines, before a volume of that
  // depth is made. In the last case the data are complete, 20000 bytes for each slice, and the
  // refusal comes from the size of the volume that would hold both.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.error);
    write_bytes(par, "# header\n" + k.slices);
    write_bytes(rec, k.data);
    // A list of one image holding 42; a refused load must neither empty it nor add to it.
    KelmList<float> kept(1, 1, 1, 1, 1, {42});
    EXPECT_EQ(error_of([&] { kept.load_parrec(par.c_str()); }), k.error);
    EXPECT_EQ(kept.width, 1u);
  }
  // The extension is in mixed case, which fits neither the lower-case nor the upper-case pair, so
  // no PAR name is found and the message shows an empty one. The file x.par exists at this point
  // and is not used in its place.
  EXPECT_EQ(error_of([&] { list.load_parrec(scratch.file("x.Par").c_str()); }),
            "Failed to open file '' with mode 'r' (No such file or directory).");
}

// --- YUV -------------------------------------------------------------------------

TEST(YuvReader, FramesRangesAndReplication) {
  Scratch scratch;
  const std::string name = scratch.file("v.yuv");
  // 4:2:0 frames of 4 x 2 (12 bytes): frame k holds Y = k, Cb 10 + k, Cr 20 + k.
  std::string frames;
  for (int k = 0; k < 6; ++k)
    frames += std::string(8, static_cast<char>(k)) + std::string(2, static_cast<char>(10 + k)) +
              std::string(2, static_cast<char>(20 + k));
  write_bytes(name, frames);
  // The first value of a frame is its luma at the origin, equal to the frame number, so the list
  // of first values tells which frames were read and in what order.
  const auto firsts = [](const KelmList<float>& l) {
    std::vector<float> v;
    for (const Kelm<float>& img : l) v.push_back(img[0]);
    return v;
  };
  kelm::Exception_mode_scope quiet(0);
  KelmList<float> list;
  list.load_yuv(nullptr, name.c_str(), 4, 2, 420, 5, 2, 1, false);  // first and last put in order
  EXPECT_EQ(firsts(list), (std::vector<float>{2, 3, 4, 5}));
  list.assign();
  list.load_yuv(nullptr, name.c_str(), 4, 2, 420, 0, 4, 2, false);
  // The last frame asked for is included: steps of 2 from 0 to 4 give 0, 2 and 4.
  EXPECT_EQ(firsts(list), (std::vector<float>{0, 2, 4}));
  // Cb byte 0 covers the 2 x 2 block at the origin.
  EXPECT_EQ(list[0](0, 0, 0, 1), 10);
  EXPECT_EQ(list[0](1, 1, 0, 1), 10);
  // Column 3 halves to chroma column 1 and row 1 to chroma row 0, so this pixel uses the second Cr
  // byte of frame 0.
  EXPECT_EQ(list[0](3, 1, 0, 2), 20);
  // 4:2:2 and 4:4:4 frame sizes (16 and 24 bytes).
  list.assign();
  // A 4:2:2 frame has 8 luma bytes and two chroma planes of 2 x 2, 16 bytes in all. The remainder
  // of 8 bytes is not turned into a frame.
  list.load_yuv(nullptr, name.c_str(), 4, 2, 422, 0, ~0U, 1, false);
  EXPECT_EQ(list.width, 4u);  // 72 bytes: 4 frames and 8 bytes
  list.assign();
  list.load_yuv(nullptr, name.c_str(), 4, 2, 444, 0, ~0U, 1, false);
  EXPECT_EQ(list.width, 3u);
  // The frames are appended to what the list holds.
  list.load_yuv(nullptr, name.c_str(), 4, 2, 420, 0, 0, 0, false);
  // First, last and step are 0, which reads the single frame 0 and adds it to the three already
  // there.
  EXPECT_EQ(list.width, 4u);
  // Messages: 2.5 frames; a last frame beyond the file; no message when
  // the failing frame plus the step is the last one.
  const auto warnings = [&](unsigned int bytes, unsigned int last) {
    // Cuts the file to the given length; at 12 bytes a frame, 30 bytes are two and a half frames
    // and 36 are three.
    write_bytes(name, frames.substr(0, bytes));
    KelmList<float> l;
    std::string w = warnings_of([&] { l.load_yuv(nullptr, name.c_str(), 4, 2, 420, 0, last, 1, false); });
    // Puts the number of frames in front of the message text, so that one comparison checks both:
    // "3" alone means three frames and no warning. The 12 skipped characters are the length of
    // "load_yuv(): ".
    return std::to_string(l.width) + (w.empty() ? "" : w.substr(w.find("load_yuv(): ") + 12));
  };
  EXPECT_EQ(warnings(30, ~0U),
            "2File '" + name + "' contains incomplete data or given image dimensions (4,2) are incorrect.\n");
  EXPECT_EQ(warnings(36, ~0U), "3");
  // Reading stops at frame 3 and 3 + 1 is less than 9, so the message appears; with a last frame
  // of 4 the sum is equal to it and the next check expects silence.
  EXPECT_EQ(warnings(36, 9), "3Frame 9 not reached since only 3 frames were found in file '" + name + "'.\n");
  EXPECT_EQ(warnings(36, 4), "3");
  // Conversion to RGB: black and white.
  write_bytes(name, std::string("\x10\xEB\x80\x80\x80\x80", 6));
  list.assign();
  list.load_yuv(nullptr, name.c_str(), 2, 1, 444, 0, ~0U, 1, true);
  // Luma 16 is black and 235 is white in video range, and chroma 128 is neutral, so the three
  // channels agree: 0 and 255 in each.
  EXPECT_EQ(std::vector<float>(list[0].data, list[0].data + 6), (std::vector<float>{0, 255, 0, 255, 0, 255}));
}

TEST(YuvReader, RefusedArguments) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string name = scratch.file("v.yuv");
  write_bytes(name, std::string(36, '\0'));
  struct Case {
    unsigned int w, h, chroma, first;
    std::string error;
  } cases[] = {
      {3, 2, 420, 0, "Specified dimensions (3,2) are invalid, for file '" + name + "'."},
      {3, 2, 422, 0, "Specified dimensions (3,2) are invalid, for file '" + name + "'."},
      {4, 3, 420, 0, "Specified dimensions (4,3) are invalid, for file '" + name + "'."},
      {0, 2, 444, 0, "Specified dimensions (0,2) are invalid, for file '" + name + "'."},
      {4, 2, 411, 0, "Specified chroma subsampling '411' is invalid, for file '" + name + "'."},
      {65536, 65536, 444, 0, "Specified dimensions (65536,65536) are invalid, for file '" + name + "'."},
  };
  // Where chroma is halved the size must be even: the width for 4:2:0 and 4:2:2, the height for
  // 4:2:0 alone. 65536 x 65536 has even sides but is 2^32 pixels, which no longer fits 32 bits.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.error);
    KelmList<float> kept(1, 1, 1, 1, 1, {42});
    EXPECT_EQ(error_of([&] { kept.load_yuv(nullptr, name.c_str(), k.w, k.h, k.chroma, k.first, ~0U, 1, true); }),
              k.error);
    EXPECT_EQ(kept.width, 1u);
  }
  // Heights 3 are good for 4:2:2 and 4:4:4.
  KelmList<float> list;
  // A 4 x 3 frame takes 24 bytes in 4:2:2 and 36 in 4:4:4, so the file of 36 bytes gives one frame
  // each time, and the two calls together fill the list with two.
  list.load_yuv(nullptr, name.c_str(), 4, 3, 422, 0, ~0U, 1, false);
  list.load_yuv(nullptr, name.c_str(), 4, 3, 444, 0, ~0U, 1, false);
  EXPECT_EQ(list.width, 2u);
  // A first frame a stream cannot reach.
  std::FILE* const p = pipe_of(std::string(36, '\0'));
  // The pipe holds one frame of 36 bytes, frame 0. Since a pipe cannot seek, the end is met while
  // the earlier frames are read past, and that must be an error rather than an empty result.
  EXPECT_EQ(error_of([&] { list.load_yuv(p, nullptr, 4, 3, 444, 5, ~0U, 1, false); }),
            "File '(FILE*)' doesn't contain frame number 5.");
  std::fclose(p);
}

// --- OFF -------------------------------------------------------------------------

struct Mesh {
  // One column for a vertex, with x, y and z in rows 0, 1 and 2: vertices(2, 1) is the y of the
  // third vertex.
  Kelm<float> vertices;
  // One image for a primitive, holding its vertex indices. A face of more than four vertices gives
  // several entries, so the length can exceed the number of faces in the file.
  KelmList<unsigned int> primitives;
  // Runs parallel to primitives: entry k is the colour of primitive k, repeated for the parts of a
  // split face.
  KelmList<float> colours;
  std::string warnings;
};

// Reads a mesh from text and keeps the warnings beside the result. If the reader throws, the
// stream is closed and the exception passes on, so a Mesh is returned for accepted files only.
Mesh load_off(const std::string& text) {
  Mesh m;
  std::FILE* const f = stream_of(text);
  try {
    m.warnings = warnings_of([&] { m.vertices.load_off(m.primitives, m.colours, f, nullptr); });
  } catch (...) {
    std::fclose(f);
    throw;
  }
  std::fclose(f);
  return m;
}

// Flattens the primitives into one list with the number of indices in front of each, so that both
// the sizes and the grouping are compared: 3, 0, 2, 1, 1, 2 is the triangle 0 2 1 followed by the
// point 2.
std::vector<unsigned int> indices(const Mesh& m) {
  std::vector<unsigned int> v;
  for (const Kelm<unsigned int>& p : m.primitives) {
    v.push_back(static_cast<unsigned int>(p.size()));
    v.insert(v.end(), p.data, p.data + p.size());
  }
  return v;
}

// Cuts out of each warning the text between "load_off(): ", which is 12 characters, and the end of
// its line, and ends it with a bar. Several warnings become one string in their order, and no
// warning gives an empty one.
std::string warning_texts(const std::string& w) {
  std::string s;
  for (std::size_t at = w.find("load_off(): "); at != std::string::npos; at = w.find("load_off(): ", at + 1))
    s += w.substr(at + 12, w.find('\n', at) - at - 12) + "|";
  return s;
}

TEST(OffReader, HeadersCountsVerticesAndFaces) {
  const std::string v3 = "3 4 0\n0 0 0\n1 0 0\n0 1 0\n";
  // Blank and comment lines before the header; off and CoFF headers;
  // comments between vertices.
  for (const std::string head : {"\n\nOFF\n", "off\n", "CoFF extra\n", "# comment\nOFF\n"}) {
    SCOPED_TRACE(head);
    // The last vertex line carries four more numbers after its coordinates. They must be dropped;
    // read on as input, they would spoil the first face.
    const Mesh m = load_off(head + "3 2 0\n0 0 0\n# between\n1 0 0\n0 1 0 0.5 0.5 0.5 1\n3 0 1 2\n1 2\n");
    EXPECT_EQ(m.vertices.width, 3u);
    EXPECT_EQ(m.vertices(2, 1), 1);
    // The face 0 1 2 is stored as 0 2 1: the first index stays and the others come in reverse. The
    // expected lists in the other tests follow the same rule.
    EXPECT_EQ(indices(m), (std::vector<unsigned int>{3, 0, 2, 1, 1, 2}));
    EXPECT_EQ(m.warnings, "");
  }
  // Colours: three, none, one value; integer colours still times 255.
  Mesh m = load_off("OFF\n" + v3 + "3 0 1 2 0.5 0.25 1\n3 0 1 2\n2 0 1 1\n1 2 255 0 0");
  ASSERT_EQ(m.colours.width, 4u);
  const auto rgb = [&](unsigned int l) { return std::vector<float>(m.colours[l].data, m.colours[l].data + 3); };
  // Components are multiplied by 255: 0.5 gives 127.5 and 0.25 gives 63.75. A component that is
  // left out counts as 0.7, which gives 178.5, so a face with the single value 1 has 255, 178.5,
  // 178.5. An integer 255 becomes 65025.
  EXPECT_EQ(rgb(0), (std::vector<float>{127.5f, 63.75f, 255}));
  EXPECT_EQ(rgb(1), (std::vector<float>{178.5f, 178.5f, 178.5f}));
  EXPECT_EQ(rgb(2), (std::vector<float>{255, 178.5f, 178.5f}));
  EXPECT_EQ(rgb(3), (std::vector<float>{65025, 0, 0}));
  EXPECT_EQ(m.warnings, "");
  // Faces of 1 to 8 vertices split into points, segments, triangles and
  // quadrangles, each with the face's colour.
  m = load_off("OFF\n8 8 0\n" + std::string("0 0 0\n") + "0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n"
               "1 0\n2 0 1\n3 0 1 2\n4 0 1 2 3\n5 0 1 2 3 4 0 1 0\n6 0 1 2 3 4 5\n7 0 1 2 3 4 5 6\n8 0 1 2 3 4 5 6 7\n");
  // Faces of 1 to 4 indices stay whole. Five split into a quadrangle and a triangle, six into two
  // quadrangles, seven into two quadrangles and the triangle 3 2 1, and eight into three
  // quadrangles. That makes 4 + 2 + 2 + 3 + 3 = 14 primitives.
  EXPECT_EQ(indices(m), (std::vector<unsigned int>{1, 0,          2, 0, 1,       3, 0, 2, 1,    4, 0, 3, 2, 1,
                                                   4, 0, 3, 2, 1, 3, 0, 4, 3,    4, 0, 3, 2, 1, 4, 0, 5, 4, 3,
                                                   4, 0, 4, 3, 1, 4, 0, 6, 5, 4, 3, 3, 2, 1,
                                                   4, 0, 3, 2, 1, 4, 0, 5, 4, 3, 4, 0, 7, 6, 5}));
  EXPECT_EQ(m.colours.width, 14u);
  EXPECT_EQ(m.colours[5][1], 255);  // the second primitive of face 5 keeps its colour
  EXPECT_EQ(m.warnings, "");
  // Five-index faces expect two primitives each: no count warning.
  EXPECT_EQ(load_off("OFF\n5 2 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n5 0 1 2 3 4\n5 4 3 2 1 0\n").warnings, "");
  // V = 0: an empty vertex image, faces still read.
  m = load_off("OFF\n0 1 0\n1 5\n");
  EXPECT_TRUE(m.vertices.is_empty());
  // Index 5 is kept although there are no vertices, so the reader does not compare indices with
  // the vertex count; code that uses the primitives has to.
  EXPECT_EQ(indices(m), (std::vector<unsigned int>{1, 5}));
}

TEST(OffReader, FaceWarningsAndRefusals) {
  kelm::Exception_mode_scope quiet(0);
  const std::string v3 = "OFF\n3 3 0\n0 0 0\n1 0 0\n0 1 0\n";
  struct Case {
    std::string faces, warnings;
    std::vector<unsigned int> primitives;
  } cases[] = {
      {"9 0 1 2 0 1 2 0 1 2\n1 0\n1 1\n",
       "Failed to read primitive 1/3 (9 vertices) from file '(FILE*)'.|Only 2/3 primitives read from file '(FILE*)'.|",
       {1, 0, 1, 1}},
      {"0\n1 0\n1 1\n",
       "Failed to read primitive 1/3 (0 vertices) from file '(FILE*)'.|Only 2/3 primitives read from file '(FILE*)'.|",
       {1, 0, 1, 1}},
      // A missing index is taken from the next line.
      {"3 0 1\n2 1 2\n1 0\n", "Only 2/3 primitives read from file '(FILE*)'.|", {3, 0, 2, 1, 1, 0}},
      // A comment ends the faces.
      {"1 0\n# end\n1 1\n1 2\n", "Only 1/3 primitives read from file '(FILE*)'.|", {1, 0}},
      {"1 0\n3 0 x\n1 2\n1 1\n",
       "Failed to read primitive 2/3 from file '(FILE*)'.|",
       {1, 0, 1, 2, 1, 1}},
      // More faces than declared are read.
      {"1 0\n1 1\n1 2\n1 0\n", "Only 4/3 primitives read from file '(FILE*)'.|", {1, 0, 1, 1, 1, 2, 1, 0}},
  };
  // A face with 0 or 9 vertices is reported and the rest of its line dropped, and reading goes on.
  // In "3 0 1" the missing index is the 2 that begins the next line; what remains of that line is
  // dropped, which leaves two primitives. After "3 0 x" three good faces remain, so the count
  // warning does not appear.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.faces);
    const Mesh m = load_off(v3 + k.faces);
    EXPECT_EQ(warning_texts(m.warnings), k.warnings);
    EXPECT_EQ(indices(m), k.primitives);
  }
  // Refused files leave the vertex image and the lists as they were.
  struct Refusal {
    std::string text, error;
  } refusals[] = {
      {"", "OFF header not found in file '(FILE*)'."},
      {"NOFF\n3 1 0\n", "OFF header not found in file '(FILE*)'."},
      {"OFF 3 1 0\n0.5 1 2\n1 0 0\n0 1 0\n",
       "Invalid number of vertices or primitives specified in file '(FILE*)'."},
      {"OFF\n0.5 1 2\n", "Invalid number of vertices or primitives specified in file '(FILE*)'."},
      {"OFF\n3 1 0\n0 0 0\n1 0\n0 1 0\n", "Failed to read vertex 2/3 in file '(FILE*)'."},
      {"OFF\n3 1 0\n0 0 0\n1 0 0\n# no third vertex\n                       ",
       "Failed to read vertex 3/3 in file '(FILE*)'."},
      // Counts that the text cannot hold.
      {"OFF\n1000000000 1 0\n0 0 0\n", "Invalid number of vertices or primitives specified in file '(FILE*)'."},
      {"OFF\n1 4000000000\n0 0 0\n", "Invalid number of vertices or primitives specified in file '(FILE*)'."},
  };
  // Numbers on the header line itself are not used as counts: after "OFF 3 1 0" the next line is
  // taken for them, and its 0.5 is refused. Very large counts are refused by comparison with the
  // length of the text, before memory for them is needed.
  for (const Refusal& k : refusals) {
    SCOPED_TRACE(k.text);
    Mesh kept;
    // The three containers get contents of their own, with two colours against one primitive, so
    // that a reader which clears or resizes one of them before it fails is noticed below.
    kept.vertices.assign(1, 3, 1, 1);
    kept.primitives.assign(1);
    kept.colours.assign(2);
    std::FILE* const f = stream_of(k.text);
    EXPECT_EQ(error_of([&] { kept.vertices.load_off(kept.primitives, kept.colours, f, nullptr); }), k.error);
    std::fclose(f);
    EXPECT_EQ(kept.vertices.width, 1u);
    EXPECT_EQ(kept.primitives.width, 1u);
    EXPECT_EQ(kept.colours.width, 2u);
  }
}

TEST(OffReader, ReadsWhatTheWriterWrites) {
  kelm::Exception_mode_scope quiet(0);
  Kelm<float> v(4, 3, 1, 1, 0);
  // A different coordinate is set in each of three vertices, so swapped axes or a transposed image
  // would show.
  v(1, 0) = 1.5f, v(2, 1) = -2, v(3, 2) = 3;
  KelmList<unsigned int> p;
  p.insert(image_of<unsigned int>(1, 3, 1, 1, {0, 1, 2})).insert(image_of<unsigned int>(1, 4, 1, 1, {0, 1, 2, 3}));
  KelmList<float> c;
  // One colour for two primitives; the second is left without, to see what the writer puts in its
  // place.
  c.insert(image_of<float>(1, 3, 1, 1, {255, 51, 0}));
  const Mesh m = load_off(written([&](std::FILE* f) { v.save_off(p, c, f, nullptr); }));
  EXPECT_EQ(std::vector<float>(m.vertices.data, m.vertices.data + 12), std::vector<float>(v.data, v.data + 12));
  // The order is the one given above, although the reader reverses the indices after the first.
  // The writer has to store them reversed as well; a change to the order in one of the two must be
  // made in the other.
  EXPECT_EQ(indices(m), (std::vector<unsigned int>{3, 0, 1, 2, 4, 0, 1, 2, 3}));
  // Colours go through the text as fractions of 255 and are multiplied again on reading, so a
  // small rounding error is allowed.
  EXPECT_NEAR(m.colours[0][1], 51, 1e-3);
  // The primitive without a colour comes back as 200 and not as the reader's own 178.5, so the
  // writer does write a colour for it.
  EXPECT_NEAR(m.colours[1][0], 200, 1e-3);
  EXPECT_EQ(m.warnings, "");
}

}  // namespace
