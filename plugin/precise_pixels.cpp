// Drawables of the host's precisions other than 8-bit perceptual: GEGL
// buffers of the drawable read and written in strips of rows, in the float
// format of the drawable's own components ("R'G'B'A u16" becomes
// "R'G'B'A float", in the drawable's colour space), so that GEGL only
// changes the number type and nothing of the values' encoding.
#include "plugin/precise_pixels.h"

#include <libgimp/gimp.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "plugin/pixel_conversion.h"

namespace nuxa_gimp {

using namespace kelm_library;

namespace {

void ensure_gegl() {
  static bool is_ready = false;
  if (!is_ready) gegl_init(nullptr, nullptr);
  is_ready = true;
}

// A GEGL buffer of a drawable, given back on every path.
class Buffer {
 public:
  explicit Buffer(GeglBuffer* buffer) : buffer_(buffer) {}
  ~Buffer() {
    if (buffer_) g_object_unref(buffer_);
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  GeglBuffer* get() const { return buffer_; }

 private:
  GeglBuffer* buffer_;
};

// The perceptual components of a channel count (1 to 4).
std::string perceptual_components(unsigned int channels) {
  static const char* const names[] = {"Y'", "Y'A", "R'G'B'", "R'G'B'A"};
  return names[std::min(3u, std::max(1u, channels) - 1)];
}

// A format of the components in type ("float", "u8"), in the drawable's
// space; null when it has not the channel count.
const Babl* format_of(int drawable, const std::string& components, unsigned int channels, const char* type) {
  const std::string encoding = components + " " + type;
  const Babl* const space = gimp_drawable_get_format(drawable);
  const Babl* const result = babl_format_exists(encoding.c_str()) ? babl_format_with_space(encoding.c_str(), space)
                                                                  : nullptr;
  return result && babl_format_get_n_components(result) == static_cast<int>(channels) ? result : nullptr;
}

// The float format of the drawable's own components (perceptual ones when
// its encoding has no float twin).
const Babl* float_format(int drawable, unsigned int channels) {
  const Babl* const format = gimp_drawable_get_format(drawable);
  const std::string encoding = format ? babl_format_get_encoding(format) : "";
  const std::size_t space = encoding.rfind(' ');
  const std::string own = space == std::string::npos ? std::string() : encoding.substr(0, space);
  const Babl* const result = own.empty() ? nullptr : format_of(drawable, own, channels, "float");
  return result ? result : format_of(drawable, perceptual_components(channels), channels, "float");
}

// The format of the rows read into an image of T: floats of the drawable's
// own components, or the perceptual bytes of the preview.
const Babl* read_format(int drawable, unsigned int channels, float*) { return float_format(drawable, channels); }
const Babl* read_format(int drawable, unsigned int channels, unsigned char*) {
  return format_of(drawable, perceptual_components(channels), channels, "u8");
}

void strip_to_rows(const float* strip, unsigned int c, std::size_t n, float* const* rows) {
  unit_floats_to_rows(strip, c, n, rows);
}
void strip_to_rows(const unsigned char* strip, unsigned int c, std::size_t n, unsigned char* const* rows) {
  bytes_to_rows(strip, c, n, rows);
}

// Does the drawable hold integers (values cut to 0..1)?
bool holds_integers(int drawable) {
  const Babl* const format = gimp_drawable_get_format(drawable);
  const Babl* const type = format ? babl_format_get_type(format, 0) : nullptr;
  return type != babl_type("float") && type != babl_type("half") && type != babl_type("double");
}

// Rows of a strip: about a mebi-value at a time.
int strip_rows(unsigned int width, unsigned int channels, unsigned int height) {
  const std::size_t row = std::max<std::size_t>(1, static_cast<std::size_t>(width) * channels);
  return static_cast<int>(std::max<std::size_t>(1, std::min<std::size_t>(height, (std::size_t(1) << 20) / row)));
}

template<typename T> void read_strips(int drawable, int x, int y, Kelm<T>& image) {
  const unsigned int c = image.spectrum, w = image.width;
  if (image.is_empty() || c > 4) return;
  ensure_gegl();
  const Babl* const format = read_format(drawable, c, image.data);
  const Buffer buffer(gimp_drawable_get_buffer(drawable));
  if (!format || !buffer.get()) throw KelmIOException("GIMP refused to give the pixels of layer %d.", drawable);
  const int rows = strip_rows(w, c, image.height);
  std::vector<T> strip(static_cast<std::size_t>(rows) * w * c);
  const std::size_t plane = static_cast<std::size_t>(w) * image.height;
  for (int r0 = 0; r0 < static_cast<int>(image.height); r0 += rows) {
    const int n = std::min(rows, static_cast<int>(image.height) - r0);
    const GeglRectangle rect = {x, y + r0, static_cast<int>(w), n};
    gegl_buffer_get(buffer.get(), &rect, 1.0, format, strip.data(), GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
    for (int r = 0; r < n; ++r) {
      T* planes[4];
      for (unsigned int k = 0; k < c; ++k) planes[k] = image.data + static_cast<std::size_t>(r0 + r) * w + plane * k;
      strip_to_rows(strip.data() + static_cast<std::size_t>(r) * w * c, c, w, planes);
    }
  }
}

}  // namespace

bool has_byte_values(int drawable) {
  return gimp_image_get_precision(gimp_item_get_image(drawable)) == GIMP_PRECISION_U8_GAMMA;
}

void read_precise(int drawable, int x, int y, Kelm<float>& image) { read_strips(drawable, x, y, image); }
void read_precise(int drawable, int x, int y, Kelm<unsigned char>& image) { read_strips(drawable, x, y, image); }

bool write_precise(int drawable, const Kelm<float>& image, int x0, int y0) {
  const unsigned int c = image.spectrum, w = image.width;
  if (image.is_empty() || c > 4) return true;
  ensure_gegl();
  const Babl* const format = float_format(drawable, c);
  const Buffer shadow(gimp_drawable_get_shadow_buffer(drawable));
  if (!format || !shadow.get()) return false;
  const bool is_bounded = holds_integers(drawable);
  const int rows = strip_rows(w, c, image.height);
  std::vector<float> strip(static_cast<std::size_t>(rows) * w * c);
  const std::size_t plane = static_cast<std::size_t>(w) * image.height * image.depth;
  for (int r0 = 0; r0 < static_cast<int>(image.height); r0 += rows) {
    const int n = std::min(rows, static_cast<int>(image.height) - r0);
    for (int r = 0; r < n; ++r) {
      const float* planes[4];
      for (unsigned int k = 0; k < c; ++k) planes[k] = image.data + static_cast<std::size_t>(r0 + r) * w + plane * k;
      rows_to_unit_floats(planes, c, w, is_bounded, strip.data() + static_cast<std::size_t>(r) * w * c);
    }
    const GeglRectangle rect = {x0, y0 + r0, static_cast<int>(w), n};
    gegl_buffer_set(shadow.get(), &rect, 0, format, strip.data(), GEGL_AUTO_ROWSTRIDE);
  }
  gegl_buffer_flush(shadow.get());
  return true;
}

bool has_linear_values(int drawable) {
  switch (gimp_image_get_precision(gimp_item_get_image(drawable))) {
    case GIMP_PRECISION_U8_LINEAR:
    case GIMP_PRECISION_U16_LINEAR:
    case GIMP_PRECISION_U32_LINEAR:
    case GIMP_PRECISION_HALF_LINEAR:
    case GIMP_PRECISION_FLOAT_LINEAR:
    case GIMP_PRECISION_DOUBLE_LINEAR: return true;
    default: return false;
  }
}

void change_encoding(Kelm<float>& image, int drawable, bool to_linear) {
  if (image.is_empty()) return;
  ensure_gegl();
  // The three colour channels at once in an RGB space, else each through
  // the grey encoding (a grey image's space may have no RGB twin).
  const unsigned int colours = image.spectrum >= 3 ? 3 : 1, c = gimp_drawable_is_rgb(drawable) ? colours : 1;
  const Babl* const perceptual = format_of(drawable, c == 3 ? "R'G'B'" : "Y'", c, "float");
  const Babl* const linear = format_of(drawable, c == 3 ? "RGB" : "Y", c, "float");
  if (!perceptual || !linear) return;
  const Babl* const fish = to_linear ? babl_fish(perceptual, linear) : babl_fish(linear, perceptual);
  const std::size_t n = static_cast<std::size_t>(image.width) * image.height * image.depth, chunk = 4096;
  std::vector<float> from(chunk * c), to(chunk * c);
  for (unsigned int first = 0; first < colours; first += c) {
    for (std::size_t i0 = 0; i0 < n; i0 += chunk) {
      const std::size_t m = std::min(chunk, n - i0);
      float* planes[3];
      for (unsigned int k = 0; k < c; ++k) planes[k] = image.data + n * (first + k) + i0;
      rows_to_unit_floats(planes, c, m, false, from.data());
      babl_process(fish, from.data(), to.data(), static_cast<long>(m));
      unit_floats_to_rows(to.data(), c, m, planes);
    }
  }
}

}  // namespace nuxa_gimp
