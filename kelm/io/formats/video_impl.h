// Video files through ffmpeg: the writers hand the images (or the slices of
// one image) to ffmpeg as PPM frames of a private folder (8 bits, or 16 for
// a codec that keeps them, the values cut to the range), the readers have
// ffmpeg write every frame as PPM there and read them back in order. No
// frame range but the whole file. Included only by instantiation units.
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

// A value of a frame as a sample of 0..top: cut to that range (NaN gives
// 0) and rounded to the nearest.
template<typename T> inline std::uint32_t frame_sample(const T& value, std::uint32_t top) {
  const double v = static_cast<double>(value);
  if (!(v > 0)) return 0;
  if (v >= top) return top;
  return static_cast<std::uint32_t>(v + 0.5);
}

// Writes the three channels of a slice as a binary PPM frame of 8 bits, or
// of 16 bits (maxval 65535) when is_16, the values cut to the range of the
// samples: what ffmpeg is handed is what the video can hold.
template<typename T> void save_frame(const Kelm<T>& slice, const char* name, bool is_16) {
  const uint64 wh = static_cast<uint64>(slice.width) * slice.height;
  kelm::Output_file out(nullptr, name, "wb");
  std::fprintf(out.stream(), "P6\n%u %u\n%u\n", slice.width, slice.height, is_16 ? 65535U : 255U);
  const std::uint32_t top = is_16 ? 65535 : 255;
  const unsigned int width = is_16 ? 2 : 1;
  std::vector<unsigned char> row(static_cast<std::size_t>(3) * width * slice.width);
  for (unsigned int y = 0; y < slice.height; ++y) {
    for (unsigned int c = 0; c < 3; ++c) {
      const T* const p = slice.data + c * wh + static_cast<uint64>(y) * slice.width;
      for (unsigned int x = 0; x < slice.width; ++x) {
        const std::uint32_t v = frame_sample(p[x], top);
        unsigned char* const q = row.data() + (static_cast<std::size_t>(3) * x + c) * width;
        if (is_16) {
          q[0] = static_cast<unsigned char>(v >> 8);
          q[1] = static_cast<unsigned char>(v);
        } else {
          q[0] = static_cast<unsigned char>(v);
        }
      }
    }
    kelm::fwrite(row.data(), row.size(), out.stream());
  }
  out.commit();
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
    // A codec reaches ffmpeg as one word of letters, digits and '_'.
    throw KelmArgumentException(KELM_LIST_INSTANCE "save_ffmpeg_external(): Invalid codec '%s' for file '%s'.",
                                KELM_LIST_INSTANCE_ARGS, codec, filename);
  }
  for (unsigned int l = 1; l < width; ++l)
    if (data[l].width != data[0].width || data[l].height != data[0].height || data[l].depth != data[0].depth)
      throw KelmInstanceException(KELM_LIST_INSTANCE "save_ffmpeg_external(): Invalid instance dimensions for file "
                                                     "'%s'.",
                                  KELM_LIST_INSTANCE_ARGS, filename);
  // A codec that codes a list of rates (MPEG-1 and MPEG-2) would have
  // ffmpeg take the nearest one and drop or repeat frames to fit it: the
  // container's codec for any rate is taken instead, or the rate refused.
  x::Encoder_info encoder = x::encoder_info(codec);
  const auto keeps_rate = [&]() {
    return !encoder.has_rate_list || std::find(encoder.rates.begin(), encoder.rates.end(), fps) != encoder.rates.end();
  };
  if (!keeps_rate() && is_default && container->any_rate_codec) {
    codec = container->any_rate_codec;
    encoder = x::encoder_info(codec);
  }
  if (!keeps_rate())
    throw KelmIOException(KELM_LIST_INSTANCE "save_ffmpeg_external(): Failed to save file '%s': codec '%s' of "
                                             "external command 'ffmpeg' cannot keep %u frames per second (the "
                                             "nearest rates it takes: %s).",
                          KELM_LIST_INSTANCE_ARGS, filename, codec, fps,
                          x::nearest_rates(encoder.rates, fps).c_str());
  // 16-bit frames only for values above 255 and a codec that keeps them;
  // else 8 bits, the values cut to 0..255.
  bool is_16 = false;
  if (encoder.keeps_16_bits)
    for (unsigned int l = 0; l < width && !is_16; ++l) {
      const Kelm<T>& img = data[l];
      for (uint64 i = 0; i < img.size() && !is_16; ++i) is_16 = static_cast<double>(img.data[i]) > 255;
    }
  // One frame per slice of each image, as three channels.
  const kelm::Temporary_folder folder;
  unsigned int count = 0;
  for (unsigned int l = 0; l < width; ++l)
    for (unsigned int z = 0; z < data[l].depth; ++z) {
      const std::string frame = x::frame_name(folder.name(), ++count, "ppm");
      const Kelm<T>& img = data[l];
      const Kelm<T> slice =
          img.depth > 1 ? img.get_crop(0, 0, static_cast<int>(z), 0, static_cast<int>(img.width) - 1,
                                       static_cast<int>(img.height) - 1, static_cast<int>(z),
                                       static_cast<int>(img.spectrum) - 1)
                        : Kelm<T>(img.data, img.width, img.height, 1, img.spectrum, true);
      if (slice.spectrum == 3) x::save_frame(slice, frame.c_str(), is_16);
      else x::save_frame(slice.get_resize(-100, -100, 1, 3, 1, 0, 0, 0, 0, 0), frame.c_str(), is_16);
    }
  std::string reason;
  if (!x::encode_video(folder.name(), fps, container->muxer, codec, bitrate, filename, reason))
    throw KelmIOException(KELM_LIST_INSTANCE "save_ffmpeg_external(): Failed to save file '%s'%s",
                          KELM_LIST_INSTANCE_ARGS, filename,
                          x::program_failure(kelm::Command(kelm::ffmpeg_path()), "ffmpeg", "ffmpeg", reason).c_str());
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
      const std::string frame = x::frame_name(folder.name(), n, "ppm");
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
                          x::program_failure(kelm::Command(kelm::ffmpeg_path()), "ffmpeg", "ffmpeg", reason).c_str());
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
