// Members of Kelm<T> for the value distributions: histogram, equalization,
// quantization and the labelling of connected components (declarations
// only; included inside the class body by kelm/core/image_family_members.h).
// Defined in kelm/ops/histogram_impl.h and label_impl.h; instances for
// float.

  // Counts of the values in nb_levels equal parts of [lo, hi] (the bounds in
  // either order, both inclusive, the top bound in the last level). 0 levels
  // or an empty image give an empty result.
  Kelm<uint64> get_histogram(unsigned int nb_levels, const T& min_value, const T& max_value) const;
  // Histogram equalization over nb_levels levels of [lo, hi], in place.
  Kelm<T>& equalize(unsigned int nb_levels, const T& min_value, const T& max_value);
  // Each value replaced by its level among nb_levels equal parts of
  // [min, max] of the image, or by that level's lower edge with keep_range.
  // 0 levels throws.
  Kelm<T>& quantize(unsigned int nb_levels, bool keep_range);
  // Labels of the connected components of each channel: pixels joined by
  // neighbours (4 or 6, or 8 or 26 with high connectivity) whose values
  // differ by at most the tolerance share a label, numbered from 0 in the
  // order of their first pixels.
  Kelm<uint64> get_label(bool is_high_connectivity, float tolerance) const;
  // The same over the nb neighbour offsets (dx[k], dy[k], dz[k]); each
  // direction is listed once, its opposite never.
  Kelm<uint64> _label(unsigned int nb, const int* dx, const int* dy, const int* dz, float tolerance) const;
