// Keeping the dialog on its screen: the work area of a monitor (the part
// that the desktop's panels leave free) and the place of a window in it.
#pragma once

#include <cstddef>

namespace nuxa_gimp {

struct Screen_box {
  int x = 0, y = 0, width = 0, height = 0;
};

// The work area of a monitor: the desktop's work area cut to the monitor.
// values holds x, y, width and height for each desktop, as the desktop's
// _NET_WORKAREA gives them; desktop is the current one (the first is taken
// when it has none). Without values, or when they leave nothing of the
// monitor, the whole monitor.
Screen_box monitor_work_area(const Screen_box& monitor, const long* values, std::size_t count, long desktop);

// Where a window goes to lie inside the area: moved as little as possible,
// and no larger than the area (then at its left or top edge).
Screen_box box_inside(const Screen_box& window, const Screen_box& area);

}  // namespace nuxa_gimp
