// The few fields of a DICOM file's own header that the reader through
// medcon needs beside medcon's conversion: medcon inverts MONOCHROME1
// frames about their own range and brings colour to 8 bits, which the
// reader undoes or refuses, and the sizes that medcon allocates for, which
// the reader checks against what the file holds before medcon runs. A walk
// over the elements of the top-level data set up to its pixel data
// (sequences passed over, item by item), every length checked against the
// file's.
#pragma once

#include <cstdint>
#include <string>

namespace kelm_library {
namespace kelm {
namespace formats {
namespace dicom_detail {

struct Header {
  std::string photometric;           // PhotometricInterpretation, trimmed; empty when absent
  unsigned int samples = 1;          // SamplesPerPixel
  unsigned int bits_allocated = 0;   // BitsAllocated, 0 when absent
  unsigned int rows = 0, columns = 0;  // 0 when absent
  std::uint64_t frames = 1;          // NumberOfFrames, 1 when absent (0 when no number)
  bool is_compressed = false;        // a transfer syntax of encapsulated, compressed pixel data
  // The most bytes that the pixel data holds: its length, cut to the file's
  // (the rest of the file for an undefined length); 0 when the data set
  // ends without it, the file's length when the walk could not reach it.
  std::uint64_t data_bytes = 0;
  bool is_read = false;              // the walk reached the pixel data or the end of group 0028
};

// The header of the file; is_read false (the other fields as far as they
// were read) for a file whose elements cannot be walked: damaged lengths, a
// deflated data set, a file that cannot be opened.
Header read_header(const char* filename);

// The bytes that rows x columns x frames x samples of bits_allocated bits
// (1 when absent, which medcon reads all the same) take, rounded up to whole
// bytes; the products checked, the largest value when they cannot be held.
unsigned __int128 pixel_bytes(const Header& h);

}  // namespace dicom_detail
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
