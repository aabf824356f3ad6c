// Members of Kelm<T> for the gradients (declarations only; included inside
// the class body by kelm/core/image_family_members.h). Defined in
// kelm/filters/gradients_impl.h; instances for float.

  // First derivatives along x, y and z, channel by channel. axes null gives
  // x and y (and z when depth > 1); otherwise one image per letter of axes
  // (x, y or z in either case, repeats allowed), in the letters' order; a
  // 'z' selects the 3D stencils. scheme: -1 backward, 0 centred, 1 forward
  // differences, 2 Sobel, 3 rotation invariant (2D only; centred in 3D),
  // 4 Deriche, 5 Van Vliet; any other value centred. Neighbours outside the
  // image are read as the nearest pixel inside.
  KelmList<T> get_gradient(const char* axes = nullptr, int scheme = 3) const;
