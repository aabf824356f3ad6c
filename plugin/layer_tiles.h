// The walk over the host's tiles of a rectangle of a drawable, with which
// the layers are read and written: each tile's part of the rectangle is
// handed over where it lies in the tile's memory, so that the conversions
// read or write the host's pixel rows directly.
#pragma once

#include <libgimp/gimp.h>

#include <algorithm>

namespace nuxa_gimp {

// Calls f(pixels, rowstride, px, py, pw, ph) for the part of the rectangle
// (x, y, w, h) of the drawable (layer coordinates, inside the drawable) that
// each tile holds, tile row after tile row from the top: pixel (px, py) at
// pixels, ph rows of pw pixels, rowstride bytes apart. With is_write the
// tiles go back to the host written; a tile the rectangle covers whole is
// not fetched first, since f writes every byte of it.
template<typename F>
void for_each_tile(GimpDrawable* drawable, bool is_shadow, bool is_write, int x, int y, int w, int h, F&& f) {
  const int tw = static_cast<int>(gimp_tile_width()), th = static_cast<int>(gimp_tile_height());
  if (tw <= 0 || th <= 0 || w <= 0 || h <= 0) return;
  const int bpp = static_cast<int>(drawable->bpp);
  for (int row = y / th; row * th < y + h; ++row) {
    const int ty = row * th, y0 = std::max(y, ty), y1 = std::min(y + h, ty + th);
    for (int col = x / tw; col * tw < x + w; ++col) {
      const int tx = col * tw, x0 = std::max(x, tx), x1 = std::min(x + w, tx + tw);
      GimpTile* const tile = gimp_drawable_get_tile(drawable, is_shadow, row, col);
      if (!tile) continue;
      const int ew = static_cast<int>(tile->ewidth), eh = static_cast<int>(tile->eheight);
      const bool is_whole = x0 == tx && y0 == ty && x1 - tx == ew && y1 - ty == eh;
      if (is_write && is_whole) gimp_tile_ref_zero(tile);
      else gimp_tile_ref(tile);
      const int stride = ew * bpp;
      f(tile->data + (y0 - ty) * stride + (x0 - tx) * bpp, stride, x0, y0, x1 - x0, y1 - y0);
      gimp_tile_unref(tile, is_write);
    }
  }
}

}  // namespace nuxa_gimp
