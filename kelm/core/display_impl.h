// Display requests of Kelm<T>. Included only by instantiation units.
#pragma once

#include "kelm/core/display.h"
#include "kelm/core/image.h"

namespace kelm_library {

template<typename T>
const Kelm<T>& Kelm<T>::display(const char* title, bool show_info, unsigned int* selected_point,
                                bool loop_option) const {
  KelmDisplay disp;
  // The loop tests the record before it looks at the image or the options;
  // the record is never open, so this raises.
  disp.start_loop();
  kelm::ignore_value(title, show_info);
  kelm::ignore_value(selected_point, loop_option);
  return *this;
}

}  // namespace kelm_library
