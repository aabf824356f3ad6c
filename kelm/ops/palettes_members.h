// Members of Kelm<T> for the eight predefined 256-colour palettes
// (declarations only; included inside the class body by
// kelm/core/image_family_members.h). Defined in kelm/ops/palettes_impl.h;
// instances for float. Each palette is a 1 x 256 x 1 x 3 image of values 0 to
// 255, built once on first use and never changed afterwards.

  static const Kelm<T>& default_LUT256();
  static const Kelm<T>& HSV_LUT256();
  static const Kelm<T>& lines_LUT256();
  static const Kelm<T>& hot_LUT256();
  static const Kelm<T>& cool_LUT256();
  static const Kelm<T>& jet_LUT256();
  static const Kelm<T>& flag_LUT256();
  static const Kelm<T>& cube_LUT256();
