// Members of Kelm<T> (declarations only; included inside the class body by
// kelm/core/image_family_members.h).
// Patch-based inpainting. Defined in kelm/analysis/inpaint_patch_impl.h
// (the filling in kelm/analysis/inpaint_patch.cpp, the seam blending in
// kelm/analysis/patch_blend.cpp); instances for float.

  //--- Patch-based inpainting -----------------------------------------------
  // Fills the pixels that the first channel of mask marks (not 0, NaN
  // included) in a 2D image by copying patch_size x patch_size patches of
  // known pixels, one target at a time: the border point of the hole with
  // the highest priority (confidence of its patch times the strength of the
  // structure running into the hole; a priority that is not a number ranks
  // as 0), filled from the source patch of smallest squared difference over
  // its known pixels, searched in windows of lookup_size (scaled by
  // lookup_factor / sqrt(n) for n candidate places, the places from which
  // the target's filled neighbours were copied) stepped by
  // lookup_increment (a negative one: its opposite for a lone candidate, 1
  // otherwise). Sources cover only pixels that the mask marks as known (every
  // mask value exactly 0); after twelve failures in a row any pixel known by
  // then inside the hole's box; twelve more end the filling, the rest left
  // as it is. Then, when blend_size and blend_scales are not 0, the seams
  // between copied patches are smoothed at up to blend_scales window sizes
  // up to blend_size, chosen by the distance to the seams (seams are the
  // pixels above blend_threshold times the strongest seam, the distance
  // decays by blend_decay); with is_blend_outer the known pixels around the
  // hole are blended too. The mask must have this image's width, height
  // and depth (channels free); it is not changed. Tests the abort flag:
  // aborted, the image is left as it was.
  Kelm<T>& inpaint_patch(const Kelm<T>& mask, unsigned int patch_size, unsigned int lookup_size,
                         float lookup_factor, int lookup_increment, unsigned int blend_size, float blend_threshold,
                         float blend_decay, unsigned int blend_scales, bool is_blend_outer);
