// The eight predefined 256-colour palettes of Kelm<T>: each lives in a
// function-static image that the first call of its accessor computes, under
// mutex slot 8 (the "lines" palette comes from a constant table at its
// one-time initialisation). Included only by instantiation units.
#pragma once

#include "kelm/core/image.h"
#include "kelm/core/mutex.h"

namespace kelm_library {

namespace kelm {
namespace palette_detail {

// The "lines" palette: 256 different colours with no rule, as 256 red, then
// 256 green, then 256 blue values.
const unsigned char lines_table[768] = {
  // red
  217,  62,  88,  75, 233, 229, 200, 134, 241,   2,  67, 204, 187,  97, 243,  42,
   76, 161, 170, 150,  88,  26, 233, 240, 207, 243, 175, 117,  33, 159, 161,  51,
  123,  65, 190, 198, 255, 170,  87, 241, 130, 197, 153,  13,  80, 214,  20, 173,
  131, 172, 186, 116,  28, 141, 195,  11,  49, 104,  48, 184,  61, 238, 210, 210,
   97, 187, 181,  91, 195, 167, 225,  77,   9, 253,  86, 240, 115, 221, 186, 227,
  117,  53, 183, 160, 241,  67,  89,  28, 126, 222, 141,  11, 184, 196, 112,  66,
   68,  29, 135, 207, 164,  45, 129, 249, 117, 144, 141,  34, 125,  96,  55,  77,
  231, 176, 213,   9, 128, 217,  69, 208, 210,  47, 227, 216, 152,  66, 205, 125,
  162, 150,  63, 200, 128,  24, 205,  71, 251, 193,  55, 134, 200, 105, 195,  66,
   38, 194, 175, 209,  44, 232,  99, 140, 187,   7, 165,  71, 127, 161, 193,  38,
  255, 140, 149, 186, 218, 203,   7,  39,  19,  55, 180, 102, 127,  59,  89, 176,
  166, 110, 115, 162, 127,  59,  73,  80, 122,  46, 101, 177, 182, 146, 190, 135,
  197,   8,  83, 124, 128, 168, 215,  68, 249, 141, 217,  39, 237, 233,   9,  93,
   32, 191, 132, 132,  25, 140,  64,  28, 194,  83,  25, 146, 188,  22, 105,  21,
  166, 163,  64,  88, 193,  15, 129, 170, 166,  90, 112, 123,  73, 122, 212, 175,
   52, 244, 163,  42,  34, 191, 184, 209, 247,  86, 228, 255,  84, 219, 178,  32,
  // green
  233,   1, 165,   3, 150, 195,  67, 138,  72, 223, 229,  48,  54,  65,  78,  45,
  113, 147, 111, 133,  64,  66, 113,  94, 151, 211, 239,  87, 201, 246, 155, 108,
   40,  81,  58,  14,  81, 238, 232, 110, 178, 101, 179,  38, 152, 204, 223, 202,
  137, 199, 165,  98, 130, 155,  30, 233, 141,  30, 150,  55,  97, 243, 124, 220,
  113, 177,  19,  49,  40, 145, 197, 152,   4,  81, 184, 139,  22, 200,  78, 196,
   70,  28,  62, 253, 161, 184, 202, 239, 240,  94, 128,  65, 118, 228, 219, 131,
  113, 127, 152, 131, 132, 103,  12, 121, 102, 123,  51, 138,  53, 142, 235,  99,
  181,  20, 128,  17,  15,  97,  56,  33, 149, 130,  36,  78,  20,  32,  21, 254,
  245,   1, 198, 102,  94, 124, 106, 216, 196,  81, 240,  22, 145, 211, 191,  90,
  206, 199,   5, 126, 223, 113, 234,  13, 242,  50,  83, 167, 129, 110,  17, 166,
  158, 131,  73, 224, 136,  82, 175, 132, 159, 197,   6, 221,  65, 107,  85,  11,
  104, 111, 145, 228,  79,  53,   9,   9,  43,   1,  56,  61, 221, 254,  80,  25,
   24,  48, 151, 113, 106, 121, 253, 117, 100, 183,  17, 194, 187, 136,   7,  81,
  175, 118, 116, 185, 197,  73, 214, 151, 169,  30, 208,  99,  74, 241, 120,  67,
  203,  88, 141, 106,  72, 178, 108, 114,  61, 236, 239, 212,  51, 117, 199, 200,
   20,   8,  94, 223,  84, 249, 145,  81,  45, 124, 231,   1, 138,  80,  91, 180,
  // blue
   13, 151,   0, 203,  30, 119,  59, 104,  35, 202, 246,  51, 102, 251, 207, 136,
  201, 112,   9,  41,  99, 144,  24, 194, 183,  19, 245, 169,  72,  25,  93, 223,
  227,  41,  30, 222, 133, 200, 186, 185, 120, 242, 180,  90, 130, 168, 187, 169,
  111, 233, 225, 200, 188,   8,  60, 249, 205, 182, 190, 240,  93, 198, 248, 124,
   65, 186, 230, 218, 220, 183,  13, 184, 168, 108,  30, 220, 228, 108,  33, 254,
  104, 241,  45, 179, 113, 193, 166,  14, 116,  90, 146, 183, 142, 193,  46, 249,
   35,  36, 125, 107, 229, 140, 139,  23, 241, 200, 239, 224, 208,   9, 244, 248,
  143,  26, 172,  83,  83,  74,  25, 116, 149, 136,  39, 194,   1, 185, 174, 251,
  143,  72,  72,  42,  97,  43, 152, 144, 221, 186, 127,  85,  27,  46, 125, 189,
  114,  74,  56,  66, 196, 248,  30,  67,  33,  94, 110,  69, 211, 132, 134,   8,
  203, 223, 182,  25, 211, 135, 181,  64,  89,  27, 163,  90, 147,  12,  10, 162,
   12, 228,  67, 221, 188, 152,  83, 215, 101, 210, 184, 135, 192, 239,  18,  67,
   85, 220, 250, 111, 202, 147,  18, 135,  72, 110,  12,  43, 233, 100,  30,  37,
  252, 104, 213,  73,  82, 164,  59, 231, 226, 117,  77,  16,  69,  20, 103, 164,
   87,  85,  83, 227, 168, 186, 151,  91, 159, 225,  36, 138,  20,  29,  32, 108,
   55, 152,  15,   1, 194, 241, 138,  34, 166, 180, 146,  87,  77,  47,  72,  13,

};

// Builds the palette into colormap by the rule make() unless it is built.
// Slot 8 serialises the check and the first computation.
template<typename T, typename F> inline const Kelm<T>& built_palette(Kelm<T>& colormap, F make) {
  // The guard lives until the return, so make() runs under the lock and a second caller waits
  // until the palette is complete. Every palette built here uses the same slot, so first builds of
  // different palettes also wait for each other.
  Mutex_lock guard(mutex_palettes);
  // A null data pointer marks a palette that is not built yet. If make() throws, colormap is not
  // touched and the next call tries again.
  if (!colormap.data) make().move_to(colormap);
  return colormap;
}

// The K key colours (red, green, blue triplets) as a 1 x K x 1 x 3 image.
template<typename T> inline Kelm<T> keys(unsigned int K, const unsigned char* rgb) {
  Kelm<T> res(1, K, 1, 3);
  // Turns interleaved triplets into one plane per channel, so rgb must hold 3 * K values. With K =
  // 4, the green of key 2 is read from rgb[7] and written to data[6].
  for (unsigned int k = 0; k < K; ++k)
    for (unsigned int c = 0; c < 3; ++c) res.data[k + c * K] = static_cast<T>(rgb[3 * k + c]);
  return res;
}

// The key colours stretched linearly over the 256 entries.
template<typename T> inline Kelm<T> linear_palette(unsigned int K, const unsigned char* rgb) {
  Kelm<T> res = keys<T>(K, rgb);
  // The sizes keep one column and three channels and only stretch the K rows to 256; the 3 after
  // them selects the linear mode.
  res.resize(1, 256, 1, 3, 3, 0, 0, 0, 0, 0);
  return res;
}

}  // namespace palette_detail
}  // namespace kelm

// Splits the index into eight red levels, eight green levels and four blue levels, so all 256
// colours differ. Index 100 gives red 16 + 32 * 3 = 112, green 16 + 32 * 1 = 48 and blue 32 + 64 *
// 0 = 32.
template<typename T>
const Kelm<T>& Kelm<T>::default_LUT256() {
  static Kelm<T> colormap;
  return kelm::palette_detail::built_palette(colormap, [] {
    Kelm<T> res(1, 256, 1, 3);
    for (unsigned int n = 0; n < 256; ++n) {
      // Each level is the middle of its band, not its edge: red and green run from 16 to 240 in
      // steps of 32, blue from 32 to 224 in steps of 64. Pure black and pure white therefore do
      // not occur.
      res.data[n] = static_cast<T>(16 + 32 * (n / 32));
      res.data[n + 256] = static_cast<T>(16 + 32 * ((n / 4) % 8));
      res.data[n + 512] = static_cast<T>(32 + 64 * (n % 4));
    }
    return res;
  });
}

// Walks once round the hue circle at full saturation and value, then converts the whole image to
// RGB in place before it is published through built_palette().
template<typename T>
const Kelm<T>& Kelm<T>::HSV_LUT256() {
  static Kelm<T> colormap;
  return kelm::palette_detail::built_palette(colormap, [] {
    // The fill value 1 sets all three channels; the loop then overwrites only the first one with
    // the hue, which leaves saturation and value at 1.
    Kelm<T> res(1, 256, 1, 3, T(1));
    // The hue runs from 0 to 359 degrees, not 360, which would repeat the red of entry 0. Entry 51
    // gets 71.8 degrees.
    for (unsigned int n = 0; n < 256; ++n) res.data[n] = static_cast<T>(n * 359.0 / 255.0);
    res.HSVtoRGB();
    return res;
  });
}

template<typename T>
const Kelm<T>& Kelm<T>::lines_LUT256() {
  // Needs no mutex slot, because C++ runs the initialiser of a function static once even when
  // threads race. The table already has one plane per channel, as the image does, so it is taken
  // over without reordering: entry 0 is (217, 233, 13).
  static const Kelm<T> colormap(kelm::palette_detail::lines_table, 1, 256, 1, 3, false);
  return colormap;
}

template<typename T>
const Kelm<T>& Kelm<T>::hot_LUT256() {
  static Kelm<T> colormap;
  return kelm::palette_detail::built_palette(colormap, [] {
    // Black, red, yellow, white: from key to key one channel rises from 0 to 255, first red, then
    // green, then blue. The count passed below must match the number of triplets here.
    static const unsigned char rgb[] = { 0, 0, 0, 255, 0, 0, 255, 255, 0, 255, 255, 255 };
    return kelm::palette_detail::linear_palette<T>(4, rgb);
  });
}

template<typename T>
const Kelm<T>& Kelm<T>::cool_LUT256() {
  static Kelm<T> colormap;
  return kelm::palette_detail::built_palette(colormap, [] {
    // Cyan to magenta: red rises while green falls, and blue stays at 255.
    static const unsigned char rgb[] = { 0, 255, 255, 255, 0, 255 };
    return kelm::palette_detail::linear_palette<T>(2, rgb);
  });
}

template<typename T>
const Kelm<T>& Kelm<T>::jet_LUT256() {
  static Kelm<T> colormap;
  return kelm::palette_detail::built_palette(colormap, [] {
    // Blue, cyan, yellow, red: green rises first, then red rises while blue falls, and last green
    // falls again.
    static const unsigned char rgb[] = { 0, 0, 255, 0, 255, 255, 255, 255, 0, 255, 0, 0 };
    return kelm::palette_detail::linear_palette<T>(4, rgb);
  });
}

template<typename T>
const Kelm<T>& Kelm<T>::flag_LUT256() {
  static Kelm<T> colormap;
  return kelm::palette_detail::built_palette(colormap, [] {
    // Red, white, blue and black, the four colours of this palette.
    static const unsigned char rgb[] = { 255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 0, 0 };
    Kelm<T> res = kelm::palette_detail::keys<T>(4, rgb);
    // Goes to resize() directly, with 0 and 2 where linear_palette() passes 3 and 0, so the keys
    // do not go through the linear mode.
    res.resize(1, 256, 1, 3, 0, 2, 0, 0, 0, 0);
    return res;
  });
}

template<typename T>
const Kelm<T>& Kelm<T>::cube_LUT256() {
  static Kelm<T> colormap;
  return kelm::palette_detail::built_palette(colormap, [] {
    // The eight corners of the RGB cube, each once: black, red, green, yellow, cyan, white, blue,
    // magenta. Steps that change one channel alternate with steps that change two.
    static const unsigned char rgb[] = { 0, 0, 0,   255, 0, 0,     0, 255, 0,   255, 255, 0,
                                         0, 255, 255, 255, 255, 255, 0, 0, 255,   255, 0, 255 };
    return kelm::palette_detail::linear_palette<T>(8, rgb);
  });
}

}  // namespace kelm_library
