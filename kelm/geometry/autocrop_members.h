// Members of Kelm<T> for autocropping (declarations only; included inside
// the class body by kelm/core/image_family_members.h). Defined in
// kelm/geometry/autocrop_impl.h.

  // First and last index along axis (x, y, z, any other letter c) of the
  // slabs holding a value other than value, as a 1 x 2 image; (-1, -1)
  // when there is none.
  Kelm<int> autocrop_bounds(const T& value, char axis) const;
  // Removes, letter by letter, the border slabs that hold only value
  // (axes: x, y, z, any other letter c); an image made only of value
  // becomes empty.
  Kelm<T>& autocrop(const T& value, const char* axes = "czyx");
  // Same by a colour of one value per channel (at least spectrum values):
  // a slab goes when all its pixels have the colour. Letters x, y, any other
  // letter z. A null colour tries the colours of the first, then the last
  // pixel.
  Kelm<T>& autocrop(const T* color = nullptr, const char* axes = "zyx");
  // Same with the colour's values (an empty colour: the corner colours),
  // computed on a copy. A colour shorter than the spectrum is refused.
  Kelm<T>& autocrop(const Kelm<T>& color, const char* axes = "zyx");
  // Trimmed copy: a colour of width 1 trims by its first value along
  // "czyx", any other colour by the colour along "zyx".
  Kelm<T> get_autocrop(const Kelm<T>& color) const;
