// The few fields of a DICOM file's own header that the reader through
// medcon needs beside medcon's conversion: medcon inverts MONOCHROME1
// frames about their own range and brings colour to 8 bits, which the
// reader undoes or refuses. A walk over the elements of the top-level data
// set (sequences passed over, item by item), every length checked against
// the file's.
#pragma once

#include <string>

namespace kelm_library {
namespace kelm {
namespace formats {
namespace dicom_detail {

struct Header {
  std::string photometric;           // PhotometricInterpretation, trimmed; empty when absent
  unsigned int samples = 1;          // SamplesPerPixel
  unsigned int bits_allocated = 0;   // BitsAllocated, 0 when absent
  bool is_read = false;              // the walk reached the pixel data or the end of group 0028
};

// The header of the file; is_read false (the other fields as far as they
// were read) for a file whose elements cannot be walked: damaged lengths, a
// deflated data set, a file that cannot be opened.
Header read_header(const char* filename);

}  // namespace dicom_detail
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
