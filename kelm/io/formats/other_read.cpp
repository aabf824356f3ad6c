// Files read through the outside converters: the converter hands every
// image over on its standard output, as PAM of 16 bits or as raw 32-bit
// floats, after writing what the stream does not say of each image (its
// channels, its depth, its sizes) into a file of ours. The test of the files
// whose floating values go through ImageMagick's build for them is here too.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "kelm/core/exception.h"
#include "kelm/io/external.h"
#include "kelm/io/formats/format.h"
#include "kelm/io/formats/format_detail.h"
#include "kelm/io/formats/other_converters.h"
#include "kelm/io/formats/pnm_pam.h"
#include "kelm/io/formats/tiff_codec.h"

namespace kelm_library {
namespace kelm {
namespace external {

namespace {

// Do the leading bytes (a text header) announce floating values: Radiance
// RGBE ("#?RADIANCE" or "#?RGBE"), FITS whose BITPIX card (among the
// 80-byte cards of its first block) is -32 or -64, MIFF whose header
// (up to its ":\x1a") holds quantum:format=floating-point?
bool is_float_header(const std::string& head) {
  if (!head.compare(0, 10, "#?RADIANCE") || !head.compare(0, 6, "#?RGBE")) return true;
  if (!head.compare(0, 9, "SIMPLE  =")) {
    for (std::size_t at = 0; at + 80 <= head.size() && at < 2880; at += 80)
      if (!head.compare(at, 8, "BITPIX  ")) {
        const std::string card = head.substr(at + 9, 71);
        const long bits = std::strtol(card.c_str(), nullptr, 10);
        return bits == -32 || bits == -64;
      }
    return false;
  }
  if (head.compare(0, 14, "id=ImageMagick")) return false;
  const std::size_t end = head.find(":\x1a");
  return head.substr(0, end).find("quantum:format=floating-point") != std::string::npos;
}

}  // namespace

bool is_float_content(const char* filename) {
  for (const formats::Format* const* f = formats::format_table(); *f; ++f)
    if ((*f)->output)
      for (const formats::Output_check* c = (*f)->output; c->title; ++c)
        if (c->holds_floats && formats::has_signature(filename, c)) return true;
  File_closer in{std::fopen(filename, "rb")};
  if (!in.f) return false;
  char head[8192];
  const std::size_t n = std::fread(head, 1, sizeof(head), in.f);
  return is_float_header(std::string(head, n)) ||
         (!fseeko(in.f, 0, SEEK_SET) && formats::tiff_codec::has_float_samples(in.f));
}

namespace {

// What ImageMagick says of one image, a line of its info file: the
// channels as %[channels] names them ("gray", "graya", "srgb", "srgba",
// "cmyk", ...), and the bits of its samples (%[depth]) or its sizes.
struct Image_note {
  std::string channels;
  unsigned int depth = 0, width = 0, height = 0;
};

// The lines of the info file, at most a megabyte of them.
std::vector<Image_note> read_notes(const char* filename, bool is_float) {
  std::vector<Image_note> notes;
  File_closer in{std::fopen(filename, "rb")};
  char line[256];
  for (std::size_t bytes = 0; in.f && bytes < (1u << 20) && std::fgets(line, sizeof(line), in.f);
       bytes += std::strlen(line)) {
    char channels[64] = {};
    Image_note note;
    const bool is_read =
        is_float ? std::sscanf(line, "%u %u %63s", &note.width, &note.height, channels) == 3
                 : std::sscanf(line, "%63s %u", channels, &note.depth) == 2;
    if (!is_read) break;
    note.channels = channels;
    notes.push_back(note);
  }
  return notes;
}

// The channels that a grey image keeps of what the stream gave (RGB, and
// alpha): 1 or 2, else 0 for any other image.
unsigned int grey_channels(const std::string& name) {
  if (name.compare(0, 4, "gray")) return 0;
  return name.size() > 4 && name[4] == 'a' ? 2 : 1;
}

// Are the images of a format of animations laid on one canvas (MNG, WebP)
// frames of one? A WebP file is one only when its VP8X chunk's flags say
// so: a still picture is read without laying it on its canvas again.
bool is_animation(const char* filename) {
  File_closer in{std::fopen(filename, "rb")};
  unsigned char head[21] = {};
  if (!in.f || std::fread(head, 1, sizeof(head), in.f) != sizeof(head)) return true;
  if (std::memcmp(head, "RIFF", 4) || std::memcmp(head + 8, "WEBP", 4)) return true;
  return !std::memcmp(head + 12, "VP8X", 4) && (head[20] & 2);
}

// The command that has the converter write the images of input on its
// standard output, and their notes into the file info.
Command read_command(const char* input, const Read_request& request, const char* info) {
  const bool is_gm = request.is_graphicsmagick;
  const formats::Output_format format = formats::output_format(request.extension.c_str());
  const unsigned int traits = format.check ? format.check->traits : 0;
  Command command = converter(is_gm, request.is_float);
  if (!is_gm && formats::is_extension(request.extension.c_str(), "pdf")) command.add("-density").add("400x400");
  const bool is_first_only = request.is_first_only || (traits & formats::first_image);
  command.add(std::string(input) + (is_first_only ? "[0]" : ""));
  if ((traits & formats::orients) && !is_gm) command.add("-auto-orient");
  if ((traits & formats::animates) && !is_first_only && is_animation(input)) command.add("-coalesce");
  // ImageMagick writes each image's note into a file of ours before the
  // samples: grey comes as RGB through PAM, and a raw stream has no header.
  if (!is_gm)
    command.add("-format").add(request.is_float ? "%w %h %[channels]\n" : "%[channels] %[depth]\n").add("-write")
        .add(std::string("info:") + info);
  // The values as stored: OpenEXR's linear RGB is not made sRGB.
  if (request.is_float)
    command.add("-set").add("colorspace").add("sRGB").add("-depth").add("32").add("-define")
        .add("quantum:format=floating-point").add("-endian").add("LSB");
  // 8 or 16 bits, whatever the file's depth: the colours of a palette of
  // 4 bits are not cut to 4 bits (GraphicsMagick writes 8 or 16 bits).
  else if (!is_gm)
    command.add("-depth").add(traits & formats::eight_bits ? "8" : "16");
  command.add(request.is_float ? "rgba:-" : "pam:-");
  return command;
}

// Reads the images of a raw stream of RGBA floats, their sizes and channels
// from the notes (complete once the first sample arrives).
bool read_float_images(std::FILE* f, const char* info, KelmList<float>& images) {
  const int first = std::fgetc(f);
  if (first == EOF || std::ungetc(first, f) == EOF) return false;
  for (const Image_note& note : read_notes(info, true)) {
    uint64 n = 0;
    if (!note.width || !note.height || !formats::detail::checked_values(note.width, note.height, 1, 4, n))
      return false;
    const unsigned int grey = grey_channels(note.channels);
    const unsigned int spectrum = grey ? grey : note.channels.find('a', 1) != std::string::npos ? 4 : 3;
    const uint64 plane = static_cast<uint64>(note.width) * note.height;
    std::vector<float> row(static_cast<std::size_t>(note.width) * 4);
    Kelm<float> img(note.width, note.height, 1, spectrum);
    for (unsigned int y = 0; y < note.height; ++y) {
      if (std::fread(row.data(), sizeof(float), row.size(), f) != row.size()) return false;
      float* const out = img.data + static_cast<uint64>(y) * note.width;
      for (unsigned int c = 0; c < spectrum; ++c) {
        const unsigned int from = spectrum % 2 == 0 && c == spectrum - 1 ? 3 : c;
        for (unsigned int x = 0; x < note.width; ++x) out[c * plane + x] = row[static_cast<std::size_t>(x) * 4 + from];
      }
    }
    images.insert(Kelm<float>());
    img.move_to(images.back());
  }
  return images.width > 0;
}

// CMYK (and alpha) as RGB (and alpha) of 0..top, from ink amounts of
// 0..maxval.
void cmyk_as_rgb(Kelm<float>& img, unsigned int maxval, unsigned int top) {
  if (img.spectrum < 4) return;
  const uint64 plane = static_cast<uint64>(img.width) * img.height;
  Kelm<float> rgb(img.width, img.height, 1, img.spectrum > 4 ? 4 : 3);
  for (uint64 i = 0; i < plane; ++i) {
    const double k = 1.0 - img.data[3 * plane + i] / maxval;
    for (unsigned int c = 0; c < 3; ++c)
      rgb.data[c * plane + i] = static_cast<float>(std::floor(top * (1.0 - img.data[c * plane + i] / maxval) * k + 0.5));
    if (img.spectrum > 4) rgb.data[3 * plane + i] = static_cast<float>(std::floor(img.data[4 * plane + i] * top / maxval + 0.5));
  }
  rgb.move_to(img);
}

// The range of the values of a file of bits bits: 0..255 for 8 bits or
// less, else 0..65535.
unsigned int range_of(unsigned int bits) { return bits <= 8 ? 255 : 65535; }

// An image that a converter handed over as PAM, read in range (0: as
// stored) as the file's values: CMYK made RGB, grey (as its note names the
// channels) kept grey, and without a note the stream's own range.
void as_file_values(Kelm<float>& img, const formats::pam::Header& h, unsigned int range, const Image_note* note) {
  const bool is_bilevel = h.maxval == 1;
  const unsigned int top = range ? range : range_of(h.maxval > 255 ? 16 : 8);
  if (!h.tupltype.compare(0, 4, "CMYK")) {
    cmyk_as_rgb(img, range ? range : h.maxval, top);
  } else if (!range && h.maxval != top && !is_bilevel) {
    const double scale = static_cast<double>(top) / h.maxval;
    for (uint64 i = 0; i < img.size(); ++i) img.data[i] = static_cast<float>(std::floor(img.data[i] * scale + 0.5));
  }
  const unsigned int grey = note ? grey_channels(note->channels) : 0;
  if (!grey || img.spectrum <= grey) return;
  const uint64 plane = static_cast<uint64>(img.width) * img.height;
  Kelm<float> g(img.width, img.height, 1, grey);
  std::memcpy(g.data, img.data, plane * sizeof(float));
  if (grey == 2) std::memcpy(g.data + plane, img.data + (img.spectrum - 1) * plane, plane * sizeof(float));
  g.move_to(img);
}

// Reads the PAM images of the stream up to its end, each in the range of
// its file's depth (the notes are complete once the first byte arrives).
bool read_pam_images(std::FILE* f, const Read_request& request, const char* info, KelmList<float>& images) {
  const int first = std::fgetc(f);
  if (first == EOF || std::ungetc(first, f) == EOF) return false;
  const std::vector<Image_note> notes =
      request.is_graphicsmagick ? std::vector<Image_note>() : read_notes(info, false);
  formats::pam::Layout layout;
  // GraphicsMagick packs the samples of a bilevel image in bits.
  layout.packs_bilevel = request.is_graphicsmagick;
  layout.holds_image = true;
  for (unsigned int l = 0;; ++l) {
    const Image_note* const note = l < notes.size() && notes[l].depth ? &notes[l] : nullptr;
    layout.top = note ? range_of(note->depth) : 0;
    formats::pam::Header h;
    Kelm<float> img;
    const formats::pam::Status status = formats::pam::read_next(f, h, img, layout);
    if (status == formats::pam::pam_end) break;
    if (status != formats::pam::pam_ok) return false;
    as_file_values(img, h, layout.top, note);
    images.insert(Kelm<float>());
    img.move_to(images.back());
  }
  return images.width > 0;
}

}  // namespace

bool read_through_converter(const char* input, const Read_request& request, KelmList<float>& images,
                            std::string& reason, std::vector<std::string>* warnings) {
  reason.clear();
  if (warnings) warnings->clear();
  if (!converter(request.is_graphicsmagick, request.is_float).is_available()) return false;
  const Temporary_file info(".txt");
  Command_pipe pipe(read_command(input, request, info.name()), true);
  if (!pipe.stream()) return false;
  KelmList<float> res;
  const bool is_read = request.is_float ? read_float_images(pipe.stream(), info.name(), res)
                                        : read_pam_images(pipe.stream(), request, info.name(), res);
  char buffer[65536];
  while (is_read && std::fread(buffer, 1, sizeof(buffer), pipe.stream()) > 0) {
  }
  const int status = is_read ? pipe.close() : pipe.kill();
  const Program_report report = pipe.report();
  reason = report.reason(converter_reason);
  if (!is_read || status != 0) return false;
  if (warnings) *warnings = message_lines(report.errors, 8);
  res.move_to(images);
  return true;
}

std::string converter_reason(const std::string& errors) {
  std::string res;
  // ImageMagick ends a failed read with "no images defined `pam:-'".
  for (const std::string& line : text_lines(errors))
    if (line.find("no images defined") == std::string::npos) res = line;
  // A file of no format the converter knows: no reason of its own.
  return res.find("o decode delegate for this image format") == std::string::npos ? res : std::string();
}

bool load_through_converter(KelmList<float>& images, const char* filename, bool is_graphicsmagick, bool is_first_only,
                            std::vector<std::string>& warnings, std::string& ending) {
  check_readable(filename);
  const Staged_input input(filename, safe_suffix(filename).c_str());
  Read_request request;
  request.extension = safe_extension(filename);
  request.is_graphicsmagick = is_graphicsmagick;
  request.is_float = is_float_content(input.name());
  request.is_first_only = is_first_only;
  KelmList<float> res;
  std::string reason;
  std::vector<std::string> lines;
  const char* const label = is_graphicsmagick ? "gm" : "magick/convert";
  if (!(request.is_float && is_graphicsmagick) && read_through_converter(input.name(), request, res, reason, &lines)) {
    res.move_to(images);
    warnings.clear();
    for (const std::string& w : lines)
      warnings.push_back(std::string("File '") + filename + "', external command '" + label +
                         "': " + with_name(w, input.name(), filename));
    return true;
  }
  ending = program_failure(converter(is_graphicsmagick, request.is_float), label,
                           is_graphicsmagick ? "graphicsmagick" : "imagemagick",
                           with_name(reason, input.name(), filename));
  return false;
}

namespace {

// The native list format, the catch-all's last stage: the whole file, its
// images joined along z for one image.
bool read_native(KelmList<float>& images, const char* filename, bool is_first_only) {
  try {
    KelmList<float> res;
    if (is_first_only) {
      res.assign(1);
      res[0].load_kelm(filename, 'z', 0);
    } else {
      res.load_kelm(static_cast<std::FILE*>(nullptr), filename);
    }
    res.move_to(images);
    return true;
  } catch (const KelmException&) {
    return false;
  }
}

}  // namespace

Catch_all read_catch_all(const char* filename, bool is_first_only, KelmList<float>& images,
                         std::vector<std::string>& warnings, std::string& ending) {
  ending.clear();
  {
    Quiet_scope quiet;
    // The standard input is read once, into a file that every stage reads.
    std::unique_ptr<Staged_input> input;
    const char* name = filename;
    if (filename[0] == '-' && (!filename[1] || filename[1] == '.')) try {
        input.reset(new Staged_input(filename, safe_suffix(filename).c_str()));
        name = input->name();
      } catch (const KelmIOException&) {
      }
    KelmList<float> res;
    bool is_read = false;
    // The reason of ImageMagick when it said why, else of GraphicsMagick
    // when ImageMagick is missing: a format that ImageMagick does not know
    // is no image of a format GraphicsMagick alone knows.
    for (const bool is_graphicsmagick : {false, true}) {
      std::string end;
      try {
        is_read = load_through_converter(res, name, is_graphicsmagick, is_first_only, warnings, end);
      } catch (const KelmException&) {
      }
      if (is_read) break;
      if (is_graphicsmagick && converter(false).is_available()) continue;
      if (ending.empty() && end.find("': ") != std::string::npos) ending = end;
    }
    if (is_read || read_native(res, name, is_first_only)) {
      res.move_to(images);
      if (input)
        for (std::string& w : warnings) w = with_name(w, input->name(), filename);
      return Catch_all::done;
    }
    if (input) ending = with_name(ending, input->name(), filename);
  }
  try {
    Quiet_scope quiet;
    check_readable(filename);
  } catch (const KelmIOException&) {
    return Catch_all::cannot_open;
  }
  // The programs that would have read it are missing.
  if (!has_converter()) return Catch_all::no_converter;
  return ending.empty() ? Catch_all::unrecognized : Catch_all::failed;
}

}  // namespace external
}  // namespace kelm
}  // namespace kelm_library
