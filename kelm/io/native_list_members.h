// Members of KelmList<T> for the native list format and serialized buffers
// (declarations only; included inside the class body by
// kelm/core/list_family_members.h). Defined in kelm/io/native_format_impl.h,
// kelm/io/native_partial_impl.h and kelm/io/serialize_impl.h.

  // Writes the list in the native list format to the stream (left open, not
  // flushed) or to the named file; every image with values compressed on
  // request.
  const KelmList<T>& save_kelm(std::FILE* file, const char* filename, bool is_compressed = false) const;
  // Replaces the list by the images of a native list stream, read from the
  // stream's position (left open after the last value read) or from the
  // named file, every value converted to T.
  KelmList<T>& load_kelm(std::FILE* file, const char* filename);
  // Float lists only: images i0 to i1 of a native list file, of each only the
  // box between (x0,y0,z0,c0) and (x1,y1,z1,c1); ~0U as an upper bound is
  // the last index. The rest of the file is passed over.
  KelmList<T>& load_kelm(std::FILE* file, const char* filename, unsigned int i0, unsigned int i1,
                         unsigned int x0, unsigned int y0, unsigned int z0, unsigned int c0, unsigned int x1,
                         unsigned int y1, unsigned int z1, unsigned int c1);

  // The list as a serialized buffer: the native list layout in a column of
  // bytes, every image with values compressed on request.
  Kelm<unsigned char> get_serialize(bool is_compressed) const;
  // The list held by a serialized buffer (bytes for char and unsigned char
  // lists, float values for float lists), converted to T.
  template<typename t> static KelmList<T> get_unserialize(const Kelm<t>& buffer);
