// Members of Kelm<T> for added noise (declarations only; included inside the
// class body by kelm/core/image_family_members.h). Defined in
// kelm/filters/noise_impl.h; instances for float.

  // Adds random noise to every value, in place, drawing from the library's
  // one generator (kelm::_rand), so a seeded run is reproducible. Types: 0
  // gaussian (sigma the standard deviation), 1 uniform (in [-sigma, sigma]),
  // 2 salt and pepper (sigma the percentage of values set to the minimum or
  // the maximum; 0 and 1 for a constant image), 3 poisson (each value the
  // mean of its own draw; sigma not used), 4 rice (the magnitude of two
  // components v/sqrt(2) with gaussian noise each). A negative sigma is a
  // percentage of the value range. Values are visited from the last to the
  // first; results stay within the float range (NaN stays NaN). An empty
  // image, or sigma 0 with a type other than 3, is left as it is; a type
  // above 4 throws.
  Kelm<T>& noise(double sigma, unsigned int noise_type = 0);
