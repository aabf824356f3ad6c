// Members of Kelm<T> for determinants, the LU decomposition, inversion and
// the linear solvers (declarations only; included inside the class body by
// kelm/core/image_family_members.h). Defined in kelm/ops/lu_solve_impl.h;
// instances for float and double (solve_tridiagonal and operator/= for float).

  // Determinant of a square matrix, in double precision.
  double det() const;
  // Crout's decomposition with implicit partial pivoting, in place: U on and
  // above the diagonal, L (unit diagonal not stored) below. indices[j] is the
  // row exchanged with row j at step j; is_even tells the parity of the
  // exchanges. I is unsigned int or T.
  template<typename I> Kelm<T>& _lu_decompose(Kelm<I>& indices, bool& is_even);
  // Forward and backward substitution of the right-hand side held in this
  // image, with a matrix decomposed by _lu_decompose and its T-typed indices.
  Kelm<T>& _lu_solve(const Kelm<T>& lu, const Kelm<T>& indices);
  // Inverts a square matrix in place: closed forms up to 3 x 3 when the
  // determinant is not 0, else LU (use_LU) or the singular value decomposition.
  Kelm<T>& invert(bool use_LU = true);
  // Replaces this image B by X with A X = B: LU for a square A, least squares
  // through the pseudo-inverse otherwise.
  Kelm<T>& solve(const Kelm<T>& A);
  // Solves the tridiagonal system whose rows (lower, diagonal, upper) are the
  // rows of A, with this image as the right-hand side.
  Kelm<T>& solve_tridiagonal(const Kelm<T>& A);
  // Matrix division: this = this x inverse(img) (float instances).
  Kelm<T>& operator/=(const Kelm<T>& img);
