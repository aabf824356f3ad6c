// Members of Kelm<T> for text (declarations only; included inside the class
// body by kelm/core/image_family_members.h). Defined in
// kelm/draw/text_impl.h; instances for float, with float and unsigned char
// colours (tc).

  // Draws text with its first character's top-left corner at (x0, y0): each
  // glyph of font (a list of colour glyphs, then masks from image 256 on)
  // times the foreground colour, through its mask, over a box of the
  // background colour (either colour may be null). Tabs advance by four
  // spaces, line feeds return to x0 one line lower. An empty image is first
  // sized to the text. is_native_font widens a font list's colour glyphs to
  // the image's channels.
  template<typename tc>
  Kelm<T>& draw_text(int x0, int y0, const char* text, const tc* foreground_color, const tc* background_color,
                     float opacity, const KelmList<unsigned char>& font, bool is_native_font);
  // The same with a printf-style format (cut to 2047 characters) and the
  // built-in font of the given height (0 draws nothing).
  template<typename tc>
  Kelm<T>& draw_text(int x0, int y0, const char* format, const tc* foreground_color, const tc* background_color,
                     float opacity, unsigned int font_height, ...) __attribute__((format(printf, 4, 9)));
  // The same without background (background_color is not used).
  template<typename tc>
  Kelm<T>& draw_text(int x0, int y0, const char* format, const tc* foreground_color, int background_color,
                     float opacity, unsigned int font_height, ...) __attribute__((format(printf, 4, 9)));
  // The text (never read as a format) in color; an empty image becomes the
  // text's size with nb_channels channels, each multiplied by its colour.
  Kelm<T>& draw_text_colored(int x0, int y0, const char* text, const float* color, int background_color,
                             float opacity, unsigned int font_height, unsigned int nb_channels);
