// The preview's size rules, without the toolkit: the preview size of a
// stored size, the enlarged duplicate of a small image, the outputs a
// preview mode picks and the size a result is fitted to.
#pragma once

namespace nuxa_gimp {

// The preview size in pixels of a raw stored preview size.
int preview_size_pixels(int raw_size);

// The size of the enlarged duplicate of a width x height image for a
// preview of d pixels, and its enlargement factor; false when the image is
// not enlarged (it has a selection, or its longer side is d or more).
bool preview_duplicate_size(int width, int height, int d, bool has_selection, int& new_width, int& new_height,
                            double& zoom);

// The zoom factor at which a filter's preview starts, from the filter's
// preview ratio: the ratio itself when above 0, the one-to-one factor for 0,
// and the whole image (factor 1) for a filter that gives no zoom (below 0).
// It depends on the filter alone, not on the zoom the filter before it left.
double preview_start_zoom(double ratio, double one_to_one);

// The outputs [first, last) that a preview mode shows among count outputs.
void preview_outputs(int mode, unsigned int count, unsigned int& first, unsigned int& last);

// The size a width x height result is scaled to, keeping its aspect, to fit
// an area of area_width x area_height (the rest is padded).
void preview_fitted_size(unsigned int width, unsigned int height, int area_width, int area_height, int& fitted_width,
                         int& fitted_height);

}  // namespace nuxa_gimp
