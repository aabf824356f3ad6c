// Saving by name of float and double images and lists, and the loading by
// name (float images and lists only).
#include "kelm/io/dispatch_impl.h"
#include "kelm/io/dispatch_inst.h"
#include "kelm/io/inst_member.h"

namespace kelm_library {
KELM_DISPATCH_WRITERS(KELM_INSTANTIATE_MEMBER, float)
KELM_DISPATCH_WRITERS(KELM_INSTANTIATE_MEMBER, double)
KELM_DISPATCH_READERS(KELM_INSTANTIATE_MEMBER, float)
}
