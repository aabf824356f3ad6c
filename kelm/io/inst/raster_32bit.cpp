// Raster and text format writers of unsigned int and int images.
#include "kelm/io/formats/ascii_impl.h"
#include "kelm/io/formats/bmp_impl.h"
#include "kelm/io/formats/cpp_source_impl.h"
#include "kelm/io/formats/dlm_impl.h"
#include "kelm/io/formats/pfm_impl.h"
#include "kelm/io/formats/png_impl.h"
#include "kelm/io/formats/pnm_impl.h"
#include "kelm/io/formats/rgb_impl.h"
#include "kelm/io/inst/raster_inst.h"

KELM_INSTANTIATE(KELM_RASTER_32BIT)
