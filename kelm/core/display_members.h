// Members of Kelm<T> for display requests (declarations only; included inside
// the class body by kelm/core/image_family_members.h). Defined in
// kelm/core/display_impl.h.

  // Shows the image in a window. There is no display: always raises
  // KelmDisplayException (float, double).
  const Kelm<T>& display(const char* title = nullptr, bool show_info = true, unsigned int* selected_point = nullptr,
                         bool loop_option = false) const;
