// Core members of Kelm<void*> and KelmList<void*>: pointer records of the
// interpreter's registries.
#include "kelm/core/image_views_impl.h"
#include "kelm/core/list_impl.h"

namespace kelm_library {
template struct Kelm<void*>;
template struct KelmList<void*>;
}
