// Output layers. Each output's name gives its layer attributes over the
// defaults of the output mode; its channels are adapted to the layer type
// and its values written at the layer's precision (plugin/drawable_pixels.h).
// A layer that replaces an input layer of another size keeps its mask.
#include "plugin/layers_out.h"

#include <libgimp/gimp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "kelm/core/mutex.h"
#include "plugin/drawable_pixels.h"
#include "plugin/jobs.h"
#include "plugin/layer_attributes.h"
#include "plugin/layer_masks.h"
#include "plugin/pixel_conversion.h"
#include "plugin/state.h"
#include "plugin/step_times.h"

namespace nuxa_gimp {

using namespace kelm_library;

namespace {

GimpImageType layer_type(unsigned int channels) {
  switch (channels) {
    case 1: return GIMP_GRAY_IMAGE;
    case 2: return GIMP_GRAYA_IMAGE;
    case 3: return GIMP_RGB_IMAGE;
    default: return GIMP_RGBA_IMAGE;
  }
}

// An undo group of an image for the lifetime of the object (also when a
// failure leaves the writing early).
class Undo_group {
 public:
  explicit Undo_group(int image) : image_(image) { gimp_image_undo_group_start(image_); }
  ~Undo_group() { end(); }
  void end() {
    if (is_open_) gimp_image_undo_group_end(image_);
    is_open_ = false;
  }
  Undo_group(const Undo_group&) = delete;
  Undo_group& operator=(const Undo_group&) = delete;

 private:
  int image_;
  bool is_open_ = true;
};

// Layer attributes of one output.
struct Attributes {
  int mode = layer_mode_normal;
  double opacity = 100;
  int x = 0, y = 0;
  Kelm<char> name;
};

void defaults_from_layer(Attributes& a, int layer, bool with_offsets) {
  a.mode = gimp_layer_get_mode(layer);
  a.opacity = gimp_layer_get_opacity(layer);
  if (with_offsets) gimp_drawable_offsets(layer, &a.x, &a.y);
  gchar* const name = gimp_item_get_name(layer);
  const char* const n = name ? name : "";
  a.name.assign(n, static_cast<unsigned int>(std::strlen(n) + 1), 1, 1, 1);
  g_free(name);
}

bool set_layer_name(int layer, const Attributes& a, const Output_context& context) {
  if (context.verbosity_level == 1) return gimp_item_set_name(layer, context.layer_text);
  if (a.name.data) return gimp_item_set_name(layer, a.name.data);
  return true;
}

// The number of layers of the image's top level (parent -1) or of a group.
int layer_count(int image, int parent) {
  gint n = 0;
  g_free(parent <= 0 ? gimp_image_get_layers(image, &n) : gimp_item_get_children(parent, &n));
  return n;
}

// An output that the host refused: the message, with the output's number.
std::string refusal(const char* what, unsigned int index, const Kelm<float>& output, bool is_unchanged = true) {
  char text[256];
  kelm::locked_snprintf(text, sizeof(text), "GIMP refused to %s for output image [%u] (%u,%u)%s.", what, index,
                        output.width, output.height, is_unchanged ? "; the image is unchanged" : "");
  return text;
}

// The layers made for the outputs, in output order: created first (the host
// refuses a size there), then inserted and written. A failure removes every
// layer made so far, so that the image stays as it was.
struct New_layers {
  int image;
  std::vector<int> layers;
  std::size_t inserted = 0;
  explicit New_layers(int i) : image(i) {}
  void discard() {
    for (std::size_t k = 0; k < layers.size(); ++k)
      if (k < inserted) gimp_image_remove_layer(image, layers[k]);
      else gimp_item_delete(layers[k]);
    layers.clear();
    inserted = 0;
  }
};

// Creates the layer of an output (after adapt_channels) with its offsets
// and, unless the caller names it later, its name; false when the host
// refuses it.
bool create_layer(New_layers& made, const Kelm<float>& output, const Attributes& a, const Output_context& context,
                  bool is_named = true) {
  const int w = static_cast<int>(output.width), h = static_cast<int>(output.height);
  const int layer = gimp_layer_new(made.image, context.layer_text, w, h, layer_type(output.spectrum), a.opacity,
                                   static_cast<GimpLayerMode>(a.mode));
  if (layer < 0) return false;
  if (!gimp_layer_set_offsets(layer, a.x, a.y) || (is_named && !set_layer_name(layer, a, context))) {
    gimp_item_delete(layer);
    return false;
  }
  made.layers.push_back(layer);
  return true;
}

// Inserts the next created layer at position in the layer group parent (-1:
// the image's top level) and writes the output into it.
bool insert_layer(New_layers& made, Kelm<float>& output, int parent, int position) {
  const int layer = made.layers[made.inserted];
  const int at = std::max(0, std::min(position, layer_count(made.image, parent)));
  if (!gimp_image_insert_layer(made.image, layer, parent, at)) return false;
  ++made.inserted;
  return write_drawable(layer, output, 0, 0);
}

const char* output_name(const interpreter_job& job, unsigned int l) {
  return l < job.image_names.width ? job.image_names[l].data : nullptr;
}

// The attributes of output k as a new layer: the normal mode at full
// opacity, the position (unless a selection is the input) and the name of
// the active layer when there is one input layer, then what the output's
// name sets over them.
Attributes new_layer_attributes(const interpreter_job& job, unsigned int k, const Output_context& context,
                                int active) {
  Attributes a;
  if (context.layer_ids.height == 1) {
    Attributes from_active;
    defaults_from_layer(from_active, active, !context.has_selection);
    a.x = from_active.x;
    a.y = from_active.y;
    a.name.swap(from_active.name);
  }
  parse_layer_attributes(output_name(job, k), a.mode, a.opacity, a.x, a.y, a.name);
  return a;
}

unsigned int colour_channels(bool grey, bool alpha) { return grey ? (alpha ? 2U : 1U) : (alpha ? 4U : 3U); }

bool write_in_place(interpreter_job& job, const Output_context& context, const std::vector<unsigned int>& numbers,
                    std::string& error) {
  for (unsigned int i = 0; i < job.images.width; ++i) {
    const int layer = context.layer_ids[i];
    Kelm<float>& output = job.images[i];
    Attributes a;
    defaults_from_layer(a, layer, true);
    parse_layer_attributes(output_name(job, i), a.mode, a.opacity, a.x, a.y, a.name);
    adapt_channels(output, context.input_channels[i], false);
    gint x0 = 0, y0 = 0, w0 = 0, h0 = 0;
    if (!gimp_drawable_mask_intersect(layer, &x0, &y0, &w0, &h0)) continue;
    if (w0 != static_cast<int>(output.width) || h0 != static_cast<int>(output.height)) continue;
    const bool is_set = write_drawable(layer, output, x0, y0) &&
                        gimp_layer_set_mode(layer, static_cast<GimpLayerMode>(a.mode)) &&
                        gimp_layer_set_opacity(layer, a.opacity) && gimp_layer_set_offsets(layer, a.x, a.y) &&
                        set_layer_name(layer, a, context);
    if (!is_set) {
      error = refusal("write its layer", numbers[i], output, false);
      return false;
    }
    mark_step("write, rest");
    output.assign();
    mark_step("write, freeing");
  }
  return true;
}


// The far edge of a layer of the given size at offset, in 64 bits and
// clamped to the range of GIMP's sizes.
int extent(unsigned int size, int offset) {
  const long long edge = static_cast<long long>(size) + offset;
  return edge > 262144 ? 262144 : edge < 0 ? 0 : static_cast<int>(edge);
}
bool write_changed_layout(interpreter_job& job, const Output_context& context,
                          const std::vector<unsigned int>& numbers, std::string& error) {
  const int image = state().image_id;
  const unsigned int n = context.layer_ids.height;
  const bool grey = gimp_image_base_type(image) == GIMP_GRAY;
  // New layers go where the first input layer was (in its layer group), or
  // on top when there is none.
  int parent = -1, position = 0;
  if (n && gimp_item_is_valid(context.layer_ids[0])) {
    position = std::max(0, gimp_image_get_item_position(image, context.layer_ids[0]));
    parent = gimp_item_get_parent(context.layer_ids[0]);
  }
  // Every new layer is made before any input layer is removed; the names
  // are given once the input layers are gone (the host makes names unique).
  int width = 0, height = 0;
  New_layers made(image);
  std::vector<Attributes> attributes(job.images.width);
  for (unsigned int k = 0; k < job.images.width; ++k) {
    Kelm<float>& output = job.images[k];
    Attributes& a = attributes[k];
    if (k < n && gimp_item_is_valid(context.layer_ids[k]))
      defaults_from_layer(a, context.layer_ids[k], !context.has_selection);
    parse_layer_attributes(output_name(job, k), a.mode, a.opacity, a.x, a.y, a.name);
    width = std::max(width, extent(output.width, a.x));
    height = std::max(height, extent(output.height, a.y));
    adapt_channels(output, colour_channels(grey, has_alpha(output.spectrum)), false);
    if (!create_layer(made, output, a, context, false)) {
      error = refusal("create a layer", numbers[k], output);
      made.discard();
      return false;
    }
  }
  gimp_selection_none(image);
  for (unsigned int k = 0; k < job.images.width; ++k) {
    // The layer that takes an input layer's place takes its mask too.
    const bool is_inserted = insert_layer(made, job.images[k], parent, position + static_cast<int>(k));
    if (!is_inserted || (k < n && !copy_layer_mask(context.layer_ids[k], made.layers[k]))) {
      error = refusal(is_inserted ? "keep the layer mask" : "insert a layer", numbers[k], job.images[k]);
      made.discard();
      return false;
    }
    job.images[k].assign();
  }
  for (unsigned int k = 0; k < n; ++k)
    if (gimp_item_is_valid(context.layer_ids[k])) gimp_image_remove_layer(image, context.layer_ids[k]);
  for (std::size_t k = 0; k < made.layers.size(); ++k) set_layer_name(made.layers[k], attributes[k], context);
  if (width > 0 && height > 0) gimp_image_resize(image, width, height, 0, 0);
  return true;
}

bool write_new_layers(interpreter_job& job, const Output_context& context, const std::vector<unsigned int>& numbers,
                      std::string& error) {
  const int image = state().image_id;
  const int active = gimp_image_get_active_layer(image);
  if (active < 0) return true;
  const bool grey = gimp_image_base_type(image) == GIMP_GRAY;
  int width = 0, height = 0;
  New_layers made(image);
  for (unsigned int k = 0; k < job.images.width; ++k) {
    Kelm<float>& output = job.images[k];
    const Attributes a = new_layer_attributes(job, k, context, active);
    width = std::max(width, extent(output.width, a.x));
    height = std::max(height, extent(output.height, a.y));
    adapt_channels(output, colour_channels(grey, context.has_selection || has_alpha(output.spectrum)), false);
    if (!create_layer(made, output, a, context)) {
      error = refusal("create a layer", numbers[k], output);
      made.discard();
      return false;
    }
  }
  for (unsigned int k = 0; k < job.images.width; ++k) {
    if (!insert_layer(made, job.images[k], -1, static_cast<int>(k))) {
      error = refusal("insert a layer", numbers[k], job.images[k]);
      made.discard();
      return false;
    }
    job.images[k].assign();
  }
  const int w = std::max(context.image_width, width), h = std::max(context.image_height, height);
  if (w > 0 && h > 0) gimp_image_resize(image, w, h, 0, 0);
  if (context.output_mode == 1) gimp_image_set_active_layer(image, active);
  else if (!made.layers.empty()) gimp_image_set_active_layer(image, made.layers[0]);
  return true;
}

// A new image of the image's precision and, when of its base type, colour
// profile (the outputs' values are in the encoding and space of its layers).
int new_image_like(int image, int width, int height, bool grey) {
  const GimpImageBaseType type = grey ? GIMP_GRAY : GIMP_RGB;
  const int result = gimp_image_new_with_precision(width, height, type, gimp_image_get_precision(image));
  if (result < 0 || gimp_image_base_type(image) != type) return result;
  if (GimpColorProfile* const profile = gimp_image_get_color_profile(image)) {
    gimp_image_set_color_profile(result, profile);
    g_object_unref(profile);
  }
  return result;
}

bool write_new_image(interpreter_job& job, const Output_context& context, int width, int height,
                     unsigned int max_channels, const std::vector<unsigned int>& numbers, std::string& error) {
  const int image = state().image_id;
  const int active = gimp_image_get_active_layer(image);
  if (!job.images.width || active < 0) return true;
  const bool grey = max_channels < 3;
  const int result = new_image_like(image, width, height, grey);
  if (result < 0) {
    char text[128];
    kelm::locked_snprintf(text, sizeof(text), "GIMP refused to create an image of %dx%d pixels.", width, height);
    error = text;
    return false;
  }
  bool ok = true;
  Undo_group undo(result);
  New_layers made(result);
  for (unsigned int k = 0; k < job.images.width && ok; ++k) {
    Kelm<float>& output = job.images[k];
    const Attributes a = new_layer_attributes(job, k, context, active);
    if (!grey) adapt_channels(output, has_alpha(output.spectrum) ? 4 : 3, false);
    ok = create_layer(made, output, a, context);
    if (!ok) error = refusal("create a layer", numbers[k], output);
  }
  for (unsigned int k = 0; k < job.images.width && ok; ++k) {
    ok = insert_layer(made, job.images[k], -1, static_cast<int>(k));
    if (!ok) error = refusal("insert a layer", numbers[k], job.images[k]);
    job.images[k].assign();
  }
  if (!ok) {
    made.discard();
    undo.end();
    gimp_image_delete(result);
    return false;
  }
  gimp_display_new(result);
  return true;
}

}  // namespace

bool write_outputs(interpreter_job& job, Output_context& context, std::string& error) {
  const int image = state().image_id;
  // An output that no layer can hold fails the whole writing before any
  // layer changes.
  for (unsigned int l = 0; l < job.images.width; ++l) {
    const Kelm<float>& output = job.images[l];
    if (output.is_empty() || (output.width <= GIMP_MAX_IMAGE_SIZE && output.height <= GIMP_MAX_IMAGE_SIZE)) continue;
    char text[256];
    kelm::locked_snprintf(text, sizeof(text),
                          "Output image [%u] (%u,%u) is larger than GIMP can hold (at most %d pixels wide and high); "
                          "the image is unchanged.",
                          l, output.width, output.height, GIMP_MAX_IMAGE_SIZE);
    error = text;
    return false;
  }
  // Empty outputs are dropped with their names; the others keep their
  // numbers for the messages.
  std::vector<unsigned int> numbers;
  for (unsigned int l = 0; l < job.images.width; ++l)
    if (!job.images[l].is_empty()) numbers.push_back(l);
  for (unsigned int l = job.images.width; l-- > 0;) {
    if (!job.images[l].is_empty()) continue;
    job.images.remove(l, l);
    if (l < job.image_names.width) job.image_names.remove(l, l);
  }
  // Views of other outputs (a run leaves views of the images of its list as
  // views) become images of their own: outputs are adapted in place and
  // freed one by one below.
  for (unsigned int l = 0; l < job.images.width; ++l) {
    Kelm<float>& output = job.images[l];
    if (!output.is_shared) continue;
    try {
      Kelm<float> own(output, false);
      output.swap(own);  // 'own' holds the borrowed fields: nothing to free
    } catch (const std::exception&) {  // the library's allocation error, or std::bad_alloc
      char text[160];
      kelm::locked_snprintf(text, sizeof(text),
                            "Output image [%u] cannot be kept: not enough memory to copy the values it shares.",
                            numbers[l]);
      error = text;
      return false;
    }
  }
  int width = 0, height = 0;
  unsigned int max_channels = 0;
  for (unsigned int l = 0; l < job.images.width; ++l) {
    width = std::max(width, static_cast<int>(job.images[l].width));
    height = std::max(height, static_cast<int>(job.images[l].height));
    max_channels = std::max(max_channels, job.images[l].spectrum);
  }

  const unsigned int n = context.layer_ids.height;
  bool same_layout = job.images.width == n;
  for (unsigned int i = 0; i < job.images.width; ++i) {
    if (i >= n) {
      same_layout = false;
      break;
    }
    const Kelm<float>& output = job.images[i];
    if (has_alpha(output.spectrum) && !has_alpha(context.input_channels[i]) &&
        gimp_layer_add_alpha(context.layer_ids[i]))
      ++context.input_channels[i];
    if (output.width != context.input_width[i] || output.height != context.input_height[i]) {
      same_layout = false;
      break;
    }
  }

  if (context.output_mode >= 3) return write_new_image(job, context, width, height, max_channels, numbers, error);
  Undo_group undo(image);
  if (context.output_mode == 0)
    return same_layout ? write_in_place(job, context, numbers, error)
                       : write_changed_layout(job, context, numbers, error);
  return write_new_layers(job, context, numbers, error);
}

}  // namespace nuxa_gimp
