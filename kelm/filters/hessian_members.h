// Members of Kelm<T> for the Hessian (declarations only; included inside the
// class body by kelm/core/image_family_members.h). Defined in
// kelm/filters/hessian_impl.h; instances for float.

  // Second derivatives by central differences, channel by channel: one image
  // per letter pair of axes (xx, xy, xz, yy, yz, zz; a pair's letters in
  // either order). axes null means "xxxyxzyyyzzz" when depth > 1 and
  // "xxxyyy" otherwise; those two strings are also taken in upper case.
  // Neighbours outside the image are read as the nearest pixel inside.
  KelmList<T> get_hessian(const char* axes = nullptr) const;
