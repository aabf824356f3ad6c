// Members of Kelm<T> for sorting (declarations only; included inside the
// class body by kelm/core/image_family_members.h). Defined in
// kelm/ops/sort_impl.h; instances for float, double, unsigned int and int.

  // Sorts all values as one sequence (axis 0), or reorders the slabs across
  // the axis 'x', 'y', 'z' or 'c' (either case) by their first value.
  Kelm<T>& sort(bool is_increasing, char axis);
  // Sorts all values; permutations gets these sizes and, at offset i, the
  // offset that the value now at i had before.
  template<typename t> Kelm<T>& sort(Kelm<t>& permutations, bool is_increasing);
  // Median-of-three quicksort of the values at the offsets lo..hi
  // (inclusive), moving the permutation values along with is_permutations.
  template<typename t> Kelm<T>& quicksort_range(int64 lo, int64 hi, Kelm<t>& permutations, bool is_increasing,
                                                bool is_permutations);
