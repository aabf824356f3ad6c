// Input layers read through the host's pixel regions: interleaved 8-bit rows
// of the layer's mask intersection, permuted into planar images.
#include "plugin/layers_in.h"

#include <libgimp/gimp.h>

#include <vector>

#include "plugin/jobs.h"
#include "plugin/layer_attributes.h"
#include "plugin/settings.h"
#include "plugin/state.h"

namespace nuxa_gimp {

using namespace kelm_library;

namespace {

// The chosen layer ids, or none when the active item is a layer group.
Kelm<int> choose_layer_ids(int input_mode) {
  const int image = state().image_id;
  gint n = 0;
  gint* const layers = gimp_image_get_layers(image, &n);
  const int active = gimp_image_get_active_layer(image);
  std::vector<int> ids;
  if (active < 0 || !gimp_item_is_group(active)) {
    if (input_mode == -1) input_mode = get_input_mode(true);
    std::vector<int> list;
    std::vector<bool> visible;
    for (gint l = 0; l < n; ++l) {
      list.push_back(layers[l]);
      visible.push_back(gimp_item_get_visible(layers[l]) != 0);
    }
    ids = choose_layers(input_mode, list, visible, active);
  }
  g_free(layers);
  Kelm<int> result;
  if (!ids.empty()) {
    result.assign(1, static_cast<unsigned int>(ids.size()), 1, 1);
    for (std::size_t l = 0; l < ids.size(); ++l) result[l] = ids[l];
  }
  return result;
}

// The planar 8-bit image of a layer's mask intersection; empty when the
// layer is gone or lies outside the selection.
Kelm<unsigned char> read_layer(int layer) {
  Kelm<unsigned char> image;
  gint x = 0, y = 0, w = 0, h = 0;
  if (!gimp_item_is_valid(layer) || !gimp_drawable_mask_intersect(layer, &x, &y, &w, &h) || w <= 0 || h <= 0)
    return image;
  const unsigned int c = 1 + 2 * (gimp_drawable_is_rgb(layer) ? 1 : 0) + (gimp_drawable_has_alpha(layer) ? 1 : 0);
  image.assign(c, static_cast<unsigned int>(w), static_cast<unsigned int>(h), 1);
  GimpDrawable* const drawable = gimp_drawable_get(layer);
  GimpPixelRgn region;
  gimp_pixel_rgn_init(&region, drawable, x, y, w, h, FALSE, FALSE);
  gimp_pixel_rgn_get_rect(&region, image.data, x, y, w, h);
  gimp_drawable_detach(drawable);
  image.permute_axes("yzcx");
  return image;
}

}  // namespace

Kelm<int> gather_input_layers(interpreter_job& job, int input_mode) {
  const Kelm<int> ids = choose_layer_ids(input_mode);
  job.images.assign(ids.height);
  for (unsigned int l = 0; l < ids.height; ++l) {
    Kelm<unsigned char> bytes = read_layer(ids[l]);
    bytes.move_to(job.images[l]);
  }
  return ids;
}

Kelm<int> gather_preview_input_layers(KelmList<unsigned char>& images, int input_mode) {
  const Kelm<int> ids = choose_layer_ids(input_mode);
  images.assign(ids.height);
  for (unsigned int l = 0; l < ids.height; ++l) read_layer(ids[l]).move_to(images[l]);
  return ids;
}

}  // namespace nuxa_gimp
