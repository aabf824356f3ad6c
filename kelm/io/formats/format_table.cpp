// The list of the format table's rows and the look-ups that the loading and
// saving by name make in it.
//
// The rows are listed in the order in which kelm::ftype tries their content
// tests: the tests at fixed offsets first (OFF, INRIMAGE, Pandore, DICOM at
// byte 128, then the formats told by their first byte), the text headers
// last. No extension stands in two rows, so the order settles nothing else.
#include "kelm/io/formats/format.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kelm/core/mutex.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {

typedef const Format& (*Row_function)();

// Functions rather than references are listed because the rows are statics inside those functions:
// a row is built when its function is first called, so this array does not depend on the order in
// which source files are initialised.
const Row_function rows[] = {
    &off_format,    &inrimage_format, &pandore_format, &dicom_format,      &bmp_format,
    &gif_format,    &tiff_format,     &png_format,     &jpeg_format,       &pnm_format,
    &pfm_format,    &pnk_format,      &ascii_format,   &dlm_format,        &cpp_format,
    &rgb_format,    &rgba_format,     &exr_format,     &camera_raw_format, &analyze_format,
    &parrec_format, &minc_format,     &native_format,  &native_compressed_format, &unnamed_format,
    &named_list_format, &command_file_format, &raw_format, &gzip_format,   &yuv_format,
    &video_format,  &ogv_format,      &other_format,
};
const unsigned int row_count = sizeof(rows) / sizeof(rows[0]);

struct Table {
  // One slot more than there are rows, for the null at which the look-ups stop.
  const Format* rows[row_count + 1];
  Table() {
    // The qualified name reaches the array of functions, which the member of the same name hides
    // here.
    for (unsigned int l = 0; l < row_count; ++l) rows[l] = &(*formats::rows[l])();
    rows[row_count] = nullptr;
  }
};

const Table& table() {
  static const Table t;  // thread-safe initialisation
  return t;
}

}  // namespace

const Format* const* format_table() { return table().rows; }

// Only extension is folded to lower case, so a word with a capital letter in a row's list would
// never match. Two empty strings are equal, which lets the entry "" take names without extension.
bool is_extension(const char* extension, const char* word) {
  if (!extension || !word) return false;
  for (; *extension && *word; ++extension, ++word) {
    const char c = *extension >= 'A' && *extension <= 'Z' ? static_cast<char>(*extension - 'A' + 'a') : *extension;
    if (c != *word) return false;
  }
  // Both must end together: "tif" against "tiff" leaves the loop with an "f" over and is refused.
  return !*extension && !*word;
}

bool has_extension(const char* const* words, const char* extension) {
  if (words)
    for (; *words; ++words)
      if (is_extension(extension, *words)) return true;
  return false;
}

const Format* find_reader(const char* extension) {
  for (const Format* const* f = format_table(); *f; ++f)
    if (has_extension((*f)->read_extensions, extension)) return *f;
  return nullptr;
}

const Format* find_writer(const char* extension) {
  for (const Format* const* f = format_table(); *f; ++f)
    if (has_extension((*f)->write_extensions, extension)) return *f;
  return nullptr;
}

const Format* find_named(const char* word) {
  if (!word) return nullptr;
  // The comparison is exact, unlike that of extensions: "BMP" does not find a row named "bmp".
  for (const Format* const* f = format_table(); *f; ++f)
    if (!std::strcmp((*f)->name, word)) return *f;
  return nullptr;
}

const Format& find_input(const char* extension) {
  const Format* const row = find_reader(extension);
  const Format* const other = row ? row : find_writer(extension);
  return other ? *other : catch_all_format();
}

const Format& find_output(const char* extension) {
  const Format* const row = find_writer(extension);
  const Format* const other = row ? row : find_reader(extension);
  return other ? *other : catch_all_format();
}

const Format& catch_all_format() { return other_format(); }

Output_format output_format(const char* extension) {
  const Format* const row = find_writer(extension);
  const Format& f = row ? *row : catch_all_format();
  // The first fitting entry wins, so an entry with a null extension hides those after it. An entry
  // needs a coder as well as a title, since both become strings. The check returned points into
  // the row's list.
  if (f.output)
    for (const Output_check* c = f.output; c->title; ++c)
      if (!c->extension || is_extension(extension, c->extension)) return {c->title, c->coder, c};
  // Reached also when a row was found but its list has no fitting entry. "Xyz" gives the title
  // "XYZ" and the coder "xyz"; a null extension gives two empty strings.
  std::string lower(extension ? extension : ""), upper(lower);
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return {upper, lower, nullptr};
}

bool has_signature(const char* filename, const Output_check* check) {
  // The first slot decides whether there is a signature at all: with size 0 there, the second slot
  // and the further bytes are not looked at and the file is not even opened.
  if (!check || !check->signature[0].size) return true;
  unsigned char head[512] = {};
  std::FILE* const f = std::fopen(filename, "rb");
  if (!f) return false;
  const std::size_t n = std::fread(head, 1, sizeof(head), f);
  std::fclose(f);
  const auto holds = [&](const Magic& m) {
    // Measured against the bytes really read, so the zeros that fill the rest of the buffer cannot
    // match. A magic of 4 bytes at offset 128 needs a file of at least 132.
    return m.offset + m.size <= n && !std::memcmp(head + m.offset, m.bytes, m.size);
  };
  // An empty second slot must be ruled out by its size, because comparing 0 bytes succeeds and
  // would accept every file.
  const bool begins = holds(check->signature[0]) || (check->signature[1].size && holds(check->signature[1]));
  return begins && (!check->also.size || holds(check->also));
}

std::string sixteen_bit_samples(double largest, const char* file) {
  char value[32];
  // Six significant digits at most: 65535 is printed whole, 1234567 as 1.23457e+06.
  locked_snprintf(value, sizeof(value), "%g", largest);
  return std::string("has pixel values above 255 (up to ") + value + "), saved with 16-bit samples in file '" + file +
         "'.";
}

const char* extension_of(const char* filename) {
  if (!filename) return "";
  const char* const dot = std::strrchr(filename, '.');
  // The result points into filename in both cases, here at its final zero, so it lasts only as
  // long as the name does. "a.tar.gz" gives "gz".
  return dot ? dot + 1 : filename + std::strlen(filename);
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
