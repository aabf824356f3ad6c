// The window record of display requests. This system has no display: a
// record is created closed and nothing ever opens it, so every request ends
// in KelmDisplayException.
#pragma once

namespace kelm_library {

struct KelmDisplay {
  unsigned int width, height;  // 0: not open
  char* title;
  bool is_closed;
  unsigned int key;            // last key state
  unsigned int* keys;          // 128 keys pressed, newest first
  unsigned int* released_keys; // 128 keys released, newest first

  KelmDisplay();
  ~KelmDisplay();
  KelmDisplay(const KelmDisplay&) = delete;
  KelmDisplay& operator=(const KelmDisplay&) = delete;

  bool is_open() const { return width && height; }
  // Entry of the window loop: raises KelmDisplayException "KelmDisplay(): No
  // display available." when the record is not open, which is always.
  void start_loop() const;
};

}  // namespace kelm_library
