// Members of Kelm<T> (declarations only; included inside the class body by
// kelm/core/image_family_members.h).
// The watershed: labelled regions grown into the unlabelled pixels in the
// order of a priority map. Defined in kelm/analysis/watershed_impl.h;
// instances for float.

  //--- Watershed ------------------------------------------------------------
  // Floods this label image in place: every non-zero value (NaN included) is
  // a seed label, every 0 a pixel to fill. Pixels are flooded from the
  // highest priority down (priority channel c mod priority.spectrum for
  // channel c), each taking the label of the nearest seed (squared
  // Euclidean distance) among those of its labelled neighbours, the first
  // in the neighbour order winning a tie: x - 1, x + 1, y - 1, y + 1, then
  // z - 1, z + 1 in a volume, then the diagonal neighbours with high
  // connectivity (8 neighbours in 2D, 26 in 3D; 4 or 6 otherwise). Channels
  // are flooded one by one, each from its own seeds; a channel without any
  // seed stays as it is. The priority map must have this image's width,
  // height and depth; an empty image is returned unchanged.
  Kelm<T>& watershed(const Kelm<T>& priority, bool is_high_connectivity);
