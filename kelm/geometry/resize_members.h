// Members of Kelm<T> for resizing (declarations only; included inside the
// class body by kelm/core/image_family_members.h). Defined in
// kelm/geometry/resize_impl.h.

  // Resized copy: sizes > 0 are sizes, -p is p percent of the current size;
  // interpolation -1 raw, 0 none, 1 nearest, 2 average, 3 linear, 4 grid,
  // 5 cubic, 6 lanczos; boundary 0 zero, 1 nearest, 2 periodic, 3 mirror;
  // centering factors in [0,1] per axis.
  Kelm<T> get_resize(int size_x, int size_y = -100, int size_z = -100, int size_c = -100, int interpolation = 1,
                     unsigned int boundary_conditions = 0, float centering_x = 0, float centering_y = 0,
                     float centering_z = 0, float centering_c = 0) const;
  // In-place twin of get_resize().
  Kelm<T>& resize(int size_x, int size_y = -100, int size_z = -100, int size_c = -100, int interpolation = 1,
                  unsigned int boundary_conditions = 0, float centering_x = 0, float centering_y = 0,
                  float centering_z = 0, float centering_c = 0);
