// Buffers that outlive their image. Views borrow the buffer of another image
// without owning it; when that image frees or replaces its buffer while views
// still point into it, a keeper installed by the owner of the views (the
// interpreter) may take the buffer over and free it once no view needs it.
// Every image buffer is released through image_detail::release_buffer().
#pragma once

#include <atomic>

#include "kelm/core/types.h"

namespace kelm_library {
namespace kelm {

typedef void (*Buffer_deleter)(void* buffer);
// Called with a buffer about to be freed (its size in bytes and the function
// that frees it); returns true when it takes the buffer over.
typedef bool (*Buffer_keeper)(void* buffer, uint64 bytes, Buffer_deleter deleter);

// The keeper in place (null: none), shared by all threads.
std::atomic<Buffer_keeper>& buffer_keeper();
inline void set_buffer_keeper(Buffer_keeper keeper) { buffer_keeper().store(keeper, std::memory_order_release); }

namespace image_detail {

template<typename T> void delete_buffer(void* buffer) { delete[] static_cast<T*>(buffer); }

// Frees the n values of an image buffer, unless the keeper takes it over.
template<typename T> inline void release_buffer(T* buffer, uint64 n) {
  if (!buffer) return;
  const Buffer_keeper keeper = buffer_keeper().load(std::memory_order_acquire);
  if (keeper && keeper(static_cast<void*>(buffer), n * sizeof(T), &delete_buffer<T>)) return;
  delete[] buffer;
}

}  // namespace image_detail
}  // namespace kelm
}  // namespace kelm_library
