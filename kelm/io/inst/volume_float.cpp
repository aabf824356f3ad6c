// Volume and mesh formats for float and double images: the writers of both,
// and the readers (Analyze, INRIMAGE-4, Pandore, PAR/REC, YUV) and the OFF
// files of float.
#include "kelm/io/formats/analyze_impl.h"
#include "kelm/io/formats/inrimage_impl.h"
#include "kelm/io/formats/off_impl.h"
#include "kelm/io/formats/pandore_impl.h"
#include "kelm/io/formats/parrec_impl.h"
#include "kelm/io/formats/yuv_impl.h"
#include "kelm/io/inst/volume_inst.h"

KELM_INSTANTIATE(KELM_VOLUME_FLOAT)
