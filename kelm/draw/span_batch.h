// The spans of one filled shape (triangle, polygon, circle, ellipse),
// gathered row by row and then drawn channel by channel: one pass over each
// channel plane instead of the planes side by side, which memory serves
// faster. Every span of a shape gets the same colour, opacity and brightness,
// so the order of the writes does not change the values.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kelm/core/image.h"
#include "kelm/draw/draw_rules.h"
#include "kelm/draw/line_walk.h"

namespace kelm_library {
namespace kelm {
namespace draw_detail {

// The values of one channel run: replaced by value, or blended as
// old*copacity + part. A long run is replaced by doubling copies of its
// start, which the block copy writes faster than a loop of stores.
__attribute__((optimize("vect-cost-model=dynamic"))) inline void fill_run(float* ptr, std::int64_t n, bool is_replace,
                                                                           float value, float copacity, float part) {
  if (is_replace) {
    std::int64_t m = n < 64 ? n : 64;
    std::fill(ptr, ptr + m, value);
    for (; m < n; m *= 2) std::memcpy(ptr + m, ptr, static_cast<std::size_t>(m < n - m ? m : n - m) * sizeof(float));
  } else {
    for (std::int64_t x = 0; x < n; ++x) ptr[x] = ptr[x] * copacity + part;
  }
}

template<typename tc>
class span_batch {
 public:
  // The drawn value of each channel by the brightness rule; opacity >= 1
  // replaces, a lower one blends with nopacity and copacity.
  span_batch(Kelm<float>& img, const tc* color, float opacity, float brightness, float nopacity, float copacity)
      : img_(img), is_replace_(opacity >= 1), copacity_(copacity), value_(img.spectrum), part_(img.spectrum) {
    const float maxval = color_maxval<tc>();
    for (unsigned int c = 0; c < img.spectrum; ++c) {
      const float col = static_cast<float>(color[c]);
      value_[c] = brightness == 1 ? col : brightness < 1 ? col * brightness
                                                         : col * (2 - brightness) + maxval * (brightness - 1);
      part_[c] = value_[c] * nopacity;
    }
  }
  span_batch(const span_batch&) = delete;
  span_batch& operator=(const span_batch&) = delete;

  // The span x0..x1 of row y (0 <= y < height), cut to the columns; nothing
  // when it is empty after the cut.
  void add(std::int64_t x0, std::int64_t x1, std::int64_t y) {
    const std::int64_t last = static_cast<std::int64_t>(img_.width) - 1;
    if (x0 < 0) x0 = 0;
    if (x1 > last) x1 = last;
    if (x1 < x0) return;
    const Span s{x0 + static_cast<std::int64_t>(img_.width) * y, x1 - x0 + 1};
    if (count_ < inline_size) {
      inline_[count_++] = s;
    } else {
      more_.push_back(s);
      if (more_.size() >= 1 << 16) draw();
    }
  }

  // Draws the gathered spans, channel by channel.
  void draw() {
    const std::int64_t whd = static_cast<std::int64_t>(img_.width) * img_.height * img_.depth;
    for (unsigned int c = 0; c < img_.spectrum; ++c) {
      float* const plane = img_.data + whd * c;
      for (unsigned int k = 0; k < count_; ++k)
        fill_run(plane + inline_[k].offset, inline_[k].n, is_replace_, value_[c], copacity_, part_[c]);
      for (const Span& s : more_) fill_run(plane + s.offset, s.n, is_replace_, value_[c], copacity_, part_[c]);
    }
    count_ = 0;
    more_.clear();
  }

 private:
  struct Span {
    std::int64_t offset, n;
  };
  static const unsigned int inline_size = 64;
  Kelm<float>& img_;
  const bool is_replace_;
  const float copacity_;
  channel_values value_, part_;
  Span inline_[inline_size];
  unsigned int count_ = 0;
  std::vector<Span> more_;
};

}  // namespace draw_detail
}  // namespace kelm
}  // namespace kelm_library
