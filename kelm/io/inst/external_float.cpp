// Outside-program writers of float and double images, and the readers
// (float images and lists only).
#include "kelm/io/inst/external_impl.h"

namespace kelm_library {
KELM_EXTERNAL_WRITERS(KELM_INSTANTIATE_MEMBER, float)
KELM_EXTERNAL_STATICS(KELM_INSTANTIATE_MEMBER, float)
KELM_EXTERNAL_WRITERS(KELM_INSTANTIATE_MEMBER, double)
KELM_EXTERNAL_STATICS(KELM_INSTANTIATE_MEMBER, double)
KELM_EXTERNAL_READERS(KELM_INSTANTIATE_MEMBER, float)
}
