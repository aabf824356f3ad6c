// Raw value files of float and double images.
#include "kelm/io/raw_files_impl.h"
#include "kelm/io/inst/raw_files_inst.h"

KELM_INSTANTIATE(KELM_RAW_FILES_FLOAT)
