// Members of Kelm<T> for printing images and turning values into texts
// (declarations only; included inside the class body by
// kelm/core/image_family_members.h). Defined in kelm/core/print_impl.h.

  // Every value printed with format (null: the type's default) and followed
  // by separator, the last separator becoming the terminator; max_size > 0
  // keeps at most max_size - 1 characters. Double, float, uint64, unsigned int.
  Kelm<char> values_to_string(char separator = ',', unsigned int max_size = 0, const char* format = nullptr) const;
  // Kelm<char> only: appends this text (all its width characters) at
  // write_pointer in buffer, growing buffer when the text would reach its end.
  Kelm<char>& append_to_buffer(Kelm<char>& buffer, char*& write_pointer) const;
  // Kelm<char> only: appends one character the same way.
  static Kelm<char>& append_to_buffer(char c, Kelm<char>& buffer, char*& write_pointer);
  // One-line description on the message stream (float, double).
  const Kelm<T>& print(const char* title = nullptr, bool show_statistics = true) const;
  // Four-line description on the message stream, under the console slot
  // (float, double).
  const Kelm<T>& print_multiline(const char* title, bool show_address = false, bool values_valid = true) const;
