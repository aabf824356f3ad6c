// Members of Kelm<T> for the recursive filters (declarations only; included
// inside the class body by kelm/core/image_family_members.h). Defined in
// kelm/filters/recursive_filter_impl.h; instances for float.

  // Deriche's recursive filter along one axis, in place: order 0 smooths,
  // 1 and 2 take the first and second derivative. A negative sigma is a
  // percentage of the axis's size; boundary_conditions false continues the
  // lines with zeros, true with their end values.
  Kelm<T>& deriche(float sigma, unsigned int order = 0, char axis = 'x', bool boundary_conditions = true);
  // The third-order Young - van Vliet Gaussian (order 0) or its derivatives
  // (orders 1 to 3) along one axis, in place.
  Kelm<T>& vanvliet(float sigma, unsigned int order, char axis = 'x', bool boundary_conditions = true);
  // One line of N values, stride apart, through the filter {B, a1, a2, a3}.
  static void recursive_filter_line(T* data, const double* filter, unsigned int N, uint64 stride,
                                    unsigned int order, bool boundary_conditions);
