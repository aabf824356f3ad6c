// Patch-based inpainting of float images: the filling loop (priorities of
// the hole's border points, the source search, the copy of patches) and
// the multi-scale blending of the seams between copied patches. The
// arguments are checked by the caller (Kelm<float>::inpaint_patch).
#pragma once

#include <cstdint>

#include "kelm/core/image.h"

namespace kelm_library {
namespace kelm {
namespace inpaint_patch_detail {

struct Patch_parameters {
  unsigned int patch_size, lookup_size;
  float lookup_factor;
  int lookup_increment;
  unsigned int blend_size;
  float blend_threshold, blend_decay;
  unsigned int blend_scales;
  bool is_blend_outer;
};

// The search schedule of the filling loop: the side and step of the
// lookup windows for a number of candidate places, the enlargement of the
// lookup size after failures and the change from strict to relaxed sources.
class Lookup_schedule {
 public:
  Lookup_schedule(unsigned int lookup_size, float lookup_factor, int lookup_increment)
      : size_(lookup_size), factor_(lookup_factor), increment_(lookup_increment), current_(lookup_size) {}
  // Window side: the current lookup size for one candidate; for n > 1,
  // max(5, ceil(current * factor / sqrt(n))) made odd.
  std::uint64_t window(std::size_t nb_candidates) const;
  // The increment when positive; else 1 for several candidates, its
  // opposite for one.
  std::int64_t step(std::size_t nb_candidates) const;
  // A target without source. Every fourth failure in a row grows the
  // lookup size by half; the third growth turns strict sources into relaxed
  // ones (lookup size back to its start), or, already relaxed, ends the
  // filling: false then.
  bool fail();
  // A target filled: counts and lookup size back to their start.
  void succeed() {
    failures_ = enlargements_ = 0;
    current_ = size_;
  }
  bool is_strict() const { return is_strict_; }
  std::uint64_t lookup_size() const { return current_; }

 private:
  std::uint64_t size_;
  float factor_;
  int increment_;
  std::uint64_t current_;
  unsigned int failures_ = 0, enlargements_ = 0;
  bool is_strict_ = true;
};

// Fills img (depth 1) where the first channel of mask is not 0, then
// blends (inpaint_patch.cpp). On an abort or an allocation failure img is
// left as it was. records, when not null, receives the copies made
// (4 x N: source x, source y, target x, target y), empty when none.
void inpaint_patch(Kelm<float>& img, const Kelm<float>& mask, const Patch_parameters& parameters,
                   Kelm<unsigned int>* records = nullptr);

// Side of the blending window at scale s (1 to blend_scales):
// floor(s blend_size / blend_scales) made odd, 0 for a skipped scale.
std::uint64_t blend_window_size(std::uint64_t s, unsigned int blend_size, unsigned int blend_scales);

// The blending of the patches copied into img (patch_blend.cpp). masked:
// width x height bytes, not 0 at the pixels that were to fill; (ox, oy),
// (dx, dy): origin and size of the work box (the masked pixels' bounding box
// widened by 2, inside the image); records: 4 x nb_records (source x,
// source y, target x, target y of each copied patch, in filling order).
void blend_patches(Kelm<float>& img, const unsigned char* masked, unsigned int ox, unsigned int oy, unsigned int dx,
                   unsigned int dy, unsigned int patch_size, const Kelm<unsigned int>& records,
                   unsigned int nb_records, unsigned int blend_size, float blend_threshold, float blend_decay,
                   unsigned int blend_scales, bool is_blend_outer);

}  // namespace inpaint_patch_detail
}  // namespace kelm
}  // namespace kelm_library
