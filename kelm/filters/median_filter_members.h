// Members of Kelm<T> for the median filter (declarations only; included
// inside the class body by kelm/core/image_family_members.h). Defined in
// kelm/filters/median_filter_impl.h; instances for float.

  // Median filter: every value becomes the median of its neighbourhood in
  // its channel, an n x n window (depth 1) or an n x n x n cube (depth
  // above 1) running from p - (n - 1 - n/2) to p + n/2 on each axis and
  // clipped to the image (no value outside it is read or invented). With a
  // threshold above 0, only the neighbours v with |v - centre| <= threshold
  // take part; where none does (a NaN or infinite centre) the centre stays.
  // n <= 1 or an empty image gives a copy. Stops with KelmAbortException
  // on abort.
  Kelm<T> get_blur_median(unsigned int n, float threshold = 0) const;
  // The same in place; n = 0 does nothing.
  Kelm<T>& blur_median(unsigned int n, float threshold = 0);
