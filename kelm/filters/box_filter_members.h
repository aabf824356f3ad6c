// Members of Kelm<T> for the box filter and the box blurs (declarations only;
// included inside the class body by kelm/core/image_family_members.h).
// Defined in kelm/filters/box_filter_impl.h; instances for float.

  // Means over a centred window of boxsize values (real; negative: a
  // percentage of the axis's size) along one axis, nb_iter times, then the
  // first (order 1) or second (order 2) difference.
  Kelm<T>& boxfilter(float boxsize, int order, char axis = 'x', bool boundary_conditions = true,
                     unsigned int nb_iter = 1);
  // boxfilter() along x, y, z and c (axes of size 1 skipped).
  Kelm<T>& blur_box(float boxsize_x, float boxsize_y, float boxsize_z, float boxsize_c, int order,
                    bool boundary_conditions, unsigned int nb_iter);
  // A copy filtered along x, y and z with one box size (negative: a
  // percentage of max(width, height, depth)); channels are never filtered.
  Kelm<T> get_blur_box(float boxsize, int order, bool boundary_conditions, unsigned int nb_iter) const;
  // Box means along x, y and z with one box size, one pass.
  Kelm<T>& blur_box(float boxsize, bool boundary_conditions = true);
  // One line of N values, stride apart.
  static void box_filter_line(T* data, unsigned int N, uint64 stride, int order, bool boundary_conditions,
                              unsigned int nb_iter, float boxsize);
