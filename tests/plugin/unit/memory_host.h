// The host kept in memory, linked in place of libgimp's parts that the
// plug-in's host-independent code and layer walk call, into the unit tests
// and fuzz targets: the data store and gimprc "language" setting (blocks
// copied in and out as the host does, bounded by the reader's capacity),
// and drawables with tiles (libgimp's tile calls: the tile size, taking a
// tile, referencing it with or without its pixels, and giving it back,
// written or not).
#pragma once

#include <libgimp/gimp.h>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace memory_host {

// Empties the store and the language setting.
void clear();
void set_language(const std::string& language);
// Stores raw bytes under key (as a script could).
void store_bytes(const char* key, const std::string& bytes);

// The tile size that gimp_tile_width() and gimp_tile_height() give (64 x 64
// at the start). Drawables made after a change take the new size.
void set_tile_size(int width, int height);

// A drawable of width x height pixels of bpp bytes, with its shadow; the
// pixels and the shadow's are rows of width * bpp bytes, from the top.
class Drawable {
 public:
  Drawable(int width, int height, int bpp);
  ~Drawable();
  Drawable(const Drawable&) = delete;
  Drawable& operator=(const Drawable&) = delete;
  GimpDrawable* get() { return &header_; }
  std::vector<unsigned char>& pixels(bool is_shadow) { return is_shadow ? shadow_ : pixels_; }
  // What the walk did with the tiles since the drawable was made.
  struct Traffic {
    std::vector<int> taken;  // tile numbers, in the order they were taken
    unsigned int refs = 0, zero_refs = 0, dirty_unrefs = 0, clean_unrefs = 0;
    unsigned int held = 0, most_held = 0;  // tiles referenced at once
    unsigned int other_thread_calls = 0;   // calls from a thread other than the maker's
  };
  const Traffic& traffic() const { return traffic_; }
  // The tiles still referenced.
  unsigned int referenced() const;

 private:
  friend struct Tile_calls;
  GimpDrawable header_;  // what libgimp's calls receive; its tiles point back to it
  int tile_width_, tile_height_;
  std::vector<GimpTile> tiles_, shadow_tiles_;
  std::vector<unsigned char> pixels_, shadow_;
  Traffic traffic_;
  std::thread::id maker_;
};

}  // namespace memory_host
