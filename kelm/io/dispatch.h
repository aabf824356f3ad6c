// The walk of the format table behind the loading by name of float images
// and lists (the members Kelm<float>::load and KelmList<float>::load, which
// add the downloads and their own messages), and the pieces that the saving
// by name shares with them.
#pragma once

#include <string>

#include "kelm/core/list.h"
#include "kelm/io/download.h"

namespace kelm_library {
namespace kelm {
namespace formats {

enum Load_status {
  load_done,
  load_open_failed,    // the file cannot be opened
  load_unrecognized,   // no reader took it
  load_not_available,  // a reader that would take it is not available yet (its format in 'format')
  load_refused,        // the reader of the file's format (by extension or content) refused it: its
                       // message in 'format'
};

// Reads the named file into img: the reader of its extension, else the one
// its content names, else the catch-all reader. Quiet throughout; only
// exceptions other than KelmIOException leave it. img is changed only when
// the result is load_done. format receives the word of a format whose
// reader is not available, or the message of the reader that refused the
// file (the content's reader before the extension's). A standard-input
// name has no content stage.
Load_status load_image(Kelm<float>& img, const char* filename, std::string& format);
// The same for a list: the list readers of the multi-image formats (by
// extension, or for a GIF or TIFF content), else the file as one image.
Load_status load_list(KelmList<float>& list, const char* filename, std::string& format);

// Does the name begin with "http://" or "https://" (any case)?
bool is_url(const char* filename);
// Is the name "-" or does it begin with "-."?
bool is_standard_stream(const char* filename);

// A downloaded copy of a URL in the private temporary folder, removed when
// the object goes.
class Downloaded_file {
 public:
  // options, when given, are handed to kelm::load_network.
  explicit Downloaded_file(const char* url, const Download_options* options = nullptr);
  ~Downloaded_file();
  Downloaded_file(const Downloaded_file&) = delete;
  Downloaded_file& operator=(const Downloaded_file&) = delete;
  const char* name() const { return name_; }

 private:
  char name_[256];
};

// filename with "_" and number (at least digits digits) before the
// extension of its last path component; KelmArgumentException when the
// result would not fit in 1024 characters.
std::string numbered_name(const char* filename, int number, unsigned int digits);

// The extension in lower case (for messages).
std::string lower_case(const char* text);

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
