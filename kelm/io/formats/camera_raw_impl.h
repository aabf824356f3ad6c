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
  if (!kelm::external::read_pnm_output(command, res))
    throw KelmIOException(KELM_INSTANCE "load_dcraw_external(): Failed to load file '%s' with external command "
                                        "'dcraw'.",
                          KELM_INSTANCE_ARGS, filename);
  res.move_to(*this);
  return *this;
}

}  // namespace kelm_library
