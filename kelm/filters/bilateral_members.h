// Members of Kelm<T> for the bilateral filter (declarations only; included
// inside the class body by kelm/core/image_family_members.h). Defined in
// kelm/filters/bilateral_impl.h; instances for float.

  // Edge-preserving smoothing through a bilateral grid over space and the
  // values of guide (same width, height and depth; channel c of the image
  // is guided by channel c mod guide.spectrum). Negative spatial sigmas are
  // percentages of their axes, a negative range sigma of the guide's value
  // range; samplings 0 are chosen from the sigmas.
  Kelm<T>& blur_bilateral(const Kelm<T>& guide, float sigma_x, float sigma_y, float sigma_z, float sigma_r,
                          float sampling_x, float sampling_y, float sampling_z, float sampling_r);
  // One spatial sigma (negative: a percentage of max(width, height, depth))
  // and one spatial sampling for x, y and z.
  Kelm<T>& blur_bilateral(const Kelm<T>& guide, float sigma_s, float sigma_r, float sampling_s = 0,
                          float sampling_r = 0);
  Kelm<T> get_blur_bilateral(const Kelm<T>& guide, float sigma_s, float sigma_r, float sampling_s = 0,
                             float sampling_r = 0) const;
