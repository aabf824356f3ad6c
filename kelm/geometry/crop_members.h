// Members of Kelm<T> for cropping (declarations only; included inside the
// class body by kelm/core/image_family_members.h). Defined in
// kelm/geometry/crop_impl.h.

  // The box between the two corners (inclusive, either order) as a new
  // image; values outside the image follow boundary_conditions: 1 nearest
  // edge, 2 periodic, 3 mirror, any other value 0. An empty image throws.
  Kelm<T> get_crop(int x0, int y0, int z0, int c0, int x1, int y1, int z1, int c1,
                   unsigned int boundary_conditions = 0) const;
  // In-place twin of get_crop().
  Kelm<T>& crop(int x0, int y0, int z0, int c0, int x1, int y1, int z1, int c1,
                unsigned int boundary_conditions = 0);
  // Keep a range of one axis, the others whole; zeros outside.
  Kelm<T>& columns(int x0, int x1);
  Kelm<T>& rows(int y0, int y1);
  Kelm<T>& slices(int z0, int z1);
  Kelm<T>& channels(int c0, int c1);
  // Patch of slice 0 with every channel. Outside the image: the value 0
  // (boundary_conditions 0) or 1 (1), the nearest edge for 2 and above.
  Kelm<T> get_crop(int x0, int y0, int x1, int y1, unsigned int boundary_conditions) const;
