// Statistics members of Kelm<float> and Kelm<double>.
#include "kelm/ops/stats_impl.h"

namespace kelm_library {
template Kelm<double> Kelm<float>::get_stats(unsigned int) const;
template double Kelm<float>::variance_mean(unsigned int, double&) const;
template Kelm<double> Kelm<double>::get_stats(unsigned int) const;
template double Kelm<double>::variance_mean(unsigned int, double&) const;
}
