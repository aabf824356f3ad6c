// The pixels of the host's drawables: 8-bit perceptual ones through the
// host's tiles (the interleaved 8-bit rows converted tile by tile into the
// rows of planar images, and back into the shadow tiles), the other
// precisions through GEGL buffers (plugin/precise_pixels.h).
#include "plugin/drawable_pixels.h"

#include <libgimp/gimp.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "plugin/layer_tiles.h"
#include "plugin/pixel_conversion.h"
#include "plugin/precise_pixels.h"
#include "plugin/state.h"
#include "plugin/step_times.h"

namespace nuxa_gimp {

using namespace kelm_library;

namespace {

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

// Reads the rectangle into the image through the host's tiles.
template<typename T> void read_tiles(int layer, int x, int y, Kelm<T>& image) {
  const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  const unsigned int c = image.spectrum;
  double conversion = 0;  // on the helper of the walk, read after it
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

// Writes the first slice of an output of 1 to 4 channels (after
// adapt_channels) into the drawable's shadow tiles at (x0, y0), as the
// interleaved bytes that to_interleaved_bytes makes; the drawable holds
// the whole output there.
void write_pixels(GimpDrawable* drawable, const Kelm<float>& output, int x0, int y0) {
  const unsigned int c = output.spectrum;
  if (c < 1 || c > 4 || output.is_empty()) return;
  const std::uint64_t w = output.width, plane = w * output.height * output.depth;
  double conversion = 0;  // on the helper of the walk, read after it
  for_each_tile_overlapped(drawable, true, true, x0, y0, static_cast<int>(output.width),
                           static_cast<int>(output.height), overlap_depth(state().tile_cache_tiles),
                           [&](guchar* pixels, int stride, int px, int py, int pw, int ph) {
                             const double t0 = step_clock();
                             for (int r = 0; r < ph; ++r) {
                               const float* rows[4];
                               const std::uint64_t at = static_cast<std::uint64_t>(py - y0 + r) * w + (px - x0);
                               for (unsigned int k = 0; k < c; ++k) rows[k] = output.data + at + plane * k;
                               rows_to_bytes(rows, c, static_cast<std::size_t>(pw),
                                             pixels + static_cast<std::ptrdiff_t>(r) * stride);
                             }
                             conversion += step_clock() - t0;
                           });
  add_step_time("write, conversion (overlapped)", conversion);
}

// Writes the output through the shadow tiles, merges them and updates the
// rectangle.
bool write_tiles(int layer, const Kelm<float>& output, int x0, int y0) {
  GimpDrawable* const drawable = gimp_drawable_get(layer);
  if (!drawable) return false;
  mark_step("write, rest");
  write_pixels(drawable, output, x0, y0);
  mark_step("write, tiles");
  gimp_drawable_flush(drawable);
  mark_step("write, flush");
  const bool is_merged = gimp_drawable_merge_shadow(layer, TRUE);
  mark_step("write, merge");
  gimp_drawable_update(layer, x0, y0, static_cast<int>(output.width), static_cast<int>(output.height));
  gimp_drawable_detach(drawable);
  mark_step("write, update and detach");
  return is_merged;
}

}  // namespace

template<typename T> Kelm<T> read_drawable(int drawable, int x, int y, int w, int h) {
  const unsigned int c = 1 + 2 * (gimp_drawable_is_rgb(drawable) ? 1 : 0) + (gimp_drawable_has_alpha(drawable) ? 1 : 0);
  mark_step("read, rest");
  Kelm<T> image;
  image.assign(static_cast<unsigned int>(w), static_cast<unsigned int>(h), 1, c);
  {
    const Page_population pages(image.data, static_cast<std::size_t>(image.size() * sizeof(T)));
    if (has_byte_values(drawable)) {
      read_tiles(drawable, x, y, image);
    } else {
      read_precise(drawable, x, y, image);
      mark_step("read, buffer");
    }
  }
  mark_step("read, page helpers and detach");
  return image;
}

template Kelm<float> read_drawable<float>(int, int, int, int, int);
template Kelm<unsigned char> read_drawable<unsigned char>(int, int, int, int, int);

bool write_drawable(int drawable, const Kelm<float>& image, int x0, int y0) {
  if (has_byte_values(drawable)) return write_tiles(drawable, image, x0, y0);
  mark_step("write, rest");
  if (!write_precise(drawable, image, x0, y0)) return false;
  mark_step("write, buffer");
  const bool is_merged = gimp_drawable_merge_shadow(drawable, TRUE);
  mark_step("write, merge");
  gimp_drawable_update(drawable, x0, y0, static_cast<int>(image.width), static_cast<int>(image.height));
  mark_step("write, update and detach");
  return is_merged;
}

}  // namespace nuxa_gimp
