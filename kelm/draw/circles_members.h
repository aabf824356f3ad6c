// Members of Kelm<T> for circles and ellipses (declarations only; included
// inside the class body by kelm/core/image_family_members.h). Defined in
// kelm/draw/circles_impl.h; instances for float, the circles with float and
// unsigned char colours (tc).

  // The outline of the circle of integer radius (midpoint algorithm, point by
  // point); the pattern is accepted and not used.
  template<typename tc>
  Kelm<T>& draw_circle(int x0, int y0, int radius, const tc* color, float opacity, unsigned int pattern);
  // The filled circle, one span per row.
  template<typename tc>
  Kelm<T>& draw_circle(int x0, int y0, int radius, const tc* color, float opacity = 1);
  // The ellipse of radii r1, r2 turned by angle degrees: filled when pattern
  // is 0, outlined (without dashes) otherwise.
  Kelm<T>& draw_ellipse(int x0, int y0, float r1, float r2, float angle, const float* color, float opacity = 1,
                        unsigned int pattern = 0);
