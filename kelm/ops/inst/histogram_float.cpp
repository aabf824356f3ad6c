// Histogram, equalization and quantization members of Kelm<float>.
#include "kelm/ops/histogram_impl.h"

namespace kelm_library {
template Kelm<uint64> Kelm<float>::get_histogram(unsigned int, const float&, const float&) const;
template Kelm<float>& Kelm<float>::equalize(unsigned int, const float&, const float&);
template Kelm<float>& Kelm<float>::quantize(unsigned int, bool);
}  // namespace kelm_library
