// Source index of the nearest-neighbour resize: target index k of an axis
// resized from old to new values reads source index k * old / new, formed in
// double precision and truncated.
#pragma once

#include <cstdint>

namespace kelm_library {
namespace kelm {

inline std::uint64_t resize_nearest_index(std::uint64_t k, std::uint64_t old_size, std::uint64_t new_size) {
  // The quotient is below old_size (at most 2^32), so the truncation is exact.
  return static_cast<std::uint64_t>(static_cast<double>(k) * static_cast<double>(old_size) /
                                    static_cast<double>(new_size));
}

}  // namespace kelm
}  // namespace kelm_library
