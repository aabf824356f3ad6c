// A hint to the system for the large buffers of images: backed by huge
// pages, a buffer of hundreds of megabytes is mapped in a few hundred page
// faults instead of tens of thousands, which on Linux costs more than the
// computation of most one-pass operations.
#pragma once

#include <cstddef>

namespace kelm_library {
namespace kelm {

// Asks for huge pages over the 2 MiB-aligned interior of a new buffer of
// bytes bytes, before it is first written (buffers below 8 MiB are left
// alone). A system that has none, or refuses, changes nothing.
void prefer_huge_pages(void* data, std::size_t bytes);

}  // namespace kelm
}  // namespace kelm_library
