// Members of Kelm<T> for the shell escaping of texts (declarations only;
// included inside the class body by kelm/core/image_family_members.h).
// Defined in kelm/io/escape_impl.h, for Kelm<char>.

  // Escapes the text in place for use between double quotes of a shell
  // command line: '!' becomes "\"\\!\"", and '"', '$', '\\' and '`' get a
  // backslash in front; every other character is kept. Returns the text.
  Kelm<T>& shell_escape();
