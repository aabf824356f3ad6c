// Saving by name of unsigned short and short images and lists.
#include "kelm/io/dispatch_impl.h"
#include "kelm/io/dispatch_inst.h"
#include "kelm/io/inst_member.h"

namespace kelm_library {
KELM_DISPATCH_WRITERS(KELM_INSTANTIATE_MEMBER, unsigned short)
KELM_DISPATCH_WRITERS(KELM_INSTANTIATE_MEMBER, short)
}
