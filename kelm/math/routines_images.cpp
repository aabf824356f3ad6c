// Opcode routines on whole images: sizes, median and statistics of the
// output image or of output-list images as they are when the code runs, the
// cached median and statistics of input-list images, the number of images
// of the output list, and crop(), a block of values read into a vector.
#include "kelm/math/parser.h"

namespace kelm_library {

typedef Kelm<float>::_kelm_math_parser mparser;

namespace {

using kelm::math_detail::int32_of;
using kelm::math_detail::int64_of;
using kelm::math_detail::nan_value;

// Position of an index in a list of n images (n > 0).
inline unsigned int list_position(double index, std::int64_t n) {
  return static_cast<unsigned int>(((int64_of(index) % n) + n) % n);
}

// The output image (no index) or the image of the output list at the index
// modulo that list's size; none when that list is empty.
const Kelm<float>* output_target(mparser& mp) {
  if (mp.word(2) == ~0U) return mp.output_image;
  const std::int64_t n = mp.output_list.width;
  return n ? &mp.output_list.data[list_position(mp.arg(2), n)] : nullptr;
}

// The image of the input list at the index; none when the list is empty.
const Kelm<float>* input_target(mparser& mp, double index) {
  const std::int64_t n = mp.input_list.width;
  return n ? &mp.input_list.data[list_position(index, n)] : nullptr;
}

enum Property { width, height, depth, spectrum, wh, whd, whds, shared };

double property(const Kelm<float>* img, Property p) {
  if (!img) return 0;
  const double w = img->width, h = img->height, d = img->depth, s = img->spectrum;
  switch (p) {
    case width: return w;
    case height: return h;
    case depth: return d;
    case spectrum: return s;
    case wh: return w * h;
    case whd: return w * h * d;
    case whds: return w * h * d * s;
    default: return img->is_shared ? 1 : 0;
  }
}

template<Property p> double image_property(mparser& mp) { return property(output_target(mp), p); }
template<Property p> double list_property(mparser& mp) { return property(input_target(mp, mp.arg(2)), p); }

}  // namespace

double mparser::mp_image_w(mparser& mp) { return image_property<width>(mp); }
double mparser::mp_image_h(mparser& mp) { return image_property<height>(mp); }
double mparser::mp_image_d(mparser& mp) { return image_property<depth>(mp); }
double mparser::mp_image_s(mparser& mp) { return image_property<spectrum>(mp); }
double mparser::mp_image_wh(mparser& mp) { return image_property<wh>(mp); }
double mparser::mp_image_whd(mparser& mp) { return image_property<whd>(mp); }
double mparser::mp_image_whds(mparser& mp) { return image_property<whds>(mp); }
double mparser::mp_list_width(mparser& mp) { return list_property<width>(mp); }
double mparser::mp_list_height(mparser& mp) { return list_property<height>(mp); }
double mparser::mp_list_depth(mparser& mp) { return list_property<depth>(mp); }
double mparser::mp_list_spectrum(mparser& mp) { return list_property<spectrum>(mp); }
double mparser::mp_list_is_shared(mparser& mp) { return list_property<shared>(mp); }
double mparser::mp_list_wh(mparser& mp) { return list_property<wh>(mp); }
double mparser::mp_list_whd(mparser& mp) { return list_property<whd>(mp); }
double mparser::mp_list_whds(mparser& mp) { return list_property<whds>(mp); }

double mparser::mp_list_l(mparser& mp) { return mp.output_list.width; }

double mparser::mp_image_median(mparser& mp) {
  const Kelm<float>* const img = output_target(mp);
  return img ? img->median() : 0;
}

double mparser::mp_image_stats(mparser& mp) {
  const Kelm<float>* const img = output_target(mp);
  double* const R = mp.slot_values.data + mp.word(1);
  for (unsigned int k = 1; k <= 14; ++k) R[k] = 0;
  if (img) {
    const Kelm<double> st = img->get_stats(1);
    for (uint64 k = 0; k < st.size() && k < 14; ++k) R[k + 1] = st.data[k];
  }
  return nan_value();
}

double mparser::mp_list_median(mparser& mp) {
  const std::int64_t n = mp.input_list.width;
  return n ? mp.list_median_of(list_position(mp.arg(2), n)) : 0;
}

double mparser::mp_list_stats(mparser& mp) {
  const std::int64_t n = mp.input_list.width;
  const uint64 entry = mp.word(3);
  return n && entry < 14 ? mp.list_stats_of(list_position(mp.arg(2), n)).data[entry] : 0;
}

double mparser::mp_crop(mparser& mp) {
  const uint64* const rec = mp.current_record.data;
  const Kelm<float>* const img = rec[2] == ~0U ? mp.input_image : input_target(mp, mp.arg(2));
  const unsigned int dx = static_cast<unsigned int>(rec[7]), dy = static_cast<unsigned int>(rec[8]),
                     dz = static_cast<unsigned int>(rec[9]), dc = static_cast<unsigned int>(rec[10]);
  const uint64 N = static_cast<uint64>(dx) * dy * dz * dc;
  double* const R = mp.slot_values.data + rec[1] + 1;
  if (!img || img->is_empty() || !N) {
    for (uint64 k = 0; k < N; ++k) R[k] = 0;
    return nan_value();
  }
  // A block that lies wholly beyond an edge reads the same values wherever
  // it lies there: the start is brought within [-size, size] of each axis so
  // that the corners fit the integer coordinates of the crop.
  const auto start = [](double v, unsigned int size, unsigned int length) {
    std::int64_t s = int32_of(v);
    if (s > static_cast<std::int64_t>(size)) s = size;
    if (s < -static_cast<std::int64_t>(length)) s = -static_cast<std::int64_t>(length);
    return s;
  };
  const std::int64_t x = start(mp.arg(3), img->width, dx), y = start(mp.arg(4), img->height, dy),
                     z = start(mp.arg(5), img->depth, dz), c = start(mp.arg(6), img->spectrum, dc);
  const std::int64_t ends[4] = {x + dx - 1, y + dy - 1, z + dz - 1, c + dc - 1};
  for (const std::int64_t e : ends)
    if (e > 0x7FFFFFFF) {
      for (uint64 k = 0; k < N; ++k) R[k] = 0;
      return nan_value();
    }
  const Kelm<float> block = img->get_crop(static_cast<int>(x), static_cast<int>(y), static_cast<int>(z),
                                          static_cast<int>(c), static_cast<int>(ends[0]), static_cast<int>(ends[1]),
                                          static_cast<int>(ends[2]), static_cast<int>(ends[3]),
                                          mp.arg(11) != 0 ? 1 : 0);
  for (uint64 k = 0; k < N; ++k) R[k] = block.data[k];
  return nan_value();
}

}  // namespace kelm_library
