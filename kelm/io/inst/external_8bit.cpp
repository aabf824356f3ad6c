// Outside-program writers of unsigned char and char images.
#include "kelm/io/inst/external_impl.h"

namespace kelm_library {
KELM_EXTERNAL_WRITERS(KELM_INSTANTIATE_MEMBER, unsigned char)
KELM_EXTERNAL_STATICS(KELM_INSTANTIATE_MEMBER, unsigned char)
KELM_EXTERNAL_WRITERS(KELM_INSTANTIATE_MEMBER, char)
KELM_EXTERNAL_STATICS(KELM_INSTANTIATE_MEMBER, char)
}
