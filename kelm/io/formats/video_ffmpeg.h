// ffmpeg as the video formats run it: what an encoder takes, ffmpeg's
// reason among its messages, and the frames of a private folder encoded
// into a video or decoded from one.
#pragma once

#include <string>
#include <vector>

namespace kelm_library {
namespace kelm {
namespace external {

// What ffmpeg's encoder of codec takes, from `ffmpeg -h encoder=codec`
// (asked once per codec): the frame rates it can code (empty: any), and
// whether one of its pixel formats holds 16 bits per value, one alpha.
// Nothing when ffmpeg cannot tell; its reason when it ran and failed.
struct Encoder_info {
  std::vector<unsigned int> rates;  // the whole rates of its list (n/1)
  bool has_rate_list = false;
  bool keeps_16_bits = false;
  bool keeps_alpha = false;
  std::string failure;
};
Encoder_info encoder_info(const char* codec);

// ffmpeg's reason among the error lines it printed: the last line that one
// of its components tagged "[name @ 0x...] ", without the tag (the untagged
// lines after it only say which stage stopped), else its last line.
std::string ffmpeg_reason(const std::string& errors);

// What encode_video is asked: the frames frame_000001.ppm, ... of folder
// (frame_000001.pam, ... of RGBA when has_alpha), at fps frames per second,
// coded with codec at bitrate kbit/s into a video of the container muxer.
struct Encoding {
  const char* folder;
  unsigned int fps;
  const char* muxer;
  const char* codec;
  unsigned int bitrate;
  bool has_alpha;
};

// Has ffmpeg encode the frames as asked, one frame of the video per frame
// given, and puts the video in target's place. False, with target
// untouched, when ffmpeg could not run, failed or wrote nothing; reason
// then holds ffmpeg's reason (empty when it gave none).
bool encode_video(const Encoding& encoding, const char* target, std::string& reason);

// Has ffmpeg write every frame of the video filename into folder as
// frame_000001.pam, ...: RGB, or RGBA where the stream has alpha (VP8 and
// VP9 of Matroska through libvpx's decoders, which keep it), 8 bits per
// value or 16 where the stream has more. False when ffmpeg could not run
// or failed, with its reason.
bool decode_video(const char* filename, const char* folder, std::string& reason);

// Does codec consist of ASCII letters, digits, '_' and '-' only, beginning
// with a letter or a digit (libvpx-vp9)?
bool is_codec_word(const char* codec);

}  // namespace external
}  // namespace kelm
}  // namespace kelm_library
