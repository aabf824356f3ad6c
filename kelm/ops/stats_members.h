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

  // References to the first minimum and the first maximum (strict
  // comparisons in buffer order); min_max and max_min also write the other
  // extreme (max_min(T&) is a core member). An empty image throws.
  T& min();
  const T& min() const;
  T& max();
  const T& max() const;
  T& min_max(T& max_value);
  const T& min_max(T& max_value) const;
  // Float images: max_min with the minimum written as a double.
  struct no_max_min_double_ {};
  typedef typename std::conditional<std::is_same<T, float>::value, double, no_max_min_double_>::type
      max_min_double_type_;
  T& max_min(max_min_double_type_& min_value);
  const T& max_min(max_min_double_type_& min_value) const;

  // The mean of the squared differences with img, which must have as many
  // values (its sizes may differ); 0 for two empty images.
  double MSE(const Kelm<T>& img) const;

  // The values printed with format ("%u" when null) and joined by
  // separator; max_size 0 is unlimited, otherwise the text keeps at most
  // max_size - 1 characters.
  Kelm<char> value_string(char separator, unsigned int max_size, const char* format) const;
