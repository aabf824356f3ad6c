// Font lists: the cached built-in fonts seen through KelmList<unsigned char>,
// and the cropping of glyphs to their inked columns. Included only by
// instantiation units.
#pragma once

#include <type_traits>

#include "kelm/core/list.h"
#include "kelm/draw/fonts.h"

namespace kelm_library {

template<typename T>
const KelmList<T>& KelmList<T>::font(unsigned int font_height, bool is_variable_width) {
  static_assert(std::is_same<T, unsigned char>::value, "built-in fonts are unsigned char lists");
  if (!font_height) return const_empty();
  // Keeps the font handed out alive while the caller uses it, even when
  // another thread's request drops it from the cache.
  thread_local kelm::Font_handle held;
  held = kelm::font_handle(font_height, is_variable_width);
  return *held;
}

template<typename T>
KelmList<T> KelmList<T>::get_crop_font_glyphs() const {
  KelmList<T> res;
  for (unsigned int i = 0; i < width; ++i) {
    const Kelm<T>& glyph = data[i];
    std::int64_t xmin = -1, xmax = -1;
    if (!glyph.is_empty())
      for (unsigned int y = 0; y < glyph.height; ++y) {
        const T* const row = glyph.data + static_cast<uint64>(y) * glyph.width;
        for (unsigned int x = 0; x < glyph.width; ++x)
          if (row[x]) {
            if (xmin < 0 || x < xmin) xmin = x;
            if (x > xmax) xmax = x;
          }
      }
    if (xmin >= 0)
      res.insert(glyph.get_crop(static_cast<int>(xmin), 0, 0, 0, static_cast<int>(xmax),
                                static_cast<int>(glyph.height) - 1, static_cast<int>(glyph.depth) - 1,
                                static_cast<int>(glyph.spectrum) - 1, 0));
    else
      res.insert(Kelm<T>(glyph.width, glyph.height, 1, glyph.spectrum, T(0)));
  }
  // The space takes the width of 'f' (a list too short to hold 'f' keeps it).
  if (res.width > 102) {
    const int wf = static_cast<int>(res[102].width);
    if (wf > 0) {
      res[32].resize(wf, -100, -100, -100, 0, 0, 0, 0, 0, 0);
      if (res.width >= 289) res[288].resize(wf, -100, -100, -100, 0, 0, 0, 0, 0, 0);
    }
  }
  return res;
}

template<typename T>
KelmList<T>& KelmList<T>::crop_font() {
  return get_crop_font_glyphs().move_to(*this);
}

}  // namespace kelm_library
