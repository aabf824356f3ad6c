// Discard members of Kelm<float>.
#include "kelm/geometry/discard_impl.h"

namespace kelm_library {
// Instantiates the discard overloads for float. The forms taking a char exist as a copy and in
// place, those taking a string only as a copy.
template Kelm<float> Kelm<float>::get_discard(char) const;
template Kelm<float>& Kelm<float>::discard(char);
template Kelm<float> Kelm<float>::get_discard(const Kelm<float>&, char) const;
template Kelm<float>& Kelm<float>::discard(const Kelm<float>&, char);
template Kelm<float> Kelm<float>::get_discard(const char*) const;
template Kelm<float> Kelm<float>::get_discard(const Kelm<float>&, const char*) const;
}  // namespace kelm_library
