// Writers of the volume formats (Analyze, INRIMAGE-4, Pandore, YUV) for
// unsigned short and short images.
#include "kelm/io/formats/analyze_impl.h"
#include "kelm/io/formats/inrimage_impl.h"
#include "kelm/io/formats/off_impl.h"
#include "kelm/io/formats/pandore_impl.h"
#include "kelm/io/formats/parrec_impl.h"
#include "kelm/io/formats/yuv_impl.h"
#include "kelm/io/inst/volume_inst.h"

KELM_INSTANTIATE(KELM_VOLUME_16BIT)
