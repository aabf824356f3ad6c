// Members of Kelm<T> (declarations only; included inside the class body by
// kelm/core/image_family_members.h).
// Displacement field (optical flow) between two images. Defined in
// kelm/analysis/displacement_impl.h; instances for float.

  //--- Displacement field ---------------------------------------------------
  // Estimates the field W that warps this image onto source (same four
  // sizes): forward, this image at p + W(p) matches source at p; backward
  // (is_backward), source at p - W(p) matches this image at p. W has this
  // image's width, height and depth and 2 channels (depth 1) or 3 (x, y, z
  // displacements in pixels). Semi-implicit gradient descent on a data term
  // plus a regularisation: quadratic with weight smoothness when it is 0 or
  // more, total-variation-like with weight -smoothness otherwise. Coarse to
  // fine over nb_scales scales of factor 1.5 (0: chosen from the smallest
  // size); each scale runs at most iteration_max iterations and stops once
  // the mean energy decrease per point falls below 10^-precision. guide,
  // when not empty, has this image's width, height and depth and 2 (or 3)
  // channels of starting field, plus optionally a mask channel whose
  // non-zero points pin the field to the guide. Empty source: a copy of
  // this image. Polls the abort flag once per iteration.
  Kelm<T> get_displacement(const Kelm<T>& source, float smoothness = 0.1f, float precision = 5.0f,
                           unsigned int nb_scales = 0, unsigned int iteration_max = 10000, bool is_backward = false,
                           const Kelm<T>& guide = Kelm<T>()) const;
  // In-place twin: the field replaces the image.
  Kelm<T>& displacement(const Kelm<T>& source, float smoothness = 0.1f, float precision = 5.0f,
                        unsigned int nb_scales = 0, unsigned int iteration_max = 10000, bool is_backward = false,
                        const Kelm<T>& guide = Kelm<T>());
