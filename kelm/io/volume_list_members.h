// Members of KelmList<T> for the volume formats (declarations only; included
// inside the class body by kelm/core/list_family_members.h).

  // One raw YUV frame per image (chroma subsampling 420, 422 or 444),
  // converted from RGB on request.
  const KelmList<T>& save_yuv(std::FILE* file, const char* filename, unsigned int chroma_subsampling = 444,
                              bool is_rgb = true) const;
  // Float lists only: appends frames first_frame to last_frame (by step) of
  // a raw YUV file of the given frame size, converted to RGB on request.
  KelmList<T>& load_yuv(std::FILE* file, const char* filename, unsigned int size_x, unsigned int size_y,
                        unsigned int chroma_subsampling = 444, unsigned int first_frame = 0,
                        unsigned int last_frame = ~0U, unsigned int step_frame = 1, bool yuv2rgb = true);
  // Float lists only: the volumes of a PAR/REC pair.
  KelmList<T>& load_parrec(const char* filename);
