// The floor of GIMP's tile protocol, for bench/plugin_host.py: a host
// plug-in (plug-in-nuxa-tile-protocol) that moves a layer's pixels with the
// libgimp calls nuxa-gtk makes, tile by tile, and converts nothing: every
// tile's rows are copied with memcpy into or out of one interleaved buffer.
//
// Modes: 0 nothing (the process start), 1 the layer's tiles read, 2 read,
// then the shadow tiles written and flushed, 3 read, written, then merged
// and updated inside an undo group (the steps of an in-place output).
// With NUXA_TILE_PROTOCOL_TIMES naming a file, the wall times of the steps
// are written to it ("name seconds" lines: read, write, flush, merge,
// update).
#include <libgimp/gimp.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "plugin/layer_tiles.h"

namespace {

void query() {
  static const GimpParamDef parameters[] = {
      {GIMP_PDB_INT32, const_cast<gchar*>("run_mode"), const_cast<gchar*>("Non-interactive")},
      {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image")},
      {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"), const_cast<gchar*>("Input drawable")},
      {GIMP_PDB_INT32, const_cast<gchar*>("mode"),
       const_cast<gchar*>("0 nothing, 1 read, 2 read and write, 3 read, write and merge")},
  };
  gimp_install_procedure("plug-in-nuxa-tile-protocol", "Tile protocol floor", "Tile protocol floor", "Nuxa", "Nuxa",
                         "2024", nullptr, "RGB*, GRAY*", GIMP_PLUGIN, G_N_ELEMENTS(parameters), 0, parameters,
                         nullptr);
}

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void run(const gchar*, gint n_params, const GimpParam* params, gint* n_return_vals, GimpParam** return_vals) {
  static GimpParam values[1];
  *n_return_vals = 1;
  *return_vals = values;
  values[0].type = GIMP_PDB_STATUS;
  values[0].data.d_status = GIMP_PDB_CALLING_ERROR;
  if (n_params < 4) return;
  const int image = params[1].data.d_image, layer = params[2].data.d_drawable, mode = params[3].data.d_int32;
  values[0].data.d_status = GIMP_PDB_SUCCESS;
  if (mode <= 0) return;
  // The tile cache as nuxa-gtk sizes it.
  const gint tile_width = gimp_tile_width();
  gimp_tile_cache_ntiles(tile_width > 0 ? 2 * (gimp_image_width(image) / tile_width) + 2 : 2);
  gint x = 0, y = 0, w = 0, h = 0;
  if (!gimp_drawable_mask_intersect(layer, &x, &y, &w, &h) || w <= 0 || h <= 0) return;
  GimpDrawable* const drawable = gimp_drawable_get(layer);
  const std::size_t bpp = drawable->bpp, row = static_cast<std::size_t>(w) * bpp;
  // Mapped before the clock starts: the floor is the protocol alone.
  std::vector<guchar> buffer(row * static_cast<std::size_t>(h), 1);
  auto at = [&](int px, int py) { return buffer.data() + static_cast<std::size_t>(py - y) * row + (px - x) * bpp; };
  double times[5] = {};
  double t = now();
  nuxa_gimp::for_each_tile(drawable, false, false, x, y, w, h,
                              [&](const guchar* pixels, int stride, int px, int py, int pw, int ph) {
                                for (int r = 0; r < ph; ++r)
                                  std::memcpy(at(px, py + r), pixels + static_cast<std::ptrdiff_t>(r) * stride,
                                              static_cast<std::size_t>(pw) * bpp);
                              });
  times[0] = now() - t;
  if (mode >= 2) {
    if (mode >= 3) gimp_image_undo_group_start(image);
    t = now();
    nuxa_gimp::for_each_tile(drawable, true, true, x, y, w, h,
                                [&](guchar* pixels, int stride, int px, int py, int pw, int ph) {
                                  for (int r = 0; r < ph; ++r)
                                    std::memcpy(pixels + static_cast<std::ptrdiff_t>(r) * stride, at(px, py + r),
                                                static_cast<std::size_t>(pw) * bpp);
                                });
    times[1] = now() - t;
    t = now();
    gimp_drawable_flush(drawable);
    times[2] = now() - t;
    if (mode >= 3) {
      t = now();
      gimp_drawable_merge_shadow(layer, TRUE);
      times[3] = now() - t;
      t = now();
      gimp_drawable_update(layer, x, y, w, h);
      times[4] = now() - t;
      gimp_image_undo_group_end(image);
    }
  }
  gimp_drawable_detach(drawable);
  if (const char* const path = std::getenv("NUXA_TILE_PROTOCOL_TIMES")) {
    if (std::FILE* const f = std::fopen(path, "w")) {
      static const char* const names[] = {"read", "write", "flush", "merge", "update"};
      for (int k = 0; k < 5; ++k) std::fprintf(f, "%s %.6f\n", names[k], times[k]);
      std::fclose(f);
    }
  }
}

const GimpPlugInInfo plugin_info = {nullptr, nullptr, query, run};

}  // namespace

int main(int argc, char** argv) { return gimp_main(&plugin_info, argc, argv); }
