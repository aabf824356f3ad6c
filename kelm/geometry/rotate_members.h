// Members of Kelm<T> for rotation (declarations only; included inside the
// class body by kelm/core/image_family_members.h). Defined in
// kelm/geometry/rotate_impl.h; instances for float. Angles in degrees
// (clockwise as displayed in 2D); interpolation 0 nearest, 1 linear,
// 2 cubic; boundary 0 zero, 1 nearest edge, 2 periodic, 3 mirror.

  // 2D, about the image centre, on a canvas that holds the whole result.
  Kelm<T> get_rotate(float angle, unsigned int interpolation = 1, unsigned int boundary_conditions = 0) const;
  Kelm<T>& rotate(float angle, unsigned int interpolation = 1, unsigned int boundary_conditions = 0);
  // 2D, about (cx, cy), same size.
  Kelm<T> get_rotate(float angle, float cx, float cy, unsigned int interpolation,
                     unsigned int boundary_conditions) const;
  Kelm<T>& rotate(float angle, float cx, float cy, unsigned int interpolation, unsigned int boundary_conditions);
  // 3D, about the axis (u, v, w) through the volume centre, enlarged canvas.
  Kelm<T> get_rotate(float u, float v, float w, float angle, unsigned int interpolation,
                     unsigned int boundary_conditions) const;
  Kelm<T>& rotate(float u, float v, float w, float angle, unsigned int interpolation,
                  unsigned int boundary_conditions);
  // 3D, about the axis (u, v, w) through (cx, cy, cz), same size.
  Kelm<T> get_rotate(float u, float v, float w, float angle, float cx, float cy, float cz,
                     unsigned int interpolation, unsigned int boundary_conditions) const;
  Kelm<T>& rotate(float u, float v, float w, float angle, float cx, float cy, float cz, unsigned int interpolation,
                  unsigned int boundary_conditions);
  // The 3 x 3 rotation of angle w (degrees) about the axis (x, y, z), or of
  // the quaternion (x, y, z, w) with x the scalar part.
  static Kelm<T> rotation_matrix(float x, float y, float z, float w, bool is_quaternion = false);
  // Kernels: fill every value of res, mapped back into this image (2D: by
  // angle, from result centre (rx, ry) to source centre (sx, sy); 3D: by
  // the inverse rotation rot).
  void _rotate(Kelm<T>& res, unsigned int interpolation, unsigned int boundary_conditions, float angle, float sx,
               float sy, float rx, float ry) const;
  void _rotate(Kelm<T>& res, const Kelm<T>& rot, unsigned int interpolation, unsigned int boundary_conditions,
               float sx, float sy, float sz, float rx, float ry, float rz) const;
