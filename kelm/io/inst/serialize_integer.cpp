// Serialized buffers of the integer pixel types: the writer for all of them,
// the readers of char and unsigned char lists from byte buffers.
#include "kelm/io/serialize_impl.h"

namespace kelm_library {
template Kelm<unsigned char> KelmList<unsigned char>::get_serialize(bool) const;
template Kelm<unsigned char> KelmList<char>::get_serialize(bool) const;
template Kelm<unsigned char> KelmList<unsigned short>::get_serialize(bool) const;
template Kelm<unsigned char> KelmList<short>::get_serialize(bool) const;
template Kelm<unsigned char> KelmList<unsigned int>::get_serialize(bool) const;
template Kelm<unsigned char> KelmList<int>::get_serialize(bool) const;
template Kelm<unsigned char> KelmList<uint64>::get_serialize(bool) const;
template Kelm<unsigned char> KelmList<int64>::get_serialize(bool) const;
template KelmList<char> KelmList<char>::get_unserialize(const Kelm<unsigned char>&);
template KelmList<unsigned char> KelmList<unsigned char>::get_unserialize(const Kelm<unsigned char>&);
}
