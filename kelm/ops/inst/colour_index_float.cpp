// Colour indexing and mapping of Kelm<float>.
#include "kelm/ops/colour_index_impl.h"

namespace kelm_library {
// Explicitly instantiates the float indexing and mapping members from the definitions in
// colour_index_impl.h, so callers that see only declarations can link.
template Kelm<float> Kelm<float>::get_index(const Kelm<float>&, float, bool) const;
template Kelm<float>& Kelm<float>::index(const Kelm<float>&, float, bool);
template Kelm<float> Kelm<float>::get_map(const Kelm<float>&, unsigned int) const;
template Kelm<float>& Kelm<float>::map(const Kelm<float>&, unsigned int);
}  // namespace kelm_library
