// Members of Kelm<T> for eigen-decompositions (declarations only; included
// inside the class body by kelm/core/image_family_members.h). Defined in
// kelm/ops/eigen_impl.h; instances for float and double (tensor fields for
// float). Eigenvalues come as a column, eigenvectors as the columns of a
// matrix.

  // Eigenpairs of a general 1 x 1 or 2 x 2 matrix (closed form).
  const Kelm<T>& eigen(Kelm<T>& val, Kelm<T>& vec) const;
  // Eigenpairs of a symmetric matrix, eigenvalues decreasing.
  const Kelm<T>& symmetric_eigen(Kelm<T>& val, Kelm<T>& vec) const;
  // The symmetric tensor stored at (x,y,z): 2 x 2 for 3 channels, 3 x 3 for
  // 6 channels, else the 1 x 1 value of channel 0. No range test.
  Kelm<T> get_tensor_at(unsigned int x, unsigned int y = 0, unsigned int z = 0) const;
  // Per-pixel eigenpairs of a 3- or 6-channel tensor field (values
  // decreasing; the leading eigenvectors), or symmetric_eigen() of any other
  // image taken as a matrix.
  const Kelm<T>& symmetric_eigen_field(Kelm<T>& val, Kelm<T>& vec) const;
