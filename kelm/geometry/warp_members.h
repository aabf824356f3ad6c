// Members of Kelm<T> for warping (declarations only; included inside the
// class body by kelm/core/image_family_members.h). Defined in
// kelm/geometry/warp_impl.h; instances for float. The field's channels 0, 1,
// 2 hold x, y, z positions or displacements. mode 0 backward absolute,
// 1 backward relative, 2 forward absolute, 3 and above forward relative.

  Kelm<T> get_warp(const Kelm<T>& warp, unsigned int mode = 0, unsigned int interpolation = 1,
                   unsigned int boundary_conditions = 0) const;
  Kelm<T>& warp(const Kelm<T>& warp, unsigned int mode = 0, unsigned int interpolation = 1,
                unsigned int boundary_conditions = 0);
  // Blend value into the pixels around (fx, fy) of slice z, channel c, or
  // around (fx, fy, fz) of channel c, each by its linear weight w:
  // p = (1 - w)*p + w*value.
  Kelm<T>& splat_linear_atXY(const T& value, float fx, float fy, int z, int c);
  Kelm<T>& splat_linear_atXYZ(const T& value, float fx, float fy, float fz, int c);
