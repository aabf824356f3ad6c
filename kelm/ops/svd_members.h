// Members of Kelm<T> for the singular value decomposition and the
// pseudo-inverse (declarations only; included inside the class body by
// kelm/core/image_family_members.h). Defined in kelm/ops/svd_impl.h;
// instances for float and double.

  // this = U diag(S) V^T by Householder bidiagonalisation and implicitly
  // shifted QR sweeps (at most max_iteration per singular value), on this
  // matrix plus lambda on its leading diagonal. With sorting, S decreases and
  // the columns of U and V follow their values. Returns this image.
  const Kelm<T>& SVD(Kelm<T>& U, Kelm<T>& S, Kelm<T>& V, bool sorting = true, unsigned int max_iteration = 40,
                     float lambda = 0) const;
  // The pseudo-inverse (width = this height, height = this width).
  Kelm<T> get_pseudoinvert() const;
