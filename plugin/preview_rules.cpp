// The preview's size rules.
#include "plugin/preview_rules.h"

#include <algorithm>
#include <cmath>

namespace nuxa_gimp {

// Sizes 0 and 1 give the same 133 pixels as size 2, (480 - 80) / 3 in whole numbers; size 3 gives
// 640 / 3 = 213.
int preview_size_pixels(int raw_size) { return raw_size < 2 ? 133 : (240 * raw_size - 80) / 3; }

bool preview_duplicate_size(int width, int height, int d, bool has_selection, int& new_width, int& new_height,
                            double& zoom) {
  const int longer = std::max(width, height);
  // Set before the test below, so a caller that gets false still has the original size and factor
  // 1.
  new_width = width;
  new_height = height;
  zoom = 1;
  if (has_selection || longer <= 0 || longer >= d) return false;
  const long long ld = d;
  // A 50 x 100 image with d = 200 becomes 100 x 200 at zoom 2; long long keeps the product from
  // overflowing int.
  new_width = width < height ? std::max(1, static_cast<int>(width * ld / height)) : d;
  new_height = width < height ? d : std::max(1, static_cast<int>(height * ld / width));
  zoom = static_cast<double>(d) / longer;
  return true;
}

double preview_start_zoom(double ratio, double one_to_one) {
  if (ratio > 0) return ratio;
  return ratio == 0 ? one_to_one : 1;
}

void preview_outputs(int mode, unsigned int count, unsigned int& first, unsigned int& last) {
  if (mode < 0) mode = 0;
  if (mode <= 3) {
    first = static_cast<unsigned int>(mode);
    // Mode 3 with 2 outputs gives the empty range [3, 3), so first may lie past the outputs.
    last = first < count ? first + 1 : first;
  } else if (mode <= 6) {
    first = 0;
    last = std::min(count, static_cast<unsigned int>(mode - 2));
  } else {
    first = 0;
    last = count;
  }
  if (first > last) first = last;
}

void preview_fitted_size(unsigned int width, unsigned int height, int area_width, int area_height, int& fitted_width,
                         int& fitted_height) {
  if (!width || !height) {
    fitted_width = area_width;
    fitted_height = area_height;
    return;
  }
  // The smaller ratio makes both sides fit: 200 x 100 in 150 x 150 gives 0.75, hence 150 x 75.
  const double q = std::min(static_cast<double>(area_width) / width, static_cast<double>(area_height) / height);
  fitted_width = static_cast<int>(std::floor(width * q + 0.5));
  fitted_height = static_cast<int>(std::floor(height * q + 0.5));
}

}  // namespace nuxa_gimp
