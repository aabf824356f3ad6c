// Members of Kelm<T> for image blitting (declarations only; included inside
// the class body by kelm/core/image_family_members.h). Defined in
// kelm/draw/blit_impl.h.

  // Draws sprite with its value (0,0,0,0) at (x0,y0,z0,c0), clipped to this
  // image. Opacity 1 or more copies the values; a lower opacity mixes
  // v*(1 - max(opacity,0)) + s*|opacity|. A sprite that overlaps this image's
  // buffer is drawn from a copy. Instances: every pixel type with a sprite of
  // the same type, and float targets with double or unsigned char sprites.
  template<typename t>
  Kelm<T>& draw_image(int x0, int y0, int z0, int c0, const Kelm<t>& sprite, float opacity = 1);
