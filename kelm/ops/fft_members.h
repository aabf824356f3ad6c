// Members of Kelm<T> for the fast Fourier transform (declarations only;
// included inside the class body by kelm/core/image_family_members.h).
// Defined in kelm/ops/fft_impl.h; instances for float.

  // In-place radix-2 transform of the complex image real + i*imag along the
  // axis 'x', 'y' or 'z' (either case): unnormalised forward, divided by
  // the length when inverted. An empty imag is given real's sizes and
  // zeros. Every check comes before any change: on failure both images are
  // left as they were.
  static void FFT(Kelm<T>& real, Kelm<T>& imag, char axis, bool invert);
  // The same along z, y and x in turn, each axis of size 1 skipped.
  static void FFT(Kelm<T>& real, Kelm<T>& imag, bool invert);
