// The outside converters as the GIF format runs them: frames joined into an
// animation, a file split into its frames, and the frames counted from the
// file's blocks before any is split.
#pragma once

#include <string>
#include <vector>

#include "kelm/core/types.h"

namespace kelm_library {
namespace kelm {
namespace external {

// Has ImageMagick join frames (names with their coder, such as "png:...")
// into an animation with delay hundredths of a second per frame and loops
// loops, of the format that target's extension names, and puts it in
// target's place; frames of alpha (has_alpha) each cleared to transparent
// before the next is laid. False, with target untouched, when the program
// could not run, failed or wrote nothing; reason then holds the program's
// (see Program_report::reason), target named in it.
bool make_animation(const std::vector<std::string>& frames, unsigned int delay, unsigned int loops, bool has_alpha,
                    const char* target, std::string& reason);

// Has ImageMagick (or GraphicsMagick) write every frame of the GIF file
// filename as PNG: ImageMagick base.png for one frame and base-0.png, ... for
// several, GraphicsMagick base.png.0, .... False when the file cannot be
// read or the program could not run or failed, with the program's reason,
// filename named in it.
bool split_gif(const char* filename, bool is_graphicsmagick, const char* base, std::string& reason);

// The frames of a GIF file as its blocks give them, walked without decoding
// a pixel: the canvas, the count of frames and their pixels, and what
// splitting them through a converter takes in memory, at its most: the
// converter holds each frame as read and as laid on the canvas (8 bytes a
// pixel and some 32 KiB of records each), then the library reads the
// frames at the canvas size (4 floats a pixel at most). What the file's
// bytes do not reach is not counted.
struct Gif_frames {
  unsigned int width = 0, height = 0;  // the canvas
  uint64 count = 0;                    // frames
  uint64 memory = 0;                   // bytes at most, saturated
};
Gif_frames gif_frames(const char* filename);

}  // namespace external
}  // namespace kelm
}  // namespace kelm_library
