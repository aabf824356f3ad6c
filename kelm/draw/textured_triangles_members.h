// Members of Kelm<T> for textured triangles (declarations only; included
// inside the class body by kelm/core/image_family_members.h). Defined in
// kelm/draw/textured_triangles_impl.h; instances for float, with float and
// unsigned char textures (tc) and float depth buffers (tz).

  // The triangle filled with texels mapped with perspective correction from
  // the texture coordinates (tx, ty) of its vertices (depths z > 0), with a
  // brightness for the face.
  template<typename tc>
  Kelm<T>& draw_triangle(int x0, int y0, float z0, int x1, int y1, float z1, int x2, int y2, float z2,
                         const Kelm<tc>& texture, int tx0, int ty0, int tx1, int ty1, int tx2, int ty2,
                         float opacity = 1, float brightness = 1);
  template<typename tz, typename tc>
  Kelm<T>& draw_triangle(Kelm<tz>& zbuffer, int x0, int y0, float z0, int x1, int y1, float z1, int x2, int y2,
                         float z2, const Kelm<tc>& texture, int tx0, int ty0, int tx1, int ty1, int tx2, int ty2,
                         float opacity = 1, float brightness = 1);
  // Textured and Gouraud-shaded: a brightness per vertex.
  template<typename tc>
  Kelm<T>& draw_triangle(int x0, int y0, float z0, int x1, int y1, float z1, int x2, int y2, float z2,
                         const Kelm<tc>& texture, int tx0, int ty0, int tx1, int ty1, int tx2, int ty2,
                         float brightness0, float brightness1, float brightness2, float opacity = 1);
  template<typename tz, typename tc>
  Kelm<T>& draw_triangle(Kelm<tz>& zbuffer, int x0, int y0, float z0, int x1, int y1, float z1, int x2, int y2,
                         float z2, const Kelm<tc>& texture, int tx0, int ty0, int tx1, int ty1, int tx2, int ty2,
                         float brightness0, float brightness1, float brightness2, float opacity = 1);
  // Textured and light-mapped: each texel scaled by the light image read at
  // light coordinates interpolated on screen (a texture with two channels
  // more than the image displaces the light lookup).
  template<typename tc>
  Kelm<T>& draw_triangle(int x0, int y0, float z0, int x1, int y1, float z1, int x2, int y2, float z2,
                         const Kelm<tc>& texture, int tx0, int ty0, int tx1, int ty1, int tx2, int ty2,
                         const Kelm<float>& light, int lx0, int ly0, int lx1, int ly1, int lx2, int ly2,
                         float opacity = 1);
  template<typename tz, typename tc>
  Kelm<T>& draw_triangle(Kelm<tz>& zbuffer, int x0, int y0, float z0, int x1, int y1, float z1, int x2, int y2,
                         float z2, const Kelm<tc>& texture, int tx0, int ty0, int tx1, int ty1, int tx2, int ty2,
                         const Kelm<float>& light, int lx0, int ly0, int lx1, int ly1, int lx2, int ly2,
                         float opacity = 1);
