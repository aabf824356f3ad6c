// Members of Kelm<T> for the patch-based denoising (declarations only;
// included inside the class body by kelm/core/image_family_members.h).
// Defined in kelm/filters/patch_denoise_impl.h; instances for float.

  // Non-local patch averaging: every pixel becomes the average of the
  // pixels of its lookup window (lookup_size wide, cut at the borders),
  // weighted by exp(-D) with D = distance² / std_deviation_s² + SSD of the
  // patches / (std_deviation_p² * spectrum * patch_size²); the pixel itself
  // counts with its neighbours' largest weight. fast_approx: weight 1 for
  // D <= 3, 0 above, candidates whose channel 0 differs by 3 *
  // std_deviation_p or more skipped. Patches (patch_size wide, nearest-edge
  // values outside) are read from the image, or from its blur of standard
  // deviation smoothness when that is above 0. A negative std_deviation_s
  // is a percentage of max(width, height, depth). Windows and patches span
  // centre - (n - n/2 - 1) to centre + n/2. Depth 1 is filtered in 2D,
  // deeper images in 3D. An empty image or a size 0 gives a copy. Stops
  // with KelmAbortException on abort (read for every window row).
  Kelm<T> get_blur_patch(float std_deviation_s, float std_deviation_p, unsigned int patch_size,
                         unsigned int lookup_size, float smoothness, bool fast_approx) const;
  // The same in place; an empty image or a size 0 is left as it is.
  Kelm<T>& blur_patch(float std_deviation_s, float std_deviation_p, unsigned int patch_size,
                      unsigned int lookup_size, float smoothness, bool fast_approx);
