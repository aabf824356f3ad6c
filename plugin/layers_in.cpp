// Input layers: the plain layers of the image (layer groups hold no pixels
// of their own), the choice of an input mode among them, the refusals of
// what no filter can take, and the reading of the chosen layers' mask
// intersections.
#include "plugin/layers_in.h"

#include <libgimp/gimp.h>

#include <cstddef>

#include "plugin/drawable_pixels.h"
#include "plugin/jobs.h"
#include "plugin/layer_attributes.h"
#include "plugin/settings.h"
#include "plugin/state.h"

namespace nuxa_gimp {

using namespace kelm_library;

namespace {

void add_plain_layers(const gint* items, gint n, bool is_shown, std::vector<int>& layers,
                      std::vector<bool>& visible) {
  for (gint l = 0; l < n; ++l) {
    const bool is_visible = is_shown && gimp_item_get_visible(items[l]);
    if (gimp_item_is_group(items[l])) {
      gint m = 0;
      gint* const children = gimp_item_get_children(items[l], &m);
      add_plain_layers(children, m, is_visible, layers, visible);
      g_free(children);
    } else {
      layers.push_back(items[l]);
      visible.push_back(is_visible);
    }
  }
}

// The planar image of a layer's mask intersection; empty when the layer is
// gone or lies outside the selection.
template<typename T> Kelm<T> read_layer(int layer) {
  gint x = 0, y = 0, w = 0, h = 0;
  if (!gimp_item_is_valid(layer) || !gimp_drawable_mask_intersect(layer, &x, &y, &w, &h) || w <= 0 || h <= 0)
    return Kelm<T>();
  return read_drawable<T>(layer, x, y, w, h);
}

}  // namespace

void plain_layers(int image, std::vector<int>& layers, std::vector<bool>& visible) {
  layers.clear();
  visible.clear();
  gint n = 0;
  gint* const items = gimp_image_get_layers(image, &n);
  add_plain_layers(items, n, true, layers, visible);
  g_free(items);
}

Kelm<int> choose_input_layers(int input_mode, std::string& refusal) {
  const int image = state().image_id;
  refusal.clear();
  if (gimp_image_base_type(image) == GIMP_INDEXED) {
    refusal = "Indexed layers cannot be filtered: convert the image to RGB first (Image > Mode > RGB).";
    return Kelm<int>();
  }
  if (input_mode == -1) input_mode = get_input_mode(true);
  std::vector<int> layers;
  std::vector<bool> visible;
  plain_layers(image, layers, visible);
  // The active item may be a group: the modes of the active layer choose
  // it, and nothing else when it is not in the list.
  const std::vector<int> ids = choose_layers(input_mode, layers, visible, gimp_image_get_active_layer(image));
  Kelm<int> result;
  if (ids.empty()) return result;
  for (const int id : ids) {
    if (!gimp_item_is_group(id)) continue;
    refusal = "The active layer is a layer group, which has no pixels of its own: choose one of its layers.";
    return result;
  }
  result.assign(1, static_cast<unsigned int>(ids.size()), 1, 1);
  for (std::size_t l = 0; l < ids.size(); ++l) result[l] = ids[l];
  return result;
}

void read_input_layers(interpreter_job& job, const Kelm<int>& ids) {
  job.images.assign(ids.height);
  for (unsigned int l = 0; l < ids.height; ++l) read_layer<float>(ids[l]).move_to(job.images[l]);
}

void read_preview_input_layers(KelmList<unsigned char>& images, const Kelm<int>& ids) {
  images.assign(ids.height);
  for (unsigned int l = 0; l < ids.height; ++l) read_layer<unsigned char>(ids[l]).move_to(images[l]);
}

}  // namespace nuxa_gimp
