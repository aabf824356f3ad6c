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
  // Draws sprite through mask (the sprite's width, height and depth; its
  // channels repeated over the sprite's): with m = mask*opacity, each covered
  // value v becomes (v*(mask_max_value - max(m,0)) + s*|m|) / mask_max_value.
  // Sprite or mask overlapping this image's buffer are drawn from copies.
  // Instances on float targets: (float, float), (float, unsigned char),
  // (double, double) and (unsigned char, float) sprites and masks.
  template<typename ti, typename tm>
  Kelm<T>& draw_image(int x0, int y0, int z0, int c0, const Kelm<ti>& sprite, const Kelm<tm>& mask,
                      float opacity = 1, float mask_max_value = 1);
