// Members of Kelm<T> for gaussian spots (declarations only; included inside
// the class body by kelm/core/image_family_members.h). Defined in
// kelm/draw/gaussian_impl.h; instances for float.

  // Paints exp(-d'.T^-2.d/2) times color over every pixel of the first slice,
  // d the offset from (xc, yc) and T the 2x2 tensor (the spot's standard
  // deviation matrix), by the opacity rule.
  Kelm<T>& draw_gaussian(float xc, float yc, const Kelm<T>& tensor, const T* color, float opacity = 1);
  // A double copy with every value divided by value.
  Kelm<double> operator/(double value) const;
