// The catch-all writer and reader of the names no other row takes, through
// the outside converters: the writer hands an uncompressed intermediate
// (PNM or PAM, or raw 32-bit floats) to ImageMagick, else GraphicsMagick,
// which write the format of the target's coder; the reader has them hand
// the file over as PAM (or raw floats), and tries the native list format
// last. The library binding of ImageMagick is absent:
// its entry points always fail. Included only by instantiation units.
#pragma once

#include <strings.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "kelm/core/files.h"
#include "kelm/io/external.h"
#include "kelm/io/formats/other_converters.h"
#include "kelm/io/formats/format.h"
#include "kelm/io/formats/format_detail.h"
#include "kelm/io/output_file.h"

namespace kelm_library {

namespace kelm {
namespace external {

// n values cut to 0..top (NaN gives 0) and rounded, into samples of the
// type S: selects and a conversion to int, which vectorise. Values as
// doubles only for the wide types: a float holds every value up to 65535.5.
template<typename T, typename S> void cut_samples(const T* src, unsigned int n, unsigned int top, S* out) {
  typedef typename std::conditional<sizeof(T) <= 4 && !std::is_same<T, unsigned int>::value &&
                                        !std::is_same<T, int>::value,
                                    float, double>::type Value;
  const Value most = static_cast<Value>(top);
  for (unsigned int x = 0; x < n; ++x) {
    Value v = static_cast<Value>(src[x]);
    v = v > 0 ? v : Value(0);
    v = v < most ? v : most;
    out[x] = static_cast<S>(static_cast<int>(v + Value(0.5)));
  }
}

// Which channels an intermediate holds: the image's own (grey, grey and
// alpha, RGB, RGBA: its first four), or a frame's colours (grey made RGB)
// without or with its alpha (the second of two channels, the fourth of
// more).
enum class Samples { own, colour, colour_alpha };

// Does an image of spectrum channels carry alpha (grey and alpha, or a
// fourth channel)?
inline bool has_alpha_channel(unsigned int spectrum) { return spectrum == 2 || spectrum >= 4; }

// The channel of an image of spectrum channels that gives channel c of the
// intermediate; spectrum for the alpha of an image without it (opaque).
inline unsigned int source_channel(unsigned int spectrum, Samples layout, unsigned int c) {
  if (layout == Samples::own) return c;
  if (c == 3) return spectrum == 2 ? 1 : spectrum >= 4 ? 3 : spectrum;
  return spectrum < 3 ? 0 : c;
}

// The intermediate of a converter writer or a frame of a sequence: the
// first slice, its channels as layout says, as PNM (P5, P6) or PAM (P7, with
// alpha) of samples up to max_value (255 or 65535), each value cut to
// 0..max_value and rounded: a format of 8 bits gets 0 for -50, not the low
// bits of it.
template<typename T>
void write_samples(const Kelm<T>& img, const char* filename, unsigned int max_value, Samples layout = Samples::own) {
  const unsigned int channels = layout == Samples::colour ? 3 : layout == Samples::colour_alpha ? 4
                                : img.spectrum < 4                                             ? img.spectrum
                                                                                               : 4;
  const unsigned int w = img.width, h = img.height, bytes = max_value > 255 ? 2 : 1;
  Output_file out(nullptr, filename, "wb");
  char header[160];
  if (channels == 1 || channels == 3)
    std::snprintf(header, sizeof(header), "P%c\n%u %u\n%u\n", channels == 1 ? '5' : '6', w, h, max_value);
  else
    std::snprintf(header, sizeof(header), "P7\nWIDTH %u\nHEIGHT %u\nDEPTH %u\nMAXVAL %u\nTUPLTYPE %s\nENDHDR\n", w, h,
                  channels, max_value, channels == 2 ? "GRAYSCALE_ALPHA" : "RGB_ALPHA");
  kelm::fwrite(header, std::strlen(header), out.stream());
  const uint64 plane = static_cast<uint64>(w) * h;
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * channels * bytes);
  std::vector<unsigned short> samples(w);
  std::vector<unsigned char> bytes_of_plane(w);
  for (unsigned int y = 0; y < h; ++y) {
    for (unsigned int c = 0; c < channels; ++c) {
      const unsigned int from = source_channel(img.spectrum, layout, c);
      if (from >= img.spectrum) {  // opaque
        for (unsigned int x = 0; x < w; ++x)
          for (unsigned int b = 0; b < bytes; ++b) row[(static_cast<std::size_t>(x) * channels + c) * bytes + b] = 255;
        continue;
      }
      const T* const src = img.data + from * plane + static_cast<uint64>(y) * w;
      if constexpr (std::is_same<T, unsigned char>::value) {
        if (bytes == 1) {
          for (unsigned int x = 0; x < w; ++x) row[static_cast<std::size_t>(x) * channels + c] = src[x];
          continue;
        }
      }
      if (bytes == 1) {
        cut_samples(src, w, max_value, bytes_of_plane.data());
        unsigned char* const r = row.data() + c;
        for (unsigned int x = 0; x < w; ++x) r[static_cast<std::size_t>(x) * channels] = bytes_of_plane[x];
      } else {
        cut_samples(src, w, max_value, samples.data());
        for (unsigned int x = 0; x < w; ++x) {
          const std::size_t at = (static_cast<std::size_t>(x) * channels + c) * 2;
          row[at] = static_cast<unsigned char>(samples[x] >> 8);
          row[at + 1] = static_cast<unsigned char>(samples[x]);
        }
      }
    }
    kelm::fwrite(row.data(), row.size(), out.stream());
  }
  out.commit();
}

// The intermediate of floating values: the first slice, at most four
// channels, as 32-bit little-endian floats, one pixel after another; the
// words that have ImageMagick read it.
template<typename T> std::vector<std::string> write_float_samples(const Kelm<T>& img, const char* filename) {
  const unsigned int channels = img.spectrum < 4 ? img.spectrum : 4, w = img.width, h = img.height;
  Output_file out(nullptr, filename, "wb");
  const uint64 plane = static_cast<uint64>(w) * h;
  std::vector<float> row(static_cast<std::size_t>(w) * channels);
  for (unsigned int y = 0; y < h; ++y) {
    for (unsigned int c = 0; c < channels; ++c) {
      const T* const src = img.data + c * plane + static_cast<uint64>(y) * w;
      for (unsigned int x = 0; x < w; ++x) row[static_cast<std::size_t>(x) * channels + c] = static_cast<float>(src[x]);
    }
    kelm::fwrite(row.data(), row.size(), out.stream());
  }
  out.commit();
  static const char* const coders[] = {"gray:", "graya:", "rgb:", "rgba:"};
  return {"-size", std::to_string(w) + "x" + std::to_string(h), "-depth", "32", "-define",
          "quantum:format=floating-point", "-endian", "LSB", std::string(coders[channels - 1]) + filename};
}

// One converter saver: the first slice as an uncompressed intermediate of
// the depth the target keeps (16 bits only where it keeps them and the
// values need them), or of 32-bit floats when asked, converted into the
// target. A failure of our own writing (the intermediate, the target) is
// the error, with its file and reason: no converter is to blame for it.
// Floating values go to ImageMagick alone (GraphicsMagick would clip them).
template<typename T>
Conversion save_through_converter(const Kelm<T>& img, const char* filename, const Write_request& request,
                                  bool is_graphicsmagick, std::string& reason) {
  reason.clear();
  Write_request asked = request;
  asked.is_float = request.is_float || kept_bits(filename) == 32;
  if (asked.is_float && is_graphicsmagick) return Conversion::cannot_write;
  const Command program = converter(is_graphicsmagick, asked.is_float);
  if (!program.is_available()) return Conversion::failed;
  std::vector<std::string> source;
  const Temporary_file intermediate(asked.is_float ? ".raw" : img.spectrum == 2 || img.spectrum >= 4 ? ".pam" : ".pnm");
  {
    Quiet_scope quiet;
    if (asked.is_float) {
      source = write_float_samples(img, intermediate.name());
    } else {
      unsigned int max_value = asked.bits == 16 ? 65535 : 255;
      if (!asked.bits && kept_bits(filename) == 16) {
        const unsigned int channels = img.spectrum < 4 ? img.spectrum : 4;
        T lo, hi;
        formats::detail::value_range(img.data, static_cast<uint64>(img.width) * img.height * channels, lo, hi);
        if (static_cast<double>(hi) > 255) max_value = 65535;
      }
      write_samples(img, intermediate.name(), max_value);
      source.push_back(std::string(img.spectrum == 2 || img.spectrum >= 4 ? "pam:" : "pnm:") + intermediate.name());
    }
  }
  return convert_file(program, source, asked, filename, reason);
}

template<typename T>
void throw_converter_failure(const Kelm<T>& img, const char* filename, Conversion how, bool is_graphicsmagick,
                             const std::string& reason) {
  const char* const method = is_graphicsmagick ? "save_graphicsmagick_external" : "save_imagemagick_external";
  const char* const program = is_graphicsmagick ? "gm" : "magick/convert";
  if (how == Conversion::failed)
    throw KelmIOException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::%s(): Failed to save file '%s'%s",
                          img.width, img.height, img.depth, img.spectrum, static_cast<const void*>(img.data),
                          img.is_shared ? "" : "non-", img.pixel_type(), method, filename,
                          program_failure(converter(is_graphicsmagick), program,
                                          is_graphicsmagick ? "graphicsmagick" : "imagemagick", reason)
                              .c_str());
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

// The catch-all writer: ImageMagick, then GraphicsMagick. The error says
// why: both converters missing; a converter's own reason when one failed
// and said why (the last one to fail first), over a refusal of the other;
// the refusal of one or both; else no converter succeeded.
template<typename T>
void save_through_converters(const Kelm<T>& img, const char* filename, const Write_request& request,
                             const char* method) {
  std::string im_reason, gm_reason;
  const Conversion im = save_through_converter(img, filename, request, false, im_reason);
  if (im == Conversion::done) return;
  const Conversion gm = save_through_converter(img, filename, request, true, gm_reason);
  if (gm == Conversion::done) return;
  const char* const label = "[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::%s(): Failed to save file '%s'%s";
  const auto fail = [&](const std::string& ending) {
    throw KelmIOException(label, img.width, img.height, img.depth, img.spectrum, static_cast<const void*>(img.data),
                          img.is_shared ? "" : "non-", img.pixel_type(), method, filename, ending.c_str());
  };
  if (!has_converter()) fail(KELM_CONVERTERS_MISSING);
  if (gm == Conversion::failed && !gm_reason.empty())
    fail(program_failure(converter(true), "gm", "graphicsmagick", gm_reason));
  if (im == Conversion::failed && !im_reason.empty())
    fail(program_failure(converter(false, request.is_float), "magick/convert", "imagemagick", im_reason));
  // A converter that ran but has no writer of the format says why.
  if (is_refusal(im) || is_refusal(gm))
    fail(std::string(": external command") + (is_refusal(im) && is_refusal(gm) ? "s" : "") + " " +
         (is_refusal(im) && is_refusal(gm) ? "'magick/convert' and 'gm'"
          : is_refusal(im)                 ? "'magick/convert'"
                                           : "'gm'") +
         " cannot write " + refused_format(filename, is_refusal(im)) + ".");
  fail(". Format is not natively supported, and no external commands succeeded.");
}

// Passes on the converter's warnings on the file it read, as warnings of
// the member whose message start is start.
inline void pass_converter_warnings(const std::vector<std::string>& warnings, const std::string& start) {
  for (const std::string& w : warnings) pass_warning("%s%s", start.c_str(), w.c_str());
}

// The start of the messages of img's member method ("[instance(...)]
// Kelm<float>::method(): ").
template<typename T> std::string message_start(const Kelm<T>& img, const char* method) {
  char text[256];
  std::snprintf(text, sizeof(text), "[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::%s(): ", img.width, img.height,
                img.depth, img.spectrum, static_cast<const void*>(img.data), img.is_shared ? "" : "non-",
                img.pixel_type(), method);
  return text;
}

// A loader of one converter, into img: the first image of the file.
template<typename T> bool load_first_through(Kelm<T>& img, const char* filename, bool is_graphicsmagick,
                                             std::string& ending, const char* method) {
  KelmList<float> images;
  std::vector<std::string> warnings;
  if (!load_through_converter(images, filename, is_graphicsmagick, true, warnings, ending)) return false;
  images[0].move_to(img);
  pass_converter_warnings(warnings, message_start(img, method));
  return true;
}

template<typename T> void throw_load_failure(const Kelm<T>& img, const char* method, const char* filename,
                                             const std::string& ending) {
  throw KelmIOException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::%s(): Failed to load file '%s'%s", img.width,
                        img.height, img.depth, img.spectrum, static_cast<const void*>(img.data),
                        img.is_shared ? "" : "non-", img.pixel_type(), method, filename, ending.c_str());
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
  x::Write_request request;
  request.quality = quality;
  x::save_through_converters(*this, filename, request, "save_other");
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
  kelm::external::Write_request request;
  request.quality = quality;
  std::string reason;
  const kelm::external::Conversion how = kelm::external::save_through_converter(*this, filename, request, false, reason);
  if (how != kelm::external::Conversion::done)
    kelm::external::throw_converter_failure(*this, filename, how, false, reason);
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
  kelm::external::Write_request request;
  request.quality = quality;
  std::string reason;
  const kelm::external::Conversion how = kelm::external::save_through_converter(*this, filename, request, true, reason);
  if (how != kelm::external::Conversion::done)
    kelm::external::throw_converter_failure(*this, filename, how, true, reason);
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::load_other(const char* filename) {
  namespace x = kelm::external;
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "load_other(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  try {
    kelm::Quiet_scope quiet;
    load_magick(filename);
  } catch (const KelmException&) {
  }
  KelmList<float> images;
  std::vector<std::string> warnings;
  std::string ending;
  switch (x::read_catch_all(filename, true, images, warnings, ending)) {
    case x::Catch_all::done: {
      if (images.width == 1) images[0].move_to(*this);
      else images.get_append('z', 0).move_to(*this);
      kelm::Quiet_scope quiet;
      x::pass_converter_warnings(warnings, x::message_start(*this, "load_other"));
      return *this;
    }
    case x::Catch_all::cannot_open:
      throw KelmIOException(KELM_INSTANCE "load_other(): Failed to open file '%s'.", KELM_INSTANCE_ARGS, filename);
    case x::Catch_all::no_converter:
      throw KelmIOException(KELM_INSTANCE "load_other(): " KELM_NO_CONVERTER, KELM_INSTANCE_ARGS, filename);
    case x::Catch_all::failed:
      throw KelmIOException(KELM_INSTANCE "load_other(): Failed to load file '%s'%s", KELM_INSTANCE_ARGS, filename,
                            ending.c_str());
    default:
      throw KelmIOException(KELM_INSTANCE "load_other(): Failed to recognize format of file '%s'.",
                            KELM_INSTANCE_ARGS, filename);
  }
}

template<typename T>
KelmList<T>& KelmList<T>::load_other(const char* filename) {
  namespace x = kelm::external;
  if (!filename)
    throw KelmArgumentException(KELM_LIST_INSTANCE "load_other(): Specified filename is (null).",
                                KELM_LIST_INSTANCE_ARGS);
  KelmList<float> images;
  std::vector<std::string> warnings;
  std::string ending;
  switch (x::read_catch_all(filename, false, images, warnings, ending)) {
    case x::Catch_all::done: {
      images.move_to(*this);
      char start[160];
      std::snprintf(start, sizeof(start), KELM_LIST_INSTANCE "load_other(): ", KELM_LIST_INSTANCE_ARGS);
      kelm::Quiet_scope quiet;
      x::pass_converter_warnings(warnings, start);
      return *this;
    }
    case x::Catch_all::cannot_open:
      throw KelmIOException(KELM_LIST_INSTANCE "load_other(): Failed to open file '%s'.", KELM_LIST_INSTANCE_ARGS,
                            filename);
    case x::Catch_all::no_converter:
      // Only a file of a format known as theirs names the missing converters.
      if (kelm::formats::is_converter_file(filename))
        throw KelmIOException(KELM_LIST_INSTANCE "load_other(): " KELM_NO_CONVERTER, KELM_LIST_INSTANCE_ARGS,
                              filename);
      throw KelmIOException(KELM_LIST_INSTANCE "load_other(): Failed to recognize format of file '%s'.",
                            KELM_LIST_INSTANCE_ARGS, filename);
    case x::Catch_all::failed:
      throw KelmIOException(KELM_LIST_INSTANCE "load_other(): Failed to load file '%s'%s", KELM_LIST_INSTANCE_ARGS,
                            filename, ending.c_str());
    default:
      throw KelmIOException(KELM_LIST_INSTANCE "load_other(): Failed to recognize format of file '%s'.",
                            KELM_LIST_INSTANCE_ARGS, filename);
  }
}

template<typename T>
Kelm<T>& Kelm<T>::load_magick(const char* filename) {
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "load_magick(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  throw KelmIOException(KELM_INSTANCE "load_magick(): Unable to load file '%s' unless libMagick++ is enabled.",
                        KELM_INSTANCE_ARGS, filename);
}

template<typename T>
Kelm<T>& Kelm<T>::load_imagemagick_external(const char* filename) {
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "load_imagemagick_external(): Specified filename is (null).",
                                KELM_INSTANCE_ARGS);
  std::string ending;
  if (!kelm::external::load_first_through(*this, filename, false, ending, "load_imagemagick_external"))
    kelm::external::throw_load_failure(*this, "load_imagemagick_external", filename, ending);
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::load_graphicsmagick_external(const char* filename) {
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "load_graphicsmagick_external(): Specified filename is (null).",
                                KELM_INSTANCE_ARGS);
  std::string ending;
  if (!kelm::external::load_first_through(*this, filename, true, ending, "load_graphicsmagick_external"))
    kelm::external::throw_load_failure(*this, "load_graphicsmagick_external", filename, ending);
  return *this;
}

}  // namespace kelm_library
