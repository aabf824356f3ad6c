// The format table: one row per file format, each written once, as data, in
// a file of its own under kelm/io/formats/ (png.cpp, bmp.cpp, ...). A row
// holds the extensions that choose its reader and its writer, the test that
// recognises its content, the reader of a float image and of a float list,
// the writers of an image and of a list for every pixel type but bool,
// flags, and the forms of the interpreter's output and input of the format.
// The loading and saving by name (Kelm<T>::load, Kelm<T>::save and their
// list forms), the format detection and the interpreter's input and output
// walk the rows; nothing else names a format or an extension.
//
// How a format adds itself:
//   1. In kelm/io/formats/<format>.cpp, write the adapters that call its
//      reader and writers with their fixed arguments, and one function that
//      returns its static row:
//        namespace kelm_library { namespace kelm { namespace formats {
//        namespace {
//        const char* const extensions[] = {"bmp", nullptr};
//        void read(Kelm<float>& img, const char* name) { img.load_bmp(nullptr, name); }
//        template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_bmp(nullptr, name); }
//        }
//        const Format& bmp_format() {
//          static const Format row = {"bmp", extensions, extensions, {{{0, 2, "BM"}}, {0, nullptr}},
//                                     &read, nullptr, KELM_FORMAT_WRITERS(write), {}, 0, nullptr,
//                                     output_plain, input_plain};
//          return row;
//        }
//        }}}
//   2. Declare that function below and add it to the list of
//      format_table.cpp. The list is explicit, in the order of the content
//      tests.
// A format that a later version of the library brings keeps its row with
// the flags read_later / write_later and no functions: every use of the row
// then fails with the library's "format is not available" error.
#pragma once

#include <string>
#include <type_traits>

#include "kelm/core/list.h"

namespace kelm_library {
namespace kelm {
namespace formats {

// Reader of a float image or list, called with no stream and the file name.
typedef void (*Image_reader)(Kelm<float>& image, const char* filename);
typedef void (*List_reader)(KelmList<float>& list, const char* filename);
// Writers, called with no stream and the file name.
template<typename T> using Image_writer = void (*)(const Kelm<T>& image, const char* filename);
template<typename T> using List_writer = void (*)(const KelmList<T>& list, const char* filename);

// One function for each pixel type that has writers (every type but bool);
// null where there is none.
template<template<typename> class F> struct By_type {
  F<unsigned char> u8;
  F<char> s8;
  F<unsigned short> u16;
  F<short> s16;
  F<unsigned int> u32;
  F<int> s32;
  F<uint64> u64;
  F<int64> s64;
  F<float> f32;
  F<double> f64;
};
#define KELM_FORMAT_WRITERS(f) \
  { &f<unsigned char>, &f<char>, &f<unsigned short>, &f<short>, &f<unsigned int>, &f<int>, \
    &f<kelm_library::uint64>, &f<kelm_library::int64>, &f<float>, &f<double> }

template<typename T, template<typename> class F> F<T> for_type(const By_type<F>& f) {
  if constexpr (std::is_same<T, unsigned char>::value) return f.u8;
  else if constexpr (std::is_same<T, char>::value) return f.s8;
  else if constexpr (std::is_same<T, unsigned short>::value) return f.u16;
  else if constexpr (std::is_same<T, short>::value) return f.s16;
  else if constexpr (std::is_same<T, unsigned int>::value) return f.u32;
  else if constexpr (std::is_same<T, int>::value) return f.s32;
  else if constexpr (std::is_same<T, uint64>::value) return f.u64;
  else if constexpr (std::is_same<T, int64>::value) return f.s64;
  else if constexpr (std::is_same<T, float>::value) return f.f32;
  else if constexpr (std::is_same<T, double>::value) return f.f64;
  else return nullptr;
}

// Bytes that identify a format: size bytes at offset of the first 512 bytes
// of a file.
struct Magic {
  unsigned int offset, size;
  const char* bytes;
};

// How a format's content is recognised: one of two magic byte strings, or a
// text header whose first line (after comment lines beginning with '#') is
// exactly two bytes, text_first and one of text_seconds.
struct Content_test {
  Magic magic[2];
  char text_first;
  const char* text_seconds;
};

// What a file that an outside program wrote for a format must look like, and
// how the converters name the format. A row's list holds one entry for all
// of its extensions; the catch-all's holds one per extension it knows. A
// list ends with an entry whose title is null.
struct Output_check {
  const char* extension;  // the extension it applies to; null: every extension of the row
  const char* title;      // the format's name in messages
  const char* coder;      // the converters' word for the format (the same for every extension)
  Magic signature[2];     // the file begins with one of the two (size 0: no signature)
  Magic also;             // and holds these bytes too (size 0: nothing more)
  const char* package;    // the Debian package that brings ImageMagick's coder, or null
  bool holds_floats;      // floating values, passed on as they are
  unsigned int traits = 0;  // Output_traits: what the converters are told of the format
};

// What the converters are told when they write (read) a format.
enum Output_traits : unsigned int {
  keeps_16_bits = 1,  // 16-bit values handed on when the image holds values above 255 (else 8 bits)
  takes_quality = 2,  // a lossy format: the writer's quality is handed on (lossless ones keep their default)
  // ImageMagick's coder writes the rows top first under a bottom-left
  // origin and reads rows as stored: written with -orient TopLeft, read
  // with -auto-orient.
  orients = 4,
  animates = 8,     // frames of an animation, read laid whole on their canvas (-coalesce)
  first_image = 16, // the first image is the picture, the others its parts (PSD's layers): read alone
  eight_bits = 32,  // samples of 8 bits at most: read through PAM of 8 bits (else 16)
};

enum Format_flags : unsigned int {
  reads_lists = 1,       // the list loader reads a whole list through read_list
  writes_lists = 2,      // the list saver writes a whole list through write_list
  read_later = 4,        // reading comes in a later version: not available yet
  write_later = 8,       // writing comes in a later version: not available yet
  object3d = 16,         // 3D objects, not images
  catch_all = 32,        // the reader and writer of the names that no other row takes
  interpreter_only = 64, // read and written by the interpreter alone: the loaders and savers by name pass the row over
  lists_by_content = 128,  // content of the format, whatever the name, is read by read_list
  // The extension's reader before any content test, and its reason when
  // no reader takes the file (camera raw files hold TIFF content whose
  // first image is a thumbnail).
  extension_first = 256,
};

// How the interpreter's output command writes a format: which options it
// reads, what it prints, and whether several images go into one file or one
// numbered file each (nuxa/commands/output.cpp holds one way per form).
enum Output_form : unsigned char {
  output_plain,     // no options; one image by Kelm<float>::save, several by KelmList<float>::save
  output_object3d,  // Kelm3d buffers as meshes, no options, one numbered file each when several
  output_typed,     // a pixel type (a word alone or before ','), each image by Kelm<T>::save, numbered
  output_raw,       // a pixel type (a word alone), each image by Kelm<T>::save_raw, numbered
  output_tiff,      // pixel type, compression, page mode and big-TIFF flag
  output_gif,       // frame rate and loops: several images at a rate make one animation
  output_quality,   // a quality, each image by its writer, numbered
  output_header,    // a file whose header is imitated, each image by its writer, numbered
  output_chroma,    // a chroma subsampling, all images in one file
  output_native,    // a pixel type, the whole list in one file
  output_named,     // a pixel type, the whole list and the images' names in one file
  output_video,     // frame rate and codec, all images in one file
};

// How the interpreter's input command reads a format and its options
// (nuxa/commands/input_files.cpp holds one way per form).
enum Input_form : unsigned char {
  input_plain,       // no options; KelmList<float>::load, a named list split off
  input_object3d,    // a mesh as one Kelm3d buffer, no options
  input_native,      // the whole native list, options ignored
  input_native_box,  // a native list, or with options images and a box of them
  input_named,       // a named list, its names given to the images
  input_video,       // frames of a video by first, last and step
  input_raw,         // raw values of given sizes, offset and pixel type
  input_yuv,         // YUV frames of a given size and chroma subsampling
  input_tiff,        // TIFF frames by first, last and step
  input_commands,    // custom command definitions, no image
};

struct Format {
  const char* name;                     // the format's word, answer of kelm::ftype for its content
  const char* const* read_extensions;   // extensions that choose the reader (null-terminated; "" is a name
  const char* const* write_extensions;  // without extension), or null
  Content_test content;                 // no magic, no text header: not recognised by content
  Image_reader read;
  List_reader read_list;
  By_type<Image_writer> write;
  By_type<List_writer> write_list;
  unsigned int flags;
  const Output_check* output;  // the check of what outside programs write for the format, or null
  Output_form output_form;     // the interpreter's output and input of the format
  Input_form input_form;
  // Is a file that the extension's reader refused one of this format, so
  // that its refusal is the error (null: always)? False leaves the file to
  // the catch-all, as a file of an extension that no row takes.
  bool (*claims)(const char* filename) = nullptr;
};

// The rows, in the order of the content tests; the table ends with a null.
const Format* const* format_table();

// Does extension equal word as a whole, the letters A to Z of the extension
// taken as their lower-case forms?
bool is_extension(const char* extension, const char* word);
bool has_extension(const char* const* words, const char* extension);

// The row whose reader (writer) the extension chooses, or null. The
// catch-all row takes no extension here.
const Format* find_reader(const char* extension);
const Format* find_writer(const char* extension);
// The row of the interpreter's input (output) of a file of the extension:
// the reader's (writer's) row, else the other direction's, else the
// catch-all.
const Format& find_input(const char* extension);
const Format& find_output(const char* extension);
// The row named by word (the answer of kelm::ftype), or null.
const Format* find_named(const char* word);
// The row of the names no other row takes.
const Format& catch_all_format();

// How what an outside program writes under a name of extension ext is
// checked: the entry of the writer's row (or of the catch-all's list), else
// the extension itself as the coder and its upper-case form as the title,
// with no signature.
struct Output_format {
  std::string title, coder;
  const Output_check* check;  // null: no entry
};
Output_format output_format(const char* extension);
// Does the file begin with the signature of check (true when it has none)?
bool has_signature(const char* filename, const Output_check* check);

// Does the converters' format of the extension write more than one file
// (the page and its pictures of HTML, the cache of MPC)? Such a format is
// refused before anything is written: only one file would reach its place.
bool writes_several_files(const char* extension);

// What a writer says when it gives a file 16-bit samples because a value
// is above 255 (PNG and PNM, and TIFF without a pixel type), after the name
// of what it writes: "has pixel values above 255 (up to <largest>), saved
// with 16-bit samples in file '<file>'."
std::string sixteen_bit_samples(double largest, const char* file);

// Is the file, by its extension or its leading bytes, of one of the formats
// that the catch-all lists as its converters' (WebP, TGA, PSD, ...)? Such a
// file names the missing converters when neither is installed.
bool is_converter_file(const char* filename);

// How ffmpeg writes a video of an extension: its muxer and the codec used
// when none is asked for, one that the same ffmpeg reads back, and the
// codec used instead for a rate that the first cannot code (null: none).
// Null for an extension that no row of the video list holds, or that cannot
// be written.
struct Video_container {
  const char* extension;
  const char* muxer;
  const char* codec;
  const char* any_rate_codec;
};
const Video_container* video_container(const char* extension);

// The extension of a file name, as the loading and saving by name take it:
// the text after the last '.' of the whole name (a '.' in a folder name
// counts), empty when the name holds no '.' or ends with one.
const char* extension_of(const char* filename);

// Each format's row (kelm/io/formats/<format>.cpp).
const Format& off_format();
const Format& inrimage_format();
const Format& pandore_format();
const Format& dicom_format();
const Format& bmp_format();
const Format& gif_format();
const Format& tiff_format();
const Format& png_format();
const Format& jpeg_format();
const Format& pnm_format();
const Format& pfm_format();
const Format& pnk_format();
const Format& ascii_format();
const Format& dlm_format();
const Format& cpp_format();
const Format& rgb_format();
const Format& rgba_format();
const Format& exr_format();
const Format& camera_raw_format();
const Format& analyze_format();
const Format& parrec_format();
const Format& minc_format();
const Format& native_format();
const Format& native_compressed_format();
const Format& unnamed_format();
const Format& named_list_format();
const Format& command_file_format();
const Format& raw_format();
const Format& gzip_format();
const Format& yuv_format();
const Format& video_format();
const Format& ogv_format();
const Format& other_format();

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
