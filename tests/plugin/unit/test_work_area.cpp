// The work area of a monitor from the desktop's _NET_WORKAREA values, and a
// window brought inside an area; every expected box worked by hand.
#include <gtest/gtest.h>

#include "plugin/work_area.h"

using namespace nuxa_gimp;

namespace {

Screen_box box(int x, int y, int width, int height) {
  Screen_box b;
  b.x = x;
  b.y = y;
  b.width = width;
  b.height = height;
  return b;
}

::testing::AssertionResult same(const Screen_box& got, const Screen_box& expected) {
  if (got.x == expected.x && got.y == expected.y && got.width == expected.width && got.height == expected.height)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << got.x << "," << got.y << " " << got.width << "x" << got.height
                                       << ", expected " << expected.x << "," << expected.y << " " << expected.width
                                       << "x" << expected.height;
}

}  // namespace

TEST(PluginWorkArea, MonitorWorkArea) {
  const Screen_box screen = box(0, 0, 1400, 900);
  // A panel of 40 pixels at the bottom, on both desktops; another at the top
  // on the second.
  const long panels[] = {0, 0, 1400, 860, 0, 30, 1400, 870};
  EXPECT_TRUE(same(monitor_work_area(screen, nullptr, 0, 0), screen));
  EXPECT_TRUE(same(monitor_work_area(screen, panels, 4, 0), box(0, 0, 1400, 860)));
  EXPECT_TRUE(same(monitor_work_area(screen, panels, 8, 1), box(0, 30, 1400, 870)));
  EXPECT_TRUE(same(monitor_work_area(screen, panels, 8, 7), box(0, 0, 1400, 860)));   // no such desktop
  EXPECT_TRUE(same(monitor_work_area(screen, panels, 8, -1), box(0, 0, 1400, 860)));  // none current
  EXPECT_TRUE(same(monitor_work_area(screen, panels, 3, 0), screen));                 // no whole desktop

  // Two monitors side by side: the work area spans both, cut to the second.
  const long wide[] = {0, 0, 3840, 1050};
  EXPECT_TRUE(same(monitor_work_area(box(1920, 0, 1920, 1080), wide, 4, 0), box(1920, 0, 1920, 1050)));
  // Values that leave nothing of the monitor, or are not a box.
  const long elsewhere[] = {0, 0, 1000, 1000};
  EXPECT_TRUE(same(monitor_work_area(box(1920, 0, 1920, 1080), elsewhere, 4, 0), box(1920, 0, 1920, 1080)));
  const long empty[] = {0, 0, 0, 900};
  EXPECT_TRUE(same(monitor_work_area(screen, empty, 4, 0), screen));
  const long huge[] = {-4000000000L, -4000000000L, 8000000000L, 8000000000L};
  EXPECT_TRUE(same(monitor_work_area(screen, huge, 4, 0), screen));
}

TEST(PluginWorkArea, WindowInsideTheArea) {
  const Screen_box area = box(0, 0, 1400, 860);
  const struct {
    Screen_box window, inside;
  } cases[] = {
      {box(40, 132, 1319, 635), box(40, 132, 1319, 635)},   // inside already
      {box(96, 184, 1363, 692), box(37, 168, 1363, 692)},   // grown past the right and bottom edges
      {box(-20, -5, 300, 200), box(0, 0, 300, 200)},        // past the left and top edges
      {box(200, 100, 1439, 691), box(0, 100, 1400, 691)},   // wider than the area
      {box(0, 300, 1000, 2000), box(0, 0, 1000, 860)},      // taller than the area
  };
  for (const auto& c : cases) EXPECT_TRUE(same(box_inside(c.window, area), c.inside));
  // An area that does not start at the origin.
  EXPECT_TRUE(same(box_inside(box(0, 0, 500, 400), box(1920, 30, 1920, 1050)), box(1920, 30, 500, 400)));
}
