// Texts cut out of other texts (by Kelm<char>::get_split): each piece laid
// out as one row ending with its terminating zero.
#pragma once

#include <cstring>

#include "nuxa/commands/command.h"

namespace nuxa_commands {

// The piece as a one-row text; a terminating zero is appended (raw resize)
// when the piece lacks one.
inline Text row_text(const Text& piece) {
  const unsigned int n = static_cast<unsigned int>(piece.size());
  if (!n || !piece.data) return Text("", 1, 1, 1, 1, false);
  Text text(piece.data, n, 1, 1, 1, false);
  if (text[n - 1]) text.resize(static_cast<int>(n) + 1, 1, 1, 1, -1);
  return text;
}

// The text cut at each run of one-character separators (dropped); the
// terminating zero belongs to the last piece.
inline Texts split_text(const char* text, char separator) {
  const Text whole(text, static_cast<unsigned int>(std::strlen(text)) + 1, 1, 1, 1, false);
  const Text value(&separator, 1, 1, 1, 1, false);
  const Texts pieces = whole.get_split(value, 0, false);
  Texts res(pieces.width);
  for (unsigned int l = 0; l < pieces.width; ++l) row_text(pieces[l]).move_to(res[l]);
  return res;
}

}  // namespace nuxa_commands
