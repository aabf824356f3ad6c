// libFuzzer target for the serialized-buffer readers: any bytes either read
// as a list or fail with the library's exception; never a crash, a read past
// the buffer, uninitialised values or an allocation the bytes cannot back.
// Each input is read by the char and unsigned char readers as bytes, and by
// the float reader both one byte per element and as float elements.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kelm/core/list.h"

using namespace kelm_library;

namespace {

// Touches every value, so that the sanitizers see any value left unset.
template<typename T> unsigned int checksum(const KelmList<T>& list) {
  unsigned int sum = 0;
  for (unsigned int l = 0; l < list.width; ++l)
    for (std::uint64_t k = 0; k < list[l].size(); ++k) {
      unsigned char b[sizeof(T)];
      std::memcpy(b, list[l].data + k, sizeof(T));
      for (unsigned char c : b) sum = sum * 31 + c;
    }
  return sum;
}

volatile unsigned int sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!size) return 0;
  kelm::Exception_mode_scope quiet(0);
  const Kelm<unsigned char> bytes(data, 1, static_cast<unsigned int>(size), 1, 1, true);
  try {
    sink = checksum(KelmList<char>::get_unserialize(bytes));
  } catch (const KelmException&) {
  }
  try {
    sink = checksum(KelmList<unsigned char>::get_unserialize(bytes));
  } catch (const KelmException&) {
  }
  try {
    Kelm<float> elements(1, static_cast<unsigned int>(size), 1, 1);
    for (std::size_t k = 0; k < size; ++k) elements[k] = data[k];
    sink = checksum(KelmList<float>::get_unserialize(elements));
  } catch (const KelmException&) {
  }
  // The same bytes as float elements after a text header taken from the
  // input's first line.
  try {
    const std::size_t head = strnlen(reinterpret_cast<const char*>(data), size) < size
                                 ? strnlen(reinterpret_cast<const char*>(data), size) : size;
    const std::size_t nf = (size - head) / sizeof(float);
    Kelm<float> mixed(1, static_cast<unsigned int>(head + nf), 1, 1);
    for (std::size_t k = 0; k < head; ++k) mixed[k] = data[k] == 0 ? 10.0f : data[k];
    if (nf) std::memcpy(mixed.data + head, data + head, nf * sizeof(float));
    sink = checksum(KelmList<float>::get_unserialize(mixed));
  } catch (const KelmException&) {
  }
  return 0;
}
