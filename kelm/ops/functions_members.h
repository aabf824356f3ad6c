// Members of Kelm<T> for the one-operand value functions (declarations
// only; included inside the class body by kelm/core/image_family_members.h).
// Defined in kelm/ops/functions_impl.h; instances for float.

  // Copies with f(v) for every value: |v| (sign bit cleared), v*v, the square
  // root and the sign in single precision; the others computed in double.
  Kelm<T> get_abs() const;
  Kelm<T> get_sqr() const;
  Kelm<T> get_sqrt() const;
  Kelm<T> get_sign() const;
  Kelm<T> get_cos() const;
  Kelm<T> get_sin() const;
  Kelm<T> get_tan() const;
  Kelm<T> get_acos() const;
  Kelm<T> get_asin() const;
  Kelm<T> get_atan() const;
  Kelm<T> get_cosh() const;
  Kelm<T> get_sinh() const;
  Kelm<T> get_tanh() const;
  Kelm<T> get_exp() const;
  Kelm<T> get_log() const;
  Kelm<T> get_log2() const;
  Kelm<T> get_log10() const;
  Kelm<T> get_sinc() const;

  // A copy clamped into [lo, hi], the bounds in either order; NaN stays.
  Kelm<T> get_cut(const T& min_value, const T& max_value) const;
  // A copy rounded to a multiple of rounding_value: type < 0 down, 0
  // nearest (halves up), > 0 up; with rounding_value 1 any type but 0 and 1
  // rounds down. A rounding value not above 0 gives a plain copy.
  Kelm<T> get_round(double rounding_value, int rounding_type) const;
  // An image of these sizes with values from the library's generator,
  // spread linearly from val_min to val_max (both reachable).
  Kelm<T> get_rand(const T& val_min, const T& val_max) const;
  // Raises every value to the power p (multiplications and square roots for
  // the exponents -4, -3, -2, -1, -0.5, 0, 0.25, 0.5, 1, 2, 3, 4).
  Kelm<T>& pow(double p);
  // Running sums along the axis 'x', 'y', 'z' or 'c' (either case), or over
  // the whole buffer for any other character.
  Kelm<T>& cumulate(char axis);
  // A copy with cumulate() applied for each character of axes in turn.
  Kelm<T> get_cumulate(const char* axes) const;
  // Maps the values linearly onto the range of the two bounds; a constant
  // image is filled with min_value.
  Kelm<T>& normalize(const T& min_value, const T& max_value);
  // One channel: the norm of each pixel's channel values (0 count of
  // non-zero values, 1 sum of magnitudes, 2 Euclidean, -1 largest
  // magnitude, p the p-norm); a one-channel image gives get_abs() for a
  // type other than 0.
  Kelm<T> get_norm(int norm_type) const;
  // The norm of all values as one vector (1, -1, any other type Euclidean),
  // in double. An empty image throws.
  double magnitude(int magnitude_type) const;
