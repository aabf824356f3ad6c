// Members of Kelm<T> for points and filled boxes (declarations only; included
// inside the class body by kelm/core/image_family_members.h). Defined in
// kelm/draw/points_boxes_impl.h; instances for float (and the value box of
// unsigned char images).

  // One pixel (x0,y0,z0) in every channel, color[c] going to channel c, by
  // the opacity rule; nothing outside the image. tc is float or unsigned char.
  template<typename tc>
  Kelm<T>& draw_point(int x0, int y0, int z0, const tc* color, float opacity = 1);
  // Every value of the 4D box between the two corners (either order, clipped
  // to the image) receives value by the opacity rule.
  Kelm<T>& draw_rectangle(int x0, int y0, int z0, int c0, int x1, int y1, int z1, int c1, T value,
                          float opacity = 1);
  // One value box per channel, color[c] in channel c.
  Kelm<T>& draw_rectangle(int x0, int y0, int z0, int x1, int y1, int z1, const float* color, float opacity = 1);
  // The colour box over every slice.
  Kelm<T>& draw_rectangle(int x0, int y0, int x1, int y1, const float* color, float opacity = 1);
