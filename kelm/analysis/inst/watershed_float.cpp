// Watershed member of Kelm<float>.
#include "kelm/analysis/priority_queue_impl.h"
#include "kelm/analysis/watershed_impl.h"

namespace kelm_library {
template Kelm<float>& Kelm<float>::watershed(const Kelm<float>&, bool);
}  // namespace kelm_library
