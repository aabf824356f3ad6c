// Members of Kelm<T> for appending images (declarations only; included inside
// the class body by kelm/core/image_family_members.h). Defined in
// kelm/geometry/append_impl.h.

  // This image with img behind it along axis ('x', 'y', 'z', any other
  // letter the channels), each placed in the other axes by align (0 start,
  // 1 end, 0.5 centred). Neither image is changed.
  Kelm<T> get_append(const Kelm<T>& img, char axis = 'x', float align = 0) const;
  // In-place twin of get_append().
  Kelm<T>& append(const Kelm<T>& img, char axis = 'x', float align = 0);
