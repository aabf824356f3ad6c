// Members of Kelm<T> for spans and one-colour triangles (declarations only;
// included inside the class body by kelm/core/image_family_members.h).
// Defined in kelm/draw/triangles_impl.h (spans, flat triangles) and
// kelm/draw/shaded_triangles_impl.h (depth-buffered, Gouraud and
// light-mapped triangles); instances for float, with float and unsigned char
// colours (tc).

  // One row segment x0..x1 of row y (0 <= y < height), slice 0, every
  // channel, with a brightness; nopacity, copacity and whd (one channel
  // plane) come from the caller. No checks.
  template<typename tc>
  Kelm<T>& _draw_scanline(int x0, int x1, int y, const tc* color, float opacity, float brightness,
                          float nopacity, float copacity, unsigned long whd);
  // The triangle by integer edge walkers and spans, brightness clamped to
  // [0, 2]. No checks.
  template<typename tc>
  Kelm<T>& fill_triangle(int x0, int y0, int x1, int y1, int x2, int y2, const tc* color, float opacity,
                         float brightness);
  // The flat triangle (brightness 1), after the first checks.
  template<typename tc>
  Kelm<T>& draw_triangle(int x0, int y0, int x1, int y1, int x2, int y2, const tc* color, float opacity = 1);
  // The flat triangle with a depth (> 0) per vertex against zbuffer, with one
  // brightness for the face.
  template<typename tc>
  Kelm<T>& draw_triangle(Kelm<float>& zbuffer, int x0, int y0, float z0, int x1, int y1, float z1, int x2, int y2,
                         float z2, const tc* color, float opacity = 1, float brightness = 1);
  // Gouraud shading: a brightness per vertex interpolated across the face.
  template<typename tc>
  Kelm<T>& draw_triangle(int x0, int y0, int x1, int y1, int x2, int y2, const tc* color, float brightness0,
                         float brightness1, float brightness2, float opacity = 1);
  template<typename tc>
  Kelm<T>& draw_triangle(Kelm<float>& zbuffer, int x0, int y0, float z0, int x1, int y1, float z1, int x2, int y2,
                         float z2, const tc* color, float brightness0, float brightness1, float brightness2,
                         float opacity = 1);
  // Light mapping: the colour scaled per pixel by the light image read at
  // light coordinates interpolated from the vertices'.
  template<typename tc>
  Kelm<T>& draw_triangle(int x0, int y0, int x1, int y1, int x2, int y2, const tc* color, const Kelm<float>& light,
                         int lx0, int ly0, int lx1, int ly1, int lx2, int ly2, float opacity = 1);
  template<typename tc>
  Kelm<T>& draw_triangle(Kelm<float>& zbuffer, int x0, int y0, float z0, int x1, int y1, float z1, int x2, int y2,
                         float z2, const tc* color, const Kelm<float>& light, int lx0, int ly0, int lx1, int ly1,
                         int lx2, int ly2, float opacity = 1);
