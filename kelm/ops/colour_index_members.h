// Members of Kelm<T> for colour indexing and mapping through a colormap, an
// image whose pixels are the colours in buffer order (declarations only;
// included inside the class body by kelm/core/image_family_members.h).
// Defined in kelm/ops/colour_index_impl.h; instances for float.

  // Every pixel becomes the number of its nearest colour (the lowest number
  // on ties), or that colour itself with map_indexes; a dithering level > 0
  // diffuses the error (7, 3, 5, 1 sixteenths, scaled by min(level, 1)).
  Kelm<T> get_index(const Kelm<T>& colormap, float dithering, bool map_indexes) const;
  Kelm<T>& index(const Kelm<T>& colormap, float dithering, bool map_indexes);
  // Every value is taken as a colour number and replaced by that colour;
  // numbers outside follow boundary_conditions: 1 nearest, 2 periodic,
  // 3 mirror, any other value zero.
  Kelm<T> get_map(const Kelm<T>& colormap, unsigned int boundary_conditions) const;
  Kelm<T>& map(const Kelm<T>& colormap, unsigned int boundary_conditions);
