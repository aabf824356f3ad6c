// The work area of a monitor and the place of a window inside it.
#include "plugin/work_area.h"

#include <algorithm>

namespace nuxa_gimp {

Screen_box monitor_work_area(const Screen_box& monitor, const long* values, std::size_t count, long desktop) {
  const std::size_t desktops = values ? count / 4 : 0;
  if (!desktops) return monitor;
  const std::size_t d = desktop >= 0 && static_cast<std::size_t>(desktop) < desktops ? static_cast<std::size_t>(desktop) : 0;
  // The values come from another program: bounded, and summed in 64 bits.
  long long v[4];
  for (int k = 0; k < 4; ++k) v[k] = std::max(-(1LL << 40), std::min(1LL << 40, static_cast<long long>(values[4 * d + k])));
  const long long left = std::max<long long>(monitor.x, v[0]), top = std::max<long long>(monitor.y, v[1]);
  const long long right = std::min<long long>(static_cast<long long>(monitor.x) + monitor.width, v[0] + v[2]);
  const long long bottom = std::min<long long>(static_cast<long long>(monitor.y) + monitor.height, v[1] + v[3]);
  if (v[2] <= 0 || v[3] <= 0 || right <= left || bottom <= top) return monitor;
  Screen_box area;
  area.x = static_cast<int>(left);
  area.y = static_cast<int>(top);
  area.width = static_cast<int>(right - left);
  area.height = static_cast<int>(bottom - top);
  return area;
}

namespace {

// The start of a span of `size` inside [start, start + length), moved as
// little as possible from `at`.
int span_inside(int at, int& size, int start, int length) {
  size = std::min(size, length);
  return std::max(start, std::min(at, start + length - size));
}

}  // namespace

Screen_box box_inside(const Screen_box& window, const Screen_box& area) {
  Screen_box box = window;
  box.x = span_inside(window.x, box.width, area.x, area.width);
  box.y = span_inside(window.y, box.height, area.y, area.height);
  return box;
}

}  // namespace nuxa_gimp
