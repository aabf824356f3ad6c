// Members of Kelm<T> for the formats that go through outside programs, and
// the TIFF and OpenEXR entry points (declarations only; included inside the
// class body by kelm/core/image_family_members.h). Writers exist for every
// pixel type but bool, readers for float images.

  // The catch-all writer: ImageMagick, else GraphicsMagick, choose the format
  // from the extension of filename.
  const Kelm<T>& save_other(const char* filename, unsigned int quality = 100) const;
  const Kelm<T>& save_magick(const char* filename, unsigned int bytes_per_pixel = 0) const;
  const Kelm<T>& save_imagemagick_external(const char* filename, unsigned int quality = 100) const;
  const Kelm<T>& save_graphicsmagick_external(const char* filename, unsigned int quality = 100) const;
  // DICOM through medcon; gzip-compressed files of any format.
  const Kelm<T>& save_medcon_external(const char* filename) const;
  const Kelm<T>& save_gzip_external(const char* filename) const;
  // A video of one frame per slice, through ffmpeg.
  const Kelm<T>& save_as_video(const char* filename, unsigned int fps = 25, const char* codec = nullptr,
                               bool keep_open = false) const;
  // TIFF and OpenEXR, through the catch-all writer; the options are not used.
  const Kelm<T>& save_tiff(const char* filename, unsigned int compression_type = 0,
                           const float* voxel_size = nullptr, const char* description = nullptr,
                           bool use_bigtiff = true) const;
  const Kelm<T>& save_exr(const char* filename) const;

  // The catch-all reader: ImageMagick, GraphicsMagick, then the native list
  // format.
  Kelm<T>& load_other(const char* filename);
  Kelm<T>& load_magick(const char* filename);
  // The whole file only (first frame 0, last frame ~0U, step 1); the outputs
  // are never written.
  Kelm<T>& load_tiff(const char* filename, unsigned int first_frame = 0, unsigned int last_frame = ~0U,
                     unsigned int step_frame = 1, float* voxel_size = nullptr, char** description = nullptr);
  Kelm<T>& load_jpeg(std::FILE* file, const char* filename);
  Kelm<T>& load_imagemagick_external(const char* filename);
  Kelm<T>& load_graphicsmagick_external(const char* filename);
  // Camera raw files through dcraw, DICOM through medcon, gzip through gunzip.
  Kelm<T>& load_dcraw_external(const char* filename);
  Kelm<T>& load_medcon_external(const char* filename);
  Kelm<T>& load_gzip_external(const char* filename);
  // The frames of a video or of a GIF, appended along axis with align.
  Kelm<T> get_load_video(const char* filename, unsigned int first_frame = 0, unsigned int last_frame = ~0U,
                         unsigned int step_frame = 1, char axis = 'z', float align = 0) const;
  Kelm<T>& load_video(const char* filename, unsigned int first_frame = 0, unsigned int last_frame = ~0U,
                      unsigned int step_frame = 1, char axis = 'z', float align = 0);
  Kelm<T> get_load_gif_external(const char* filename, char axis = 'z', float align = 0) const;
  Kelm<T>& load_gif_external(const char* filename, char axis = 'z', float align = 0);
