// Members of Kelm<T> for the sharpening (declarations only; included inside
// the class body by kelm/core/image_family_members.h). Defined in
// kelm/filters/sharpen_impl.h; instances for float.

  // One explicit sharpening step, in place: inverse diffusion (the image
  // minus its 4- or 6-neighbour Laplacian), or with is_shock_filter a shock
  // filter that transports values along the gradient direction of the
  // structure tensors (of the image blurred by alpha when alpha > 0, the
  // tensors blurred by sigma when sigma > 0), with the strength
  // 1 - (1 + sum of eigenvalues)^(-edge/2). The update is scaled so that its
  // largest magnitude is amplitude, and the result is clamped into the value
  // range the image had before. An empty or constant image is left as it is;
  // depth above 1 selects the volume formulas.
  Kelm<T>& sharpen(float amplitude, bool is_shock_filter = false, float edge = 1, float alpha = 0,
                   float sigma = 0);
