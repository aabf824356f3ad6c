// The catch-all writer and reader of the names no other row takes, through
// the outside converters: the writer hands a temporary PNG file to
// ImageMagick, else GraphicsMagick, which choose the format from the
// target's extension; the reader has them convert the file to PNM, and tries
// the native list format last. The library binding of ImageMagick is absent:
// its entry points always fail. Included only by instantiation units.
#pragma once

#include <strings.h>

#include <memory>

#include "kelm/core/files.h"
#include "kelm/io/external.h"

namespace kelm_library {

template<typename T>
const Kelm<T>& Kelm<T>::save_other(const char* filename, unsigned int quality) const {
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "save_other(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(nullptr, filename);
    return *this;
  }
  if (depth > 1)
    kelm::print_warning(KELM_INSTANCE "save_other(): File '%s', saving a volumetric image with an external call to "
                                      "ImageMagick or GraphicsMagick only writes the first image slice.",
                        KELM_INSTANCE_ARGS, filename);
  bool is_saved = false;
  {
    kelm::Quiet_scope quiet;
    try {
      save_magick(filename, 0);
      is_saved = true;
    } catch (const KelmException&) {
    }
    if (!is_saved) try {
        save_imagemagick_external(filename, quality);
        is_saved = true;
      } catch (const KelmException&) {
      }
    if (!is_saved) try {
        save_graphicsmagick_external(filename, quality);
        is_saved = true;
      } catch (const KelmException&) {
      }
  }
  if (!is_saved)
    throw KelmIOException(KELM_INSTANCE "save_other(): Failed to save file '%s'. Format is not natively supported, "
                                        "and no external commands succeeded.",
                          KELM_INSTANCE_ARGS, filename);
  return *this;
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

namespace kelm {
namespace external {

// The two converter savers: the first slice (at most four channels) as a
// temporary PNG file, converted into the target.
template<typename T>
void save_through_converter(const Kelm<T>& img, const char* filename, unsigned int quality, bool is_graphicsmagick) {
  const Temporary_file png(".png");
  {
    Quiet_scope quiet;  // the saver has given its own volume warning
    img.save_png(nullptr, png.name(), 0);
  }
  if (convert_png(is_graphicsmagick, png.name(), quality, filename)) return;
  if (is_graphicsmagick)
    throw KelmIOException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::save_graphicsmagick_external(): Failed to "
                          "save file '%s' with external command 'gm'.",
                          img.width, img.height, img.depth, img.spectrum, static_cast<const void*>(img.data),
                          img.is_shared ? "" : "non-", img.pixel_type(), filename);
  throw KelmIOException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::save_imagemagick_external(): Failed to save "
                        "file '%s' with external command 'magick/convert'.",
                        img.width, img.height, img.depth, img.spectrum, static_cast<const void*>(img.data),
                        img.is_shared ? "" : "non-", img.pixel_type(), filename);
}

}  // namespace external
}  // namespace kelm

template<typename T>
const Kelm<T>& Kelm<T>::save_imagemagick_external(const char* filename, unsigned int quality) const {
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "save_imagemagick_external(): Specified filename is (null).",
                                KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(nullptr, filename);
    return *this;
  }
  if (depth > 1)
    kelm::print_warning(KELM_INSTANCE "save_other(): File '%s', saving a volumetric image with an external call to "
                                      "ImageMagick only writes the first image slice.",
                        KELM_INSTANCE_ARGS, filename);
  kelm::external::save_through_converter(*this, filename, quality, false);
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
  if (depth > 1)
    kelm::print_warning(KELM_INSTANCE "save_other(): File '%s', saving a volumetric image with an external call to "
                                      "GraphicsMagick only writes the first image slice.",
                        KELM_INSTANCE_ARGS, filename);
  kelm::external::save_through_converter(*this, filename, quality, true);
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
template<typename T> void load_through_converter(Kelm<T>& img, const char* filename, bool is_graphicsmagick) {
  check_readable(filename);
  const Staged_input input(filename, safe_suffix(filename).c_str());
  Command command = converter(is_graphicsmagick);
  if (!is_graphicsmagick && !strcasecmp(safe_extension(filename).c_str(), "pdf"))
    command.add("-density").add("400x400");
  command.add_file(input.name()).add("pnm:-");
  Kelm<float> res;
  if (read_pnm_output(command, res)) {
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
