// Members of Kelm<T> for colour-space conversions of three-channel images
// (declarations only; included inside the class body by
// kelm/core/image_family_members.h). Defined in kelm/ops/colour_spaces_impl.h;
// HSVtoRGB for float, the YCbCr pair for unsigned char.

  // Hue in degrees (wrapped), saturation and value in [0,1] to RGB in [0,255].
  Kelm<T>& HSVtoRGB();
  // 8-bit BT.601 studio-range conversions.
  Kelm<T>& RGBtoYCbCr();
  Kelm<T>& YCbCrtoRGB();
