// Serialized buffers of float and double lists, and the readers of float
// lists from float and byte buffers.
#include "kelm/io/serialize_impl.h"

namespace kelm_library {
template Kelm<unsigned char> KelmList<float>::get_serialize(bool) const;
template Kelm<unsigned char> KelmList<double>::get_serialize(bool) const;
template KelmList<float> KelmList<float>::get_unserialize(const Kelm<float>&);
template KelmList<float> KelmList<float>::get_unserialize(const Kelm<unsigned char>&);
}
