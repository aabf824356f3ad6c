// The first directory of a TIFF file (classic or big TIFF, either byte
// order), read once with its entries checked against the file: the tags
// that the library's readers look at, by name, with their integer values.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace kelm_library {
namespace kelm {
namespace formats {
namespace tiff_codec {

enum class Tag : std::uint16_t {
  image_width = 256,
  image_length = 257,
  bits_per_sample = 258,
  compression = 259,
  photometric = 262,
  strip_offsets = 273,
  orientation = 274,
  samples_per_pixel = 277,
  rows_per_strip = 278,
  strip_byte_counts = 279,
  planar_configuration = 284,
  predictor = 317,
  tile_width = 322,
  tile_length = 323,
  tile_offsets = 324,
  tile_byte_counts = 325,
  extra_samples = 338,
  sample_format = 339,
};

// The integer types of directory fields.
enum Field_type : std::uint16_t { byte_field = 1, short_field = 3, long_field = 4, long8_field = 16 };

// Values of the tags that the readers and the writer name.
enum Sample_format : std::uint16_t { unsigned_samples = 1, signed_samples = 2, float_samples = 3 };
enum Photometric : std::uint16_t { min_is_black = 1, rgb = 2 };
enum Layout_value : std::uint16_t {
  contiguous = 1,          // Planar_configuration: channels side by side
  planes_apart = 2,
  top_left = 1,            // Orientation
  no_predictor = 1,        // Predictor
  horizontal_predictor = 2,
  unassociated_alpha = 2,  // Extra_samples
};

class Directory {
 public:
  // Reads the header and the first directory of a seekable stream (from its
  // start); false for a stream that is not TIFF, cannot seek, or whose
  // directory or named values lie beyond its end. Entries of other tags are
  // passed over; of a tag listed twice, the first counts.
  bool read(std::FILE* f);

  bool is_big_endian() const { return is_big_endian_; }
  std::uint64_t file_size() const { return file_size_; }
  bool has(Tag t) const { return entry(t).is_present; }
  // The integer values (BYTE, SHORT, LONG or LONG8) of a tag; none for
  // another type or an absent tag.
  const std::vector<std::uint64_t>& values(Tag t) const { return entry(t).values; }
  // The first value; absent without the tag, -1 when it has no integer value.
  std::int64_t one(Tag t, std::int64_t absent) const;
  // Are all values v (without the tag: is v absent)?
  bool all(Tag t, std::uint64_t v, std::uint64_t absent) const;

 private:
  struct Entry {
    bool is_present = false;
    std::vector<std::uint64_t> values;
  };
  static const unsigned int tag_count = 18;
  static int index_of(unsigned int tag);
  const Entry& entry(Tag t) const { return entries_[index_of(static_cast<unsigned int>(t))]; }
  bool read_header(std::FILE* f, std::uint64_t& at);
  bool read_entry(std::FILE* f, const unsigned char* e, std::uint64_t& budget);

  bool is_big_endian_ = false, is_big_tiff_ = false;
  std::uint64_t file_size_ = 0;
  Entry entries_[tag_count];
};

}  // namespace tiff_codec
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
