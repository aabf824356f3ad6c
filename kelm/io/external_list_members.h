// Members of KelmList<T> for the formats that go through outside programs,
// and the TIFF entry points (declarations only; included inside the class
// body by kelm/core/list_family_members.h).

  // TIFF through the catch-all writer: one file for one image, numbered
  // files for several; the options are not used.
  const KelmList<T>& save_tiff(const char* filename, unsigned int compression_type = 0,
                               const float* voxel_size = nullptr, const char* description = nullptr,
                               bool use_bigtiff = true) const;
  // A video of one frame per image through ffmpeg (codec chosen from the
  // extension when null), at bitrate kbit/s.
  const KelmList<T>& save_ffmpeg_external(const char* filename, unsigned int fps = 25, const char* codec = nullptr,
                                          unsigned int bitrate = 2048) const;
  // gzip-compressed: the whole list for multi-image inner formats, else one
  // numbered file per image.
  const KelmList<T>& save_gzip_external(const char* filename) const;
  // Float lists only: an animated GIF through ImageMagick.
  const KelmList<T>& save_gif_external(const char* filename, float fps = 25, unsigned int nb_loops = 0) const;

  // Float lists only: the catch-all reader, every image of the file (those
  // that a converter reads, or a native list's).
  KelmList<T>& load_other(const char* filename);
  // Float lists only: the whole TIFF file as a list of one image.
  KelmList<T>& load_tiff(const char* filename, unsigned int first_frame = 0, unsigned int last_frame = ~0U,
                         unsigned int step_frame = 1, float* voxel_size = nullptr, char** description = nullptr);
  // Float lists only: the frames of a GIF or of a video, one image each.
  KelmList<T>& load_gif_external(const char* filename);
  KelmList<T>& extract_gif_frames(const char* filename, bool use_graphicsmagick);
  KelmList<T>& load_ffmpeg_external(const char* filename);
  KelmList<T>& load_video(const char* filename, unsigned int first_frame = 0, unsigned int last_frame = ~0U,
                          unsigned int step_frame = 1);
  KelmList<T>& load_gzip_external(const char* filename);
