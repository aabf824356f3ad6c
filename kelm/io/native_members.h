// Members of Kelm<T> for the native list format and raw value files
// (declarations only; included inside the class body by
// kelm/core/image_family_members.h). Defined in kelm/io/native_format_impl.h
// and kelm/io/raw_files_impl.h.

  // Writes this image as a native list file of one image (values compressed
  // on request); the image is not changed.
  const Kelm<T>& save_kelm(const char* filename, bool is_compressed = false) const;
  // Replaces this image by the images of a native list file: the image itself
  // when the file holds exactly one, else all of them joined along axis with
  // align (an empty image for a file without images). The stream form reads
  // from the stream's position and leaves it open.
  Kelm<T>& load_kelm(const char* filename, char axis = 'z', float align = 0);
  Kelm<T>& load_kelm(std::FILE* file, char axis = 'z', float align = 0);

  // Writes the values alone, in buffer order or multiplexed (the channels of
  // each voxel side by side), to the stream (left open) or the named file.
  const Kelm<T>& save_raw(std::FILE* file, const char* filename, bool is_multiplexed = false) const;
  // Reads an image of the given sizes from offset bytes after the start of
  // the file (planar or multiplexed, bytes of each value reversed on
  // request); a size of 0 reads the whole file as one column. Values the file
  // does not hold are 0.
  Kelm<T>& load_raw(std::FILE* file, const char* filename, unsigned int size_x, unsigned int size_y = 1,
                    unsigned int size_z = 1, unsigned int size_c = 1, bool is_multiplexed = false,
                    bool invert_endianness = false, uint64 offset = 0);
