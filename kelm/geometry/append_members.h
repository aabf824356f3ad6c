// Members of Kelm<T> for appending images (declarations only; included inside
// the class body by kelm/core/image_family_members.h). Defined in
// kelm/geometry/append_impl.h.

  // Appends img behind this image along axis ('x', 'y', 'z', any other
  // letter the channels), placed in the other axes by align (0 start,
  // 1 end, 0.5 centred).
  Kelm<T>& append(const Kelm<T>& img, char axis = 'x', float align = 0);
