// Members of Kelm<T> for flood fills (declarations only; included inside the
// class body by kelm/core/image_family_members.h). Defined in
// kelm/draw/flood_fill_impl.h; instances for float.

  // Fills the region connected to (x0,y0,z0) whose values lie within
  // tolerance of the seed's (squared distance over the channels), with 4 or
  // 6 neighbours, or 8 or 26 with is_high_connectivity; region receives the
  // mask of the filled pixels.
  Kelm<T>& draw_fill(int x0, int y0, int z0, const float* color, float opacity, Kelm<unsigned char>& region,
                     float tolerance = 0, bool is_high_connectivity = false);
  // The same on a copy, the mask discarded.
  Kelm<T> get_draw_fill(int x0, int y0, int z0, const float* color, float opacity = 1, float tolerance = 0,
                        bool is_high_connectivity = false) const;
