// Video files through ffmpeg: the writers hand the images (or the slices of
// one image) to ffmpeg as PPM frames of a private folder, or PAM with
// alpha for a codec that keeps it (8 bits, or 16 for a codec that keeps
// them, the values cut to the range); the readers have ffmpeg write every
// frame as PAM there (with alpha where the video has it) and read them back
// in order. No frame range but the whole file. Included only by
// instantiation units.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kelm/core/files.h"
#include "kelm/io/external.h"
#include "kelm/io/formats/video_ffmpeg.h"
#include "kelm/io/formats/format.h"
#include "kelm/io/output_file.h"
#include "kelm/io/tool_paths.h"

namespace kelm_library {

namespace kelm {
namespace external {

// The end of a failure message through ffmpeg (program_failure).
inline std::string ffmpeg_failure(const std::string& reason) {
  return program_failure(Command(ffmpeg_path()), "ffmpeg", "ffmpeg", reason);
}

// "6 and 8", "240" or "24": the whole rates of list nearest to fps, below
// and above it.
inline std::string nearest_rates(const std::vector<unsigned int>& list, unsigned int fps) {
  unsigned int below = 0, above = 0;
  for (const unsigned int r : list) {
    if (r < fps && r > below) below = r;
    if (r > fps && (!above || r < above)) above = r;
  }
  if (below && above) return std::to_string(below) + " and " + std::to_string(above);
  return std::to_string(below ? below : above);
}

// A codec that codes a list of rates (MPEG-1 and MPEG-2) would have ffmpeg
// take the nearest one and drop or repeat frames to fit it: for the
// container's default codec, its codec for any rate is taken instead. False
// when codec, the one chosen, does not keep fps; encoder receives what the
// codec takes.
inline bool choose_codec(const formats::Video_container& container, bool is_default, unsigned int fps,
                         const char*& codec, Encoder_info& encoder) {
  encoder = encoder_info(codec);
  const auto keeps_rate = [&]() {
    return !encoder.has_rate_list || std::find(encoder.rates.begin(), encoder.rates.end(), fps) != encoder.rates.end();
  };
  if (!keeps_rate() && is_default && container.any_rate_codec) {
    codec = container.any_rate_codec;
    encoder = encoder_info(codec);
  }
  return keeps_rate();
}

// Does a value of the list's images exceed 255?
template<typename T> bool has_values_above_255(const KelmList<T>& list) {
  for (unsigned int l = 0; l < list.width; ++l) {
    const Kelm<T>& img = list[l];
    for (uint64 i = 0; i < img.size(); ++i)
      if (static_cast<double>(img.data[i]) > 255) return true;
  }
  return false;
}

// One frame per slice of each image of list, into folder as
// frame_000001.ppm, ... of its colours (frame_000001.pam, ... of its
// colours and alpha when has_alpha), of 8 bits or 16 (is_16).
template<typename T> void write_frames(const KelmList<T>& list, const char* folder, bool is_16, bool has_alpha) {
  unsigned int count = 0;
  for (unsigned int l = 0; l < list.width; ++l)
    for (unsigned int z = 0; z < list[l].depth; ++z) {
      const std::string frame = frame_name(folder, ++count, has_alpha ? "pam" : "ppm");
      const Kelm<T>& img = list[l];
      const Kelm<T> slice =
          img.depth > 1 ? img.get_crop(0, 0, static_cast<int>(z), 0, static_cast<int>(img.width) - 1,
                                       static_cast<int>(img.height) - 1, static_cast<int>(z),
                                       static_cast<int>(img.spectrum) - 1)
                        : Kelm<T>(img.data, img.width, img.height, 1, img.spectrum, true);
      write_samples(slice, frame.c_str(), is_16 ? 65535 : 255, has_alpha ? Samples::colour_alpha : Samples::colour);
    }
}

}  // namespace external
}  // namespace kelm

template<typename T>
const KelmList<T>& KelmList<T>::save_ffmpeg_external(const char* filename, unsigned int fps, const char* codec,
                                                     unsigned int bitrate) const {
  namespace x = kelm::external;
  if (!filename)
    throw KelmArgumentException(KELM_LIST_INSTANCE "save_ffmpeg_external(): Specified filename is (null).",
                                KELM_LIST_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(nullptr, filename);
    return *this;
  }
  const kelm::formats::Video_container* const container =
      kelm::formats::video_container(kelm::formats::extension_of(filename));
  if (!container)
    throw KelmIOException(KELM_LIST_INSTANCE "save_ffmpeg_external(): Failed to save file '%s': no video container "
                                             "of external command 'ffmpeg' is known for its extension.",
                          KELM_LIST_INSTANCE_ARGS, filename);
  const bool is_default = !codec;
  if (!codec) {
    codec = container->codec;
  } else if (!x::is_codec_word(codec)) {
    // A codec reaches ffmpeg as one word of letters, digits, '_' and '-'.
    throw KelmArgumentException(KELM_LIST_INSTANCE "save_ffmpeg_external(): Invalid codec '%s' for file '%s'.",
                                KELM_LIST_INSTANCE_ARGS, codec, filename);
  }
  for (unsigned int l = 1; l < width; ++l)
    if (data[l].width != data[0].width || data[l].height != data[0].height || data[l].depth != data[0].depth)
      throw KelmInstanceException(KELM_LIST_INSTANCE "save_ffmpeg_external(): Invalid instance dimensions for file "
                                                     "'%s'.",
                                  KELM_LIST_INSTANCE_ARGS, filename);
  x::Encoder_info encoder;
  const bool keeps_rate = x::choose_codec(*container, is_default, fps, codec, encoder);
  // An ffmpeg that cannot describe its encoder would write what it does
  // not know of (its alpha, its 16 bits) lost.
  if (!encoder.failure.empty())
    throw KelmIOException(KELM_LIST_INSTANCE "save_ffmpeg_external(): Failed to save file '%s'%s",
                          KELM_LIST_INSTANCE_ARGS, filename,
                          x::ffmpeg_failure(encoder.failure).c_str());
  if (!keeps_rate)
    throw KelmIOException(KELM_LIST_INSTANCE "save_ffmpeg_external(): Failed to save file '%s': codec '%s' of "
                                             "external command 'ffmpeg' cannot keep %u frames per second (the "
                                             "nearest rates it takes: %s).",
                          KELM_LIST_INSTANCE_ARGS, filename, codec, fps,
                          x::nearest_rates(encoder.rates, fps).c_str());
  // 16-bit frames only for values above 255 and a codec that keeps them
  // (else 8 bits, the values cut to 0..255); alpha where an image has it and
  // the codec holds it.
  const bool is_16 = encoder.keeps_16_bits && x::has_values_above_255(*this);
  bool has_alpha = false;
  for (unsigned int l = 0; l < width; ++l) has_alpha = has_alpha || x::has_alpha_channel(data[l].spectrum);
  has_alpha = has_alpha && encoder.keeps_alpha;
  const kelm::Temporary_folder folder;
  x::write_frames(*this, folder.name(), is_16, has_alpha);
  std::string reason;
  const x::Encoding encoding = {folder.name(), fps, container->muxer, codec, bitrate, has_alpha};
  if (!x::encode_video(encoding, filename, reason))
    throw KelmIOException(KELM_LIST_INSTANCE "save_ffmpeg_external(): Failed to save file '%s'%s",
                          KELM_LIST_INSTANCE_ARGS, filename,
                          x::ffmpeg_failure(reason).c_str());
  return *this;
}

template<typename T>
const Kelm<T>& Kelm<T>::save_as_video(const char* filename, unsigned int fps, const char* codec,
                                      bool keep_open) const {
  KelmList<T> frames;
  if (!is_empty()) get_split('z', -1).move_to(frames);
  frames.save_ffmpeg_external(filename, fps, codec, 2048);
  return *this;
}

template<typename T>
KelmList<T>& KelmList<T>::load_ffmpeg_external(const char* filename) {
  namespace x = kelm::external;
  if (!filename)
    throw KelmArgumentException(KELM_LIST_INSTANCE "load_ffmpeg_external(): Specified filename is (null).",
                                KELM_LIST_INSTANCE_ARGS);
  x::check_readable(filename);
  const kelm::Temporary_folder folder;
  std::string reason;
  const bool has_run = x::decode_video(filename, folder.name(), reason);
  assign();
  if (has_run) {
    kelm::Quiet_scope quiet;
    for (unsigned int n = 1; n; ++n) {
      const std::string frame = x::frame_name(folder.name(), n, "pam");
      Kelm<T> img;
      try {
        img.load_pnm(nullptr, frame.c_str());
      } catch (const KelmException&) {
        break;
      }
      std::remove(frame.c_str());
      if (img.is_empty()) continue;
      insert(Kelm<T>());
      img.move_to(back());
    }
  }
  if (!width)
    throw KelmIOException(KELM_LIST_INSTANCE "load_ffmpeg_external(): Failed to open file '%s'%s",
                          KELM_LIST_INSTANCE_ARGS, filename,
                          x::ffmpeg_failure(reason).c_str());
  return *this;
}

template<typename T>
KelmList<T>& KelmList<T>::load_video(const char* filename, unsigned int first_frame, unsigned int last_frame,
                                     unsigned int step_frame) {
  if (first_frame || last_frame != ~0U || step_frame > 1)
    throw KelmArgumentException(KELM_LIST_INSTANCE "load_video() : File '%s', arguments 'first_frame', 'last_frame' "
                                                   "and 'step_frame' can be only set when using OpenCV "
                                                   "(-Dkelm_use_opencv must be enabled).",
                                KELM_LIST_INSTANCE_ARGS, filename ? filename : "(null)");
  return load_ffmpeg_external(filename);
}

template<typename T>
Kelm<T> Kelm<T>::get_load_video(const char* filename, unsigned int first_frame, unsigned int last_frame,
                                unsigned int step_frame, char axis, float align) const {
  KelmList<T> frames;
  frames.load_video(filename, first_frame, last_frame, step_frame);
  return frames.get_append(axis, align);
}

template<typename T>
Kelm<T>& Kelm<T>::load_video(const char* filename, unsigned int first_frame, unsigned int last_frame,
                             unsigned int step_frame, char axis, float align) {
  return get_load_video(filename, first_frame, last_frame, step_frame, axis, align).move_to(*this);
}

}  // namespace kelm_library
