// What the readers and writers through outside programs share: the
// extensions that name their temporary files, the copy of an input file in
// the private folder that a converter reads instead of the user's name, the
// output of a program put in its target's place only when the program
// succeeded, and the programs' command lines (ImageMagick, GraphicsMagick,
// gzip, gunzip, ffmpeg, dcraw). No name reaches a program through a shell.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "kelm/io/process.h"
#include "kelm/io/temporary.h"

namespace kelm_library {
namespace kelm {
namespace external {

// The extension of the last path component of filename (the text after its
// last '.') when it is 1 to 15 ASCII letters and digits, else the empty
// text. Only such an extension goes into a temporary name, which therefore
// never points outside the private folder.
std::string safe_extension(const char* filename);
// "." and the safe extension, or the empty text.
std::string safe_suffix(const char* filename);

// The extension and the body of the last path component of filename: the
// text after its last '.', and the whole name less '.' and that text (the
// whole name when the component holds no '.').
std::string component_extension(const char* filename);
std::string component_body(const char* filename);

// Is path a file that a program has written: a regular file of one byte or
// more?
bool has_output(const char* path);

// Copies the file source into target, through a temporary file beside the
// target renamed over it once complete ("-" and "-.ext": the standard
// output). Raises the KelmIOException of the writing.
void publish(const char* source, const char* target);

// publish() for the output of a program; true, for the callers' conditions.
// A target that cannot be written raises the KelmIOException of the
// writing, with the target's name and the system's reason: the program did
// its part.
bool publish_result(const char* output, const char* target);
// The same for an output that is no longer needed: renamed over the target
// (absent, or a regular file that may be written) when both are on one file
// system, with the target's mode (a new file's for a new target), else
// copied.
bool move_result(const char* output, const char* target);

// Raises the KelmIOException of kelm::fopen when filename cannot be opened
// for reading ("-" and "-.ext" are the standard input, which is always
// there).
void check_readable(const char* filename);

// A converter's view of an input file: a symbolic link to it (or, when no
// link can be made, and for the standard input, a copy) in the private
// folder, named by 8 random characters and suffix. A converter that is
// handed this name reads the file, whatever prefixes, brackets or '@' the
// user's name holds. Removed with the object.
class Staged_input {
 public:
  Staged_input(const char* filename, const char* suffix);
  const char* name() const { return file_.name(); }

 private:
  Temporary_file file_;
};

// The programs as the command lines below name them: ImageMagick's
// converter (its build for floating values when wants_floats and that is
// installed), or GraphicsMagick with its word convert.
Command converter(bool is_graphicsmagick, bool wants_floats = false);
// Is ImageMagick or GraphicsMagick installed?
bool has_converter();
// The reason of a reader through the converters when neither is installed.
#define KELM_NO_CONVERTER "Failed to load file '%s': external commands 'magick/convert' and 'gm' are not installed " \
                          "(Debian packages imagemagick and graphicsmagick)."

// Can the converter write (read) the format it calls coder? Taken from the
// program's own list of formats, asked once per program.
bool can_write(const Command& converter, const std::string& coder);
bool can_read(const Command& converter, const std::string& coder);

// How a conversion into a named file ended.
enum class Conversion {
  done,          // the target holds the converted file
  failed,        // the program is missing, failed, or wrote nothing
  cannot_write,  // the program has no writer of the target's format
  wrong_format,  // what it wrote is not of that format (removed, unused)
};

// Runs command, its standard output written to the file output (created or
// cut to length 0); true when the program ran, ended with status 0 and wrote
// one byte or more. The last line of its standard error goes to reason when
// that is given.
bool run_into(const Command& command, const char* output, std::string* reason = nullptr);

// Reads the first image that command writes on its standard output as PNM
// (binary or text, 8 or 16 bits) into img; the rest of the output is read
// and dropped. True when an image was read and the program ended with
// status 0; img is changed only then. The last line of the program's
// standard error goes to reason when that is given.
bool read_pnm_output(const Command& command, Kelm<float>& img, std::string* reason = nullptr);

// Reads the first image of input (a file of the private folder, such as a
// Staged_input) through a converter, into img (changed only on success):
// the samples handed over uncompressed, as PAM of the depth the converter
// read (values of 8 bits or less scaled to 0..255, of more to 0..65535;
// grey kept grey, alpha kept, CMYK made RGB), or as 32-bit floats with
// alpha when is_float (the HDRI build of ImageMagick; GraphicsMagick, which
// would clip them, is not asked). extension is the user's, for the words a
// format asks (a PDF's density, a TGA's origin). False, with the program's
// last error line in reason, when the program is missing or failed; on
// success, warnings (when given) receives the lines the program wrote on
// its standard error (its warnings on the file, such as a JPEG cut short).
bool read_through_converter(const char* input, const std::string& extension, bool is_graphicsmagick, bool is_float,
                            Kelm<float>& img, std::string& reason, std::vector<std::string>* warnings = nullptr);

// The lines of a program's messages that hold more than white space, each as
// last_line gives it, the same line once, at most count of them.
std::vector<std::string> message_lines(const std::string& text, std::size_t count);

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

// How the message of a failure through a program ends, after "Failed to
// save file '%s'" (or load): ": external command 'X' is not installed
// (Debian package Y)." when program cannot be started, " with external
// command 'X': <reason>" (a final '.' added when it has none) when the
// program said why, else " with external command 'X'.". label is the name
// messages give the program, package the Debian package that brings it.
std::string program_failure(const Command& program, const char* label, const char* package,
                            const std::string& reason);
// The same for the two converters, which the catch-all tries in turn.
std::string converters_missing();  // ": external commands 'magick/convert' and 'gm' are not installed (...)."

// reason with every occurrence of private (a name of the private folder)
// replaced by shown.
std::string with_name(std::string reason, const std::string& private_name, const char* shown);

// Does the file output begin with the signature of the format that target's
// extension names (true for a format without one)?
bool has_format_of(const char* output, const char* target);

// Is the file one of floating values: OpenEXR, by its leading bytes, or a
// TIFF whose first image has floating-point samples (SampleFormat 3)?
bool is_float_content(const char* filename);

// The end of a refusal message for the format of target's extension:
// "<title> files" and, when ImageMagick's coder comes with a Debian package
// (and is_imagemagick), " (its coder comes with Debian package <name>)".
std::string refused_format(const char* target, bool is_imagemagick);

// Compresses source with gzip and puts the result in target's place; false,
// with target untouched, when gzip could not run, failed or wrote nothing.
bool gzip_file(const char* source, const char* target);

// The most bytes that a file can hold for the library to load it: what the
// memory check of the readers lets through (kelm::fits_in_memory).
uint64 loadable_bytes();

// How a decompression ended.
enum class Decompression {
  done,
  failed,     // gzip could not run or failed (its last error line in reason)
  too_large,  // the output grew past the bound: gzip was stopped there
};

// Decompresses filename with gzip -d (the gunzip of the messages) into
// output, gzip stopped once it wrote more than bound bytes.
Decompression gunzip_file(const char* filename, const char* output, uint64 bound, std::string& reason);

// The names of a gzip-compressed target and of the files its writer makes
// in a private folder. The file inside is named as the target's last
// component less ".gz", its inner extension kept (".kelm" added when it has
// none), or "image" and that extension when the component cannot name a
// file; each other file that the writer makes beside it (the data file of
// an Analyze pair, numbered files) is compressed into the target's folder,
// under its own name with the base of the target and ".gz".
struct Gzip_names {
  std::string inner;        // the name in the folder
  std::string base;         // the inner name less its extension
  std::string folder;       // the target's folder ("" or ending in '/')
  std::string target_base;  // the target less ".gz" and the inner extension
  std::string gz;           // the ".gz" of the target as written, or empty
};
Gzip_names gzip_names(const char* target);

// Compresses every file of folder into its place (inner into target, each
// other into the target's folder), all compressed before any is put in
// place; false, with no target written, when gzip could not run or failed.
bool gzip_folder(const char* folder, const Gzip_names& names, const char* target);

// The compressed companion of a pair file named inner_extension ("hdr" and
// "img", in any case): the target's base, the other extension and ".gz";
// the empty text for any other file.
std::string gzip_companion(const Gzip_names& names, std::string& companion_inner);

// The name of frame n (counted from 1) of a sequence in folder:
// "<folder>/frame_%06u.<extension>".
std::string frame_name(const char* folder, unsigned int n, const char* extension);

// What ffmpeg's encoder of codec takes, from `ffmpeg -h encoder=codec`
// (asked once per codec): the frame rates it can code (empty: any), and
// whether one of its pixel formats holds 16 bits per value. Nothing when
// ffmpeg cannot tell.
struct Encoder_info {
  std::vector<unsigned int> rates;  // the whole rates of its list (n/1)
  bool has_rate_list = false;
  bool keeps_16_bits = false;
};
Encoder_info encoder_info(const char* codec);

// ffmpeg's reason among the error lines it printed: the last line that one
// of its components tagged "[name @ 0x...] ", without the tag (the untagged
// lines after it only say which stage stopped), else its last line.
std::string ffmpeg_reason(const std::string& errors);

// Has ffmpeg encode the frames frame_000001.ppm, ... of folder at fps frames
// per second with codec and bitrate kbit/s into a video of the container
// muxer, one frame of the video per frame given, and puts it in target's
// place. False, with target untouched, when ffmpeg could not run, failed or
// wrote nothing; reason then holds ffmpeg's reason (empty when it gave
// none).
bool encode_video(const char* folder, unsigned int fps, const char* muxer, const char* codec, unsigned int bitrate,
                  const char* target, std::string& reason);

// Has ffmpeg write every frame of the video filename into folder as
// frame_000001.ppm, ...; false when ffmpeg could not run or failed, with
// its reason.
bool decode_video(const char* filename, const char* folder, std::string& reason);

// Has ImageMagick join frames (names with their coder, such as "png:...")
// into an animation with delay hundredths of a second per frame and loops
// loops, of the format that target's extension names, and puts it in
// target's place. False, with target untouched, when the program could not
// run, failed or wrote nothing.
bool make_animation(const std::vector<std::string>& frames, unsigned int delay, unsigned int loops,
                    const char* target);

// Has ImageMagick (or GraphicsMagick) write every frame of the GIF file
// filename as PNG: ImageMagick base.png for one frame and base-0.png, ... for
// several, GraphicsMagick base.png.0, .... False when the file cannot be
// read or the program could not run or failed.
bool split_gif(const char* filename, bool is_graphicsmagick, const char* base);

// The frames of a GIF file as its blocks give them, walked without decoding
// a pixel: the canvas, the count of frames and their pixels, and what
// splitting them through a converter takes in memory, at its most: the
// converter holds each frame as read and as laid on the canvas (8 bytes a
// pixel and some 32 KiB of records each), then the library reads the
// frames at the canvas size (4 floats a pixel at most). What the file's
// bytes do not reach is not counted.
struct Gif_frames {
  unsigned int width = 0, height = 0;  // the canvas
  uint64 count = 0;                    // frames
  uint64 memory = 0;                   // bytes at most, saturated
};
Gif_frames gif_frames(const char* filename);

// Does codec consist of ASCII letters, digits and '_' only (one or more)?
bool is_codec_word(const char* codec);

}  // namespace external
}  // namespace kelm
}  // namespace kelm_library
