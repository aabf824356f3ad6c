// Members of Kelm<T> for the raster and text formats (declarations only;
// included inside the class body by kelm/core/image_family_members.h).
// Writers exist for every pixel type but bool and leave the image unchanged;
// readers exist for float images. Each takes an open stream (used when
// given, left open) or else opens filename itself; filename also names the
// file in messages ("(FILE*)" without one). Defined in kelm/io/formats/.

  // ASCII text: a line "w h d s", then the values row by row ("%.17g ").
  const Kelm<T>& save_ascii(std::FILE* file, const char* filename) const;
  Kelm<T>& load_ascii(std::FILE* file, const char* filename);
  // Delimiter-separated values: one line per row (slices and channels
  // unrolled), values separated by ','; the reader gives a 2D image.
  const Kelm<T>& save_dlm(std::FILE* file, const char* filename) const;
  Kelm<T>& load_dlm(std::FILE* file, const char* filename);
  // The values as a source-code array named after the file.
  const Kelm<T>& save_cpp(std::FILE* file, const char* filename) const;
  // Binary PGM (one channel) or PPM of the first slice; bytes_per_pixel 0
  // chooses 8 or 16 bits from the largest value, 1 forces 8, other values 16.
  const Kelm<T>& save_pnm(std::FILE* file, const char* filename, unsigned int bytes_per_pixel = 0) const;
  // The first channel as PNK: P5 volumes for the 8-bit types, P8 32-bit
  // integers, P9 32-bit floats.
  const Kelm<T>& save_pnk(std::FILE* file, const char* filename) const;
  // PNM types P1 to P6 and the PNK types P7 to P9.
  Kelm<T>& load_pnm(std::FILE* file, const char* filename);
  // PNG of the first slice through libpng, 1 to 4 channels; bytes_per_pixel
  // as for save_pnm.
  const Kelm<T>& save_png(std::FILE* file, const char* filename, unsigned int bytes_per_pixel = 0) const;
  // bits_per_value, when given, receives the bit depth of the file's header.
  Kelm<T>& load_png(std::FILE* file, const char* filename, unsigned int* bits_per_value = nullptr);
  // Uncompressed 24-bit BMP of the first slice; the reader takes 1, 4, 8,
  // 16, 24 and 32 bits per pixel into three channels.
  const Kelm<T>& save_bmp(std::FILE* file, const char* filename) const;
  Kelm<T>& load_bmp(std::FILE* file, const char* filename);
  // Raw interleaved bytes of the first slice: red, green, blue (and alpha).
  const Kelm<T>& save_rgb(std::FILE* file, const char* filename) const;
  const Kelm<T>& save_rgba(std::FILE* file, const char* filename) const;
  // PFM of the first slice, rows in memory order (the save dispatch hands it
  // a copy mirrored along y); the reader mirrors what it reads.
  const Kelm<T>& save_pfm(std::FILE* file, const char* filename) const;
  Kelm<T>& load_pfm(std::FILE* file, const char* filename);
  // JPEG through the outside converters (no codec of the library's own).
  const Kelm<T>& save_jpeg(std::FILE* file, const char* filename, unsigned int quality = 100) const;
