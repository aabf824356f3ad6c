// Format detection by content: the format of a file told from its first 512
// bytes, by the content tests of the format table's rows.
#pragma once

#include <cstdio>

namespace kelm_library {
namespace kelm {

// The word of the format whose content test the first 512 bytes of the file
// pass ("png", "bmp", "pnm", ...; the rows' names), or null. With a stream,
// the bytes are read from the start of the file and the stream is left open
// after them; otherwise filename is opened and closed again (a file that
// cannot be opened gives null). Nothing is printed meanwhile. Both null:
// KelmArgumentException; a name that is a folder: the raw reader's
// KelmArgumentException.
const char* ftype(std::FILE* file, const char* filename);

}  // namespace kelm
}  // namespace kelm_library
