// Members of Kelm<T> for the box morphology (declarations only; included
// inside the class body by kelm/core/image_family_members.h). Defined in
// kelm/filters/morphology_box_impl.h; instances for float.

  // Dilation by a box of size_x x size_y x size_z pixels, in place: the
  // maximum over the window clipped to the image, along x, then y, then z.
  // Sizes 0 and 1 leave their axis alone; channels are never mixed.
  Kelm<T>& dilate(unsigned int size_x, unsigned int size_y, unsigned int size_z = 1);
  // Erosion: the minimum over the mirrored window.
  Kelm<T>& erode(unsigned int size_x, unsigned int size_y, unsigned int size_z = 1);
