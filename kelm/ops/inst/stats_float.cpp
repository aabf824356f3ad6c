// Statistics members of Kelm<float> and Kelm<double>.
#include "kelm/ops/stats_impl.h"

#define KELM_STATS_SEARCHES(T)                                 \
  template T& Kelm<T>::min();                                  \
  template const T& Kelm<T>::min() const;                      \
  template T& Kelm<T>::max();                                  \
  template const T& Kelm<T>::max() const;                      \
  template T& Kelm<T>::min_max(T&);                            \
  template const T& Kelm<T>::min_max(T&) const;

namespace kelm_library {
template Kelm<double> Kelm<float>::get_stats(unsigned int) const;
template double Kelm<float>::variance_mean(unsigned int, double&) const;
template Kelm<double> Kelm<double>::get_stats(unsigned int) const;
template double Kelm<double>::variance_mean(unsigned int, double&) const;
KELM_STATS_SEARCHES(float)
KELM_STATS_SEARCHES(double)
template float& Kelm<float>::max_min(double&);
template const float& Kelm<float>::max_min(double&) const;
template double Kelm<float>::MSE(const Kelm<float>&) const;
}  // namespace kelm_library
