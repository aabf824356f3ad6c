// Format table rows of video files, one image per frame, through ffmpeg:
// their extensions are the one list of video extensions of the library and
// of the interpreter's input and output. Ogg video under ".ogv" has a row of
// its own, the interpreter's input reading it without frame options.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const ogv_extensions[] = {"ogv", nullptr};
const char* const extensions[] = {"avi", "mov", "asf", "divx", "flv", "mpg", "m1v", "m2v", "m4v", "mjp", "mp4", "mkv",
                                  "mpe", "movie", "ogm", "ogg", "qt", "rm", "vob", "wmv", "xvid", "mpeg",
                                  "webm", "3gp", "3g2", "apng", nullptr};
// One per extension, in the order of the list: the muxer named (ffmpeg does
// not know every extension), a codec of ffmpeg 5 that the container takes
// and that reads back, and for the containers of MPEG-2 that also take
// MPEG-4, MPEG-4 for the rates that MPEG-2 does not code.
const Video_container containers[] = {
    {"avi", "avi", "mpeg2video", "mpeg4"},          {"mov", "mov", "mpeg2video", "mpeg4"},
    {"asf", "asf", "wmv2", nullptr},                {"divx", "avi", "mpeg2video", "mpeg4"},
    {"flv", "flv", "flv", nullptr},                 {"mpg", "mpeg", "mpeg2video", nullptr},
    {"m1v", "mpeg1video", "mpeg1video", nullptr},   {"m2v", "mpeg2video", "mpeg2video", nullptr},
    {"m4v", "m4v", "mpeg4", nullptr},               {"mjp", "avi", "mjpeg", nullptr},
    {"mp4", "mp4", "mpeg2video", "mpeg4"},          {"mkv", "matroska", "mpeg2video", "mpeg4"},
    {"mpe", "mpeg", "mpeg2video", nullptr},         {"movie", "mov", "mpeg2video", "mpeg4"},
    {"ogm", "ogg", "libtheora", nullptr},           {"ogg", "ogg", "libtheora", nullptr},
    {"ogv", "ogg", "libtheora", nullptr},           {"qt", "mov", "mpeg2video", "mpeg4"},
    {"rm", "rm", "rv20", nullptr},                  {"vob", "vob", "mpeg2video", nullptr},
    {"wmv", "asf", "wmv2", nullptr},                {"xvid", "avi", "mpeg2video", "mpeg4"},
    {"mpeg", "mpeg", "mpeg2video", nullptr},        {"webm", "webm", "libvpx-vp9", nullptr},
    {"3gp", "3gp", "mpeg4", nullptr},               {"3g2", "3g2", "mpeg4", nullptr},
    {"apng", "apng", "apng", nullptr},
};
void read(Kelm<float>& img, const char* name) { img.load_video(name, 0, ~0U, 1, 'z', 0); }
void read_list(KelmList<float>& list, const char* name) { list.load_ffmpeg_external(name); }
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_as_video(name, 25, nullptr, false); }
template<typename T> void write_list(const KelmList<T>& list, const char* name) {
  list.save_ffmpeg_external(name, 25, nullptr, 2048);
}
}  // namespace

const Video_container* video_container(const char* extension) {
  for (const Video_container& c : containers)
    if (is_extension(extension, c.extension)) return c.muxer && c.codec ? &c : nullptr;
  return nullptr;
}

const Format& video_format() {
  static const Format row = {"video", extensions, extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             &read, &read_list, KELM_FORMAT_WRITERS(write), KELM_FORMAT_WRITERS(write_list),
                             reads_lists | writes_lists, nullptr,
                             output_video, input_video};
  return row;
}

const Format& ogv_format() {
  static const Format row = {"ogv", ogv_extensions, ogv_extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             &read, &read_list, KELM_FORMAT_WRITERS(write), KELM_FORMAT_WRITERS(write_list),
                             reads_lists | writes_lists, nullptr,
                             output_video, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
