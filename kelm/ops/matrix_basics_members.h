// Members of Kelm<T> for the matrix basics (declarations only; included inside
// the class body by kelm/core/image_family_members.h). Defined in
// kelm/ops/matrix_basics_impl.h. A matrix is an image of depth 1 and spectrum
// 1 whose width is the number of columns; a vector is one column.

  // Matrix product this x img (img.width columns, this.height rows); each
  // product is formed in T and summed in double.
  Kelm<T> operator*(const Kelm<T>& img) const;
  // this = this x img (float instances).
  Kelm<T>& operator*=(const Kelm<T>& img);
  // Transposes every slice of every channel in place.
  Kelm<T>& transpose();
  // The n x n matrix with the n values of the image on its diagonal.
  Kelm<T> get_diagonal() const;
  Kelm<T>& diagonal();
  // The identity of size max(width, height) (double instances).
  Kelm<T>& identity_matrix();
  // Sum of the diagonal values (k,k), k < min(width, height).
  double trace() const;
  // Sum of the products of the values, over the shorter of the two images.
  double dot(const Kelm<T>& img) const;
  // The first three values become the cross product of this and img.
  Kelm<T>& cross(const Kelm<T>& img);
