// Layer masks kept through a run that replaces a layer by one of another
// size: the old mask's values are scaled to the new layer's size (averaged
// along an axis that shrinks, linearly interpolated along one that grows)
// and written into a new mask of the new layer, at the image's precision.
#include "plugin/layer_masks.h"

#include <libgimp/gimp.h>

#include "kelm/core/image.h"
#include "plugin/drawable_pixels.h"

namespace nuxa_gimp {

using namespace kelm_library;

bool copy_layer_mask(int from, int layer) {
  const int mask = gimp_layer_get_mask(from);
  if (mask < 0) return true;
  const int w = gimp_drawable_width(mask), h = gimp_drawable_height(mask);
  const int nw = gimp_drawable_width(layer), nh = gimp_drawable_height(layer);
  if (w <= 0 || h <= 0 || nw <= 0 || nh <= 0) return true;
  Kelm<float> values = read_drawable<float>(mask, 0, 0, w, h);
  if (nw != w) values.resize(nw, -100, -100, -100, nw < w ? 2 : 3, 1);
  if (nh != h) values.resize(-100, nh, -100, -100, nh < h ? 2 : 3, 1);
  const int copy = gimp_layer_create_mask(layer, GIMP_ADD_MASK_WHITE);
  if (copy < 0) return false;
  if (!gimp_layer_add_mask(layer, copy)) {
    gimp_item_delete(copy);
    return false;
  }
  return write_drawable(copy, values, 0, 0) && gimp_layer_set_apply_mask(layer, gimp_layer_get_apply_mask(from)) &&
         gimp_layer_set_show_mask(layer, gimp_layer_get_show_mask(from)) &&
         gimp_layer_set_edit_mask(layer, gimp_layer_get_edit_mask(from));
}

}  // namespace nuxa_gimp
