// Members of Kelm<T> for axis permutation and unrolling (declarations only;
// included inside the class body by kelm/core/image_family_members.h).
// Defined in kelm/geometry/permute_impl.h.

  // The image with its axes reordered: the k-th letter of order (x, y, z, c
  // in either case) names the source axis that becomes axis k; missing
  // letters keep their place ("yx" transposes). A null order gives a copy.
  Kelm<T> get_permute_axes(const char* order) const;
  // In-place twin of get_permute_axes().
  Kelm<T>& permute_axes(const char* order);
  // A copy laid out as one line along axis (x, y, z, any other letter c),
  // values in storage order.
  Kelm<T> get_unroll(char axis) const;
