// Text: the renderer that blends the glyphs of a font list into an image
// through their masks, the printf-style forms with the built-in fonts, and
// the interpreter's coloured form. Included only by instantiation units.
#pragma once

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/core/list.h"
#include "kelm/core/mutex.h"
#include "kelm/draw/fonts.h"

namespace kelm_library {

namespace kelm {
namespace text_detail {

// Size of the formatting buffer: longer texts are cut to 2047 characters.
const unsigned int format_size = 2048;

// Colour components: a float is compared with 1 as a float (NaN differs), a
// byte as an integer; both are used as floats.
inline bool is_one(float v) { return v == 1.0f; }
inline bool is_one(unsigned char v) { return v == 1; }

// A position of the text as an int coordinate; beyond the int range nothing
// of the glyph can be inside an image.
inline bool fits_int(std::int64_t v) { return v >= INT_MIN && v <= INT_MAX; }
inline int clamp_int(std::int64_t v) { return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v); }
inline unsigned int clamp_size(std::int64_t v) {
  return v <= 0 ? 0U : v > 0xFFFFFFFFLL ? 0xFFFFFFFFU : static_cast<unsigned int>(v);
}

// The formatted text, cut to the buffer.
inline Kelm<char> format_text(const char* format, std::va_list args) {
  Kelm<char> buffer(format_size, 1, 1, 1);
  buffer[0] = 0;
  kelm::locked_vsnprintf(buffer.data, format_size, format, args);
  buffer[format_size - 1] = 0;
  return buffer;
}

}  // namespace text_detail
}  // namespace kelm

template<typename T> template<typename tc>
Kelm<T>& Kelm<T>::draw_text(int x0, int y0, const char* text, const tc* foreground_color,
                            const tc* background_color, float opacity, const KelmList<unsigned char>& font,
                            bool is_native_font) {
  using namespace kelm::text_detail;
  if (!text) return *this;
  if (!font.width)
    throw KelmArgumentException(KELM_INSTANCE "draw_text(): Empty specified font.", KELM_INSTANCE_ARGS);
  const std::size_t len = std::strlen(text);
  const std::int64_t line_height = font[0].height, tab = font.width > 32 ? 4 * static_cast<std::int64_t>(font[32].width) : 0;
  if (is_empty()) {
    // The image becomes just large enough for the text, all 0.
    std::int64_t line = 0, W = 0, H = 0;
    for (std::size_t i = 0; i < len; ++i) {
      const unsigned int c = static_cast<unsigned char>(text[i]);
      if (c == '\t') line += tab;
      else if (c == '\n') { H += line_height; if (line > W) W = line; line = 0; }
      else if (c < font.width) line += font[c].width;
    }
    if (line || (len && text[len - 1] == '\n')) { if (line > W) W = line; H += line_height; }
    const unsigned int sx = clamp_size(W + x0), sy = clamp_size(H + y0), sc = is_native_font ? 1 : font[0].spectrum;
    if (sx && sy && sc) {
      assign(sx, sy, 1, sc);
      std::memset(static_cast<void*>(data), 0, static_cast<std::size_t>(size() * sizeof(T)));
    }
  }
  if (!len || is_empty()) return *this;

  std::int64_t x = x0, y = y0;
  kelm::Abort_poll poll;
  for (std::size_t i = 0; i < len; ++i) {
    poll(64);  // a glyph (large ones poll their rows)
    const unsigned int c = static_cast<unsigned char>(text[i]);
    if (c == '\t') { x += tab; continue; }
    if (c == '\n') { y += line_height; x = x0; continue; }
    if (c >= font.width) continue;
    Kelm<T> glyph(font[c]);
    if (glyph.is_empty()) continue;
    if (fits_int(x) && fits_int(y)) {
      if (is_native_font && spectrum > glyph.spectrum)
        glyph.resize(-100, -100, 1, static_cast<int>(spectrum < INT_MAX ? spectrum : INT_MAX), 0, 2, 0, 0, 0, 0);
      const unsigned int n = glyph.spectrum < spectrum ? glyph.spectrum : spectrum;
      const uint64 plane = static_cast<uint64>(glyph.width) * glyph.height * glyph.depth;
      if (foreground_color)
        for (unsigned int j = 0; j < n; ++j)
          if (!is_one(foreground_color[j])) {
            const float f = static_cast<float>(foreground_color[j]);
            T* const ptr = glyph.data + j * plane;
            for (uint64 k = 0; k < plane; ++k) ptr[k] *= f;
          }
      const int xi = static_cast<int>(x), yi = static_cast<int>(y);
      if (font.width > c + 256) {
        if (background_color) {
          const int xe = clamp_int(x + glyph.width - 1), ye = clamp_int(y + glyph.height - 1);
          for (unsigned int j = 0; j < n; ++j) {
            const int cj = static_cast<int>(j < INT_MAX ? j : INT_MAX);
            draw_rectangle(xi, yi, 0, cj, xe, ye, 0, cj, static_cast<T>(background_color[j]), opacity);
          }
        }
        draw_image(xi, yi, 0, 0, glyph, font[c + 256], opacity, 255.0f);
      } else {
        draw_image(xi, yi, 0, 0, glyph, opacity);
      }
    }
    x += glyph.width;
  }
  return *this;
}

template<typename T> template<typename tc>
Kelm<T>& Kelm<T>::draw_text(int x0, int y0, const char* format, const tc* foreground_color,
                            const tc* background_color, float opacity, unsigned int font_height, ...) {
  if (!font_height || !format) return *this;
  std::va_list args;
  va_start(args, font_height);
  Kelm<char> text;
  try {
    text = kelm::text_detail::format_text(format, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
  // Held for the whole drawing, whatever other threads ask of the cache.
  const kelm::Font_handle font = kelm::font_handle(font_height, true);
  return draw_text(x0, y0, text.data, foreground_color, background_color, opacity, *font, true);
}

template<typename T> template<typename tc>
Kelm<T>& Kelm<T>::draw_text(int x0, int y0, const char* format, const tc* foreground_color, int background_color,
                            float opacity, unsigned int font_height, ...) {
  kelm::ignore_value(background_color);
  if (!font_height || !format) return *this;
  std::va_list args;
  va_start(args, font_height);
  Kelm<char> text;
  try {
    text = kelm::text_detail::format_text(format, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
  return draw_text(x0, y0, "%s", foreground_color, static_cast<const tc*>(nullptr), opacity, font_height,
                   text.data);
}

template<typename T>
Kelm<T>& Kelm<T>::draw_text_colored(int x0, int y0, const char* text, const float* color, int background_color,
                                    float opacity, unsigned int font_height, unsigned int nb_channels) {
  if (!is_empty()) {
    if (text) draw_text(x0, y0, "%s", color, background_color, opacity, font_height, text);
    return *this;
  }
  // Drawn in value 1 in one channel, then copied into every channel and
  // multiplied by its colour.
  assign();
  const float one = 1;
  if (text) draw_text(x0, y0, "%s", &one, background_color, opacity, font_height, text);
  resize(-100, -100, 1, static_cast<int>(nb_channels < INT_MAX ? nb_channels : INT_MAX), 1, 0, 0, 0, 0, 0);
  if (color) {
    const uint64 plane = static_cast<uint64>(width) * height * depth;
    for (unsigned int k = 0; k < spectrum; ++k) {
      T* const ptr = data + k * plane;
      for (uint64 i = 0; i < plane; ++i) ptr[i] *= color[k];
    }
  }
  return *this;
}

}  // namespace kelm_library
