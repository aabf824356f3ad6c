// Download of a URL into a new temporary file through curl, else wget (with
// an attempt to gunzip what wget fetched).
#pragma once

#include "kelm/core/types.h"

namespace kelm_library {
namespace kelm {

struct Download_options {
  // For text that will run as commands (filter definitions, command files):
  // HTTPS only, redirections included; an "http://" URL is refused.
  bool is_https_only = false;
  // Certificate authorities to trust in place of the system's (a PEM file
  // given to curl as --cacert and to wget as --ca-certificate), or null.
  const char* ca_file = nullptr;
  // Largest document accepted, in bytes (after decompression); a longer one
  // fails the download.
  uint64 max_size = 1ULL << 30;
};

// Downloads url ("http://" or "https://", any case) into a new file of the
// private temporary folder, named by 8 random characters and the URL's
// extension, and writes that name into filename_local (at most 256
// characters with the terminating zero), which is returned. The file then
// belongs to the caller, who removes it. timeout (seconds, 0 for none) is
// handed to the programs; referer, when not null, is sent as the HTTP
// referer; try_fallback has no effect. A failed or empty download leaves no
// file and raises KelmIOException; a null url or filename_local raises
// KelmArgumentException.
char* load_network(const char* url, char* filename_local, unsigned int timeout = 0, bool try_fallback = false,
                   const char* referer = nullptr, const Download_options* options = nullptr);

}  // namespace kelm
}  // namespace kelm_library
