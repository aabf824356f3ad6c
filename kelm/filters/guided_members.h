// Members of Kelm<T> for the guided filter (declarations only; included
// inside the class body by kelm/core/image_family_members.h). Defined in
// kelm/filters/guided_impl.h; instances for float.

  // Guided filter: in every box window of side 2*trunc(radius) + 1
  // (negative radius: a percentage of max(width, height, depth)) the result
  // is a linear function of the guide, regularised by max(0.01,
  // regularization) (negative: a percentage of the guide's value range).
  // Result channel c comes from image channel c mod spectrum and guide
  // channel c mod guide.spectrum, max of the two channel counts.
  Kelm<T> get_blur_guided(const Kelm<T>& guide, float radius, float regularization) const;
  Kelm<T>& blur_guided(const Kelm<T>& guide, float radius, float regularization);
