// GIF files through the outside converters: the animated-GIF writer hands
// PPM frames of a private folder to ImageMagick; the readers have
// ImageMagick, else GraphicsMagick, write every frame as PNG there and read
// them back in order, else read the file as one image through the catch-all
// reader. Included only by instantiation units, after other_impl.h.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kelm/core/convert.h"
#include "kelm/core/files.h"
#include "kelm/core/memory.h"
#include "kelm/io/external.h"
#include "kelm/io/formats/gif_frames.h"
#include "kelm/io/formats/other_converters.h"

namespace kelm_library {

template<typename T>
const KelmList<T>& KelmList<T>::save_gif_external(const char* filename, float fps, unsigned int nb_loops) const {
  namespace x = kelm::external;
  if (!filename)
    throw KelmArgumentException(KELM_LIST_INSTANCE "save_gif_external(): Specified filename is (null).",
                                KELM_LIST_INSTANCE_ARGS);
  const kelm::Temporary_folder folder;
  std::vector<std::string> frames;
  // Each frame as PPM of values cut to 0..255 (GIF holds 8 bits), or PAM of
  // RGBA when a frame has alpha.
  bool has_alpha = false;
  for (unsigned int l = 0; l < width; ++l) has_alpha = has_alpha || x::has_alpha_channel(data[l].spectrum);
  for (unsigned int l = 0; l < width; ++l) {
    const std::string frame = x::frame_name(folder.name(), l + 1, has_alpha ? "pam" : "ppm");
    const Kelm<T>& img = data[l];
    x::write_samples(img, frame.c_str(), 255, has_alpha ? x::Samples::colour_alpha : x::Samples::colour);
    frames.push_back((has_alpha ? "pam:" : "pnm:") + frame);
  }
  // Hundredths of a second per frame: a negative result (or a NaN) gives 0,
  // one beyond the 32-bit range the largest value.
  const float delay = std::floor(100.0f / fps + 0.5f);
  std::string reason;
  if (!x::make_animation(frames, kelm::cast_saturate<unsigned int>(delay), nb_loops, has_alpha, filename, reason))
    throw KelmIOException(KELM_LIST_INSTANCE "save_gif_external(): Failed to save file '%s'%s",
                          KELM_LIST_INSTANCE_ARGS, filename,
                          x::program_failure(x::converter(false), "magick/convert", "imagemagick", reason).c_str());
  return *this;
}

namespace kelm {
namespace external {

// The frames that one converter splits the GIF file into, in frames; the
// converter's reason, when it failed, in reason.
template<typename T>
void split_frames(KelmList<T>& frames, const char* filename, bool use_graphicsmagick, std::string& reason) {
  const Temporary_folder folder;
  const std::string base = std::string(folder.name()) + "/frame";
  const bool has_run = split_gif(filename, use_graphicsmagick, base.c_str(), reason);
  frames.assign();
  if (!has_run) return;
  reason.clear();
  Quiet_scope quiet;
  // ImageMagick writes one frame as base.png and several as base-0.png, ...;
  // GraphicsMagick writes base.png.0, ...
  const auto read_frame = [&](const std::string& name) {
    Kelm<T> img;
    try {
      img.load_png(nullptr, name.c_str(), nullptr);
    } catch (const KelmException&) {
      return false;
    }
    std::remove(name.c_str());
    if (!img.is_empty()) {
      frames.insert(Kelm<T>());
      img.move_to(frames.back());
    }
    return true;
  };
  if (!use_graphicsmagick && read_frame(base + ".png")) return;
  for (unsigned int n = 0;; ++n)
    if (!read_frame(use_graphicsmagick ? base + ".png." + std::to_string(n) : base + "-" + std::to_string(n) + ".png"))
      break;
}

}  // namespace external
}  // namespace kelm

template<typename T>
KelmList<T>& KelmList<T>::extract_gif_frames(const char* filename, bool use_graphicsmagick) {
  std::string reason;
  kelm::external::split_frames(*this, filename, use_graphicsmagick, reason);
  return *this;
}

template<typename T>
KelmList<T>& KelmList<T>::load_gif_external(const char* filename) {
  if (!filename)
    throw KelmArgumentException(KELM_LIST_INSTANCE "load_gif_external(): Specified filename is (null).",
                                KELM_LIST_INSTANCE_ARGS);
  kelm::external::check_readable(filename);
  // Frames that the converters, then the library, could not hold are
  // refused before any is split.
  const kelm::external::Gif_frames frames = kelm::external::gif_frames(filename);
  if (!kelm::fits_in_memory(frames.memory)) {
    const std::string need = kelm::strbuffersize(frames.memory);
    throw KelmIOException(KELM_LIST_INSTANCE "load_gif_external(): Failed to load file '%s': its %llu frames of %ux%u "
                          "need %s through external commands 'magick/convert' or 'gm', more than the memory "
                          "available (%s).",
                          KELM_LIST_INSTANCE_ARGS, filename, static_cast<unsigned long long>(frames.count),
                          frames.width, frames.height, need.c_str(),
                          kelm::strbuffersize(kelm::memory_limit()));
  }
  std::string reasons[2];  // of ImageMagick and GraphicsMagick
  kelm::external::split_frames(*this, filename, false, reasons[0]);
  if (!width) kelm::external::split_frames(*this, filename, true, reasons[1]);
  if (!width) {
    Kelm<T> img;
    try {
      kelm::Quiet_scope quiet;  // only the loader's own failure is shown
      img.load_other(filename);
      assign(1);
      img.move_to(data[0]);
    } catch (const KelmException&) {
    }
  }
  if (!width && !kelm::external::has_converter())
    throw KelmIOException(KELM_LIST_INSTANCE "load_gif_external(): " KELM_NO_CONVERTER, KELM_LIST_INSTANCE_ARGS,
                          filename);
  // The converter's reason as the catch-all reader gives it: ImageMagick's,
  // else GraphicsMagick's when ImageMagick is missing.
  const bool is_graphicsmagick = !kelm::external::converter(false).is_available();
  if (!width && !reasons[is_graphicsmagick].empty())
    throw KelmIOException(KELM_LIST_INSTANCE "load_gif_external(): Failed to load file '%s'%s",
                          KELM_LIST_INSTANCE_ARGS, filename,
                          kelm::external::program_failure(kelm::external::converter(is_graphicsmagick),
                                                          is_graphicsmagick ? "gm" : "magick/convert",
                                                          is_graphicsmagick ? "graphicsmagick" : "imagemagick",
                                                          reasons[is_graphicsmagick])
                              .c_str());
  if (!width)
    throw KelmIOException(KELM_LIST_INSTANCE "load_gif_external(): Failed to open file '%s'.",
                          KELM_LIST_INSTANCE_ARGS, filename);
  return *this;
}

template<typename T>
Kelm<T> Kelm<T>::get_load_gif_external(const char* filename, char axis, float align) const {
  KelmList<T> frames;
  frames.load_gif_external(filename);
  return frames.get_append(axis, align);
}

template<typename T>
Kelm<T>& Kelm<T>::load_gif_external(const char* filename, char axis, float align) {
  return get_load_gif_external(filename, axis, align).move_to(*this);
}

}  // namespace kelm_library
