// Members of Kelm<T> for graphs (declarations only; included inside the class
// body by kelm/core/image_family_members.h). Defined in
// kelm/draw/graphs_impl.h; instances for float, with float and double data.

  // The values of data in buffer order plotted over the width: plot_type 0
  // none, 1 segments, 2 spline, 3 bars; vertex_type (modulo 8) a marker on
  // each value; ymin lands on row 0 and ymax on the last row (equal bounds:
  // the data's own range, largest value on top).
  template<typename t>
  Kelm<T>& draw_graph(const Kelm<t>& data, const float* color, float opacity = 1, unsigned int plot_type = 1,
                      int vertex_type = 1, double ymin = 0, double ymax = 0, unsigned int pattern = ~0U);
