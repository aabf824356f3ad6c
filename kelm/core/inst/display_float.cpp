// Display members of Kelm<float> and Kelm<double>.
#include "kelm/core/display_impl.h"

namespace kelm_library {
template const Kelm<float>& Kelm<float>::display(const char*, bool, unsigned int*, bool) const;
template const Kelm<double>& Kelm<double>::display(const char*, bool, unsigned int*, bool) const;
}
