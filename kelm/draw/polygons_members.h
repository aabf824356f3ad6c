// Members of Kelm<T> for polygons (declarations only; included inside the
// class body by kelm/core/image_family_members.h). Defined in
// kelm/draw/polygons_impl.h; instances for float.

  // The closed outline through the points (row 0 x, row 1 y, row 2 z for a
  // volume outline), one dash pattern running on across every vertex.
  Kelm<T>& draw_polygon(const Kelm<int>& points, const float* color, float opacity, unsigned int pattern);
  // The filled polygon, row by row from the sorted edge crossings, each pixel
  // drawn once.
  Kelm<T>& draw_polygon(const Kelm<int>& points, const float* color, float opacity = 1);
