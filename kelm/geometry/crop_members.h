// Members of Kelm<T> for cropping (declarations only; included inside the
// class body by kelm/core/image_family_members.h). Defined in
// kelm/geometry/crop_impl.h.

  // The box between the two corners (inclusive, either order); values
  // outside the image follow boundary_conditions: 1 nearest edge, 2 periodic,
  // 3 mirror, any other value 0.
  Kelm<T> get_crop(int x0, int y0, int z0, int c0, int x1, int y1, int z1, int c1,
                   unsigned int boundary_conditions = 0) const;
  // In-place twin of get_crop().
  Kelm<T>& crop(int x0, int y0, int z0, int c0, int x1, int y1, int z1, int c1,
                unsigned int boundary_conditions = 0);
