// The built-in fonts: the four base fonts stored as run-length texts, and the
// process-wide cache of the last 16 font lists built from them. Callers that
// keep a font while other threads ask for fonts hold a Font_handle: a font
// dropped from the cache stays alive as long as a handle holds it.
#pragma once

#include <cstddef>
#include <memory>

#include "kelm/core/list.h"

namespace kelm_library {
namespace kelm {

typedef std::shared_ptr<const KelmList<unsigned char>> Font_handle;

// The font list of the given height (0 gives an empty handle): 256 colour
// glyphs (w x font_height x 1 x 3, all 1) then their 256 masks (0 to 255),
// built once and cached.
Font_handle font_handle(unsigned int font_height, bool is_variable_width);

namespace font_detail {

// Cell size of a base font and the offset of its run-length text.
struct Base_font_info {
  unsigned int width, height, run_offset;
};
extern const Base_font_info base_font_info[4];

// Index of the base font that serves a height.
inline unsigned int base_font_index(unsigned int font_height) {
  return font_height <= 13 ? 0 : font_height <= 23 ? 1 : font_height <= 53 ? 2 : 3;
}

// Writes the runs of a run-length text (at most length characters, up to a
// zero) into out, which holds n values: character ch is a run of v = ch - 32 -
// run_offset values, 0 when v < 0 and 255 when v > 0. Characters outside 32
// to 126 are passed over; a run past the end is cut and decoding stops there.
// Returns the number of values written.
uint64 decode_runs(const char* text, std::size_t length, unsigned int run_offset, unsigned char* out, uint64 n);

// Base font k, (256*width) x height, decoded on first use.
const Kelm<unsigned char>& base_font(unsigned int k);

}  // namespace font_detail
}  // namespace kelm
}  // namespace kelm_library
