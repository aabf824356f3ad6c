// The outside converters, ImageMagick and GraphicsMagick, as the catch-all
// reader and writer (and the JPEG and TIFF rows) run them: their commands,
// the formats they list, the conversion of an intermediate into a named
// file, the reading of a file handed over uncompressed, and the test of the
// files whose floating values go through ImageMagick's build for them.
#pragma once

#include <string>
#include <vector>

#include "kelm/core/list.h"
#include "kelm/io/external.h"
#include "kelm/io/process.h"

namespace kelm_library {
namespace kelm {
namespace external {

// The programs as the command lines below name them: ImageMagick's
// converter (its build for floating values when wants_floats and that is
// installed), or GraphicsMagick with its word convert.
Command converter(bool is_graphicsmagick, bool wants_floats = false);
// Is ImageMagick or GraphicsMagick installed?
bool has_converter();
// How a failure message ends when neither converter is installed (after
// "Failed to save file '%s'" or load), and the reason of a reader through
// the converters then.
#define KELM_CONVERTERS_MISSING \
  ": external commands 'magick/convert' and 'gm' are not installed (Debian packages imagemagick and graphicsmagick)."
#define KELM_NO_CONVERTER "Failed to load file '%s'" KELM_CONVERTERS_MISSING

// Can the converter write (read) the format it calls coder? Taken from the
// program's own list of formats, asked once per program; true when the
// program gives no list (it failed, and its failure says why).
bool can_write(const Command& converter, const std::string& coder);
bool can_read(const Command& converter, const std::string& coder);

// How a conversion into a named file ended.
enum class Conversion {
  done,          // the target holds the converted file
  failed,        // the program is missing, failed, or wrote nothing
  cannot_write,  // the program has no writer of the target's format
  wrong_format,  // what it wrote is not of that format (removed, unused)
};

// What a reading through a converter asks.
struct Read_request {
  // The user's extension: the words its format asks (a PDF's density, a
  // TGA's origin, the frames of an animation laid on their canvas).
  std::string extension;
  bool is_graphicsmagick = false;
  // Floating values, read as they are through ImageMagick's build for them
  // (GraphicsMagick, which would clip them, is not asked).
  bool is_float = false;
  // The first image of the file only, else every image (a list, each of its
  // own size), but for a format whose first image is the picture and the
  // others its parts (PSD's layers).
  bool is_first_only = false;
};

// Reads the images of input (a file of the private folder, such as a
// Staged_input) through a converter, into images (changed only on success):
// the samples handed over uncompressed, as PAM of 16 bits (values of a file
// of 8 bits or less then given in 0..255, of more in 0..65535; grey kept
// grey, alpha kept, CMYK made RGB), or as 32-bit floats when is_float.
// False, with the program's last error line in reason, when the program is
// missing or failed; on success, warnings (when given) receives the lines
// the program wrote on its standard error (its warnings on the file, such
// as a JPEG cut short).
bool read_through_converter(const char* input, const Read_request& request, KelmList<float>& images,
                            std::string& reason, std::vector<std::string>* warnings = nullptr);

// The reason among a converter's messages: the last line but ImageMagick's
// closing "no images defined"; empty when that line says the converter
// knows no format of the file ("no decode delegate").
std::string converter_reason(const std::string& errors);

// A converter loader: the file, as a link in the private folder, read by
// read_through_converter (its floating values as they are). What the
// converter said of the file it read goes to warnings, each line as
// "File '<name>', external command '<program>': <line>" with the user's
// file name. False, with the end of the failure message in ending (see
// program_failure: the program missing, or its reason with the user's file
// name), when the converter does not read it. Raises the KelmIOException
// of kelm::fopen when the file cannot be opened.
bool load_through_converter(KelmList<float>& images, const char* filename, bool is_graphicsmagick, bool is_first_only,
                            std::vector<std::string>& warnings, std::string& ending);

// How the catch-all reader ended.
enum class Catch_all {
  done,
  cannot_open,   // the file cannot be opened
  no_converter,  // neither converter is installed
  failed,        // a converter said why it failed: the end of the message in ending
  unrecognized,  // no stage read it, none said why
};

// The catch-all reader, quiet throughout: ImageMagick, GraphicsMagick, then
// the native list format (its images joined along z when is_first_only),
// the standard input read once into a file of the private folder that
// every stage reads. images and warnings are changed only when done; ending
// holds ImageMagick's reason (GraphicsMagick's when ImageMagick is
// missing) when the result is failed.
Catch_all read_catch_all(const char* filename, bool is_first_only, KelmList<float>& images,
                         std::vector<std::string>& warnings, std::string& ending);

// What a writer asks of a converter beyond the format of the name.
struct Write_request {
  unsigned int quality = 100;          // handed on to lossy formats only, at least 1
  const char* compression = nullptr;   // the converters' -compress word, null: the format's default
  bool is_float = false;               // 32-bit floating-point samples
  unsigned int bits = 0;               // 8 or 16 bits per sample; 0: by the values and the format
};

// The most bits per value that the format of target's extension keeps: 32
// for floating values (OpenEXR), else 16 or 8.
unsigned int kept_bits(const char* target);

// Has the converter read the intermediate given by source (its words, the
// last one the file with its coder, such as "pam:...") and write a file of
// the format that target's extension names, with the words the format and
// request ask, and puts it in target's place once its leading bytes show
// that format. Target is untouched unless the result is done; the
// program's last error line, with the private names replaced by target,
// goes to reason.
Conversion convert_file(const Command& converter, const std::vector<std::string>& source, const Write_request& request,
                        const char* target, std::string& reason);

// Is the file one of floating values, by its leading bytes: OpenEXR,
// Radiance RGBE, FITS of BITPIX -32 or -64, ImageMagick's MIFF of
// floating-point samples, or a TIFF whose first image has floating-point
// samples (SampleFormat 3)?
bool is_float_content(const char* filename);

// The end of a refusal message for the format of target's extension:
// "<title> files" and, when ImageMagick's coder comes with a Debian package
// (and is_imagemagick), " (its coder comes with Debian package <name>)".
std::string refused_format(const char* target, bool is_imagemagick);

}  // namespace external
}  // namespace kelm
}  // namespace kelm_library
