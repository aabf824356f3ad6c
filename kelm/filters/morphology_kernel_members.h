// Members of Kelm<T> for the morphology by a kernel image (declarations
// only; included inside the class body by kelm/core/image_family_members.h).
// Defined in kelm/filters/morphology_kernel_impl.h; instances for float.

  // Grey-level dilation by a kernel image: result channel c from image
  // channel c mod spectrum and kernel channel c mod kernel.spectrum, max of
  // the two channel counts. The kernel is point-reflected: index i along an
  // axis of extent k meets the image at offset (k - k/2 - 1) - i. In binary
  // mode the kernel is a set (values not equal to 0, NaN included) and the
  // value is the maximum of the image over it; with is_real every position
  // counts and the value is the maximum of image + kernel. boundary_conditions
  // false reads zeros outside the image, true the nearest pixel. A pixel
  // without candidate (or whose candidates are all NaN) holds -FLT_MAX. In
  // binary mode an all-zero kernel gives a copy of the image.
  Kelm<T> get_dilate(const Kelm<T>& kernel, bool boundary_conditions = true, bool is_real = false) const;
  // Erosion: the minimum, of image - kernel in real mode, the kernel placed
  // like a correlation's (index i meets offset i - (k - k/2 - 1)); the start
  // value is FLT_MAX. In binary mode an all-zero kernel gives zeros of the
  // image's sizes.
  Kelm<T> get_erode(const Kelm<T>& kernel, bool boundary_conditions = true, bool is_real = false) const;
  // The same in place (the image may gain channels); an empty image or an
  // empty kernel leaves the image unchanged.
  Kelm<T>& dilate(const Kelm<T>& kernel, bool boundary_conditions = true, bool is_real = false);
  Kelm<T>& erode(const Kelm<T>& kernel, bool boundary_conditions = true, bool is_real = false);
