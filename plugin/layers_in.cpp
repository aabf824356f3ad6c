// Input layers read through the host's tiles: the interleaved 8-bit rows of
// the layer's mask intersection, converted tile by tile into the rows of
// planar images.
#include "plugin/layers_in.h"

#include <libgimp/gimp.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "plugin/jobs.h"
#include "plugin/layer_attributes.h"
#include "plugin/layer_tiles.h"
#include "plugin/pixel_conversion.h"
#include "plugin/settings.h"
#include "plugin/state.h"
#include "plugin/step_times.h"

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

// Asks the system for the pages of a new buffer from helper threads while
// the host sends the layer's tiles: mapping and zeroing the pages of a
// large image costs more than its conversion, and the host's answers leave
// the processor waiting anyway. A page written by the conversion first is
// simply found mapped by its helper; without the request (or threads)
// nothing changes, the conversion maps the pages as it writes them.
class Page_population {
 public:
  Page_population(void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    const std::uintptr_t page = 4096, chunk = std::uintptr_t(1) << 21;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1),
                         end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    if (end <= begin || end - begin < 4 * chunk) return;
    const unsigned int n = std::max(1u, std::min(4u, std::thread::hardware_concurrency() / 2));
    // Slices of whole huge pages, so that no two helpers share one.
    const std::uintptr_t slice = ((end - begin) / n + chunk - 1) & ~(chunk - 1);
    try {
      for (std::uintptr_t a = begin; a < end; a += slice) {
        const std::uintptr_t b = std::min(end, a + slice);
        // A huge page per call: the address space's lock is let go between
        // calls, so the main thread's own mappings (a thread's stack, the
        // host's buffers) do not wait for the whole slice.
        threads_.emplace_back([a, b, chunk] {
          for (std::uintptr_t p = a; p < b; p += chunk)
            madvise(reinterpret_cast<void*>(p), std::min(chunk, b - p), MADV_POPULATE_WRITE);
        });
      }
    } catch (...) {  // fewer helpers, or none
    }
#else
    (void)data;
    (void)bytes;
#endif
  }
  ~Page_population() {
    for (std::thread& t : threads_) t.join();
  }
  Page_population(const Page_population&) = delete;
  Page_population& operator=(const Page_population&) = delete;

 private:
  std::vector<std::thread> threads_;
};

// The planar image (float, or 8-bit for the preview) of a layer's mask
// intersection; empty when the layer is gone or lies outside the selection.
template<typename T> Kelm<T> read_layer(int layer) {
  Kelm<T> image;
  gint x = 0, y = 0, w = 0, h = 0;
  if (!gimp_item_is_valid(layer) || !gimp_drawable_mask_intersect(layer, &x, &y, &w, &h) || w <= 0 || h <= 0)
    return image;
  const unsigned int c = 1 + 2 * (gimp_drawable_is_rgb(layer) ? 1 : 0) + (gimp_drawable_has_alpha(layer) ? 1 : 0);
  mark_step("read, rest");
  image.assign(static_cast<unsigned int>(w), static_cast<unsigned int>(h), 1, c);
  double conversion = 0;  // on the helper of the walk, read after it
  {
    const Page_population pages(image.data, static_cast<std::size_t>(image.size() * sizeof(T)));
    GimpDrawable* const drawable = gimp_drawable_get(layer);
    mark_step("read, allocation and drawable");
    const std::uint64_t plane = static_cast<std::uint64_t>(w) * static_cast<unsigned int>(h);
    for_each_tile_overlapped(drawable, false, false, x, y, w, h, overlap_depth(state().tile_cache_tiles),
                             [&](const guchar* pixels, int stride, int px, int py, int pw, int ph) {
                               const double t0 = step_clock();
                               for (int r = 0; r < ph; ++r) {
                                 T* rows[4];
                                 const std::uint64_t at =
                                     static_cast<std::uint64_t>(py - y + r) * static_cast<unsigned int>(w) + (px - x);
                                 for (unsigned int k = 0; k < c; ++k) rows[k] = image.data + at + plane * k;
                                 bytes_to_rows(pixels + static_cast<std::ptrdiff_t>(r) * stride, c,
                                               static_cast<std::size_t>(pw), rows);
                               }
                               conversion += step_clock() - t0;
                             });
    mark_step("read, tiles");
    add_step_time("read, conversion (overlapped)", conversion);
    gimp_drawable_detach(drawable);
  }
  mark_step("read, page helpers and detach");
  return image;
}

}  // namespace

Kelm<int> gather_input_layers(interpreter_job& job, int input_mode) {
  const Kelm<int> ids = choose_layer_ids(input_mode);
  job.images.assign(ids.height);
  for (unsigned int l = 0; l < ids.height; ++l) {
    read_layer<float>(ids[l]).move_to(job.images[l]);
  }
  return ids;
}

Kelm<int> gather_preview_input_layers(KelmList<unsigned char>& images, int input_mode) {
  const Kelm<int> ids = choose_layer_ids(input_mode);
  images.assign(ids.height);
  for (unsigned int l = 0; l < ids.height; ++l) read_layer<unsigned char>(ids[l]).move_to(images[l]);
  return ids;
}

}  // namespace nuxa_gimp
