/*
 * Keeps in memory what the plug-in asks of the host: byte blocks by key, the language setting, and
 * the pixels and tiles of drawables. The gimp_ calls at the end find the Drawable behind a header
 * through a map that its constructor fills and its destructor clears, then let Tile_calls count
 * the call and move the pixels. A tile has a buffer only while it is referenced: the first
 * reference makes it, and the last one given back writes it to the pixels if it was changed, then
 * frees it. Only the map has a lock.
 */
#include "memory_host.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "plugin/host_data.h"

namespace {

std::map<std::string, std::vector<unsigned char>>& store() {
  static std::map<std::string, std::vector<unsigned char>> s;
  return s;
}

std::string& language() {
  static std::string s;
  return s;
}

}  // namespace

namespace nuxa_gimp {
namespace host {

// A missing key and an empty block both give 0.
unsigned int data_size(const char* key) {
  const auto it = store().find(key);
  return it == store().end() ? 0U : static_cast<unsigned int>(it->second.size());
}

bool data_get(const char* key, void* buffer, unsigned int capacity) {
  const auto it = store().find(key);
  if (it == store().end() || it->second.empty()) return false;
  // Copies the shorter of the two lengths: a block of 10 bytes read with a capacity of 4 gives its
  // first 4 and still returns true, so the result does not tell that a block was cut.
  std::memcpy(buffer, it->second.data(), std::min<std::size_t>(capacity, it->second.size()));
  return true;
}

void data_set(const char* key, const void* bytes, unsigned int size) {
  const unsigned char* const b = static_cast<const unsigned char*>(bytes);
  store()[key] = std::vector<unsigned char>(b, b + size);
}

std::string language_setting() { return language(); }

}  // namespace host
}  // namespace nuxa_gimp

namespace memory_host {

void clear() {
  store().clear();
  language().clear();
}

void set_language(const std::string& l) { language() = l; }

void store_bytes(const char* key, const std::string& bytes) {
  store()[key] = std::vector<unsigned char>(bytes.begin(), bytes.end());
}

}  // namespace memory_host

// --- Tiles -----------------------------------------------------------------

namespace {

int& tile_width() {
  static int w = 64;
  return w;
}
int& tile_height() {
  static int h = 64;
  return h;
}

// The drawables made, by the address libgimp's calls receive.
std::mutex drawables_mutex;
std::map<const GimpDrawable*, memory_host::Drawable*>& drawables() {
  static std::map<const GimpDrawable*, memory_host::Drawable*> m;
  return m;
}

}  // namespace

namespace memory_host {

void set_tile_size(int width, int height) {
  tile_width() = width;
  tile_height() = height;
}

Drawable::Drawable(int width, int height, int bpp)
    : header_(), tile_width_(tile_width()), tile_height_(tile_height()),
      pixels_(static_cast<std::size_t>(width) * height * bpp), shadow_(pixels_.size()),
      maker_(std::this_thread::get_id()) {
  header_.drawable_id = 1;
  header_.width = static_cast<guint>(width);
  header_.height = static_cast<guint>(height);
  header_.bpp = static_cast<guint>(bpp);
  // Rounds up, so that a partial tile at the edge counts: 100 pixels with tiles of 64 give (100 +
  // 63) / 64 = 2.
  header_.ntile_rows = static_cast<guint>((height + tile_height_ - 1) / tile_height_);
  header_.ntile_cols = static_cast<guint>((width + tile_width_ - 1) / tile_width_);
  for (std::vector<GimpTile>* set : { &tiles_, &shadow_tiles_ }) {
    set->resize(static_cast<std::size_t>(header_.ntile_rows) * header_.ntile_cols);
    for (guint row = 0; row < header_.ntile_rows; ++row)
      for (guint col = 0; col < header_.ntile_cols; ++col) {
        GimpTile& t = (*set)[row * header_.ntile_cols + col];
        t = GimpTile();
        // The last column and row keep only what is left: at width 100, column 1 is 100 - 64 = 36
        // wide.
        t.ewidth = static_cast<guint>(std::min(tile_width_, width - static_cast<int>(col) * tile_width_));
        t.eheight = static_cast<guint>(std::min(tile_height_, height - static_cast<int>(row) * tile_height_));
        t.bpp = header_.bpp;
        t.tile_num = row * header_.ntile_cols + col;
        t.shadow = set == &shadow_tiles_;
        t.drawable = &header_;
      }
  }
  // The header holds bare pointers into the vectors, so neither may be resized from here on.
  header_.tiles = tiles_.data();
  header_.shadow_tiles = shadow_tiles_.data();
  const std::lock_guard<std::mutex> lock(drawables_mutex);
  drawables()[&header_] = this;
}

Drawable::~Drawable() {
  {
    const std::lock_guard<std::mutex> lock(drawables_mutex);
    drawables().erase(&header_);
  }
  // Frees the buffers of tiles still referenced; their changes are not written to the pixels.
  for (std::vector<GimpTile>* set : { &tiles_, &shadow_tiles_ })
    for (GimpTile& t : *set) delete[] t.data;
}

unsigned int Drawable::referenced() const {
  unsigned int n = 0;
  for (const std::vector<GimpTile>* set : { &tiles_, &shadow_tiles_ })
    for (const GimpTile& t : *set) n += t.ref_count != 0;
  return n;
}

// libgimp's tile calls on the drawables above.
struct Tile_calls {
  static Drawable& of(const GimpDrawable* d) {
    const std::lock_guard<std::mutex> lock(drawables_mutex);
    // at() throws for a drawable that is not in the map, such as one already destroyed.
    return *drawables().at(d);
  }
  static void note_thread(Drawable& d) {
    if (std::this_thread::get_id() != d.maker_) ++d.traffic_.other_thread_calls;
  }
  // Copies between a tile and the store of its drawable.
  static void transfer(GimpTile* t, bool is_to_tile) {
    Drawable& d = of(t->drawable);
    std::vector<unsigned char>& store = d.pixels(t->shadow);
    const std::size_t bpp = t->bpp, row_bytes = t->ewidth * bpp;
    // Tiles are numbered row by row: with 2 columns of 64 x 64 tiles, number 3 is column 1, row 1,
    // and starts at x0 = 64, y0 = 64.
    const std::size_t cols = d.header_.ntile_cols, x0 = t->tile_num % cols * d.tile_width_,
                      y0 = t->tile_num / cols * d.tile_height_;
    for (std::size_t r = 0; r < t->eheight; ++r) {
      // The store's rows are as long as the drawable is wide, the tile's only as long as the tile,
      // so each side has its own step.
      unsigned char* const s = store.data() + ((y0 + r) * d.header_.width + x0) * bpp;
      unsigned char* const p = t->data + r * row_bytes;
      if (is_to_tile) std::copy(s, s + row_bytes, p);
      else std::copy(p, p + row_bytes, s);
    }
  }
  static void note_taken(Drawable& d, const GimpTile* t) { d.traffic_.taken.push_back(static_cast<int>(t->tile_num)); }
  static void unref(Drawable& d, GimpTile* t, bool is_dirty) {
    ++(is_dirty ? d.traffic_.dirty_unrefs : d.traffic_.clean_unrefs);
    // Stays set until the last reference goes, so one dirty unref among several is enough to have
    // the tile written back.
    if (is_dirty) t->dirty = true;
    if (!t->ref_count || --t->ref_count) return;
    --d.traffic_.held;
    if (t->dirty) transfer(t, false);
    t->dirty = false;
    delete[] t->data;
    t->data = nullptr;
  }
  static void ref(GimpTile* t, bool is_fetched) {
    Drawable& d = of(t->drawable);
    note_thread(d);
    ++(is_fetched ? d.traffic_.refs : d.traffic_.zero_refs);
    // Further references share the buffer, so gimp_tile_ref_zero on a tile already held does not
    // clear it.
    if (t->ref_count++) return;
    d.traffic_.most_held = std::max(d.traffic_.most_held, ++d.traffic_.held);
    // The closing parentheses zero the buffer, which is all that a reference without fetching
    // gets.
    t->data = new guchar[static_cast<std::size_t>(t->ewidth) * t->eheight * t->bpp]();
    if (is_fetched) transfer(t, true);
  }
};

}  // namespace memory_host

using memory_host::Tile_calls;

guint gimp_tile_width() { return static_cast<guint>(tile_width()); }
guint gimp_tile_height() { return static_cast<guint>(tile_height()); }

GimpTile* gimp_drawable_get_tile(GimpDrawable* drawable, gboolean shadow, gint row, gint col) {
  memory_host::Drawable& d = Tile_calls::of(drawable);
  Tile_calls::note_thread(d);
  // A place outside the grid gives null and is not recorded as taken.
  if (row < 0 || col < 0 || static_cast<guint>(row) >= drawable->ntile_rows ||
      static_cast<guint>(col) >= drawable->ntile_cols)
    return nullptr;
  GimpTile* const t = (shadow ? drawable->shadow_tiles : drawable->tiles) + row * drawable->ntile_cols + col;
  Tile_calls::note_taken(d, t);
  return t;
}

void gimp_tile_ref(GimpTile* tile) { Tile_calls::ref(tile, true); }
void gimp_tile_ref_zero(GimpTile* tile) { Tile_calls::ref(tile, false); }

void gimp_tile_unref(GimpTile* tile, gboolean dirty) {
  memory_host::Drawable& d = Tile_calls::of(tile->drawable);
  Tile_calls::note_thread(d);
  Tile_calls::unref(d, tile, dirty);
}
