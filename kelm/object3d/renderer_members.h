// Members of Kelm<T> for the 3D renderer (declarations only; included inside
// the class body by kelm/core/image_family_members.h). Defined in
// kelm/object3d/renderer_impl.h; instances for float, with float and
// unsigned char colour lists (tc).

  // Renders the object (vertices N x 3, primitives, colours with an optional
  // light texture last, opacities) into this image at (X, Y) with the depth
  // offset Z: render_type 0 dots, 1 wireframe, 2 flat, 3 flat-shaded,
  // 4 Gouraud-shaded, 5 Phong-shaded through a light texture. zbuffer (1/z
  // per pixel, or an image without storage for none) is read and written.
  template<typename tc>
  Kelm<T>& _draw_object3d(void* pboard, Kelm<float>& zbuffer, float X, float Y, float Z,
                          const Kelm<float>& vertices, const KelmList<unsigned int>& primitives,
                          const KelmList<tc>& colors, const KelmList<float>& opacities, unsigned int render_type,
                          bool is_double_sided, float focale, float lightx, float lighty, float lightz,
                          float specular_lightness, float specular_shininess, float sprite_scale);
  // The scalar opacity of primitive n; mask becomes a shared view of an
  // opacity image, or empty.
  static float _object3d_opacity(const KelmList<float>& opacities, unsigned int n, Kelm<float>& mask);
