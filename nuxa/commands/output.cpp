// output: the selected images written to a file, the way of writing chosen
// by the form of the format table's row of the extension (or of a forced
// format): the options it reads (a pixel type, a compression, a quality, a
// frame rate, ...), its message, and whether several images go into one
// file or into numbered files. Native lists, named lists, raw values, source
// arrays, Pandore and TIFF files take a pixel type; TIFF a compression word
// and a multi-page flag, GIF a frame rate and loops, JPEG a quality, MINC2 a
// header file and videos a frame rate; 3D objects are written as OFF meshes,
// several images as one YUV video; every other format goes through the
// library's saving by name. A compressed name (".gz") is written the way of
// the format inside it, then compressed.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <string>
#include <vector>

#include "kelm/core/convert.h"
#include "kelm/core/files.h"
#include "kelm/io/dispatch.h"
#include "kelm/io/external.h"
#include "kelm/io/formats/gzip_program.h"
#include "kelm/io/formats/format.h"
#include "kelm/io/nxz.h"
#include "kelm/io/output_file.h"
#include "kelm/io/temporary.h"
#include "kelm/io/tool_paths.h"
#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

using namespace kelm_library;
namespace formats = kelm_library::kelm::formats;

namespace nuxa_commands {

namespace {

const char* const pixel_type_words[] = {"uchar", "unsigned char", "char",           "ushort", "unsigned short",
                                        "short", "uint",          "unsigned int",   "int",    "uint64",
                                        "unsigned int64",         "int64",          "float",  "double"};

bool is_pixel_type_word(const std::string& word) {
  for (const char* const w : pixel_type_words)
    if (word == w) return true;
  return false;
}

// Calls write with a value of the pixel type named by word (an accepted word).
template<typename F> void with_pixel_type(const std::string& word, F write) {
  if (word == "uchar" || word == "unsigned char") write(static_cast<unsigned char>(0));
  else if (word == "char") write(static_cast<char>(0));
  else if (word == "ushort" || word == "unsigned short") write(static_cast<unsigned short>(0));
  else if (word == "short") write(static_cast<short>(0));
  else if (word == "uint" || word == "unsigned int") write(static_cast<unsigned int>(0));
  else if (word == "int") write(static_cast<int>(0));
  else if (word == "uint64" || word == "unsigned int64") write(static_cast<uint64>(0));
  else if (word == "int64") write(static_cast<int64>(0));
  else if (word == "double") write(static_cast<double>(0));
  else write(static_cast<float>(0));
}

std::string numbered_name(const std::string& name, unsigned int number) {
  return formats::numbered_name(name.c_str(), static_cast<int>(number), 6);
}

// The pixel type of options that are a type word alone ("%255[a-z64]%c"
// reading one field), else "float".
std::string type_alone(const char* options) {
  char word[256] = {}, end = 0;
  if (kelm::locked_sscanf(options, "%255[a-z64]%c", word, &end) == 1) return word;
  return "float";
}

// The pixel type of the source-array forms: a word alone or before a ','.
std::string type_first(const char* options) {
  char word[256] = {}, end = 0;
  const int n = kelm::locked_sscanf(options, "%255[a-z64]%c", word, &end);
  if (n == 1 || (n == 2 && end == ',')) return word;
  return *options ? std::string(options) : "float";
}

// Copies the bytes of file source to destination, through a temporary file
// beside the destination.
bool copy_file(const char* source, const char* destination) {
  std::FILE* const in = std::fopen(source, "rb");
  if (!in) return false;
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{in};
  kelm::Output_file out(nullptr, destination, "wb");
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), in)) > 0) kelm::fwrite(buffer, n, out.stream());
  out.commit();
  return true;
}

// One output: the selected images and their names, the name given, the
// file the writers write (for a forced format, a file of the given name's
// stem and the forced extension in a private temporary folder, copied to
// the given name at the end: formats that name their contents after the
// file, as source arrays do, see the user's name), the options, and the
// row of the format.
// The name of a forced format's file in the private folder: the last
// component of the given name without its extension (the whole component
// when that leaves nothing), cut to a length any file system takes.
std::string forced_stem(const std::string& filename) {
  const std::size_t slash = filename.find_last_of('/');
  std::string stem = slash == std::string::npos ? filename : filename.substr(slash + 1);
  const std::size_t dot = stem.find_last_of('.');
  if (dot != std::string::npos && dot > 0) stem.erase(dot);
  if (stem.empty() || stem == "." || stem == "..") stem = "image";
  return stem.substr(0, 200);
}

class Output_job {
 public:
  explicit Output_job(Command& c);
  ~Output_job();

  // Fails when the library has no writer of the format yet.
  void check_available();
  // Takes the selected images (shared) and their names.
  void select();
  // Warns of the empty images of the selection.
  void warn_empty();
  // The written file(s) copied to the given name(s) when a format was
  // forced, and the standard output flushed.
  void finish();

  // The file of image l: the target when one image is written, else its
  // numbered name.
  std::string file_of(unsigned int l) const { return list.width == 1 ? target : numbered_name(target, l); }
  // A writer's message with the private folder's names in it replaced by
  // the user's.
  std::string named(std::string message) const;
  // The size part of a message about one image.
  std::string one_image() const;
  void fail_if_empty();

  Command& c;
  Images list;
  Texts names;
  // ext: the extension of the name, in messages; written_ext: that of the
  // file the writers write (the format inside a compressed file).
  std::string filename, target, ext, written_ext;
  std::string shown_name;
  const char* options;
  const formats::Format* row;

 private:
  char options_[256] = {};
  bool is_stdout_ = false;
  std::unique_ptr<kelm::Temporary_folder> temporary_;
  std::unique_ptr<kelm::external::Gzip_names> gzip_;
};

Output_job::Output_job(Command& command) : c(command) {
  const std::string argument(c.argument(false));
  c.consume();
  // Forms: "ext:name,options", "name,options", or the whole argument a name.
  char forced[12] = {}, name_buffer[4096] = {};
  bool is_forced = false;
  const int n_forced =
      kelm::locked_sscanf(argument.c_str(), "%11[a-zA-Z]:%4095[^,],%255s", forced, name_buffer, options_);
  if (n_forced >= 2 && std::strlen(forced) >= 2) {
    is_forced = true;
  } else {
    *forced = *name_buffer = *options_ = 0;
    if (kelm::locked_sscanf(argument.c_str(), "%4095[^,],%255s", name_buffer, options_) != 2) {
      *options_ = 0;
      std::strncpy(name_buffer, argument.c_str(), sizeof(name_buffer) - 1);
      name_buffer[sizeof(name_buffer) - 1] = 0;
    }
  }
  nuxa::decode_escape_codes(name_buffer);
  nuxa::decode_escape_codes(options_);
  filename = name_buffer;
  options = options_;
  is_stdout_ = formats::is_standard_stream(filename.c_str());
  if (is_forced) {
    if (is_stdout_) filename = std::string("-.") + forced;
    else temporary_.reset(new kelm::Temporary_folder());
  }
  target = temporary_ ? std::string(temporary_->name()) + "/" + forced_stem(filename) + "." + forced : filename;
  // The extension of the last path component.
  const std::size_t slash = target.find_last_of('/'), dot = target.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    ext = formats::lower_case(target.c_str() + dot + 1);
  written_ext = ext;
  // A compressed file: written the way of the format inside (its options,
  // names, pixel type, pages) into a private folder, then each file made
  // there compressed into its place.
  if (!is_forced && ext == "gz") {
    gzip_.reset(new kelm::external::Gzip_names(kelm::external::gzip_names(filename.c_str())));
    temporary_.reset(new kelm::Temporary_folder());
    target = std::string(temporary_->name()) + "/" + gzip_->inner;
    written_ext = formats::lower_case(gzip_->inner.c_str() + gzip_->base.size() + 1);
  }
  row = &formats::find_output(written_ext.c_str());
  shown_name = c.shown(filename.c_str());
}

Output_job::~Output_job() = default;

void Output_job::check_available() {
  const formats::Format* const writer = formats::find_writer(written_ext.c_str());
  const formats::Format& used =
      writer && !(writer->flags & formats::interpreter_only) ? *writer : formats::catch_all_format();
  if (used.flags & formats::write_later)
    c.error("Command 'output': File '%s', format '%s' is not available.", shown_name.c_str(), written_ext.c_str());
}

void Output_job::select() {
  c.check_selection();
  const unsigned int n = c.selected_count();
  list.assign(n);
  names.assign(n);
  for (unsigned int l = 0; l < n; ++l) {
    const Image& img = c.selected(l);
    list[l].assign(img.data, img.width, img.height, img.depth, img.spectrum, true);
    names[l] = c.image_names[c.selection[l]];
  }
}

void Output_job::warn_empty() {
  if (!c.are_messages_on()) return;
  const unsigned int n = list.width;
  Selection empties(1, n, 1, 1);
  unsigned int count = 0;
  for (unsigned int l = 0; l < n; ++l)
    if (list[l].is_empty()) empties[count++] = c.selection[l];
  if (!count) return;
  empties.height = count;
  Text empty_label;
  c.interpreter.format_selection(empties, c.image_names, 1, empty_label);
  c.interpreter.warn(c.images, nullptr, false, "Command 'output': Image%s %s empty.", empty_label.data,
                     count == 1 ? "is" : "are");
}

void Output_job::finish() {
  if (gzip_) {
    std::string reason;
    if (!kelm::external::gzip_folder(temporary_->name(), *gzip_, filename.c_str(), reason))
      c.error("Command 'output': Failed to save file '%s'%s", shown_name.c_str(),
              kelm::external::program_failure(kelm::Command(kelm::gzip_path()), "gzip", "gzip", reason).c_str());
    temporary_->remove();
  } else if (temporary_) {
    // The numbered files the writer made of several images, else the one
    // file.
    if (list.width > 1 && kelm::is_readable(numbered_name(target, 0).c_str())) {
      for (unsigned int l = 0; l < list.width; ++l)
        if (!copy_file(numbered_name(target, l).c_str(), numbered_name(filename, l).c_str())) break;
    } else {
      copy_file(target.c_str(), filename.c_str());
    }
    temporary_->remove();
  }
  if (is_stdout_) std::fflush(stdout);
}

std::string Output_job::named(std::string message) const {
  if (!temporary_) return message;
  using kelm::external::with_name;
  // The numbered files of several images, by the names finish() gives them
  // (a compressed one: the target's base, the number and ".gz").
  if (list.width > 1)
    for (unsigned int l = 0; l < list.width; ++l) {
      const std::string numbered = numbered_name(target, l);
      const std::string file = numbered.substr(std::strlen(temporary_->name()) + 1);
      const std::string shown =
          !gzip_ ? numbered_name(filename, l) : gzip_->target_base + file.substr(gzip_->base.size()) + gzip_->gz;
      message = with_name(message, numbered, shown.c_str());
    }
  message = with_name(message, target, filename.c_str());
  const std::size_t slash = filename.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : filename.substr(0, slash + 1);
  return with_name(message, std::string(temporary_->name()) + "/", folder.c_str());
}

std::string Output_job::one_image() const {
  if (list.width != 1) return std::string();
  char text[96];
  std::snprintf(text, sizeof(text), " (1 image %dx%dx%dx%d)", static_cast<int>(list[0].width),
                static_cast<int>(list[0].height), static_cast<int>(list[0].depth), static_cast<int>(list[0].spectrum));
  return text;
}

void Output_job::fail_if_empty() {
  if (!list.width)
    c.error("Command 'output': File '%s', instance list (%u,%p) is empty.", shown_name.c_str(), list.width,
            static_cast<const void*>(list.data));
}

void fail_unless_pixel_type(Output_job& j, const std::string& type) {
  if (!is_pixel_type_word(type))
    j.c.error("Command 'output': File '%s', invalid specified pixel type '%s'.", j.shown_name.c_str(), type.c_str());
}

// The ways of writing, one per form of the format table's rows.

// No options: the library's saving by name.
void write_plain(Output_job& j) {
  j.c.print("Output image%s as %s file '%s'%s.", j.c.label(), j.ext.c_str(), j.shown_name.c_str(),
            j.one_image().c_str());
  if (*j.options)
    j.c.error("Command 'output': File '%s', format '%s' does not take any output options (options '%s' specified).",
              j.shown_name.c_str(), j.ext.c_str(), j.options);
  if (j.list.width == 1) j.list[0].save(j.target.c_str(), -1, 6);
  else j.list.save(j.target.c_str(), -1, 6);
}

// 3D objects: each image a Kelm3d buffer, every one checked before any is
// written.
void write_object3d(Output_job& j) {
  Command& c = j.c;
  const std::string shown_target(c.shown(j.target.c_str()));
  if (*j.options)
    c.error("Command 'output': File '%s', format does not take any output options (options '%s' specified).",
            shown_target.c_str(), j.options);
  const char* const label = c.label();
  c.print("Output 3d object%s as %s file '%s'.", label, j.ext.c_str(), shown_target.c_str());
  for (unsigned int l = 0; l < j.list.width; ++l) {
    char reason[1024] = {};
    if (!j.list[l].is_valid_Kelm3d(true, reason))
      c.error("Command 'output': 3d object file '%s', invalid 3d object [%u] in selected image%s (%s).",
              shown_target.c_str(), c.selection[l], label, reason);
  }
  for (unsigned int l = 0; l < j.list.width; ++l) {
    KelmList<unsigned int> primitives;
    KelmList<float> colors, opacities;
    const Image vertices = j.list[l].get_Kelm3dtoobject3d(primitives, colors, opacities, true);
    vertices.save_off(primitives, colors, nullptr, j.file_of(l).c_str());
  }
}

// Each image converted to a pixel type, then written by its file name or as
// raw values.
void write_each_typed(Output_job& j, const std::string& type, bool is_raw) {
  j.c.print("Output image%s as %s file '%s', with pixel type '%s'%s.", j.c.label(), j.ext.c_str(),
            j.shown_name.c_str(), type.c_str(), j.one_image().c_str());
  j.fail_if_empty();
  fail_unless_pixel_type(j, type);
  with_pixel_type(type, [&](auto zero) {
    typedef decltype(zero) T;
    for (unsigned int l = 0; l < j.list.width; ++l) {
      const Kelm<T> converted(j.list[l]);
      if (is_raw) converted.save_raw(nullptr, j.file_of(l).c_str());
      else converted.save(j.file_of(l).c_str(), -1, 6);
    }
  });
}

void write_typed(Output_job& j) { write_each_typed(j, type_first(j.options), false); }
void write_raw(Output_job& j) { write_each_typed(j, type_alone(j.options), true); }

// The largest value of the non-empty images of a list (-infinity for none).
float largest_value(const Images& list) {
  float res = -std::numeric_limits<float>::infinity();
  for (unsigned int l = 0; l < list.width; ++l)
    if (!list[l].is_empty()) res = std::max(res, list[l].max());
  return res;
}

// The samples a TIFF file gets for a pixel type: unsigned char and short
// as themselves, the other types as 32-bit floats, which hold their values
// (integers up to 2^24 exactly); without a type, 8 bits, or 16 where a
// value is above 255; with JPEG compression, 8 bits.
std::string tiff_samples(const std::string& type, bool is_given, bool is_jpeg, float largest) {
  if (!is_pixel_type_word(type)) return type;
  if (is_jpeg) return "uchar";
  if (is_given) {
    if (type == "uchar" || type == "unsigned char") return "uchar";
    if (type == "ushort" || type == "unsigned short") return "ushort";
    return "float";
  }
  return largest > 255 ? "ushort" : "uchar";
}

// An image of 8 or 16-bit samples: the values cut to the type's range and
// rounded (NaN is 0).
template<typename T> Kelm<T> cut_samples(const Image& img) {
  Kelm<T> res(img.width, img.height, img.depth, img.spectrum);
  const float* const src = img.data;
  for (uint64 i = 0; i < img.size(); ++i) res.data[i] = kelm::cast_saturate<T>(src[i] + 0.5f);
  return res;
}

// TIFF: a pixel type (a word followed by ','), then a compression word, a
// multi-page flag and a big-TIFF flag. The message names the samples
// written. Several images are written as numbered files in either page
// mode.
void write_tiff(Output_job& j) {
  Command& c = j.c;
  const char* const options = j.options;
  char word[256] = {}, end = 0;
  std::string asked = "float";
  const char* rest = options;
  const bool is_given = kelm::locked_sscanf(options, "%255[a-z64]%c", word, &end) == 2 && end == ',';
  if (is_given) {
    asked = word;
    rest = options + std::strlen(word) + 1;
  }

  char compression_word[256] = {};
  float multi_page = 0, bigtiff = 1;
  if (kelm::locked_sscanf(rest, "%255[a-z],%f,%f", compression_word, &multi_page, &bigtiff) <= 0) {
    *compression_word = 0;
    multi_page = 0;
    bigtiff = 1;
    kelm::locked_sscanf(rest, "%f,%f", &multi_page, &bigtiff);
  }
  const unsigned int compression = !strcasecmp(compression_word, "jpeg") || !strcasecmp(compression_word, "jpg") ? 2
                                   : !strcasecmp(compression_word, "lzw")                                          ? 1
                                                                                                                   : 0;
  static const char* const compression_names[] = {"no", "LZW", "JPEG"};
  const float largest = largest_value(j.list);
  const std::string type = tiff_samples(asked, is_given, compression == 2, largest);
  const bool is_multi_page = std::round(multi_page) != 0, use_bigtiff = std::round(bigtiff) != 0;
  const unsigned int n = j.list.width;
  if (n == 1)
    c.print("Output image%s as %s file '%s', with pixel type '%s', %s compression and %sbigtiff support%s.",
            c.label(), j.ext.c_str(), j.shown_name.c_str(), type.c_str(), compression_names[compression],
            use_bigtiff ? "" : "no ", j.one_image().c_str());
  else
    c.print("Output image%s as %s file '%s', with pixel type '%s', %s compression, %s-page mode and %s bigtiff "
            "support.",
            c.label(), j.ext.c_str(), j.shown_name.c_str(), type.c_str(), compression_names[compression],
            is_multi_page ? "multi" : "single", use_bigtiff ? "" : "no ");
  if (!is_given && type == "ushort")
    c.interpreter.warn(c.images, nullptr, false, "Command 'output': Image%s %s", c.label(),
                       formats::sixteen_bit_samples(largest, j.shown_name.c_str()).c_str());
  j.fail_if_empty();
  fail_unless_pixel_type(j, type);
  const auto write = [&](auto zero) {
    typedef decltype(zero) T;
    KelmList<T> converted(n);
    for (unsigned int l = 0; l < n; ++l) {
      const Image& img = j.list[l];
      if constexpr (std::is_same<T, float>::value)
        converted[l].assign(img.data, img.width, img.height, img.depth, img.spectrum, true);
      else
        cut_samples<T>(img).move_to(converted[l]);
    }
    if (n > 1 && !is_multi_page) {
      for (unsigned int l = 0; l < n; ++l)
        converted[l].save_tiff(j.file_of(l).c_str(), compression, nullptr, nullptr, use_bigtiff);
    } else {
      converted.save_tiff(j.target.c_str(), compression, nullptr, nullptr, use_bigtiff);
    }
  };
  if (type == "uchar") write(static_cast<unsigned char>(0));
  else if (type == "ushort") write(static_cast<unsigned short>(0));
  else write(0.0f);
}

// GIF: a frame rate and a number of loops; several images at a rate above 0
// make one animation, else the library's saving by name writes them.
void write_gif(Output_job& j) {
  Command& c = j.c;
  float fps = 0, loops = 0;
  kelm::locked_sscanf(j.options, "%f,%f", &fps, &loops);
  const unsigned int nb_loops = kelm::cast_saturate<unsigned int>(std::round(loops));
  const bool is_animated = j.list.width > 1 && fps > 0;
  if (!is_animated)
    c.print("Output image%s as %s file '%s'%s.", c.label(), j.ext.c_str(), j.shown_name.c_str(),
            j.one_image().c_str());
  else if (nb_loops)
    c.print("Output image%s as animated %s file '%s', with %g fps and %u loops.", c.label(), j.ext.c_str(),
            j.shown_name.c_str(), fps, nb_loops);
  else
    c.print("Output image%s as animated %s file '%s', with %g fps.", c.label(), j.ext.c_str(), j.shown_name.c_str(),
            fps);
  if (is_animated) j.list.save_gif_external(j.target.c_str(), fps, nb_loops);
  else j.list.save(j.target.c_str(), -1, 6);
}

// JPEG: a quality (100 unless the options are a number alone, kept in 1 to
// 100: the converters take 0 for their own default), each image by its
// writer.
void write_quality(Output_job& j) {
  float quality = 100;
  char end = 0;
  if (kelm::locked_sscanf(j.options, "%f%c", &quality, &end) != 1 || quality != quality) quality = 100;
  quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
  j.c.print("Output image%s as %s file '%s', with quality %g%%%s.", j.c.label(), j.ext.c_str(), j.shown_name.c_str(),
            quality, j.one_image().c_str());
  j.fail_if_empty();
  for (unsigned int l = 0; l < j.list.width; ++l)
    j.list[l].save_jpeg(nullptr, j.file_of(l).c_str(), static_cast<unsigned int>(std::lround(quality)));
}

// MINC2: the options name a file whose header is imitated.
void write_header(Output_job& j) {
  j.c.print("Output image%s as %s file '%s', with header get from file '%s'%s.", j.c.label(), j.ext.c_str(),
            j.shown_name.c_str(), j.options, j.one_image().c_str());
  for (unsigned int l = 0; l < j.list.width; ++l) j.list[l].save_minc2(j.file_of(l).c_str(), j.options);
}

// YUV: one video of all the images, the chroma subsampling from the options.
void write_chroma(Output_job& j) {
  float chroma = 444;
  if (*j.options) kelm::locked_sscanf(j.options, "%f", &chroma);
  chroma = std::round(chroma);
  if (chroma != 420 && chroma != 422 && chroma != 444)
    j.c.error("Command 'output': YUV file '%s', specified chroma subsampling '%g' is invalid.", j.shown_name.c_str(),
              static_cast<double>(chroma));
  const unsigned int code = static_cast<unsigned int>(chroma);
  j.c.print("Output image%s as YUV-%u:%u:%u file '%s'.", j.c.label(), code / 100, code / 10 % 10, code % 10,
            j.shown_name.c_str());
  j.list.save_yuv(nullptr, j.target.c_str(), code, true);
}

// Native lists: the whole list in a pixel type (a word alone).
void write_native(Output_job& j) {
  const std::string type = type_alone(j.options);
  j.c.print("Output image%s as %s file '%s', with pixel type '%s'.", j.c.label(), j.ext.c_str(), j.shown_name.c_str(),
            type.c_str());
  fail_unless_pixel_type(j, type);
  with_pixel_type(type, [&](auto zero) {
    typedef decltype(zero) T;
    KelmList<T> converted;
    converted.assign(j.list, false);
    converted.save(j.target.c_str(), -1, 6);
  });
}

// Named lists: as native lists, with the images' names.
void write_named(Output_job& j) {
  const std::string type = type_alone(j.options);
  j.c.print("Output image%s as %s file '%s', with pixel type '%s'.", j.c.label(), j.ext.c_str(), j.shown_name.c_str(),
            type.c_str());
  fail_unless_pixel_type(j, type);
  // Every name keeps its terminating zero, so that a reader splits exactly
  // one name per image.
  for (unsigned int l = 0; l < j.names.width; ++l) {
    Text& text = j.names[l];
    if (!text.size() || text[text.size() - 1]) {
      Text fixed(static_cast<unsigned int>(text.size()) + 1, 1, 1, 1);
      for (unsigned int k = 0; k < text.size(); ++k) fixed[k] = text[k];
      fixed[text.size()] = 0;
      fixed.move_to(text);
    }
  }
  with_pixel_type(type, [&](auto zero) {
    typedef decltype(zero) T;
    KelmList<T> converted;
    converted.assign(j.list, false);
    kelm::save_nxz<T>(j.target.c_str(), converted, j.names);
  });
}

// Videos: a frame rate (0 for 25), a codec (0 or none: the container's
// own), and a third value without effect. A failed encoding is tried once
// more.
void write_video(Output_job& j) {
  float fps = 0, third = 0;
  // The codec: the whole word of letters, digits and '_' (mpeg2video,
  // prores_ks).
  char codec[256] = {};
  kelm::locked_sscanf(j.options, "%f,%255[a-zA-Z0-9_],%f", &fps, codec, &third);
  fps = std::round(fps);
  if (fps == 0 || fps != fps) fps = 25;
  if (!std::strcmp(codec, "0")) *codec = 0;
  j.c.print("Output image%s as %s file '%s', with %g fps and %s codec.", j.c.label(), j.ext.c_str(),
            j.shown_name.c_str(), fps, *codec ? codec : "(default)");
  const unsigned int rate = kelm::cast_saturate<unsigned int>(fps);
  const char* const chosen = *codec ? codec : nullptr;
  try {
    j.list.save_ffmpeg_external(j.target.c_str(), rate, chosen, 2048);
  } catch (const KelmException& e) {
    j.c.interpreter.warn(j.c.images, nullptr, false,
                         "Command 'output': Cannot encode file '%s' natively (%s). Trying fallback function.",
                         j.target.c_str(), e.what());
    j.list.save_ffmpeg_external(j.target.c_str(), rate, chosen, 2048);
  }
}

// The way of each form, in the order of formats::Output_form: the writer,
// whether it writes through the library's writer of the format (which may
// not be available yet), and whether it warns of empty images.
struct Output_way {
  void (*write)(Output_job&);
  bool is_library_writer;
  bool warns_empty;
};
const Output_way ways[] = {
    {&write_plain, true, true},     {&write_object3d, false, false}, {&write_typed, false, true},
    {&write_raw, false, true},      {&write_tiff, true, true},       {&write_gif, true, true},
    {&write_quality, true, true},   {&write_header, true, true},     {&write_chroma, false, false},
    {&write_native, false, false},  {&write_named, false, false},    {&write_video, true, true},
};
static_assert(sizeof(ways) / sizeof(ways[0]) == formats::output_video + 1, "one way per output form");

void output(Command& c) {
  Output_job job(c);
  const Output_way& way = ways[job.row->output_form];
  if (way.is_library_writer) job.check_available();
  job.select();
  if (way.warns_empty) job.warn_empty();
  // What the writers say of the files (a volume's first slice kept, values
  // cut) is the command's warning, as a reader's word on its file is.
  std::vector<std::string> warnings;
  try {
    const kelm::Passed_warnings passed;
    const kelm::Passing_scope passing;
    way.write(job);
    warnings = passed.texts();
  } catch (const KelmIOException& e) {
    throw KelmIOException("%s", job.named(e.what()).c_str());
  }
  for (const std::string& w : warnings) kelm::pass_warning("%s", job.named(w).c_str());
  job.finish();
}

}  // namespace

Command_family output_commands() {
  static const Command_entry table[] = {{"output", &output, no_image_change}};
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
