// Members of Kelm<T> for shifting (declarations only; included inside the
// class body by kelm/core/image_family_members.h). Defined in
// kelm/geometry/shift_impl.h. The value at (x,y,z,c) becomes the one at
// (x-dx, y-dy, z-dz, c-dc); boundary 0 zero, 1 nearest edge, 2 periodic,
// 3 mirror. Instances: float (all), double (whole-pixel shift).

  // Offsets rounded to whole pixels, or applied by linear interpolation
  // when interpolation is set and an offset is fractional.
  Kelm<T> get_shift(float dx, float dy, float dz, float dc, unsigned int boundary_conditions,
                    bool interpolation) const;
  Kelm<T>& shift(float dx, float dy, float dz, float dc, unsigned int boundary_conditions, bool interpolation);
  // Whole-pixel shift in place.
  Kelm<T>& shift(int dx, int dy = 0, int dz = 0, int dc = 0, unsigned int boundary_conditions = 0);
  // Sub-pixel shift by linear interpolation (non-empty image).
  Kelm<T> _get_shift_linear(float dx, float dy, float dz, float dc, unsigned int boundary_conditions) const;
