// Members of Kelm<T> working on Kelm3d buffers: transforms, colouring,
// merging and splitting, primitive conversion and texture mapping
// (declarations only; included inside the class body by
// kelm/core/image_family_members.h). Defined in kelm/object3d/kelm3d_ops_impl.h
// and kelm/object3d/texture_mapping_impl.h; instances for float.

  // Vertex transforms of this buffer, in place.
  Kelm<T>& shift_Kelm3d(float tx, float ty, float tz);
  Kelm<T>& scale_Kelm3d(float sx, float sy, float sz);
  // Every vertex replaced by the first 3x3 block of rot times the vertex.
  Kelm<T>& rotate_Kelm3d(const Kelm<float>& rot);
  // The orientation of every primitive reversed.
  Kelm<T>& reverse_Kelm3d();
  // Plain colours and/or plain opacities overwritten.
  Kelm<T>& color_Kelm3d(float red, float green, float blue, float opacity, bool set_colors, bool set_opacities);
  // One buffer holding all objects of the list, in order.
  static Kelm<T> append_Kelm3d(const KelmList<float>& objects);
  // The six sections of this buffer as column images.
  KelmList<T> get_split_Kelm3d() const;
  // Primitives converted in place: mode 0 points, 1 segments, 2 no textures.
  Kelm<T>& convert_primitives_Kelm3d(unsigned int mode);

  // Texture mapping of the object whose vertex image this is: textured
  // primitives over texture at coords (N x 2, or computed from the x-y
  // bounding rectangle when coords is empty).
  const Kelm<T>& texturize_object3d(KelmList<unsigned int>& primitives, KelmList<float>& colors,
                                    const Kelm<float>& texture, const Kelm<float>& coords) const;
  // The same on this Kelm3d buffer (coords: the (u, v) pairs in buffer order).
  Kelm<T> get_texturize_Kelm3d(const Kelm<float>& texture, const Kelm<float>& coords) const;
  Kelm<T>& texturize_Kelm3d(const Kelm<float>& texture, const Kelm<float>& coords);
