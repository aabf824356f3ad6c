// The catch-all writer and reader of the names no other row takes, through
// the outside converters: the writer hands a temporary PNG file to
// ImageMagick, else GraphicsMagick, which choose the format from the
// target's extension; the reader has them convert the file to PNM, and tries
// the native list format last. The library binding of ImageMagick is absent:
// its entry points always fail. Included only by instantiation units.
#pragma once

#include <strings.h>

#include <cmath>

#include <memory>

#include "kelm/core/files.h"
#include "kelm/io/external.h"
#include "kelm/io/formats/format.h"

namespace kelm_library {

namespace kelm {
namespace external {

// One converter saver: the first slice (at most four channels) as a
// temporary PNG file, or as PFM for a format of floating values, converted
// into the target. Failures of our own writing count as failed.
template<typename T>
Conversion save_through_converter(const Kelm<T>& img, const char* filename, unsigned int quality,
                                  bool is_graphicsmagick) {
  const bool is_float = is_float_format(filename);
  try {
    const Temporary_file source(is_float ? ".pfm" : ".png");
    {
      Quiet_scope quiet;  // the saver has given its own volume warning
      if (is_float) Kelm<float>(img.data, img.width, img.height, 1, img.spectrum, true).save(source.name());
      else img.save_png(nullptr, source.name(), 0);
    }
    return convert_file(converter(is_graphicsmagick, is_float), (is_float ? "pfm:" : "png:") + std::string(source.name()),
                        quality, filename);
  } catch (const KelmException&) {
    return Conversion::failed;
  }
}

template<typename T>
void throw_converter_failure(const Kelm<T>& img, const char* filename, Conversion how, bool is_graphicsmagick) {
  const char* const method = is_graphicsmagick ? "save_graphicsmagick_external" : "save_imagemagick_external";
  const char* const program = is_graphicsmagick ? "gm" : "magick/convert";
  if (how == Conversion::failed)
    throw KelmIOException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::%s(): Failed to save file '%s' with external "
                          "command '%s'.",
                          img.width, img.height, img.depth, img.spectrum, static_cast<const void*>(img.data),
                          img.is_shared ? "" : "non-", img.pixel_type(), method, filename, program);
  throw KelmIOException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::%s(): Failed to save file '%s': external "
                        "command '%s' cannot write %s.",
                        img.width, img.height, img.depth, img.spectrum, static_cast<const void*>(img.data),
                        img.is_shared ? "" : "non-", img.pixel_type(), method, filename, program,
                        refused_format(filename, !is_graphicsmagick).c_str());
}

inline bool is_refusal(Conversion how) { return how == Conversion::cannot_write || how == Conversion::wrong_format; }

// Refuses, before anything is written, a format that the converters write
// as more than one file.
template<typename T> void refuse_several_files(const Kelm<T>& img, const char* filename, const char* method,
                                               const char* programs) {
  if (!formats::writes_several_files(component_extension(filename).c_str())) return;
  throw KelmIOException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::%s(): Failed to save file '%s': %s write %s "
                        "as more than one file, which is not supported.",
                        img.width, img.height, img.depth, img.spectrum, static_cast<const void*>(img.data),
                        img.is_shared ? "" : "non-", img.pixel_type(), method, filename, programs,
                        refused_format(filename, false).c_str());
}

}  // namespace external
}  // namespace kelm

template<typename T>
const Kelm<T>& Kelm<T>::save_other(const char* filename, unsigned int quality) const {
  namespace x = kelm::external;
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "save_other(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(nullptr, filename);
    return *this;
  }
  x::refuse_several_files(*this, filename, "save_other", "external commands 'magick/convert' and 'gm'");
  if (depth > 1)
    kelm::print_warning(KELM_INSTANCE "save_other(): File '%s', saving a volumetric image with an external call to "
                                      "ImageMagick or GraphicsMagick only writes the first image slice.",
                        KELM_INSTANCE_ARGS, filename);
  {
    kelm::Quiet_scope quiet;
    try {
      save_magick(filename, 0);
      return *this;
    } catch (const KelmException&) {
    }
  }
  const x::Conversion im = x::save_through_converter(*this, filename, quality, false);
  if (im == x::Conversion::done) return *this;
  const x::Conversion gm = x::save_through_converter(*this, filename, quality, true);
  if (gm == x::Conversion::done) return *this;
  // A converter that ran but has no writer of the format says why.
  if (x::is_refusal(im) || x::is_refusal(gm))
    throw KelmIOException(KELM_INSTANCE "save_other(): Failed to save file '%s': external command%s %s cannot write %s.",
                          KELM_INSTANCE_ARGS, filename, x::is_refusal(im) && x::is_refusal(gm) ? "s" : "",
                          x::is_refusal(im) && x::is_refusal(gm) ? "'magick/convert' and 'gm'"
                          : x::is_refusal(im)                    ? "'magick/convert'"
                                                                 : "'gm'",
                          x::refused_format(filename, x::is_refusal(im)).c_str());
  throw KelmIOException(KELM_INSTANCE "save_other(): Failed to save file '%s'. Format is not natively supported, "
                                      "and no external commands succeeded.",
                        KELM_INSTANCE_ARGS, filename);
}

template<typename T>
const Kelm<T>& Kelm<T>::save_magick(const char* filename, unsigned int bytes_per_pixel) const {
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "save_magick(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(nullptr, filename);
    return *this;
  }
  throw KelmIOException(KELM_INSTANCE "save_magick(): Unable to save file '%s' unless libMagick++ is enabled.",
                        KELM_INSTANCE_ARGS, filename);
}

template<typename T>
const Kelm<T>& Kelm<T>::save_imagemagick_external(const char* filename, unsigned int quality) const {
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "save_imagemagick_external(): Specified filename is (null).",
                                KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(nullptr, filename);
    return *this;
  }
  kelm::external::refuse_several_files(*this, filename, "save_imagemagick_external",
                                       "external command 'magick/convert'");
  if (depth > 1)
    kelm::print_warning(KELM_INSTANCE "save_other(): File '%s', saving a volumetric image with an external call to "
                                      "ImageMagick only writes the first image slice.",
                        KELM_INSTANCE_ARGS, filename);
  const kelm::external::Conversion how = kelm::external::save_through_converter(*this, filename, quality, false);
  if (how != kelm::external::Conversion::done) kelm::external::throw_converter_failure(*this, filename, how, false);
  return *this;
}

template<typename T>
const Kelm<T>& Kelm<T>::save_graphicsmagick_external(const char* filename, unsigned int quality) const {
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "save_graphicsmagick_external(): Specified filename is (null).",
                                KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(nullptr, filename);
    return *this;
  }
  kelm::external::refuse_several_files(*this, filename, "save_graphicsmagick_external", "external command 'gm'");
  if (depth > 1)
    kelm::print_warning(KELM_INSTANCE "save_other(): File '%s', saving a volumetric image with an external call to "
                                      "GraphicsMagick only writes the first image slice.",
                        KELM_INSTANCE_ARGS, filename);
  const kelm::external::Conversion how = kelm::external::save_through_converter(*this, filename, quality, true);
  if (how != kelm::external::Conversion::done) kelm::external::throw_converter_failure(*this, filename, how, true);
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::load_other(const char* filename) {
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "load_other(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  {
    kelm::Quiet_scope quiet;
    // The standard input is read once, into a file that every stage reads.
    std::unique_ptr<kelm::external::Staged_input> input;
    const char* name = filename;
    if (filename[0] == '-' && (!filename[1] || filename[1] == '.')) {
      try {
        input.reset(new kelm::external::Staged_input(filename, kelm::external::safe_suffix(filename).c_str()));
        name = input->name();
      } catch (const KelmIOException&) {
      }
    }
    Kelm<T> res;
    bool is_read = false;
    try {
      res.load_magick(name);
    } catch (const KelmException&) {
    }
    try {
      res.load_imagemagick_external(name);
      is_read = true;
    } catch (const KelmException&) {
    }
    if (!is_read) try {
        res.load_graphicsmagick_external(name);
        is_read = true;
      } catch (const KelmException&) {
      }
    if (!is_read) try {
        res.load_kelm(name, 'z', 0);
        is_read = true;
      } catch (const KelmException&) {
      }
    if (is_read) {
      res.move_to(*this);
      return *this;
    }
  }
  bool is_open = true;
  try {
    kelm::Quiet_scope quiet;
    kelm::external::check_readable(filename);
  } catch (const KelmIOException&) {
    is_open = false;
  }
  if (!is_open)
    throw KelmIOException(KELM_INSTANCE "load_other(): Failed to open file '%s'.", KELM_INSTANCE_ARGS, filename);
  // The programs that would have read it are missing.
  if (!kelm::external::has_converter())
    throw KelmIOException(KELM_INSTANCE "load_other(): " KELM_NO_CONVERTER, KELM_INSTANCE_ARGS, filename);
  throw KelmIOException(KELM_INSTANCE "load_other(): Failed to recognize format of file '%s'.", KELM_INSTANCE_ARGS,
                        filename);
}

template<typename T>
Kelm<T>& Kelm<T>::load_magick(const char* filename) {
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "load_magick(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  throw KelmIOException(KELM_INSTANCE "load_magick(): Unable to load file '%s' unless libMagick++ is enabled.",
                        KELM_INSTANCE_ARGS, filename);
}

namespace kelm {
namespace external {

// The two converter loaders: the file, as a link in the private folder,
// converted to PNM on the converter's standard output.
// The first frame only; floating values as PFM; others as PNG (alpha kept)
// of 8 bits, or 16 where the source has more than 8, as the converter tells
// the source's bits.
template<typename T> void load_through_converter(Kelm<T>& img, const char* filename, bool is_graphicsmagick) {
  check_readable(filename);
  const Staged_input input(filename, safe_suffix(filename).c_str());
  const bool is_float = is_float_content(input.name());
  Command command = converter(is_graphicsmagick, is_float);
  if (!is_graphicsmagick && !strcasecmp(safe_extension(filename).c_str(), "pdf"))
    command.add("-density").add("400x400");
  const unsigned int depth = is_float ? 16 : source_depth(command, input.name(), is_graphicsmagick) > 8 ? 16 : 8;
  command.add(std::string(input.name()) + "[0]");
  if (!is_float) command.add("-depth").add(std::to_string(depth));
  // ImageMagick writes 16-bit values that are all multiples of 257 as 8
  // bits unless told.
  if (!is_float && depth == 16 && !is_graphicsmagick) command.add("-define").add("png:bit-depth=16");
  command.add(is_float ? "pfm:-" : "png:-");
  Kelm<float> res;
  if (read_output(command, is_float ? Stream_format::pfm : Stream_format::png, res)) {
    res.move_to(img);
    return;
  }
  if (is_graphicsmagick)
    throw KelmIOException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::load_graphicsmagick_external(): Failed to "
                          "load file '%s' with external command 'gm'.",
                          img.width, img.height, img.depth, img.spectrum, static_cast<const void*>(img.data),
                          img.is_shared ? "" : "non-", img.pixel_type(), filename);
  throw KelmIOException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::load_imagemagick_external(): Failed to load "
                        "file '%s' with external command 'magick/convert'.",
                        img.width, img.height, img.depth, img.spectrum, static_cast<const void*>(img.data),
                        img.is_shared ? "" : "non-", img.pixel_type(), filename);
}

}  // namespace external
}  // namespace kelm

template<typename T>
Kelm<T>& Kelm<T>::load_imagemagick_external(const char* filename) {
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "load_imagemagick_external(): Specified filename is (null).",
                                KELM_INSTANCE_ARGS);
  kelm::external::load_through_converter(*this, filename, false);
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::load_graphicsmagick_external(const char* filename) {
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "load_graphicsmagick_external(): Specified filename is (null).",
                                KELM_INSTANCE_ARGS);
  kelm::external::load_through_converter(*this, filename, true);
  return *this;
}

}  // namespace kelm_library
