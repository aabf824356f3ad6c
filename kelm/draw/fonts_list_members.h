// Members of KelmList<T> for the built-in fonts (declarations only; included
// inside the class body by kelm/core/list_family_members.h). Defined in
// kelm/draw/fonts_impl.h; instances for unsigned char.

  // The built-in font of the given height, from the font cache (an empty list
  // for height 0). The reference stays valid until the calling thread asks
  // for a font again; kelm::font_handle() keeps a font for longer.
  static const KelmList<T>& font(unsigned int font_height, bool is_variable_width = true);
  // Each glyph cropped to its inked columns (a glyph without ink keeps its
  // width); the space (image 32, and 288 when there) gets the width of 'f'.
  KelmList<T> get_crop_font_glyphs() const;
  // In-place twin of get_crop_font_glyphs().
  KelmList<T>& crop_font();
