// The walk over the host's tiles (plugin/layer_tiles.h), plain and
// overlapped, against drawables of the in-memory host: rectangles that cut
// tiles, tiles of odd sizes and at the drawables' edges, 1 to 4 bytes a
// pixel. Reading, every pixel of the rectangle reaches the callback once,
// where it lies in its tile, and nothing else; writing, the rectangle of the
// shadow takes the written bytes, the rest of it is kept, and only the tiles
// the rectangle covers whole are not fetched. Every tile goes back; libgimp
// is called from the main thread only. Expected values by brute force over
// the pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "memory_host.h"
#include "plugin/layer_tiles.h"

using namespace nuxa_gimp;

namespace {

// The byte of channel c of pixel (x, y) in the drawable, and what the
// write walk puts there.
unsigned char original(int x, int y, int c) { return static_cast<unsigned char>(x * 7 + y * 31 + c * 101 + 3); }
unsigned char written(int x, int y, int c) { return static_cast<unsigned char>(x * 13 + y * 5 + c * 59 + 200); }

struct Case {
  int width, height, tile_width, tile_height, x, y, w, h;
};
const Case cases[] = {
  { 10, 7, 4, 3, 0, 0, 10, 7 },     // the whole drawable; the last tiles of each row and column are short
  { 10, 7, 4, 3, 1, 2, 8, 4 },      // a rectangle that cuts every tile it meets
  { 23, 17, 7, 5, 3, 4, 15, 11 },   // odd tile sizes
  { 23, 17, 7, 5, 7, 5, 14, 10 },   // a rectangle of whole tiles, away from the origin
  { 5, 4, 1, 1, 1, 1, 3, 2 },       // tiles of one pixel
  { 10, 7, 64, 64, 2, 3, 5, 2 },    // one tile larger than the drawable
  { 30, 20, 8, 8, 29, 19, 1, 1 },   // the last pixel
  { 30, 20, 8, 8, 0, 8, 30, 1 },    // one row, along the top of a row of tiles
  { 30, 20, 3, 16, 4, 0, 1, 20 },   // one column across tiles of other heights
};

std::string name(const Case& c, int bpp, unsigned int depth) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + " tiles " + std::to_string(c.tile_width) + "x" +
         std::to_string(c.tile_height) + " rectangle (" + std::to_string(c.x) + "," + std::to_string(c.y) + ") " +
         std::to_string(c.w) + "x" + std::to_string(c.h) + ", " + std::to_string(bpp) + " bytes, depth " +
         std::to_string(depth);
}

// The walk of one kind: plain (depth 0) or overlapped with the depth.
template<typename F>
void walk(memory_host::Drawable& d, bool is_shadow, bool is_write, const Case& c, unsigned int depth, F&& f) {
  if (depth) for_each_tile_overlapped(d.get(), is_shadow, is_write, c.x, c.y, c.w, c.h, depth, f);
  else for_each_tile(d.get(), is_shadow, is_write, c.x, c.y, c.w, c.h, f);
}

// The tiles the rectangle covers whole, and those it meets.
void count_tiles(const Case& c, unsigned int& whole, unsigned int& met) {
  whole = met = 0;
  for (int ty = 0; ty < c.height; ty += c.tile_height)
    for (int tx = 0; tx < c.width; tx += c.tile_width) {
      const int ex = std::min(c.width, tx + c.tile_width), ey = std::min(c.height, ty + c.tile_height);
      const bool meets = tx < c.x + c.w && c.x < ex && ty < c.y + c.h && c.y < ey;
      met += meets;
      whole += meets && c.x <= tx && ex <= c.x + c.w && c.y <= ty && ey <= c.y + c.h;
    }
}

// Reads the rectangle: each part's bytes where the drawable holds them,
// each pixel of the rectangle once. Noinline: the tile size is a constant
// function to the compiler.
__attribute__((noinline)) void check_read(const Case& c, int bpp, unsigned int depth) {
  memory_host::set_tile_size(c.tile_width, c.tile_height);
  memory_host::Drawable d(c.width, c.height, bpp);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      for (int k = 0; k < bpp; ++k) d.pixels(false)[(y * c.width + x) * bpp + k] = original(x, y, k);
  std::vector<int> seen(static_cast<std::size_t>(c.width) * c.height, 0);
  unsigned int wrong = 0;
  walk(d, false, false, c, depth, [&](const guchar* pixels, int stride, int px, int py, int pw, int ph) {
    for (int r = 0; r < ph; ++r)
      for (int i = 0; i < pw; ++i) {
        const int x = px + i, y = py + r;
        if (x < 0 || y < 0 || x >= c.width || y >= c.height) {
          ++wrong;
          continue;
        }
        ++seen[y * c.width + x];
        for (int k = 0; k < bpp; ++k) wrong += pixels[r * stride + i * bpp + k] != original(x, y, k);
      }
  });
  EXPECT_EQ(wrong, 0U) << "bytes read from the wrong place";
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
      ASSERT_EQ(seen[y * c.width + x], inside ? 1 : 0) << "pixel (" << x << "," << y << ")";
    }
  unsigned int whole, met;
  count_tiles(c, whole, met);
  const memory_host::Drawable::Traffic& t = d.traffic();
  EXPECT_EQ(t.refs, met);
  EXPECT_EQ(t.zero_refs, 0U);
  EXPECT_EQ(t.clean_unrefs, met);
  EXPECT_EQ(t.dirty_unrefs, 0U);
  EXPECT_EQ(d.referenced(), 0U);
  EXPECT_EQ(t.other_thread_calls, 0U);
  for (std::size_t k = 1; k < t.taken.size(); ++k) EXPECT_LT(t.taken[k - 1], t.taken[k]) << "tile order";
}

// Writes the rectangle of the shadow, every byte of each part.
__attribute__((noinline)) void check_write(const Case& c, int bpp, unsigned int depth) {
  memory_host::set_tile_size(c.tile_width, c.tile_height);
  memory_host::Drawable d(c.width, c.height, bpp);
  std::vector<unsigned char>& shadow = d.pixels(true);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      for (int k = 0; k < bpp; ++k) shadow[(y * c.width + x) * bpp + k] = original(x, y, k);
  const std::vector<unsigned char> pixels = d.pixels(false);
  walk(d, true, true, c, depth, [&](guchar* p, int stride, int px, int py, int pw, int ph) {
    for (int r = 0; r < ph; ++r)
      for (int i = 0; i < pw; ++i)
        for (int k = 0; k < bpp; ++k) p[r * stride + i * bpp + k] = written(px + i, py + r, k);
  });
  unsigned int wrong = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
      for (int k = 0; k < bpp; ++k)
        wrong += shadow[(y * c.width + x) * bpp + k] != (inside ? written(x, y, k) : original(x, y, k));
    }
  EXPECT_EQ(wrong, 0U) << "shadow bytes not as written or not kept";
  EXPECT_EQ(d.pixels(false), pixels) << "the drawable itself was written";
  unsigned int whole, met;
  count_tiles(c, whole, met);
  const memory_host::Drawable::Traffic& t = d.traffic();
  EXPECT_EQ(t.zero_refs, whole) << "tiles not fetched";
  EXPECT_EQ(t.refs, met - whole) << "tiles fetched";
  EXPECT_EQ(t.dirty_unrefs, met);
  EXPECT_EQ(t.clean_unrefs, 0U);
  EXPECT_EQ(d.referenced(), 0U);
  EXPECT_EQ(t.other_thread_calls, 0U);
}

// Every case, with 1 to 4 bytes a pixel, through the plain walk and the
// overlapped one of depths 2, 3 and 8; the tile size back to its start.
void for_each_walk(void (*check)(const Case&, int, unsigned int)) {
  for (const Case& c : cases)
    for (int bpp = 1; bpp <= 4; ++bpp)
      for (const unsigned int depth : { 0U, 2U, 3U, 8U }) {
        SCOPED_TRACE(name(c, bpp, depth));
        check(c, bpp, depth);
      }
  memory_host::set_tile_size(64, 64);
}

}  // namespace

TEST(LayerTiles, WalksReadEveryPixelOfTheRectangleOnce) { for_each_walk(check_read); }

TEST(LayerTiles, WalksWriteTheRectangleOfTheShadow) { for_each_walk(check_write); }

TEST(LayerTiles, OverlappedWalkHoldsAtMostItsDepth) {
  // depth 1 is the plain walk: one tile at a time.
  const Case c = { 40, 30, 4, 4, 0, 0, 40, 30 };
  for (const unsigned int depth : { 1U, 2U, 5U }) {
    SCOPED_TRACE(depth);
    memory_host::set_tile_size(c.tile_width, c.tile_height);
    memory_host::Drawable d(c.width, c.height, 3);
    walk(d, false, false, c, depth, [](const guchar*, int, int, int, int, int) {});
    EXPECT_LE(d.traffic().most_held, depth);
    EXPECT_EQ(d.traffic().refs, 80U);
  }
  memory_host::set_tile_size(64, 64);
}

TEST(LayerTiles, EmptyRectanglesTakeNoTile) {
  memory_host::set_tile_size(8, 8);
  memory_host::Drawable d(20, 20, 2);
  for (const Case& c : { Case{ 20, 20, 8, 8, 3, 3, 0, 5 }, Case{ 20, 20, 8, 8, 3, 3, 5, 0 },
                         Case{ 20, 20, 8, 8, 3, 3, -1, 4 } })
    for (const unsigned int depth : { 0U, 4U })
      walk(d, false, false, c, depth, [](const guchar*, int, int, int, int, int) { ADD_FAILURE() << "a tile"; });
  EXPECT_TRUE(d.traffic().taken.empty());
  memory_host::set_tile_size(64, 64);
}
