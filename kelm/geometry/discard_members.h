// Members of Kelm<T> for discarding values (declarations only; included
// inside the class body by kelm/core/image_family_members.h). Defined in
// kelm/geometry/discard_impl.h, for float images.

  // Without neighbouring duplicates: each run of equal slabs along the axis
  // x, y, z or c (compared by their first values), or of equal values of
  // the flat buffer for any other character (the result is then a column),
  // is reduced to its first element.
  Kelm<T> get_discard(char axis) const;
  Kelm<T>& discard(char axis);
  // Without the occurrences of the sequence of values (in buffer order),
  // searched from left to right along the axis or in the flat buffer.
  Kelm<T> get_discard(const Kelm<T>& values, char axis) const;
  Kelm<T>& discard(const Kelm<T>& values, char axis);
  // The same along each letter of an axes text in turn.
  Kelm<T> get_discard(const char* axes) const;
  Kelm<T> get_discard(const Kelm<T>& values, const char* axes) const;
