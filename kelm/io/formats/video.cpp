// Format table row of video files, one image per frame, through ffmpeg. Its
// extensions are the one list of video extensions of the library and of the
// interpreter's input and output.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"avi", "mov", "asf", "divx", "flv", "mpg", "m1v", "m2v", "m4v", "mjp", "mp4", "mkv",
                                  "mpe", "movie", "ogm", "ogg", "ogv", "qt", "rm", "vob", "wmv", "xvid", "mpeg",
                                  nullptr};
}  // namespace

const Format& video_format() {
  static const Format row = {"video", extensions, extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, {}, {}, reads_lists | writes_lists | read_later | write_later};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
