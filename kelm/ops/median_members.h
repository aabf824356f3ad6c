// Members of Kelm<T> for the median and the k-th smallest value
// (declarations only; included inside the class body by
// kelm/core/image_family_members.h). Defined in kelm/ops/median_impl.h;
// instances for float and double.

  // The median of all values: compare-exchange networks for 1, 2, 3, 5, 7,
  // 9 and 13 values, otherwise a selection on a copy (the mean of the two
  // middle values for an even count). NaN values order after all others.
  // An empty image throws.
  T median() const;
  // The value at index k of the increasingly sorted values (NaN last), by a
  // quickselect on a copy. An empty image, or k not below the count, throws.
  T kth_smallest(unsigned long k) const;
