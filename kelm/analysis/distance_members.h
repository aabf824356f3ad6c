// Members of Kelm<T> for the distance transform (declarations only;
// included inside the class body by kelm/core/image_family_members.h).
// Defined in kelm/analysis/distance_impl.h; instances for float.

  // The cost callbacks of the line scans: dist(x, i, g) is the cost of
  // reaching position x of a line from site i, g the line's costs;
  // sep(i, u, g), for i < u, the last position where site i is still at
  // least as close as site u.
  typedef int64 (*distance_callback)(int64 a, int64 b, const int64* g);

  // Every value becomes its distance to the nearest value of its channel
  // equal to value (no such value anywhere: FLT_MAX): metric 0 Chebyshev,
  // 1 Manhattan, 3 squared Euclidean, any other Euclidean. Exact, by line
  // scans along x, then y, then z.
  Kelm<T>& distance(const T& value, unsigned int metric = 2);
  // The three passes of line scans with the callbacks sep and dist, on
  // every channel of an image of costs (0 at the sites).
  Kelm<T>& separable_distance(distance_callback sep, distance_callback dist);

  static int64 _distance_dist_cdt(int64 x, int64 i, const int64* g);
  static int64 _distance_sep_cdt(int64 i, int64 u, const int64* g);
  static int64 _distance_dist_mdt(int64 x, int64 i, const int64* g);
  static int64 _distance_sep_mdt(int64 i, int64 u, const int64* g);
  static int64 _distance_dist_edt(int64 x, int64 i, const int64* g);
  static int64 _distance_sep_edt(int64 i, int64 u, const int64* g);
