// Raw value files of the integer pixel types.
#include "kelm/io/raw_files_impl.h"
#include "kelm/io/inst/raw_files_inst.h"

KELM_INSTANTIATE(KELM_RAW_FILES_INTEGER)
