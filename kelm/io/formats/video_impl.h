// Video files through ffmpeg: the writers hand the images (or the slices of
// one image) to ffmpeg as PPM frames of a private folder, the readers have
// ffmpeg write every frame as PPM there and read them back in order. No
// frame range but the whole file. Included only by instantiation units.
#pragma once

#include <cstdio>
#include <string>

#include "kelm/core/files.h"
#include "kelm/io/external.h"
#include "kelm/io/formats/format.h"
#include "kelm/io/tool_paths.h"

namespace kelm_library {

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
      if (slice.spectrum == 3) slice.save_pnm(nullptr, frame.c_str(), 0);
      else slice.get_resize(-100, -100, 1, 3, 1, 0, 0, 0, 0, 0).save_pnm(nullptr, frame.c_str(), 0);
    }
  if (!x::encode_video(folder.name(), fps, container->muxer, codec, bitrate, filename))
    throw KelmIOException(KELM_LIST_INSTANCE "save_ffmpeg_external(): Failed to save file '%s'%s",
                          KELM_LIST_INSTANCE_ARGS, filename,
                          x::program_failure(kelm::Command(kelm::ffmpeg_path()), "ffmpeg", "ffmpeg", "").c_str());
  return *this;
}

template<typename T>
const Kelm<T>& Kelm<T>::save_as_video(const char* filename, unsigned int fps, const char* codec,
                                      bool keep_open) const {
  KelmList<T> frames;
  if (!is_empty()) get_split('z', -1).move_to(frames);
  frames.save_ffmpeg_external(filename, fps, nullptr, 2048);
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
  const bool has_run = x::decode_video(filename, folder.name());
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
                          x::program_failure(kelm::Command(kelm::ffmpeg_path()), "ffmpeg", "ffmpeg", "").c_str());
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
