// Members of Kelm<T> for saving and loading by file name (declarations only;
// included inside the class body by kelm/core/image_family_members.h). The
// writer or reader is chosen from the format table (kelm/io/formats/).

  // Writes the image in the format that the extension of filename names
  // (every pixel type but bool). A number of 0 or more is first put into the
  // name ("_" and at least digits digits before the extension); standard
  // output names ("-", "-.ext") are never numbered. The image is unchanged.
  const Kelm<T>& save(const char* filename, int number = -1, unsigned int digits = 6) const;
  // Float images only: replaces the image by the file (or the downloaded URL)
  // named, its reader chosen by the extension, else by the file's first
  // bytes, else by the catch-all reader. A failure leaves the image as it was.
  Kelm<T>& load(const char* filename);
