// The closed window record and the failing entry of the window loop.
#include "kelm/core/display.h"

#include <cstring>

#include "kelm/core/exception.h"

namespace kelm_library {

// Allocates the two zeroed 128-entry key arrays of a window record, frees them with the title, and
// refuses the window loop, since a fresh record has zero width and height.
KelmDisplay::KelmDisplay()
    : width(0), height(0), title(nullptr), is_closed(true), key(0), keys(new unsigned int[128]),
      released_keys(nullptr) {
  // A constructor that throws runs no destructor, so keys must be freed here.
  try {
    released_keys = new unsigned int[128];
  } catch (...) {
    delete[] keys;
    throw;
  }
  std::memset(keys, 0, 128 * sizeof(unsigned int));
  std::memset(released_keys, 0, 128 * sizeof(unsigned int));
}

KelmDisplay::~KelmDisplay() {
  std::memset(keys, 0, 128 * sizeof(unsigned int));
  std::memset(released_keys, 0, 128 * sizeof(unsigned int));
  delete[] keys;
  delete[] released_keys;
  delete[] title;
}

void KelmDisplay::start_loop() const {
  if (!is_open()) throw KelmDisplayException("KelmDisplay(): No display available.");
}

}  // namespace kelm_library
