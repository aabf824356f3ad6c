// Outside-program writers of unsigned short and short images.
#include "kelm/io/inst/external_impl.h"

namespace kelm_library {
KELM_EXTERNAL_WRITERS(KELM_INSTANTIATE_MEMBER, unsigned short)
KELM_EXTERNAL_STATICS(KELM_INSTANTIATE_MEMBER, unsigned short)
KELM_EXTERNAL_WRITERS(KELM_INSTANTIATE_MEMBER, short)
KELM_EXTERNAL_STATICS(KELM_INSTANTIATE_MEMBER, short)
}
