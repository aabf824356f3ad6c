// Members of Kelm<T> for the volume and scientific formats and the OFF mesh
// files (declarations only; included inside the class body by
// kelm/core/image_family_members.h). Writers exist for every pixel type but
// bool, readers and the OFF writer for float images.

  // Analyze 7.5: a header .hdr and the values .img, or one .nii file;
  // voxel_size, when given, holds the sizes along x, y and z.
  const Kelm<T>& save_analyze(const char* filename, const float* voxel_size = nullptr) const;
  Kelm<T>& load_analyze(std::FILE* file, const char* filename, float* voxel_size = nullptr);
  // INRIMAGE-4: a 256-byte text header, then the values.
  const Kelm<T>& save_inr(std::FILE* file, const char* filename, const float* voxel_size = nullptr) const;
  Kelm<T>& load_inr(std::FILE* file, const char* filename, float* voxel_size = nullptr);
  // Reads an INRIMAGE-4 header up to its end line into the eight values of
  // header (XDIM, YDIM, ZDIM, VDIM, value class, sign, PIXSIZE, byte order).
  const Kelm<T>& read_inr_header(std::FILE* file, int* header, float* voxel_size) const;
  // MINC2 through the outside converters; imitate_file is not used.
  const Kelm<T>& save_minc2(const char* filename, const char* imitate_file = nullptr) const;
  // Pandore; colorspace is stored for the colour kinds.
  const Kelm<T>& save_pandore(std::FILE* file, const char* filename, unsigned int colorspace = 0) const;
  Kelm<T>& load_pandore(std::FILE* file, const char* filename);
  // All volumes of a PAR/REC pair joined along axis with align.
  Kelm<T>& load_parrec(const char* filename, char axis = 'c', float align = 0);
  // Raw YUV frames, one per slice (chroma subsampling 420, 422 or 444).
  const Kelm<T>& save_yuv(const char* filename, unsigned int chroma_subsampling = 444, bool is_rgb = true) const;
  // OFF meshes: this image is the vertex image of a 3D object.
  const Kelm<T>& save_off(const KelmList<unsigned int>& primitives, const KelmList<float>& colors, std::FILE* file,
                          const char* filename) const;
  Kelm<T>& load_off(KelmList<unsigned int>& primitives, KelmList<float>& colors, std::FILE* file,
                    const char* filename);
