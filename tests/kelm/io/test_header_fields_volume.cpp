// One header field out of range, for the volume and scientific readers
// (Analyze and NIfTI, INRIMAGE-4, Pandore, PAR/REC, OFF) and the native
// list files: from a file each reader takes, one field changed per case,
// refused with its whole message. YUV files have no header: their sizes
// are the caller's (test_volume_readers.cpp checks those arguments).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kelm/core/list.h"
#include "tests/kelm/io/header_fields.h"
#include "tests/kelm/io/volume_helpers.h"

using namespace kelm_library;
using kelm_test::Analyze_fields;
using kelm_test::Field_case;
using kelm_test::le32;

namespace {

// A list of one image holding 42.
KelmList<float> marked_list() {
  KelmList<float> list(1);
  // Starting content for the two list readers below, PAR/REC and the native format: both tests
  // pass this function itself to check_fields, uncalled, where the image readers pass
  // marked_image.
  list[0] = kelm_test::marked_image();
  return list;
}

// --- Analyze and NIfTI ------------------------------------------------------

// One file (.nii): a 352-byte header, then a 2 x 2 image of bytes.
template<typename F> std::string nii(F change, const std::string& data = std::string("\x01\x02\x03\x04", 4)) {
  // The starting point is a file whose parts agree: offset 352 puts the data right after the
  // 352-byte header, and 2 x 2 values of one byte need exactly the four default bytes, 356 in all.
  Analyze_fields f;
  f.w = f.h = 2;
  f.size = 352;
  f.offset = 352;
  // Runs after the defaults are set, so a case can override any of them, sizes and offset
  // included. The data stays at four bytes unless the caller passes its own, so a larger size
  // alone makes the file too short.
  change(f);
  return kelm_test::analyze_header(f) + data;
}

TEST(HeaderFields, Analyze) {
  kelm_test::Scratch scratch;
  const std::string path = scratch.file("fields.nii");
  // in_file has no closing full stop because the datatype messages end without one; the cases
  // whose message has one append it themselves.
  const std::string in_file = " in file '" + path + "'", short_data = "File '" + path + "' holds less data than its "
                                                                                       "header announces.";
  // The sizes 65535 are the largest 16-bit values, and their product, just under 2^64, still fits
  // 64 bits: that case is about the size limit, not about a wrapped product. Short data is reached
  // in three ways: an offset of 1000000 in a file of 356 bytes, a width of 3 (3 x 2 = 6 bytes
  // wanted, 4 there), and two bytes a value (2 x 2 x 2 = 8 wanted).
  const std::vector<Field_case> cases = {
    { "header length 0", nii([](Analyze_fields& f) { f.length = 0; }), "Invalid zero-size header" + in_file + "." },
    { "header length 347", nii([](Analyze_fields& f) { f.length = 347; }), "Invalid header size 347" + in_file + "." },
    // 4096 and more: the other byte order, 4096 read as 1048576.
    { "header length 4096", nii([](Analyze_fields& f) { f.length = 4096; }),
      "Invalid header size 1048576" + in_file + "." },
    { "datatype 512", nii([](Analyze_fields& f) { f.code = 512; }), "Unable to load datatype 512" + in_file },
    { "datatype 32", nii([](Analyze_fields& f) { f.code = 32; }), "Unable to load datatype 32" + in_file },
    { "sizes beyond the size limit", nii([](Analyze_fields& f) { f.w = f.h = f.d = f.s = 65535; }),
      "Image dimensions (65535,65535,65535,65535)" + in_file + " exceed the size limit." },
    { "data offset -4", nii([](Analyze_fields& f) { f.offset = -4; }), "Invalid data offset -4" + in_file + "." },
    { "data offset 2^32", nii([](Analyze_fields& f) { f.offset = 4294967296.0f; }),
      "Invalid data offset 4.29497e+09" + in_file + "." },
    { "data offset beyond the file", nii([](Analyze_fields& f) { f.offset = 1e6f; }), short_data },
    { "width beyond the data", nii([](Analyze_fields& f) { f.w = 3; }), short_data },
    { "datatype 4: two bytes a value", nii([](Analyze_fields& f) { f.code = 4, f.bits = 16; }), short_data },
  };
  // The change that does nothing gives the untouched 2 x 2 file, the one each case above departs
  // from.
  kelm_test::check_fields(path, "load_analyze", nii([](Analyze_fields&) {}), cases, kelm_test::marked_image,
                          [](Kelm<float>& img, const std::string& p) { img.load_analyze(nullptr, p.c_str()); });
}

// --- INRIMAGE-4 --------------------------------------------------------------

// A 2 x 2 image of bytes under the given header lines (XDIM first).
std::string inr(const std::string& lines, const std::string& data = std::string("\x01\x02\x03\x04", 4)) {
  // The closing "##}" is appended directly, so lines must end with a newline. The opening line is
  // 14 characters long with its newline, a length the "magic" case relies on when it cuts that
  // line off and puts another in its place.
  return "#INRIMAGE-4#{\n" + lines + "##}\n" + data;
}
// Kept in three pieces, each ending with a newline, so that a case can drop or replace one group
// of keys and join the others unchanged.
const std::string inr_sizes = "XDIM=2\nYDIM=2\nZDIM=1\nVDIM=1\n", inr_type = "TYPE=unsigned fixed\nPIXSIZE=8 bits\n",
                  inr_cpu = "CPU=decm\n";

TEST(HeaderFields, Inrimage) {
  kelm_test::Scratch scratch;
  const std::string path = scratch.file("fields.inr");
  const std::string in_file = " in file '" + path + "'", unknown = "Unknown pixel type defined" + in_file + ".";
  // For the refusals whose message does not name the file. The other cases are written as plain
  // braces and have the path in their text, so a new case must be put in the right group.
  const auto plain = [](const char* field, const std::string& bytes, const std::string& text) {
    Field_case c{ field, bytes, text };
    c.is_plain = true;
    return c;
  };
  // Sizes in the messages come as XDIM, YDIM, ZDIM, VDIM. 4294967294 is 2^32 - 2 and so reads as
  // -2, in the last place for VDIM. 100000 x 100000 x 1000 is 10^13 values. YDIM=3 wants 2 x 3 = 6
  // bytes where the file has 4. The three "unknown" cases use a type or a pixel size that is well
  // formed but makes no supported pair.
  const std::vector<Field_case> cases = {
    plain("magic", "#INRIMAGE-3#{\n" + inr(inr_sizes + inr_type + inr_cpu).substr(14), "INRIMAGE-4 header not found."),
    // A size is the digits after the key ("XDIM=-1" is 1), read as an int:
    // 2^32 - 1 is -1.
    plain("XDIM 4294967295", inr("XDIM=4294967295\nYDIM=2\nZDIM=1\nVDIM=1\n" + inr_type + inr_cpu),
          "Invalid dimensions (-1,2,1,1) defined in header."),
    plain("VDIM 4294967294", inr("XDIM=2\nYDIM=2\nZDIM=1\nVDIM=4294967294\n" + inr_type + inr_cpu),
          "Invalid dimensions (2,2,1,-2) defined in header."),
    plain("TYPE strange", inr(inr_sizes + "TYPE=strange\nPIXSIZE=8 bits\n" + inr_cpu),
          "Invalid pixel type 'strange' defined in header."),
    plain("no TYPE", inr(inr_sizes + "PIXSIZE=8 bits\n" + inr_cpu), "Incomplete pixel type defined in header."),
    plain("no PIXSIZE", inr(inr_sizes + "TYPE=unsigned fixed\n" + inr_cpu),
          "Incomplete PIXSIZE field defined in header."),
    plain("no CPU", inr(inr_sizes + inr_type), "Big/Little Endian coding type undefined in header."),
    { "PIXSIZE 12 bits", inr(inr_sizes + "TYPE=unsigned fixed\nPIXSIZE=12 bits\n" + inr_cpu), unknown },
    { "float of 8 bits", inr(inr_sizes + "TYPE=float\nPIXSIZE=8 bits\n" + inr_cpu), unknown },
    { "TYPE packed", inr(inr_sizes + "TYPE=packed\nPIXSIZE=8 bits\n" + inr_cpu), unknown },
    { "sizes beyond the size limit", inr("XDIM=100000\nYDIM=100000\nZDIM=1000\nVDIM=1\n" + inr_type + inr_cpu),
      "Image dimensions (100000,100000,1000,1)" + in_file + " exceed the size limit." },
    { "YDIM beyond the data", inr("XDIM=2\nYDIM=3\nZDIM=1\nVDIM=1\n" + inr_type + inr_cpu),
      "File '" + path + "' holds less data than its header announces." },
  };
  kelm_test::check_fields(path, "load_inr", inr(inr_sizes + inr_type + inr_cpu), cases, kelm_test::marked_image,
                          [](Kelm<float>& img, const std::string& p) { img.load_inr(nullptr, p.c_str()); });
}

// --- Pandore -----------------------------------------------------------------

// A Pandore file: magic, object id, 20 bytes of identity and date, the
// dimension words, the data.
std::string pandore_file(const std::string& magic, std::uint32_t id, std::initializer_list<std::uint32_t> words,
                         const std::string& data) {
  // The magic is filled up with zero bytes to 12, so it may not be longer than that: the unsigned
  // subtraction would wrap. "PANDORE04" has 9 characters and gets 3. The dimension words then
  // start at byte 12 + 4 + 20 = 36.
  std::string b = magic + std::string(12 - magic.size(), '\0') + le32(id) + std::string(20, '\0');
  for (const std::uint32_t w : words) b += le32(w);
  return b + data;
}

TEST(HeaderFields, Pandore) {
  kelm_test::Scratch scratch;
  const std::string path = scratch.file("fields.pan");
  const std::string data("\x01\x02\x03\x04", 4), in_file = " in file '" + path + "'";
  // Id 5: a 2D image of bytes; its words: bands, height, width.
  const auto id = [&](std::uint32_t i) {
    // Sizes and data stay those of the accepted file, so the id alone can cause the refusal, and
    // the expected text is built from the same number.
    return Field_case{ "id " + std::to_string(i), pandore_file("PANDORE04", i, { 1, 2, 2 }, data),
                       "Unable to load data with ID_type " + std::to_string(i) + in_file + "." };
  };
  // The words go height before width, the messages width first: { 1, 65536, 65537 } is reported as
  // (65537,65536,1,1). That product is 2^32 + 65536, which 32 bits would cut down to 65536. A
  // width of 3 wants 2 x 3 = 6 bytes where there are 4.
  const std::vector<Field_case> cases = {
    { "magic", pandore_file("PANDORX04", 5, { 1, 2, 2 }, data), "PANDORE header not found" + in_file + "." },
    id(0), id(1), id(14), id(15), id(37), id(255),
    { "width and height beyond the size limit", pandore_file("PANDORE04", 5, { 1, 65536, 65537 }, data),
      "Image dimensions (65537,65536,1,1)" + in_file + " exceed the size limit." },
    { "width beyond the data", pandore_file("PANDORE04", 5, { 1, 2, 3 }, data),
      "File '" + path + "' holds less data than its header announces." },
  };
  kelm_test::check_fields(path, "load_pandore", pandore_file("PANDORE04", 5, { 1, 2, 2 }, data), cases,
                          kelm_test::marked_image,
                          [](Kelm<float>& img, const std::string& p) { img.load_pandore(nullptr, p.c_str()); });
}

// --- PAR/REC -----------------------------------------------------------------

// A slice line: number, pixel size, width, height (the other fields 0, the
// scaling 0, 1, 1).
std::string slice_line(unsigned int number, unsigned int bits, unsigned int w, unsigned int h) {
  char line[128];
  // Fourteen fields: the number is the first, the pixel size the eighth, width and height the
  // tenth and eleventh. Four 32-bit numbers of at most 10 digits and the fixed text take at most
  // 64 characters, so the buffer of 128 never cuts a line.
  std::snprintf(line, sizeof line, "%u 0 0 0 0 0 0 %u 0 %u %u 0 1 1\n", number, bits, w, h);
  return line;
}
// Each PAR file below starts with these lines, the accepted one too, so a refusal comes from what
// follows them.
const std::string par_head = "# a PAR file\n. Patient name : x\n\n";

TEST(HeaderFields, ParRec) {
  kelm_test::Scratch scratch;
  // load_parrec is given the .par path only, so the REC file has to lie beside it under the same
  // base name.
  const std::string path = scratch.file("fields.par"), rec = scratch.file("fields.rec");
  // Written once and left alone: the cases change the PAR text, never the samples.
  kelm_test::write_bytes(rec, std::string(8, '\x05'));  // two slices of 2 x 2 bytes
  const std::string in_file = " in file '" + path + "'", too_large = in_file + " exceeds the size limit.";
  const std::string one = slice_line(1, 8, 2, 2), two = slice_line(2, 8, 2, 2);
  // A slice of 70000 x 70000 is 4.9 x 10^9 values, more than 2^32. In the crossed cases the slices
  // themselves are small: 3000 x 1 and 1 x 3000 hold 6000 values together, eight times that is
  // 48000, yet their volume of 3000 x 3000 x 2 has 18000000. A height of 3 in the second slice
  // wants 4 + 6 = 10 bytes of the 8 in the REC file.
  const std::vector<Field_case> cases = {
    { "no slice line", par_head + "1 2 3\n", "Failed to recognize valid PAR-REC data" + in_file + "." },
    { "pixel size 12", par_head + one + slice_line(2, 12, 2, 2), "Unsupported 12-bits pixel type for file '" + path +
                                                                     "'." },
    { "slice beyond the size limit", par_head + one + slice_line(2, 8, 70000, 70000),
      "Slice size (70000,70000)" + too_large },
    { "slice number 5 of 2", par_head + one + slice_line(5, 8, 2, 2),
      "File '" + path + "' numbers a slice 5, beyond the 2 slices it lists." },
    // Crossed sizes: a volume of both widths and both heights.
    { "volume beyond the size limit", par_head + slice_line(1, 8, 70000, 1) + slice_line(2, 8, 1, 70000),
      "Volume size (70000,70000,2)" + too_large },
    { "volume beyond eight times its slices", par_head + slice_line(1, 8, 3000, 1) + slice_line(2, 8, 1, 3000),
      "Volume size (3000,3000,2)" + too_large },
    { "every slice numbered 0", par_head + slice_line(0, 8, 2, 2) + slice_line(0, 8, 2, 2),
      "Failed to recognize valid PAR-REC data" + in_file + "." },
    { "slice height beyond the REC file", par_head + one + slice_line(2, 8, 2, 3),
      "File '" + rec + "' holds less data than file '" + path + "' announces." },
  };
  kelm_test::check_fields(path, "load_parrec", par_head + one + two, cases, marked_list,
                          [](KelmList<float>& list, const std::string& p) { list.load_parrec(p.c_str()); });
}

// --- OFF ---------------------------------------------------------------------

TEST(HeaderFields, Off) {
  kelm_test::Scratch scratch;
  const std::string path = scratch.file("fields.off");
  // One triangle: the face line gives its number of corners, then their indices, counted from 0.
  const std::string vertices = "0 0 0\n1 0 0\n0 1 0\n", face = "3 0 1 2\n";
  const std::string counts = "Invalid number of vertices or primitives specified in file '" + path + "'.";
  // 4000000000 fits an unsigned 32-bit integer but not a signed one, whose largest value is
  // 2147483647. Bad counts share one message, whichever of the two is wrong; a count that is valid
  // but too high is noticed only while the vertices are read, and so names the vertex.
  const std::vector<Field_case> cases = {
    { "header word", "OFX\n3 1 0\n" + vertices + face, "OFF header not found in file '" + path + "'." },
    { "counts that are no numbers", "OFF\nthree one\n" + vertices + face, counts },
    { "vertex count 4000000000", "OFF\n4000000000 1 0\n" + vertices + face, counts },
    { "face count 4000000000", "OFF\n3 4000000000 0\n" + vertices + face, counts },
    { "vertex count -3", "OFF\n-3 1 0\n" + vertices + face, counts },
    // Five vertices: the face line is read as the fourth.
    { "vertex count 5 of 3", "OFF\n5 1 0\n" + vertices + face,
      "Failed to read vertex 5/5 in file '" + path + "'." },
  };
  // load_off takes these two lists besides the image. They live outside the function below, which
  // captures them by reference, so all its calls share them.
  KelmList<unsigned int> primitives;
  KelmList<float> colours;
  kelm_test::check_fields(path, "load_off", "OFF\n3 1 0\n" + vertices + face, cases, kelm_test::marked_image,
                          [&](Kelm<float>& img, const std::string& p) {
                            img.load_off(primitives, colours, nullptr, p.c_str());
                          });
}

// --- Native list files --------------------------------------------------------

TEST(HeaderFields, NativeList) {
  kelm_test::Scratch scratch;
  const std::string path = scratch.file("fields.kelm");
  // Sizes follow from 4-byte floats: 2 x 2 values are 16 plain bytes, 2 x 1 values are 8 bytes
  // before compression.
  const std::string plain(16, '\0'), packed = kelm_test::deflate(std::string(8, '\0'));
  const std::string csize = std::to_string(packed.size()), in_file = " in file '" + path + "'";
  // Two images: 2 x 2 plain, then 2 x 1 compressed.
  const auto list = [&](const std::string& header, const std::string& first, const std::string& second) {
    // The data bytes are the same in each case; only the three text lines vary. No newline follows
    // the plain data, so the second size line starts right at its 17th byte.
    return header + "\n" + first + "\n" + plain + second + "\n" + packed;
  };
  // The "#" and a byte count after the sizes mark an image as compressed; the first image has none
  // and is read as plain values.
  const std::string header = "2 float little_endian", first = "2 2 1 1", second = "2 1 1 1 #" + csize;
  // Sizes that are not given show as 0 in the message, and images are numbered from 0, so a third
  // image that is not there is image 2. 2 x 2 x 1 x 100 floats want 1600 bytes. 65536 to the
  // fourth power is 2^64, which wraps to 0 in 64 bits and would pass for an empty image. 1000 x
  // 1000 x 1000 floats are 4 GB, while the compressed bytes inflate to 8.
  const std::vector<Field_case> cases = {
    { "no count", list("float little_endian", first, second), "Kelm header not found" + in_file + "." },
    { "pixel type quaternion", list("2 quaternion little_endian", first, second),
      "Unsupported pixel type 'quaternion' for file '" + path + "'." },
    { "three sizes", list(header, "2 2 1", second), "Invalid specified size (2,2,1,0) of image 0" + in_file + "." },
    { "count 3 of 2", list("3 float little_endian", first, second),
      "Invalid specified size (0,0,0,0) of image 2" + in_file + "." },
    { "sizes beyond the file", list(header, "2 2 1 100", second),
      "Truncated data for image 0 (2,2,1,100)" + in_file + "." },
    { "sizes whose product overflows", list(header, "65536 65536 65536 65536", second),
      "Truncated data for image 0 (65536,65536,65536,65536)" + in_file + "." },
    { "compressed length beyond the file", list(header, first, "2 1 1 1 #1000"),
      "Truncated data for image 1 (2,1,1,1)" + in_file + "." },
    { "compressed length 0", list(header, first, "2 1 1 1 #0"),
      "Failed to decompress data of image 1 (2,1,1,1)" + in_file + "." },
    { "sizes beyond what the compressed length inflates to", list(header, first, "1000 1000 1000 1 #" + csize),
      "Failed to decompress data of image 1 (1000,1000,1000,1)" + in_file + "." },
  };
  // The reader empties the list before it reads the images.
  kelm_test::check_fields(
      path, "load_kelm", list(header, first, second), cases, marked_list,
      [](KelmList<float>& l, const std::string& p) { l.load_kelm(nullptr, p.c_str()); }, false);
}

}  // namespace
