// Statistics members of Kelm<unsigned int>.
#include "kelm/ops/stats_impl.h"

namespace kelm_library {
template Kelm<double> Kelm<unsigned int>::get_stats(unsigned int) const;
template double Kelm<unsigned int>::variance_mean(unsigned int, double&) const;
template Kelm<char> Kelm<unsigned int>::value_string(char, unsigned int, const char*) const;
}  // namespace kelm_library
