// Camera raw files through dcraw: the camera's white balance, linear 16-bit
// PNM on dcraw's standard output. Included only by instantiation units.
#pragma once

#include "kelm/io/external.h"
#include "kelm/io/tool_paths.h"

namespace kelm_library {

template<typename T>
Kelm<T>& Kelm<T>::load_dcraw_external(const char* filename) {
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "load_dcraw_external(): Specified filename is (null).",
                                KELM_INSTANCE_ARGS);
  kelm::external::check_readable(filename);
  kelm::Command command(kelm::dcraw_path());
  command.add("-w").add("-4").add("-c").add_file(filename);
  Kelm<float> res;
  std::string reason;
  const bool is_read = kelm::external::read_pnm_output(command, res, &reason);
  // dcraw begins its reason with the file's name, which the message gives.
  const std::string named = std::string(filename) + ": ";
  if (!reason.compare(0, named.size(), named)) reason.erase(0, named.size());
  if (!is_read)
    throw KelmIOException(KELM_INSTANCE "load_dcraw_external(): Failed to load file '%s'%s", KELM_INSTANCE_ARGS,
                          filename, kelm::external::program_failure(command, "dcraw", "dcraw", reason).c_str());
  res.move_to(*this);
  return *this;
}

}  // namespace kelm_library
