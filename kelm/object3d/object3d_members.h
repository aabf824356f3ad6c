// Members of Kelm<T> for 3D objects and Kelm3d buffers (declarations only;
// included inside the class body by kelm/core/image_family_members.h).
// Defined for float images in kelm/object3d/object3d_impl.h.

  //--- Checkers: never throw; a non-null error_message (1024 characters) is
  // emptied first and receives the reason of a failure. The quick check
  // looks at sizes and counts only, the full check at every entry.

  // Is this image a Kelm3d buffer?
  bool is_valid_Kelm3d(bool full_check, char* error_message = nullptr) const;
  // Is this vertex image, with these lists, a 3D object? Opacities as a list
  // or as one image of plain opacities (its value count is their number).
  bool is_valid_object3d(const KelmList<unsigned int>& primitives, const KelmList<float>& colors,
                         const KelmList<float>& opacities, bool full_check, char* error_message = nullptr) const;
  bool is_valid_object3d(const KelmList<unsigned int>& primitives, const KelmList<unsigned char>& colors,
                         const KelmList<float>& opacities, bool full_check, char* error_message = nullptr) const;
  bool is_valid_object3d(const KelmList<unsigned int>& primitives, const KelmList<float>& colors,
                         const Kelm<float>& opacities, bool full_check, char* error_message = nullptr) const;

  //--- Object (this = vertex image) to Kelm3d buffer (a new 1 x L image).
  // Missing colours are 200,200,200, missing opacities 1. The in-place forms
  // move the buffer into this image.
  Kelm<T> get_object3dtoKelm3d(const KelmList<unsigned int>& primitives, const KelmList<float>& colors,
                               const KelmList<float>& opacities, bool full_check) const;
  Kelm<T> get_object3dtoKelm3d(const KelmList<unsigned int>& primitives, const KelmList<float>& colors,
                               bool full_check) const;
  Kelm<T> get_object3dtoKelm3d(const KelmList<unsigned int>& primitives, const KelmList<unsigned char>& colors,
                               const KelmList<float>& opacities, bool full_check) const;
  Kelm<T> get_object3dtoKelm3d(const KelmList<unsigned int>& primitives, const KelmList<unsigned char>& colors,
                               bool full_check) const;
  Kelm<T> get_object3dtoKelm3d(const KelmList<unsigned int>& primitives, bool full_check) const;
  Kelm<T> get_object3dtoKelm3d(const KelmList<unsigned int>& primitives, const KelmList<float>& colors,
                               const Kelm<float>& opacities, bool full_check) const;
  Kelm<T>& object3dtoKelm3d(const KelmList<unsigned int>& primitives, const KelmList<float>& colors,
                            bool full_check);
  Kelm<T>& object3dtoKelm3d(const KelmList<unsigned int>& primitives, const KelmList<unsigned char>& colors,
                            bool full_check);
  Kelm<T>& object3dtoKelm3d(const KelmList<unsigned int>& primitives, bool full_check);
  Kelm<T>& object3dtoKelm3d(const KelmList<unsigned int>& primitives, const KelmList<float>& colors,
                            const KelmList<float>& opacities, bool full_check);
  Kelm<T>& object3dtoKelm3d(const KelmList<unsigned int>& primitives, const KelmList<float>& colors,
                            const Kelm<float>& opacities, bool full_check);

  //--- Kelm3d buffer (this) to object: returns the vertex image (V x 3) and
  // replaces the three lists; shared entries of the buffer become shared
  // views of the earlier entry. Byte colours are truncated and keep their
  // low 8 bits. The in-place forms move the vertex image into this image.
  Kelm<T> get_Kelm3dtoobject3d(KelmList<unsigned int>& primitives, KelmList<float>& colors,
                               KelmList<float>& opacities, bool full_check) const;
  Kelm<T> get_Kelm3dtoobject3d(KelmList<unsigned int>& primitives, KelmList<unsigned char>& colors,
                               KelmList<float>& opacities, bool full_check) const;
  Kelm<T>& Kelm3dtoobject3d(KelmList<unsigned int>& primitives, KelmList<float>& colors,
                            KelmList<float>& opacities, bool full_check);
  Kelm<T>& Kelm3dtoobject3d(KelmList<unsigned int>& primitives, KelmList<unsigned char>& colors,
                            KelmList<float>& opacities, bool full_check);
