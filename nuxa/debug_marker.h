// The debug-information markers of command lines: an item that begins with
// byte 1, then the line and the file number in hexadecimal, "<line>,<file>"
// (the command store writes them; the file may be missing).
#pragma once

#include "kelm/core/mutex.h"

// Reads the text after the marker's byte 1; false, with line and file left
// as they are, when it holds no line.
inline bool read_debug_marker(const char* text, unsigned int& line, unsigned int& file) {
  unsigned int l = 0, f = 0;
  const int n = kelm_library::kelm::locked_sscanf(text, "%x,%x", &l, &f);
  if (n < 1) return false;
  line = l;
  file = n >= 2 ? f : 0;
  return true;
}
