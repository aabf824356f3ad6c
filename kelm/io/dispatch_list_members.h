// Members of KelmList<T> for saving and loading by file name (declarations
// only; included inside the class body by kelm/core/list_family_members.h).
// The writer or reader is chosen from the format table (kelm/io/formats/).

  // Writes the list under filename: formats that hold lists take it whole,
  // every other format one file per image (numbered when there are several,
  // or one after another on the standard output, each followed by a byte
  // 0xFF). number and digits number the name first, as for Kelm<T>::save.
  const KelmList<T>& save(const char* filename, int number = -1, unsigned int digits = 6) const;
  // Float lists only: replaces the list by the images of the file (or the
  // downloaded URL) named: multi-image formats by their list readers, every
  // other file as one image. A failure leaves the list as it was.
  KelmList<T>& load(const char* filename);
  // Does the extension of filename name a format that holds a whole list
  // (compressed native lists, raw YUV, video)? False for a null name.
  static bool is_multi_image_format(const char* filename);
