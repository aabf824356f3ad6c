// The walk over the host's tiles of a rectangle of a drawable, with which
// the layers are read and written: each tile's part of the rectangle is
// handed over where it lies in the tile's memory, so that the conversions
// read or write the host's pixel rows directly. The overlapped form runs
// the conversions on a helper thread while the main thread trades the next
// tiles with the host.
#pragma once

#include <libgimp/gimp.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace nuxa_gimp {

// One tile's part of the rectangle, taken (referenced) from the host.
struct Tile_part {
  GimpTile* tile = nullptr;
  guchar* pixels = nullptr;
  int stride = 0, px = 0, py = 0, pw = 0, ph = 0;
};

// The tiles of the rectangle (x, y, w, h) of the drawable (layer
// coordinates, inside the drawable), tile row after tile row from the top.
// take references the next tile (with is_write, a tile the rectangle covers
// whole is not fetched first, since the caller writes every byte of it);
// give hands a taken tile back, written when is_write.
class Tile_walk {
 public:
  Tile_walk(GimpDrawable* drawable, bool is_shadow, bool is_write, int x, int y, int w, int h)
      : drawable_(drawable), is_shadow_(is_shadow), is_write_(is_write), x_(x), y_(y), w_(w), h_(h),
        tw_(static_cast<int>(gimp_tile_width())), th_(static_cast<int>(gimp_tile_height())) {
    is_done_ = tw_ <= 0 || th_ <= 0 || w <= 0 || h <= 0;
    if (!is_done_) {
      row_ = y / th_;
      col_ = x / tw_;
    }
  }

  // The next tile's part; false once every tile has been taken.
  bool take(Tile_part& part) {
    while (!is_done_) {
      const int ty = row_ * th_, y0 = std::max(y_, ty), y1 = std::min(y_ + h_, ty + th_);
      const int tx = col_ * tw_, x0 = std::max(x_, tx), x1 = std::min(x_ + w_, tx + tw_);
      GimpTile* const tile = gimp_drawable_get_tile(drawable_, is_shadow_, row_, col_);
      if ((col_ + 1) * tw_ < x_ + w_) {
        ++col_;
      } else {
        col_ = x_ / tw_;
        is_done_ = ++row_ * th_ >= y_ + h_;
      }
      if (!tile) continue;
      const int ew = static_cast<int>(tile->ewidth), eh = static_cast<int>(tile->eheight);
      const bool is_whole = x0 == tx && y0 == ty && x1 - tx == ew && y1 - ty == eh;
      if (is_write_ && is_whole) gimp_tile_ref_zero(tile);
      else gimp_tile_ref(tile);
      const int bpp = static_cast<int>(drawable_->bpp), stride = ew * bpp;
      part.tile = tile;
      part.pixels = tile->data + (y0 - ty) * stride + (x0 - tx) * bpp;
      part.stride = stride;
      part.px = x0;
      part.py = y0;
      part.pw = x1 - x0;
      part.ph = y1 - y0;
      return true;
    }
    return false;
  }

  void give(const Tile_part& part) { gimp_tile_unref(part.tile, is_write_); }

 private:
  GimpDrawable* drawable_;
  bool is_shadow_, is_write_;
  int x_, y_, w_, h_, tw_, th_;
  int row_ = 0, col_ = 0;
  bool is_done_ = true;
};

// Calls f(pixels, rowstride, px, py, pw, ph) for the part of the rectangle
// that each tile holds: pixel (px, py) at pixels, ph rows of pw pixels,
// rowstride bytes apart. With is_write the tiles go back to the host
// written, and f writes every byte of its part.
template<typename F>
void for_each_tile(GimpDrawable* drawable, bool is_shadow, bool is_write, int x, int y, int w, int h, F&& f) {
  Tile_walk walk(drawable, is_shadow, is_write, x, y, w, h);
  Tile_part part;
  while (walk.take(part)) {
    f(part.pixels, part.stride, part.px, part.py, part.pw, part.ph);
    walk.give(part);
  }
}

// The number of tiles the overlapped walk may hold at once with a tile
// cache of that many tiles: libgimp's cache drops the data of its oldest
// tiles, held or not, when it fills (a tenth of it at a time), so the held
// tiles stay a small part of it; below 2 the walk is not overlapped.
inline unsigned int overlap_depth(int cache_tiles) {
  return static_cast<unsigned int>(std::min(8, std::max(0, cache_tiles) / 8));
}

// for_each_tile with f run on one helper thread, in tile order, up to depth
// tiles behind the host's traffic: the main thread takes the next tiles
// (the host's answers to reads) and gives back the converted ones (the
// writes) while the helper converts. libgimp is called from the main
// thread only; f must touch nothing but its tile part and its own pixels.
// Without a helper thread (or with a depth below 2) the walk is the plain
// one.
template<typename F>
void for_each_tile_overlapped(GimpDrawable* drawable, bool is_shadow, bool is_write, int x, int y, int w, int h,
                              unsigned int depth, F&& f) {
  if (depth < 2) {
    for_each_tile(drawable, is_shadow, is_write, x, y, w, h, f);
    return;
  }
  Tile_walk walk(drawable, is_shadow, is_write, x, y, w, h);
  std::vector<Tile_part> ring(depth);
  std::mutex mutex;
  std::condition_variable posted_more, converted_more;
  std::size_t posted = 0, converted = 0, given = 0;  // counts of tiles; under mutex
  bool is_closing = false;
  auto convert = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      posted_more.wait(lock, [&] { return converted < posted || is_closing; });
      if (converted == posted) return;
      const Tile_part part = ring[converted % depth];
      lock.unlock();
      f(part.pixels, part.stride, part.px, part.py, part.pw, part.ph);
      lock.lock();
      ++converted;
      converted_more.notify_one();
    }
  };
  std::thread helper;
  try {
    helper = std::thread(convert);
  } catch (const std::system_error&) {
    for_each_tile(drawable, is_shadow, is_write, x, y, w, h, f);
    return;
  }
  // Gives back the converted tiles, after waiting for the oldest when
  // wait_for is above the count converted.
  auto give_converted = [&](std::size_t wait_for) {
    std::size_t done;
    {
      std::unique_lock<std::mutex> lock(mutex);
      converted_more.wait(lock, [&] { return converted >= wait_for; });
      done = converted;
    }
    for (; given < done; ++given) walk.give(ring[given % depth]);
  };
  Tile_part part;
  for (;;) {
    if (posted - given == depth) give_converted(given + 1);
    if (!walk.take(part)) break;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      ring[posted % depth] = part;
      ++posted;
    }
    posted_more.notify_one();
    give_converted(0);
  }
  {
    const std::lock_guard<std::mutex> lock(mutex);
    is_closing = true;
  }
  posted_more.notify_one();
  give_converted(posted);
  helper.join();
}

}  // namespace nuxa_gimp
