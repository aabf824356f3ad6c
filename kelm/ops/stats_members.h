// Members of Kelm<T> for value statistics (declarations only; included inside
// the class body by kelm/core/image_family_members.h). Defined in
// kelm/ops/stats_impl.h; instances for float, double and unsigned int.

  // The 1 x 14 statistics vector: min, max, mean, variance, x, y, z, c of the
  // first minimum, x, y, z, c of the first maximum, sum, product. Variance
  // method 0 divides by n, 1 by n - 1, 2 median absolute deviation, 3 and
  // above least trimmed squares. An empty image gives an empty vector.
  Kelm<double> get_stats(unsigned int variance_method = 1) const;
  // The variance by the given method (never negative); writes the mean.
  double variance_mean(unsigned int variance_method, double& mean) const;
