// Patch-based inpainting member of Kelm<float>: the checks of its
// arguments, then the filling and blending of inpaint_patch.cpp. Included
// only by instantiation units.
#pragma once

#include "kelm/analysis/inpaint_patch.h"
#include "kelm/core/image.h"

namespace kelm_library {

// Runs the argument checks one after another, each throwing before any pixel is read or written,
// so a rejected call leaves the image as it was. What passes is packed into one parameter struct
// and handed to the float filling and blending routine, which works in place on this image.
template<typename T>
Kelm<T>& Kelm<T>::inpaint_patch(const Kelm<T>& mask, const unsigned int patch_size, const unsigned int lookup_size,
                                const float lookup_factor, const int lookup_increment, const unsigned int blend_size,
                                const float blend_threshold, const float blend_decay,
                                const unsigned int blend_scales, const bool is_blend_outer) {
  // A depth of 0, as in an empty image, gets past this test.
  if (depth > 1)
    throw KelmInstanceException(KELM_INSTANCE "inpaint_patch(): Instance image is volumetric (should be 2d).",
                                KELM_INSTANCE_ARGS);
  // Spectrum is printed but not compared, so a one-channel mask fits a three-channel image.
  if (mask.width != width || mask.depth != depth || mask.height != height)
    throw KelmArgumentException(KELM_INSTANCE "inpaint_patch() : Sizes of instance image and specified mask "
                                "(%u,%u,%u,%u) do not match.",
                                KELM_INSTANCE_ARGS, mask.width, mask.height, mask.depth, mask.spectrum);
  if (!patch_size)
    throw KelmArgumentException(KELM_INSTANCE "inpaint_patch() : Specified patch size is 0, must be strictly "
                                "positive.",
                                KELM_INSTANCE_ARGS);
  if (!lookup_size)
    throw KelmArgumentException(KELM_INSTANCE "inpaint_patch() : Specified lookup size is 0, must be strictly "
                                "positive.",
                                KELM_INSTANCE_ARGS);
  if (lookup_factor < 0)
    throw KelmArgumentException(KELM_INSTANCE "inpaint_patch() : Specified lookup factor %g is negative, must be "
                                "positive.",
                                KELM_INSTANCE_ARGS, lookup_factor);
  // Only 0 is refused, since a negative value has a meaning: -3 steps by 3 for a lone candidate
  // and by 1 for several.
  if (!lookup_increment)
    throw KelmArgumentException(KELM_INSTANCE "inpaint_patch() : Specified lookup increment is 0, must be strictly "
                                "positive.",
                                KELM_INSTANCE_ARGS);
  if (blend_decay < 0)
    throw KelmArgumentException(KELM_INSTANCE "inpaint_patch() : Specified blend decay %g is negative, must be "
                                "positive.",
                                KELM_INSTANCE_ARGS, blend_decay);
  // The braces fill Patch_parameters by position, so their order must follow its fields; swapping
  // two unsigned values would still compile. The records argument stays null.
  kelm::inpaint_patch_detail::inpaint_patch(*this, mask,
                                            { patch_size, lookup_size, lookup_factor, lookup_increment, blend_size,
                                              blend_threshold, blend_decay, blend_scales, is_blend_outer });
  return *this;
}

}  // namespace kelm_library
