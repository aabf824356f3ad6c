// Members of KelmList<T> for the fast Fourier transform (declarations only;
// included inside the class body by kelm/core/list_family_members.h).
// Defined in kelm/ops/fft_impl.h; instances for float.

  // The transform of the list [real] or [real, imag]: a list of one image
  // gets its imaginary part inserted; images after the second are left
  // alone, with a warning.
  KelmList<T>& FFT(char axis, bool invert);
  KelmList<T>& FFT(bool invert);
