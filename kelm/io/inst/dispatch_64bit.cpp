// Saving by name of uint64 and int64 images and lists.
#include "kelm/io/dispatch_impl.h"
#include "kelm/io/dispatch_inst.h"
#include "kelm/io/inst_member.h"

namespace kelm_library {
KELM_DISPATCH_WRITERS(KELM_INSTANTIATE_MEMBER, uint64)
KELM_DISPATCH_WRITERS(KELM_INSTANTIATE_MEMBER, int64)
}
