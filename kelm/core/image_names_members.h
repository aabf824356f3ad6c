// Members of Kelm<T> for image names held as texts (declarations only;
// included inside the class body by kelm/core/image_family_members.h).
// Defined for Kelm<char> in kelm/core/image_names.cpp.

  // The name with the copy mark "~" (before the extension, or before a
  // closing ']', or at the end); a name that already carries it is kept.
  Kelm<T> get_mark_copy() const;
  Kelm<T>& mark_copy();
