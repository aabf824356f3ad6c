// Members of Kelm<T> for mirroring (declarations only; included inside the
// class body by kelm/core/image_family_members.h). Defined in
// kelm/geometry/mirror_impl.h.

  // Reverses the positions along axis (x, y, z or c, either case), in place.
  Kelm<T>& mirror(char axis);
  // A copy mirrored along each letter of axes in turn.
  Kelm<T> get_mirror(const char* axes) const;
