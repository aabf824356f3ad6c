// Members of Kelm<T> (declarations only; included inside the class body by
// kelm/core/image_family_members.h).
// Streamlines through vector fields. Defined in
// kelm/analysis/streamline_impl.h; instances for float, the field functors
// in kelm/analysis/streamline_fields.h (image fields) and
// kelm/math/streamline_expression.h (a formula).

  //--- Streamlines ----------------------------------------------------------
  // The path of a point carried along this image read as a vector field: 2
  // channels (x, y components; z never changes) or 3 (x, y, z), in pixels.
  // Starts at (x, y, z) and follows the field over the length L by steps of
  // dl, inside the box (0,0,0)-(w-1,h-1,0) or (w-1,h-1,d-1); the path ends
  // before the first point outside. interpolation 0 nearest (the field read
  // at the rounded position), 1 first order, 2 second order (midpoint), any
  // other fourth order. is_backward_tracking follows -field; with
  // is_oriented_only the vectors have no sign (each step is turned to agree
  // with the previous one and the field is read through sign-aligned
  // corners). Returns the points as the columns of a (N,3,1,1) image (row 0
  // x, 1 y, 2 z), empty for L <= 0 or a start outside the box.
  Kelm<T> get_streamline(float x, float y, float z, float L, float dl, unsigned int interpolation_type,
                         bool is_backward_tracking, bool is_oriented_only) const;
  // The tracer over any field functor: func(c, x, y, z) gives component c
  // (0, 1, 2, always asked in that order at one position) at a position.
  // The box (x0,y0,z0)-(x1,y1,z1) bounds the path unless it is a single
  // point. dl must be > 0; L / dl + 1.5 must stay below 2^32 points.
  template<typename tfunc>
  static Kelm<T> streamline(const tfunc& func, float x, float y, float z, float L, float dl,
                            unsigned int interpolation_type, bool is_backward_tracking, bool is_oriented_only,
                            float x0, float y0, float z0, float x1, float y1, float z1);
