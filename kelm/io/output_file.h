// The target of a writer: the caller's stream, the standard output, or a
// named file that is written through a fresh temporary file in its folder
// and renamed over it once the whole file is written. A writer that fails
// part way leaves the old file (or no file) and no temporary file behind.
#pragma once

#include <cstdio>
#include <string>

namespace kelm_library {
namespace kelm {

class Output_file {
 public:
  // file, when given, is the target (never closed). Otherwise filename is
  // opened for writing with mode: "-" and "-.ext" give the standard output,
  // a name that is not a regular file (a device, a pipe) is opened as it
  // stands, any other through a temporary file created exclusively beside
  // it (a symbolic link is replaced at the file it points to). A name that
  // cannot be opened, or names a file that may not be written (mode 0444),
  // raises the KelmIOException of kelm::fopen with the system's reason.
  Output_file(std::FILE* file, const char* filename, const char* mode);
  // Without commit(): a file opened here is closed and its temporary removed.
  ~Output_file();
  Output_file(const Output_file&) = delete;
  Output_file& operator=(const Output_file&) = delete;

  std::FILE* stream() const { return stream_; }
  // The whole file is written: flushes it, closes a file opened here and
  // puts it in the target's place. A write error, a failed close or a failed
  // rename raises KelmIOException naming the file and the system's reason
  // (and the target is left as it was).
  void commit();
  // For a writer whose encoder failed: when the stream had a write error,
  // raises it with the file's name and the system's reason, as commit()
  // would (the target left as it was); else nothing.
  void raise_write_error();

 private:
  std::FILE* stream_;
  bool is_owned_;
  std::string temporary_, target_;
};

}  // namespace kelm
}  // namespace kelm_library
