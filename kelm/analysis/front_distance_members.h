// Members of Kelm<T> (declarations only; included inside the class body by
// kelm/core/image_family_members.h).
// The priority queue of the front-propagation methods and the two distances
// that propagate a front over a metric map: fast marching on the eikonal
// equation and Dijkstra's algorithm on the pixel grid. Defined in
// kelm/analysis/priority_queue_impl.h, eikonal_impl.h and
// dijkstra_distance_impl.h; instances for float.

  //--- Priority queue -------------------------------------------------------
  // This image is the queue: a max-heap of entries (priority, x, y, z), entry
  // i in column i of a capacity x 4 image (priority in row 0, x, y, z in rows
  // 1 to 3), entries 0 .. size - 1 live, the greatest priority in column 0.
  // The capacity starts at 64 on the first push and doubles whenever size
  // reaches it. state holds one value per pixel of the caller's image (its
  // width, height and depth) and says whether the pixel may be queued.
  //
  // Trial form (fast marching): refused while the state is above 0 (known);
  // an accepted push sets it to 0, so a pixel may be queued again while its
  // tentative value improves.
  void heap_push(Kelm<char>& state, unsigned int& size, float priority, unsigned int x, unsigned int y,
                 unsigned int z);
  // Seed form (grid Dijkstra): the integer priority is stored as a float.
  // Refused (false) once the pixel was queued; an accepted push stores n.
  bool heap_push(Kelm<bool>& state, unsigned int& size, int priority, unsigned int x, unsigned int y,
                 unsigned int z, bool n);
  // Grid form (grid Dijkstra): as the seed form, with a float priority.
  bool heap_push(Kelm<bool>& state, unsigned int& size, float priority, unsigned int x, unsigned int y,
                 unsigned int z, bool n);
  // Label form (watershed): refused while the state is not 0; an accepted
  // push stores the seed number n (never 0).
  bool heap_push(Kelm<unsigned int>& state, unsigned int& size, float priority, unsigned int x, unsigned int y,
                 unsigned int z, unsigned int n);
  // Removes the top entry and restores the heap order; of two equal children
  // the right one moves up. An empty queue (size 0) is left alone. The
  // caller reads the top entry (priority at index 0, x, y, z at capacity,
  // 2 x capacity and 3 x capacity) before it pops.
  Kelm<T>& heap_pop(unsigned int& size);

  //--- Eikonal distance (fast marching) -------------------------------------
  // Geodesic distance of every pixel to the nearest pixel of its channel
  // equal to value (never NaN), a step into a pixel costing the metric there
  // (channel c mod metric.spectrum; a value <= 0 makes the step free), by
  // fast marching over 4 neighbours (depth 1) or 6. Pixels the front never
  // reaches, and whole channels without such a pixel, hold FLT_MAX. The
  // metric must have the width, height and depth of this image.
  Kelm<T> get_distance_eikonal(const T& value, const Kelm<T>& metric) const;
  // The same in place.
  Kelm<T>& distance_eikonal(const T& value, const Kelm<T>& metric);
  // The upwind value of pixel (x, y, z) from its neighbours in res (one
  // channel of this image's width, height and depth; outside it FLT_MAX) and
  // the step cost P: the larger root of the one-, two- or three-term local
  // quadratic, never below the largest term used.
  T eikonal_update(const Kelm<T>& res, float P, int x, int y, int z) const;

  //--- Grid Dijkstra distance -----------------------------------------------
  // Cost of a path of pixel steps from the nearest pixel (in cost) of the
  // same channel equal to value, a step into pixel n costing metric(n) times
  // 1, sqrt(2) or sqrt(3) for face, edge and corner steps; 4 or 6 neighbours
  // (low connectivity) or 8 or 26 (high). Each pixel keeps the cost of the
  // first step that reached it: exact shortest costs with low connectivity
  // and a non-negative metric. When return_path is not empty on entry it
  // becomes W x H x D x S and gets, per pixel, the direction it was reached
  // from: 0 at a seed, else per axis 1 (from x - 1), 2 (from x + 1), 4 / 8
  // along y, 16 / 32 along z, added up. A channel without any pixel equal to
  // value gets FLT_MAX distances and path codes 0.
  Kelm<T> get_distance_dijkstra(const T& value, const Kelm<T>& metric, bool is_high_connectivity,
                                Kelm<T>& return_path) const;
  // The same in place, without path codes.
  Kelm<T>& distance_dijkstra(const T& value, const Kelm<T>& metric, bool is_high_connectivity = false);
