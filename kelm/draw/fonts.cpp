// The built-in fonts: decoding of the four base fonts from their embedded
// run-length texts, the building of a font list of any height (scaling,
// optional cropping to the ink, spacing columns, colour glyphs) and the
// process-wide cache of the last 16 fonts, guarded by mutex slot 11.
#include "kelm/draw/fonts.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <utility>

#include "kelm/core/abort.h"
#include "kelm/core/mutex.h"

// The run-length texts, made at build time by tools/fontgen from
// tools/fonts/glyphs.txt and embedded by tools/kelm_embed (a serialized list
// holding one char column each).
namespace kelm_library {
namespace embedded {
extern const unsigned char kelm_font_0[], kelm_font_1[], kelm_font_2[], kelm_font_3[];
extern const unsigned int kelm_font_0_size, kelm_font_1_size, kelm_font_2_size, kelm_font_3_size;
}  // namespace embedded

namespace kelm {
namespace font_detail {

const Base_font_info base_font_info[4] = { { 12, 13, 86 }, { 20, 23, 79 }, { 47, 53, 57 }, { 90, 103, 47 } };

uint64 decode_runs(const char* text, std::size_t length, unsigned int run_offset, unsigned char* out, uint64 n) {
  uint64 pos = 0;
  for (std::size_t i = 0; i < length && text[i] && pos < n; ++i) {
    const int ch = static_cast<unsigned char>(text[i]);
    if (ch < 32 || ch > 126) continue;
    const int v = ch - 32 - static_cast<int>(run_offset);
    uint64 run = static_cast<uint64>(v < 0 ? -v : v);
    if (run > n - pos) run = n - pos;
    std::memset(out + pos, v < 0 ? 0 : 255, static_cast<std::size_t>(run));
    pos += run;
  }
  return pos;
}

namespace {

Kelm<unsigned char> decode_base_font(unsigned int k) {
  static const unsigned char* const buffers[4] = { embedded::kelm_font_0, embedded::kelm_font_1,
                                                   embedded::kelm_font_2, embedded::kelm_font_3 };
  static const unsigned int* const sizes[4] = { &embedded::kelm_font_0_size, &embedded::kelm_font_1_size,
                                                &embedded::kelm_font_2_size, &embedded::kelm_font_3_size };
  const Base_font_info& info = base_font_info[k];
  const Kelm<unsigned char> buffer(buffers[k], 1, *sizes[k], 1, 1, true);
  const KelmList<char> texts = KelmList<char>::get_unserialize(buffer);
  // Zero-filled first, so that a short text leaves background, never
  // uninitialised values.
  Kelm<unsigned char> font(256 * info.width, info.height, 1, 1, 0);
  if (texts.width && !texts[0].is_empty())
    decode_runs(texts[0].data, static_cast<std::size_t>(texts[0].size()), info.run_offset, font.data, font.size());
  return font;
}

}  // namespace

const Kelm<unsigned char>& base_font(unsigned int k) {
  static Kelm<unsigned char> fonts[4];
  static std::once_flag decoded[4];
  // A decoding that throws (allocation) leaves the flag unset for a retry.
  std::call_once(decoded[k], [k] { decode_base_font(k).move_to(fonts[k]); });
  return fonts[k];
}

}  // namespace font_detail

namespace {

// A font list of the given height from base font k.
KelmList<unsigned char> build_font(unsigned int font_height, bool is_variable_width) {
  const unsigned int k = font_detail::base_font_index(font_height);
  const font_detail::Base_font_info& info = font_detail::base_font_info[k];
  const Kelm<unsigned char>& base = font_detail::base_font(k);
  if (font_height > static_cast<unsigned int>(INT_MAX))
    throw KelmArgumentException("KelmList<unsigned char>::font(): Invalid font height %u (should be at most %d).",
                                font_height, INT_MAX);
  const unsigned int p = font_height <= 32 ? 1 : font_height <= 52 ? 2 : font_height <= 102 ? 3 : 4;
  KelmList<unsigned char> glyphs = base.get_split('x', 256);
  if (font_height != info.height) {
    const int interpolation = info.height > font_height ? 2 : 5;
    for (Kelm<unsigned char>& glyph : glyphs) {
      kelm::test_abort();  // glyphs of a huge height take long to scale
      const uint64 w = static_cast<uint64>(glyph.width) * font_height / glyph.height;
      if (w > static_cast<uint64>(INT_MAX))
        throw KelmArgumentException("KelmList<unsigned char>::font(): Invalid font height %u (should be at most %d).",
                                    font_height, INT_MAX);
      glyph.resize(w ? static_cast<int>(w) : 1, static_cast<int>(font_height), -100, -100, interpolation, 0, 0, 0,
                   0, 0);
    }
  }
  if (is_variable_width) glyphs.crop_font();
  for (Kelm<unsigned char>& glyph : glyphs) {
    if (glyph.width > static_cast<unsigned int>(INT_MAX) - p)
      throw KelmArgumentException("KelmList<unsigned char>::font(): Invalid font height %u (should be at most %d).",
                                  font_height, INT_MAX);
    glyph.resize(static_cast<int>(glyph.width + p), -100, 1, 1, 0, 0, 0.5f, 0, 0, 0);
  }
  for (unsigned int i = 0; i < 256; ++i) glyphs.insert(Kelm<unsigned char>(), i);
  for (unsigned int i = 0; i < 256; ++i) {
    Kelm<unsigned char>& colour = glyphs[i];
    colour.assign(glyphs[256 + i].width, glyphs[256 + i].height, 1, 3);
    std::memset(colour.data, 1, static_cast<std::size_t>(colour.size()));
  }
  return glyphs;
}

// The cache: slots fill from 0 upward; once all are full, a new font drops
// slot 0 and the others move down one place. A slot holds a font only once it
// is completely built.
struct Font_cache {
  Font_handle fonts[16];
  bool is_variable_widths[16] = {};
};

Font_cache& font_cache() {
  static Font_cache cache;
  return cache;
}

// Under slot 11: the cached font, or null.
Font_handle find_font(const Font_cache& cache, unsigned int font_height, bool is_variable_width) {
  for (unsigned int i = 0; i < 16 && cache.fonts[i]; ++i)
    if (cache.is_variable_widths[i] == is_variable_width && cache.fonts[i]->width &&
        (*cache.fonts[i])[0].height == font_height)
      return cache.fonts[i];
  return Font_handle();
}

}  // namespace

Font_handle font_handle(unsigned int font_height, bool is_variable_width) {
  if (!font_height) return Font_handle();
  Font_cache& cache = font_cache();
  {
    Mutex_lock guard(mutex_fonts);
    Font_handle hit = find_font(cache, font_height, is_variable_width);
    if (hit) return hit;
  }
  // Built without the lock held (allocation errors are thrown from here);
  // committed under it, unless another thread has cached it meanwhile.
  Font_handle built = std::make_shared<const KelmList<unsigned char>>(build_font(font_height, is_variable_width));
  Font_handle dropped;  // released after the lock
  Mutex_lock guard(mutex_fonts);
  Font_handle hit = find_font(cache, font_height, is_variable_width);
  if (hit) return hit;
  unsigned int e = 0;
  while (e < 16 && cache.fonts[e]) ++e;
  if (e == 16) {
    dropped = std::move(cache.fonts[0]);
    for (unsigned int i = 0; i < 15; ++i) {
      cache.fonts[i] = std::move(cache.fonts[i + 1]);
      cache.is_variable_widths[i] = cache.is_variable_widths[i + 1];
    }
    e = 15;
  }
  cache.fonts[e] = built;
  cache.is_variable_widths[e] = is_variable_width;
  guard.unlock();
  return built;
}

}  // namespace kelm
}  // namespace kelm_library
