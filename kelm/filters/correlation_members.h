// Members of Kelm<T> for correlation and convolution (declarations only;
// included inside the class body by kelm/core/image_family_members.h).
// Defined in kelm/filters/correlation_impl.h; instances for float.

  // Correlation with kernel: result channel c from image channel c mod
  // spectrum and kernel channel c mod kernel.spectrum, max of the two
  // channel counts. boundary_conditions false reads zeros outside the image,
  // true the nearest pixel; is_normalized divides by the norms of the kernel
  // and of the neighbourhood. is_convolve marks a point-reflected kernel,
  // placed so that its origin tap is the one the correlation uses.
  Kelm<T> get_correlate(const Kelm<T>& kernel, bool boundary_conditions = true, bool is_normalized = false,
                        bool is_convolve = false) const;
  Kelm<T>& correlate(const Kelm<T>& kernel, bool boundary_conditions = true, bool is_normalized = false);
  // Convolution: the correlation with the point-reflected kernel.
  Kelm<T> get_convolve(const Kelm<T>& kernel, bool boundary_conditions = true, bool is_normalized = false) const;
  Kelm<T>& convolve(const Kelm<T>& kernel, bool boundary_conditions = true, bool is_normalized = false);
