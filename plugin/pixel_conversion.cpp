// Channel adaptation and 8-bit interleaving of output images, and the
// conversions between the host's interleaved pixels (8-bit, or floats of
// 0 to 1 for its other precisions) and planar rows.
// The channel table: grey from the average (R + (G + B)) / 3 in single
// precision, alpha added as 255, grey replicated into colour channels, and
// alpha either dropped or composited over a checkerboard of 8 x 8 squares
// (96 and 160). The conversions take 16 pixels at a time in the vector
// layer's kernels: the channels are sorted out with byte shuffles and
// widened to floats, or clamped, packed and shuffled back.
#include "plugin/pixel_conversion.h"

#include <cmath>
#include <cstring>

#include "kelm/core/convert.h"
#include "kelm/core/simd.h"

// Moves pixels between interleaved and planar layouts and changes the channel count of planar
// images. The public functions at the end call dispatched kernels, whose bodies turn the run-time
// channel count into a template argument. Each kernel takes blocks of 16 pixels through channel_of
// or store_pixels and finishes the last n % 16 pixels with a scalar loop, so both paths must give
// equal values. adapt_channels works apart from them: it changes planes in place with average and
// composite, then lets rebuild pick the planes of the result.
KELM_SIMD_KERNELS

namespace nuxa_gimp {

using namespace kelm_library;

namespace {

namespace simd = kelm::simd;
typedef simd::vbytes B16;

// Copying with memcpy lets p have any alignment.
KELM_SIMD_INLINE B16 load16(const unsigned char* p) {
  B16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
KELM_SIMD_INLINE void store16(unsigned char* p, const B16& v) { std::memcpy(p, &v, sizeof v); }

// The bytes of channel k of 16 pixels of C channels at p.
template<unsigned int C>
KELM_SIMD_INLINE B16 channel_of(const unsigned char* p, int k) {
  // Reads exactly 16 * C bytes, so the caller must have 16 whole pixels left. In the shuffles,
  // indices 0 to 15 pick from the first vector and 16 to 31 from the second.
  if constexpr (C == 1) {
    return load16(p);
  } else if constexpr (C == 2) {
    const B16 a = load16(p), b = load16(p + 16);
    return k == 0 ? __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30)
                  : __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  } else if constexpr (C == 3) {
    const B16 a = load16(p), b = load16(p + 16), c = load16(p + 32);
    // Bytes k, k + 3, ... k + 45: those of a and b first, then those of c.
    if (k == 0) {
      // Eleven of the wanted bytes lie in a and b (0 to 30); the five trailing zeros only fill
      // places that the next shuffle replaces. There, index 17 is byte 1 of c, which is byte 33 of
      // the block, the one after 30.
      const B16 t = __builtin_shufflevector(a, b, 0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 0, 0, 0, 0, 0);
      return __builtin_shufflevector(t, c, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17, 20, 23, 26, 29);
    }
    if (k == 1) {
      const B16 t = __builtin_shufflevector(a, b, 1, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31, 0, 0, 0, 0, 0);
      return __builtin_shufflevector(t, c, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 18, 21, 24, 27, 30);
    }
    // Channel 2 has only ten bytes in a and b (2 to 29), so c supplies six, starting with its byte
    // 0, which is byte 32 of the block.
    const B16 t = __builtin_shufflevector(a, b, 2, 5, 8, 11, 14, 17, 20, 23, 26, 29, 0, 0, 0, 0, 0, 0);
    return __builtin_shufflevector(t, c, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 19, 22, 25, 28, 31);
  } else {
    const B16 a = load16(p), b = load16(p + 16), c = load16(p + 32), d = load16(p + 48);
    // Each pair of vectors yields eight bytes in its low half, with filler above; the last shuffle
    // joins the two low halves.
    B16 ab, cd;
    if (k == 0) {
      ab = __builtin_shufflevector(a, b, 0, 4, 8, 12, 16, 20, 24, 28, 0, 0, 0, 0, 0, 0, 0, 0);
      cd = __builtin_shufflevector(c, d, 0, 4, 8, 12, 16, 20, 24, 28, 0, 0, 0, 0, 0, 0, 0, 0);
    } else if (k == 1) {
      ab = __builtin_shufflevector(a, b, 1, 5, 9, 13, 17, 21, 25, 29, 0, 0, 0, 0, 0, 0, 0, 0);
      cd = __builtin_shufflevector(c, d, 1, 5, 9, 13, 17, 21, 25, 29, 0, 0, 0, 0, 0, 0, 0, 0);
    } else if (k == 2) {
      ab = __builtin_shufflevector(a, b, 2, 6, 10, 14, 18, 22, 26, 30, 0, 0, 0, 0, 0, 0, 0, 0);
      cd = __builtin_shufflevector(c, d, 2, 6, 10, 14, 18, 22, 26, 30, 0, 0, 0, 0, 0, 0, 0, 0);
    } else {
      ab = __builtin_shufflevector(a, b, 3, 7, 11, 15, 19, 23, 27, 31, 0, 0, 0, 0, 0, 0, 0, 0);
      cd = __builtin_shufflevector(c, d, 3, 7, 11, 15, 19, 23, 27, 31, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    return __builtin_shufflevector(ab, cd, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
  }
}

// 16 pixels of C channels at p from the bytes of each channel.
template<unsigned int C>
KELM_SIMD_INLINE void store_pixels(unsigned char* p, const B16 (&ch)[C]) {
  // The inverse of channel_of: writes exactly 16 * C bytes, with ch[k][i] landing at byte i * C +
  // k.
  if constexpr (C == 1) {
    store16(p, ch[0]);
  } else if constexpr (C == 2) {
    store16(p, __builtin_shufflevector(ch[0], ch[1], 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
    store16(p + 16, __builtin_shufflevector(ch[0], ch[1], 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15,
                                            31));
  } else if constexpr (C == 3) {
    const B16 lo = __builtin_shufflevector(ch[0], ch[1], 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23),
              hi = __builtin_shufflevector(ch[0], ch[1], 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15,
                                           31);
    // The pairs of the first two channels, the third put between them.
    store16(p, __builtin_shufflevector(lo, ch[2], 0, 1, 16, 2, 3, 17, 4, 5, 18, 6, 7, 19, 8, 9, 20, 10));
    // The middle 16 bytes need lo, hi and ch[2], but a shuffle takes two vectors. So t first
    // gathers the pairs with gaps at 1, 4, 7, 10 and 13, and the next shuffle fills these with
    // values 5 to 9 of the third channel.
    const B16 t = __builtin_shufflevector(lo, hi, 11, 0, 12, 13, 0, 14, 15, 0, 16, 17, 0, 18, 19, 0, 20, 21);
    store16(p + 16, __builtin_shufflevector(t, ch[2], 0, 21, 2, 3, 22, 5, 6, 23, 8, 9, 24, 11, 12, 25, 14, 15));
    // The block before ends with the first two bytes of pixel 10, so this one begins with its
    // third (index 26 is ch[2][10]).
    store16(p + 32, __builtin_shufflevector(hi, ch[2], 26, 6, 7, 27, 8, 9, 28, 10, 11, 29, 12, 13, 30, 14, 15, 31));
  } else {
    // Interleaves in two stages: first channels 0 with 1 and 2 with 3, then these pairs with each
    // other, which gives four bytes per pixel and four pixels per store.
    const B16 lo01 = __builtin_shufflevector(ch[0], ch[1], 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23),
              hi01 = __builtin_shufflevector(ch[0], ch[1], 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15,
                                             31),
              lo23 = __builtin_shufflevector(ch[2], ch[3], 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23),
              hi23 = __builtin_shufflevector(ch[2], ch[3], 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15,
                                             31);
    store16(p, __builtin_shufflevector(lo01, lo23, 0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20, 21, 6, 7, 22, 23));
    store16(p + 16, __builtin_shufflevector(lo01, lo23, 8, 9, 24, 25, 10, 11, 26, 27, 12, 13, 28, 29, 14, 15, 30, 31));
    store16(p + 32, __builtin_shufflevector(hi01, hi23, 0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20, 21, 6, 7, 22, 23));
    store16(p + 48, __builtin_shufflevector(hi01, hi23, 8, 9, 24, 25, 10, 11, 26, 27, 12, 13, 28, 29, 14, 15, 30, 31));
  }
}

// The clamped truncation of one value, and of the lanes of a vector.
inline unsigned char clamped_byte(float v) { return v >= 255 ? 255 : v >= 1 ? static_cast<unsigned char>(v) : 0; }
// Follows clamped_byte lane by lane: 0.7 gives 0, 254.9 gives 254 and 300 gives 255. Both
// comparisons are false for NaN, which therefore gives 0. Lanes out of range are truncated too,
// but the selects discard those results.
template<typename V>
KELM_SIMD_INLINE typename simd::lanes<V>::I clamped_lanes(const float* p) {
  typedef simd::lanes<V> A;
  typedef typename A::I I;
  const V v = A::load(p);
  const I zero = I{} + 0, top = I{} + 255;
  return simd::select(v >= A::splat(255.0f), top, simd::select(v >= A::splat(1.0f), simd::truncate(v), zero));
}

// 16 values at p, clamped, as bytes.
template<typename V> KELM_SIMD_INLINE B16 clamped_bytes(const float* p) {
  B16 lo, hi;
  // A vector has either 8 or 4 lanes, so 16 values take two loads or four. Either way lo and hi
  // carry their eight bytes in the low half, which the last shuffle relies on.
  if constexpr (simd::lanes<V>::n == 8) {
    lo = simd::pack_bytes(clamped_lanes<V>(p));
    hi = simd::pack_bytes(clamped_lanes<V>(p + 8));
  } else {
    lo = simd::pack_bytes(clamped_lanes<V>(p), clamped_lanes<V>(p + 4));
    hi = simd::pack_bytes(clamped_lanes<V>(p + 8), clamped_lanes<V>(p + 12));
  }
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
}

// 16 bytes as floats at p.
template<typename V> KELM_SIMD_INLINE void store_floats(float* p, const B16& b) {
  typedef simd::lanes<V> A;
  // __builtin_convertvector needs as many bytes as there are float lanes, so the 16 bytes are
  // first split into groups of 8 or 4.
  if constexpr (A::n == 8) {
    typedef unsigned char B8 __attribute__((vector_size(8)));
    const B8 lo = __builtin_shufflevector(b, b, 0, 1, 2, 3, 4, 5, 6, 7),
             hi = __builtin_shufflevector(b, b, 8, 9, 10, 11, 12, 13, 14, 15);
    A::store(p, __builtin_convertvector(lo, V));
    A::store(p + 8, __builtin_convertvector(hi, V));
  } else {
    typedef unsigned char B4 __attribute__((vector_size(4)));
    A::store(p, __builtin_convertvector((B4)__builtin_shufflevector(b, b, 0, 1, 2, 3), V));
    A::store(p + 4, __builtin_convertvector((B4)__builtin_shufflevector(b, b, 4, 5, 6, 7), V));
    A::store(p + 8, __builtin_convertvector((B4)__builtin_shufflevector(b, b, 8, 9, 10, 11), V));
    A::store(p + 12, __builtin_convertvector((B4)__builtin_shufflevector(b, b, 12, 13, 14, 15), V));
  }
}

template<typename V, unsigned int C>
KELM_SIMD_INLINE void bytes_to_float_rows_of(const unsigned char* pixels, std::size_t n, float* const* rows) {
  std::size_t i = 0;
  // Only whole blocks pass, so nothing beyond pixel n is touched: with n = 35, two blocks cover
  // pixels 0 to 31 and the loop below takes 32 to 34.
  for (; i + 16 <= n; i += 16) {
    const unsigned char* const p = pixels + i * C;
#pragma GCC unroll 4
    for (unsigned int k = 0; k < C; ++k) store_floats<V>(rows[k] + i, channel_of<C>(p, static_cast<int>(k)));
  }
  for (; i < n; ++i)
    for (unsigned int k = 0; k < C; ++k) rows[k][i] = pixels[i * C + k];
}

// V has no effect on the result, as the blocks are 16 bytes wide whatever the float vector; it is
// there because the dispatched bodies are templates on V.
template<typename V, unsigned int C>
KELM_SIMD_INLINE void bytes_to_byte_rows_of(const unsigned char* pixels, std::size_t n, unsigned char* const* rows) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const unsigned char* const p = pixels + i * C;
#pragma GCC unroll 4
    for (unsigned int k = 0; k < C; ++k) store16(rows[k] + i, channel_of<C>(p, static_cast<int>(k)));
  }
  for (; i < n; ++i)
    for (unsigned int k = 0; k < C; ++k) rows[k][i] = pixels[i * C + k];
}

// Supports pixels starting at rows[0]. Pixel i ends at byte i * C + C - 1, which for C up to 4
// lies in float i or below, and those floats have been read by then. This holds only while i
// rises: going down with C = 1, the byte of pixel 5 would destroy float 1 before it was read.
template<typename V, unsigned int C>
KELM_SIMD_INLINE void rows_to_bytes_of(const float* const* rows, std::size_t n, unsigned char* pixels) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    B16 ch[C];
#pragma GCC unroll 4
    // All channels of the block are loaded before store_pixels writes any of it.
    for (unsigned int k = 0; k < C; ++k) ch[k] = clamped_bytes<V>(rows[k] + i);
    store_pixels<C>(pixels + i * C, ch);
  }
  for (; i < n; ++i) {
    unsigned char pixel[4];
    for (unsigned int k = 0; k < C; ++k) pixel[k] = clamped_byte(rows[k][i]);
    std::memcpy(pixels + i * C, pixel, C);
  }
}

template<typename V>
KELM_SIMD_INLINE void bytes_to_float_rows_body(const unsigned char* pixels, unsigned int channels, std::size_t n,
                                               float* const* rows) {
  // Turns the run-time count into the constant that the shuffles need. Any count outside 1 to 4
  // leaves the rows unwritten.
  switch (channels) {
    case 1: bytes_to_float_rows_of<V, 1>(pixels, n, rows); break;
    case 2: bytes_to_float_rows_of<V, 2>(pixels, n, rows); break;
    case 3: bytes_to_float_rows_of<V, 3>(pixels, n, rows); break;
    case 4: bytes_to_float_rows_of<V, 4>(pixels, n, rows); break;
    default: break;
  }
}
// Provides the plain function bytes_to_float_rows from the body template above; the two names must
// stay matched, as with the other two dispatched kernels.
KELM_SIMD_DISPATCH(bytes_to_float_rows,
                   (const unsigned char* pixels, unsigned int channels, std::size_t n, float* const* rows),
                   (pixels, channels, n, rows))

template<typename V>
KELM_SIMD_INLINE void bytes_to_byte_rows_body(const unsigned char* pixels, unsigned int channels, std::size_t n,
                                              unsigned char* const* rows) {
  switch (channels) {
    case 1: bytes_to_byte_rows_of<V, 1>(pixels, n, rows); break;
    case 2: bytes_to_byte_rows_of<V, 2>(pixels, n, rows); break;
    case 3: bytes_to_byte_rows_of<V, 3>(pixels, n, rows); break;
    case 4: bytes_to_byte_rows_of<V, 4>(pixels, n, rows); break;
    default: break;
  }
}
KELM_SIMD_DISPATCH(bytes_to_byte_rows,
                   (const unsigned char* pixels, unsigned int channels, std::size_t n, unsigned char* const* rows),
                   (pixels, channels, n, rows))

template<typename V>
KELM_SIMD_INLINE void float_rows_to_bytes_body(const float* const* rows, unsigned int channels, std::size_t n,
                                               unsigned char* pixels) {
  switch (channels) {
    case 1: rows_to_bytes_of<V, 1>(rows, n, pixels); break;
    case 2: rows_to_bytes_of<V, 2>(rows, n, pixels); break;
    case 3: rows_to_bytes_of<V, 3>(rows, n, pixels); break;
    case 4: rows_to_bytes_of<V, 4>(rows, n, pixels); break;
    default: break;
  }
}
KELM_SIMD_DISPATCH(float_rows_to_bytes,
                   (const float* const* rows, unsigned int channels, std::size_t n, unsigned char* pixels),
                   (rows, channels, n, pixels))

typedef unsigned long long Count;

// The size of one channel over all slices, and so the distance between channels. The cast comes
// first so that the product is formed in 64 bits: 70000 x 70000 would not fit in 32.
Count plane(const Kelm<float>& image) { return static_cast<Count>(image.width) * image.height * image.depth; }

// A new image of t channels whose channel c is channel sources[c] of image
// (-1: every value 255).
void rebuild(Kelm<float>& image, unsigned int t, const int* sources) {
  // A separate image is needed because a source plane may be used more than once, as in {0, 0, 0,
  // 1}. The sources must be channels that the old image has; it is replaced only after all copies
  // are done.
  Kelm<float> result(image.width, image.height, image.depth, t);
  const Count n = plane(image);
  for (unsigned int c = 0; c < t; ++c) {
    float* const to = result.data + n * c;
    if (sources[c] < 0) {
      for (Count p = 0; p < n; ++p) to[p] = 255;
    } else {
      std::memcpy(to, image.data + n * static_cast<Count>(sources[c]), n * sizeof(float));
    }
  }
  result.move_to(image);
}

// Works in place and needs at least three channels. Plane 0 ends as the grey and plane 1 as the
// sum G + B, so only plane 0 and a possible alpha in plane 3 are usable afterwards. For 30, 60 and
// 90, plane 1 becomes 150 and plane 0 becomes 180 / 3 = 60. Another order of additions could round
// differently.
void average(Kelm<float>& image) {
  const Count n = plane(image);
  float* const r = image.data;
  float* const g = image.data + n;
  const float* const b = image.data + 2 * n;
  for (Count p = 0; p < n; ++p) {
    g[p] = g[p] + b[p];
    r[p] = r[p] + g[p];
    r[p] = r[p] / 3;
  }
}

// Rounds down for negative values too, where plain division rounds towards zero: -1 gives -1 and
// -257 gives -2. Values are not clamped before the blend, so negative sums can occur.
long long floor_div256(long long v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); }

// Blends channel k of the first slice in place, with channel a as the weight. The alpha plane is
// left unchanged, so several colour channels can be blended in turn. On a square of 96, value 200
// with alpha 128 gives 200 * 128 + 127 * 96 = 37792, and divided by 256 that is 147.
void composite(Kelm<float>& image, unsigned int k, unsigned int a) {
  const Count n = plane(image);
  float* const value = image.data + n * k;
  const float* const alpha = image.data + n * a;
  for (unsigned int y = 0; y < image.height; ++y) {
    for (unsigned int x = 0; x < image.width; ++x) {
      const Count p = static_cast<Count>(y) * image.width + x;
      const long long v = kelm::cast<int>(value[p]), al = kelm::cast<int>(alpha[p]);
      // Bit 3 of x ^ y is set when just one coordinate lies in an odd group of eight: (8, 0) gives
      // 160, while (0, 0) and (8, 8) give 96.
      const long long board = ((x ^ y) & 8) ? 160 : 96;
      value[p] = static_cast<float>(floor_div256(v * al + (255 - al) * board));
    }
  }
}

}  // namespace

// A target outside 1 to 4, an empty image or an equal channel count leaves the image as it is, so
// no blending over the checkerboard takes place then either.
void adapt_channels(Kelm<float>& image, unsigned int t, bool checkerboard) {
  const unsigned int s = image.spectrum;
  if (!t || t > 4 || image.is_empty() || s == t) return;
  // With five channels or more, the first t are kept as they are, with neither averaging nor
  // blending.
  if (s >= 5) {
    static const int keep[] = {0, 1, 2, 3};
    rebuild(image, t, keep);
    return;
  }
  switch (t) {
    case 1:
      // The average comes before the blend, so that the checkerboard is applied once, to the grey.
      // average leaves plane 3 alone, so the alpha is still there for composite.
      if (s == 3 || s == 4) average(image);
      if (checkerboard && s == 2) composite(image, 0, 1);
      if (checkerboard && s == 4) composite(image, 0, 3);
      {
        static const int keep[] = {0};
        rebuild(image, 1, keep);
      }
      break;
    case 2:
      if (s == 1) {
        static const int sources[] = {0, -1};
        rebuild(image, 2, sources);
      } else if (s == 3) {
        average(image);
        static const int sources[] = {0, -1};
        rebuild(image, 2, sources);
      } else {
        // Only four channels reach this branch: 2 equals the target and 5 or more returned above.
        // The alpha moves from plane 3 to plane 1.
        average(image);
        static const int sources[] = {0, 3};
        rebuild(image, 2, sources);
      }
      break;
    case 3:
      // Blending must come before rebuild, which drops the alpha plane.
      if (s == 2 && checkerboard) composite(image, 0, 1);
      if (s == 4 && checkerboard) {
        composite(image, 0, 3);
        composite(image, 1, 3);
        composite(image, 2, 3);
      }
      if (s == 4) {
        static const int sources[] = {0, 1, 2};
        rebuild(image, 3, sources);
      } else {
        // One or two channels come here: the grey is repeated, and an alpha is left out.
        static const int sources[] = {0, 0, 0};
        rebuild(image, 3, sources);
      }
      break;
    case 4:
      if (s == 1) {
        static const int sources[] = {0, 0, 0, -1};
        rebuild(image, 4, sources);
      } else if (s == 2) {
        static const int sources[] = {0, 0, 0, 1};
        rebuild(image, 4, sources);
      } else {
        // Only three channels remain here; they get an opaque alpha.
        static const int sources[] = {0, 1, 2, -1};
        rebuild(image, 4, sources);
      }
      break;
  }
}

void to_interleaved_bytes(Kelm<float>& image) {
  const unsigned int k = image.spectrum;
  if (k < 1 || k > 4 || image.is_empty()) return;
  // n covers one slice but stride covers all of them, so that each channel's first slice is found:
  // an image of 10 x 10 x 2 has n = 100 and stride = 200.
  const Count n = static_cast<Count>(image.width) * image.height, stride = plane(image);
  const float* rows[4];
  for (unsigned int c = 0; c < k; ++c) rows[c] = image.data + stride * c;
  // Byte p*k + c lies in float p or below, and float p of every plane is
  // read before the bytes of pixel p are written.
  rows_to_bytes(rows, k, n, reinterpret_cast<unsigned char*>(image.data));
}

void bytes_to_rows(const unsigned char* pixels, unsigned int channels, std::size_t n, float* const* rows) {
  bytes_to_float_rows(pixels, channels, n, rows);
}

void bytes_to_rows(const unsigned char* pixels, unsigned int channels, std::size_t n, unsigned char* const* rows) {
  bytes_to_byte_rows(pixels, channels, n, rows);
}

void rows_to_bytes(const float* const* rows, unsigned int channels, std::size_t n, unsigned char* pixels) {
  float_rows_to_bytes(rows, channels, n, pixels);
}

// Values are not clamped, so a host float of 1.5 becomes 382.5 and keeps its excess over white.
void unit_floats_to_rows(const float* pixels, unsigned int channels, std::size_t n, float* const* rows) {
  for (std::size_t i = 0; i < n; ++i)
    for (unsigned int c = 0; c < channels; ++c) rows[c][i] = static_cast<float>(pixels[i * channels + c] * 255.0);
}

// Truncates instead of rounding: 0.5 becomes 127.5 and then 127. The clamp turns 1.5 into 255.
void unit_floats_to_rows(const float* pixels, unsigned int channels, std::size_t n, unsigned char* const* rows) {
  for (std::size_t i = 0; i < n; ++i)
    for (unsigned int c = 0; c < channels; ++c)
      rows[c][i] = clamped_byte(static_cast<float>(pixels[i * channels + c] * 255.0));
}

// Writes one channel for all n pixels before it reads the next row, so unlike in rows_to_bytes,
// pixels must not overlap the rows.
void rows_to_unit_floats(const float* const* rows, unsigned int channels, std::size_t n, bool is_bounded,
                         float* pixels) {
  // Without an alpha channel the index equals channels, which c never reaches, so the test below
  // then matches nothing.
  const unsigned int alpha = has_alpha(channels) ? channels - 1 : channels;
  for (unsigned int c = 0; c < channels; ++c) {
    const bool is_clamped = is_bounded || c == alpha;
    for (std::size_t i = 0; i < n; ++i) {
      float v = static_cast<float>(rows[c][i] / 255.0);
      // NaN is tested first because its comparisons are false, and the clamp would let it through.
      if (std::isnan(v)) v = 0;
      else if (is_clamped) v = v < 0 ? 0 : v > 1 ? 1 : v;
      pixels[i * channels + c] = v;
    }
  }
}

}  // namespace nuxa_gimp
