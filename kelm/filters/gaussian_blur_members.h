// Members of Kelm<T> for the Gaussian blur front ends (declarations only;
// included inside the class body by kelm/core/image_family_members.h).
// Defined in kelm/filters/gaussian_blur_impl.h; instances for float.

  // One recursive pass per axis x, y, z and c (axes of size 1 skipped): the
  // Young - van Vliet Gaussian when is_gaussian, Deriche's filter otherwise.
  // A negative standard deviation is a percentage of its own axis.
  Kelm<T>& blur(float sigma_x, float sigma_y, float sigma_z, float sigma_c, bool boundary_conditions = true,
                bool is_gaussian = false);
  // The same along x, y and z only.
  Kelm<T>& blur(float sigma_x, float sigma_y, float sigma_z, bool boundary_conditions = true,
                bool is_gaussian = false);
  // One standard deviation for x, y and z; a negative one is a percentage of
  // max(width, height, depth).
  Kelm<T>& blur(float sigma, bool boundary_conditions = true, bool is_gaussian = false);
  Kelm<T> get_blur(float sigma, bool boundary_conditions = true, bool is_gaussian = false) const;
