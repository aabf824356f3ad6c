// Members of Kelm<T> for fractals (declarations only; included inside the
// class body by kelm/core/image_family_members.h). Defined in
// kelm/draw/fractals_impl.h; instances for float.

  // The Mandelbrot set (or, with is_julia_set, the Julia set of the constant
  // (param_r, param_i)) over the pixel rectangle (x0,y0)-(x1,y1) of the first
  // slice, the whole image showing the complex window (z0r,z0i)-(z1r,z1i).
  // Escape counts (fractional with is_normalized_iteration) index the
  // palette colormap (one entry per value of each channel), or are written
  // themselves when it is empty.
  Kelm<T>& draw_mandelbrot(int x0, int y0, int x1, int y1, const Kelm<T>& colormap, float opacity, double z0r,
                           double z0i, double z1r, double z1i, unsigned int iteration_max,
                           bool is_normalized_iteration, bool is_julia_set, double param_r, double param_i);
  // A copy of this image with the set drawn over the whole of it.
  Kelm<T> get_draw_mandelbrot(const Kelm<T>& colormap, float opacity, double z0r, double z0i, double z1r,
                              double z1i, unsigned int iteration_max, bool is_normalized_iteration,
                              bool is_julia_set, double param_r, double param_i) const;
  // Midpoint-displacement plasma on every plane, from the values already
  // there, with steps 2^scale down to 2 and noise amplitude step*alpha + beta
  // drawn from the library's random generator.
  Kelm<T>& draw_plasma(float alpha, float beta, unsigned int scale);
