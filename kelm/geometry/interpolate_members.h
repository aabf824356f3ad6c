// Members of Kelm<T> for reading at fractional coordinates (declarations
// only; included inside the class body by kelm/core/image_family_members.h).
// Defined in kelm/geometry/interpolate_impl.h; instances for float. The
// clamped readers move the coordinates into the image; the others take
// out_value for every neighbour outside it. The image must not be empty and
// the whole indices must lie inside it.

  float linear_atX(float fx, unsigned int y, unsigned int z, unsigned int c, const float& out_value) const;
  float linear_atX_clamped(float fx, unsigned int y, unsigned int z, unsigned int c) const;
  float linear_atXY(float fx, float fy, unsigned int z, unsigned int c, const float& out_value) const;
  float linear_atXY_clamped(float fx, float fy, unsigned int z, unsigned int c) const;
  float linear_atXYZ(float fx, float fy, float fz, unsigned int c, const float& out_value) const;
  float linear_atXYZ_clamped(float fx, float fy, float fz, unsigned int c) const;
  float linear_atXYZC(float fx, float fy, float fz, float fc, const float& out_value) const;
  float linear_atXYZC_clamped(float fx, float fy, float fz, float fc) const;
  float cubic_atX(float fx, unsigned int y, unsigned int z, unsigned int c, const float& out_value) const;
  float cubic_atX_clamped(float fx, unsigned int y, unsigned int z, unsigned int c) const;
  float cubic_atXY(float fx, float fy, unsigned int z, unsigned int c, const float& out_value) const;
  float cubic_atXY_clamped(float fx, float fy, unsigned int z, unsigned int c) const;
  float cubic_atXYZ(float fx, float fy, float fz, unsigned int c, const float& out_value) const;
  float cubic_atXYZ_clamped(float fx, float fy, float fz, unsigned int c) const;
