// The memory a process can get, against which requests whose total size is
// known beforehand (an image, a list of many copies) are checked before
// anything is allocated: a request that can never be met fails at once with
// the allocation error, instead of once the memory has run out.
#pragma once

#include "kelm/core/types.h"

namespace kelm_library {
namespace kelm {

// Bytes the process can hold at most: the smaller of its address-space
// limit, when one is set, and the machine's physical memory; the largest
// value when neither is known.
uint64 memory_limit();

// Could a request of this many bytes be met at all? Requests below 16 MiB
// always pass (they are not worth the system calls).
bool fits_in_memory(uint64 bytes);

}  // namespace kelm
}  // namespace kelm_library
