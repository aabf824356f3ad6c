// Outside-program writers of unsigned int and int images.
#include "kelm/io/inst/external_impl.h"

namespace kelm_library {
KELM_EXTERNAL_WRITERS(KELM_INSTANTIATE_MEMBER, unsigned int)
KELM_EXTERNAL_STATICS(KELM_INSTANTIATE_MEMBER, unsigned int)
KELM_EXTERNAL_WRITERS(KELM_INSTANTIATE_MEMBER, int)
KELM_EXTERNAL_STATICS(KELM_INSTANTIATE_MEMBER, int)
}
