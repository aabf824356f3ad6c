// Split members of Kelm<float> and Kelm<double>.
#include "kelm/geometry/split_impl.h"

namespace kelm_library {
template KelmList<float> Kelm<float>::get_split(char, int) const;
template KelmList<double> Kelm<double>::get_split(char, int) const;
template KelmList<float> Kelm<float>::get_split(const Kelm<float>&, char, bool) const;
template KelmList<float> Kelm<float>::get_split(const Kelm<char>&, char, bool) const;
}  // namespace kelm_library
