// Members of Kelm<T> for the structure and diffusion tensors (declarations
// only; included inside the class body by kelm/core/image_family_members.h).
// Defined in kelm/filters/tensors_impl.h; instances for float.

  // The structure tensor field, summed over the channels: 3 channels
  // xx, xy, yy when depth is 1, else 6 channels xx, xy, xz, yy, yz, zz.
  // Centred differences, or the mean of the forward and backward products
  // when is_forward_backward. An empty image gives an empty result.
  Kelm<T> get_structure_tensors(bool is_forward_backward = false) const;
  Kelm<T>& structure_tensors(bool is_forward_backward = false);
  // Replaces the image by its diffusion tensor field: blurred by alpha,
  // normalised to 0..255, structure tensors blurred by sigma (negative
  // deviations: percentages of max(width, height, depth)), then per pixel
  // the weights (1 + sum of positive eigenvalues)^-p of p1 = sharpness and
  // p2 = p1 / (1 - anisotropy); is_sqrt halves both exponents.
  Kelm<T>& diffusion_tensors(float sharpness, float anisotropy, float alpha, float sigma, bool is_sqrt = false);
