// Members of Kelm<T> for the anisotropic smoothing along a tensor field
// (declarations only; included inside the class body by
// kelm/core/image_family_members.h). Defined in
// kelm/filters/anisotropic_impl.h; instances for float.

  // Smooths the image in place along the diffusion tensor field G (the
  // image's width, height and depth; 3 channels xx, xy, yy or 6 channels xx,
  // xy, xz, yy, yz, zz, the count alone choosing 2D or 3D processing).
  // da > 0: line integrals of step dl along the curves of G.d for the
  // directions d every da degrees, each curve precision standard deviations
  // long (Gaussian scale sqrt(2 amplitude), or flat weights when
  // is_fast_approx), averaged over the directions and clamped into the
  // image's former value range; interpolation 0 nearest, 1 linear, other
  // values midpoint integration. da <= 0: floor(amplitude + 0.5) explicit
  // steps of the oriented Laplacian trace(G.H), each scaled so that its
  // largest change is dl. A negative amplitude is a percentage of
  // max(width, height, depth); dl < 0, and dl = 0 with da > 0, leave the
  // image unchanged. Stops with KelmAbortException when the run is aborted.
  Kelm<T>& blur_anisotropic(const Kelm<T>& G, float amplitude, float dl = 0.8f, float da = 30,
                            float precision = 2, unsigned int interpolation = 0, bool is_fast_approx = true);
  // The same along the diffusion tensors of the image itself
  // (diffusion_tensors with sharpness, anisotropy, alpha and sigma, square
  // roots of the weights unless interpolation is 3); negative alpha and
  // sigma are percentages of max(width, height, depth).
  Kelm<T>& blur_anisotropic(float amplitude, float sharpness = 0.7f, float anisotropy = 0.3f, float alpha = 0.6f,
                            float sigma = 1.1f, float dl = 0.8f, float da = 30, float precision = 2,
                            unsigned int interpolation = 0, bool is_fast_approx = true);
