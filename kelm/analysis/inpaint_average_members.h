// Members of Kelm<T> (declarations only; included inside the class body by
// kelm/core/image_family_members.h).
// Inpainting by neighbourhood averages and medians. Defined in
// kelm/analysis/inpaint_average_impl.h; instances for float.

  //--- Inpainting by neighbourhood averages and medians ---------------------
  // Fills the pixels that the first channel of mask marks (any value but
  // +0 or -0, NaN included) from their known neighbours, layer by layer:
  // every pass fills at once all marked pixels that touch a known one, and
  // they count as known from the next pass on. The neighbourhood is 3 x 3
  // (depth 1) or 3 x 3 x 3, its coordinates clamped to the image. method 0:
  // weighted average of the 4 or 6 direct neighbours (weight 1); 1: weighted
  // average of all 8 or 26 (2D: direct 2, diagonal 1; 3D: face 4, edge 2,
  // corner 1); 2: median of the direct ones; 3 and any other value: median
  // of all (of s known values, the one at index s / 2 in ascending order).
  // Only known neighbours enter a value. Every channel is filled with the
  // same decisions; marked pixels that no known pixel can reach keep their
  // values. The mask must have this image's width, height and depth (its
  // number of channels is free); it is not changed. Stops with
  // KelmAbortException on abort, the pixels filled so far kept.
  Kelm<T>& inpaint(const Kelm<T>& mask, unsigned int method);
