// Members of Kelm<T> for lines (declarations only; included inside the class
// body by kelm/core/image_family_members.h). Defined in
// kelm/draw/lines_impl.h (2D and 3D lines, outlined rectangles) and
// kelm/draw/zlines_impl.h (depth-buffered and textured lines); instances for
// float.

  // The line from (x0,y0) to (x1,y1) of slice 0, clipped, drawn from its
  // first end with the 32-bit dash pattern (bit 31 first). init_hatch
  // restarts the pattern; otherwise its phase continues from the previous
  // line of the same method and colour type. tc is float or unsigned char.
  template<typename tc>
  Kelm<T>& draw_line(int x0, int y0, int x1, int y1, const tc* color, float opacity = 1,
                     unsigned int pattern = ~0U, bool init_hatch = true);
  // The line between two voxels of a volume.
  Kelm<T>& draw_line(int x0, int y0, int z0, int x1, int y1, int z1, const float* color, float opacity = 1,
                     unsigned int pattern = ~0U, bool init_hatch = true);
  // The outline of a rectangle, clockwise from its top-left corner, each
  // border pixel once, the pattern running on across the corners.
  Kelm<T>& draw_rectangle(int x0, int y0, int x1, int y1, const float* color, float opacity, unsigned int pattern);

  // The line with a depth (z > 0) at each end, against zbuffer (1/z per pixel
  // of the image's width and height): a pixel is drawn where its 1/z is at
  // least the stored one, which it then replaces.
  template<typename tc>
  Kelm<T>& draw_line(Kelm<float>& zbuffer, int x0, int y0, float z0, int x1, int y1, float z1, const tc* color,
                     float opacity = 1, unsigned int pattern = ~0U, bool init_hatch = true);
  // The line coloured by the texels along (tx0,ty0)-(tx1,ty1), interpolated
  // linearly on screen. tc (the texture's type) is float or unsigned char.
  template<typename tc>
  Kelm<T>& draw_line(int x0, int y0, int x1, int y1, const Kelm<tc>& texture, int tx0, int ty0, int tx1, int ty1,
                     float opacity = 1, unsigned int pattern = ~0U, bool init_hatch = true);
  // The same with depths at the ends: texture coordinates interpolated with
  // perspective correction.
  template<typename tc>
  Kelm<T>& draw_line(int x0, int y0, float z0, int x1, int y1, float z1, const Kelm<tc>& texture, int tx0, int ty0,
                     int tx1, int ty1, float opacity = 1, unsigned int pattern = ~0U, bool init_hatch = true);
  // The perspective textured line against a depth buffer (tz is float).
  template<typename tz, typename tc>
  Kelm<T>& draw_line(Kelm<tz>& zbuffer, int x0, int y0, float z0, int x1, int y1, float z1,
                     const Kelm<tc>& texture, int tx0, int ty0, int tx1, int ty1, float opacity = 1,
                     unsigned int pattern = ~0U, bool init_hatch = true);
