// PAM files: the header's field lines up to ENDHDR, then the tuples, one
// after another, each of DEPTH samples of one byte (MAXVAL up to 255) or
// two, most significant first. The sizes are checked against the library's
// limit and the bytes that remain before anything is allocated.
#include "kelm/io/formats/pnm_pam.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kelm/core/byte_order.h"
#include "kelm/io/formats/format_detail.h"
#include "kelm/io/formats/pnm_detail.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace pam {

namespace {

// Header lines are kept up to this length; the rest of a longer line is
// read and dropped.
const std::size_t line_size = 16383;

// Reads the stream up to and through the next line feed, the line (without
// it) into line; false at the end of the stream with nothing read.
bool next_line(std::FILE* f, std::string& line) {
  line.clear();
  bool is_any = false;
  for (int c = std::getc(f); c != EOF; c = std::getc(f)) {
    is_any = true;
    if (c == '\n') return true;
    if (line.size() < line_size) line += static_cast<char>(c);
  }
  return is_any;
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The fields as read so far; the sizes in 64 bits until they are checked.
struct Fields {
  std::uint64_t width = 0, height = 0, depth = 0, maxval = 0;
  bool has_width = false, has_height = false, has_depth = false, has_maxval = false;
  std::string tupltype;
};

// A decimal number, saturated above 2^32 (beyond any size the library
// takes); false when value does not hold one alone.
bool read_number(const std::string& value, std::uint64_t& n) {
  if (value.empty()) return false;
  n = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return false;
    n = n > (1ULL << 32) ? n : n * 10 + static_cast<unsigned int>(c - '0');
  }
  return true;
}

// Takes the field of one line into fields; true when the line is ENDHDR.
// Blank lines, comments and fields of other names are passed over.
bool take_field(const std::string& line, Fields& fields) {
  std::size_t at = 0;
  while (at < line.size() && is_space(line[at])) ++at;
  std::size_t end = at;
  while (end < line.size() && !is_space(line[end])) ++end;
  const std::string name = line.substr(at, end - at);
  if (name.empty() || name[0] == '#') return false;
  if (name == "ENDHDR") return true;
  while (end < line.size() && is_space(line[end])) ++end;
  std::size_t last = line.size();
  while (last > end && is_space(line[last - 1])) --last;
  const std::string value = line.substr(end, last - end);
  if (name == "TUPLTYPE") {
    fields.tupltype += (fields.tupltype.empty() || value.empty() ? "" : " ") + value;
    return false;
  }
  std::uint64_t n = 0;
  const bool is_number = read_number(value, n);
  if (name == "WIDTH") fields.has_width = is_number, fields.width = n;
  else if (name == "HEIGHT") fields.has_height = is_number, fields.height = n;
  else if (name == "DEPTH") fields.has_depth = is_number, fields.depth = n;
  else if (name == "MAXVAL") fields.has_maxval = is_number, fields.maxval = n;
  return false;
}

// The fields from the line after line (whose line feed the stream stands
// on, or has passed when is_line_done) up to ENDHDR, checked.
Status read_fields(std::FILE* f, const char* line, bool is_line_done, Header& h) {
  Fields fields;
  bool is_end = take_field(line, fields);
  if (!is_line_done && !is_end) {
    std::string rest;
    next_line(f, rest);  // the line feed after line
  }
  for (std::string text; !is_end;) {
    if (!next_line(f, text)) return pam_no_end;
    is_end = take_field(text, fields);
  }
  const auto saturated = [](std::uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned int>(v); };
  h.width = saturated(fields.width);
  h.height = saturated(fields.height);
  h.depth = saturated(fields.depth);
  h.maxval = saturated(fields.maxval);
  h.tupltype = fields.tupltype;
  if (!fields.has_width || !fields.has_height) return pam_no_sizes;
  if (!fields.has_depth || !fields.depth || !fields.has_maxval || !fields.maxval || fields.maxval > 65535)
    return pam_bad_field;
  uint64 n = 0;
  return detail::checked_values(fields.width, fields.height, 1, fields.depth, n) ? pam_ok : pam_too_large;
}

bool is_bilevel(const Header& h) { return h.maxval == 1 && h.tupltype.compare(0, 13, "BLACKANDWHITE") == 0; }

// What each sample value gives: itself, 0 and 255 for the bits of
// BLACKANDWHITE, or its place in 0..top (rounded) when the layout asks for
// a range; values above MAXVAL as MAXVAL.
std::vector<float> value_table(const Header& h, const Layout& layout) {
  std::vector<float> table(h.maxval > 255 ? 65536 : 256);
  const bool is_scaled = layout.top && layout.top != h.maxval && !is_bilevel(h);
  const double scale = is_scaled ? static_cast<double>(layout.top) / h.maxval : 1.0;
  for (std::size_t v = 0; v < table.size(); ++v) {
    const unsigned int u = v > h.maxval ? h.maxval : static_cast<unsigned int>(v);
    table[v] = is_bilevel(h) ? (u ? 255.0f : 0.0f)
               : is_scaled   ? static_cast<float>(std::floor(u * scale + 0.5))
                             : static_cast<float>(v);
  }
  return table;
}

// The tuples, a piece at a time, into the planes of img.
bool read_tuples(pnm_detail::Data_source& source, const Header& h, const Layout& layout, Kelm<float>& img) {
  const unsigned int bytes = h.maxval > 255 ? 2 : 1, unit = h.depth * bytes;
  const uint64 plane = static_cast<uint64>(h.width) * h.height;
  const std::vector<float> table = value_table(h, layout);
  const float* const value = table.data();
  return source.feed(unit, [&](const unsigned char* src, uint64 len, uint64 at) {
    const uint64 first = at / unit, count = len / unit;
    for (unsigned int c = 0; c < h.depth; ++c) {
      float* const out = img.data + c * plane + first;
      const unsigned char* const in = src + static_cast<std::size_t>(c) * bytes;
      if (bytes == 1)
        for (uint64 i = 0; i < count; ++i) out[i] = value[in[i * unit]];
      else
        for (uint64 i = 0; i < count; ++i) out[i] = value[byte_order::be16(in + i * unit)];
    }
  });
}

Status read_samples(std::FILE* f, const Header& h, const Layout& layout, Kelm<float>& img) {
  if (!h.width || !h.height) {
    img.assign();
    return pam_ok;
  }
  const bool is_packed = layout.packs_bilevel && h.depth == 1 && is_bilevel(h);
  const uint64 row_bytes = (static_cast<uint64>(h.width) + 7) / 8;
  const uint64 bytes = is_packed ? row_bytes * h.height
                                 : static_cast<uint64>(h.width) * h.height * h.depth * (h.maxval > 255 ? 2 : 1);
  const std::int64_t known = detail::remaining_bytes(f);
  const std::int64_t remaining = known < 0 && layout.holds_image ? INT64_MAX : known;
  if (remaining >= 0 && bytes > static_cast<uint64>(remaining)) return pam_truncated;
  pnm_detail::Data_source source(f, remaining, bytes);
  if (!source.is_complete()) return pam_truncated;
  Kelm<float> res(h.width, h.height, 1, h.depth);
  const bool is_read = is_packed ? source.feed(row_bytes,
                                               [&](const unsigned char* src, uint64 len, uint64 at) {
                                                 for (uint64 r = at / row_bytes, r1 = (at + len) / row_bytes; r < r1; ++r)
                                                   pnm_detail::unpack_bilevel_row(src + (r * row_bytes - at), h.width,
                                                                                  res.data + r * h.width);
                                               })
                                 : read_tuples(source, h, layout, res);
  if (!is_read) return pam_truncated;
  res.move_to(img);
  return pam_ok;
}

}  // namespace

bool is_field_line(const char* line) {
  std::size_t at = 0;
  while (line[at] && is_space(line[at])) ++at;
  for (const char* name : {"WIDTH", "HEIGHT", "DEPTH", "MAXVAL", "TUPLTYPE", "ENDHDR"}) {
    const std::size_t n = std::strlen(name);
    if (!std::strncmp(line + at, name, n) && (!line[at + n] || is_space(line[at + n]))) return true;
  }
  return false;
}

Status read_after_type(std::FILE* f, const char* line, Header& h, Kelm<float>& img, const Layout& layout) {
  const Status status = read_fields(f, line, false, h);
  return status == pam_ok ? read_samples(f, h, layout, img) : status;
}

Status read_next(std::FILE* f, Header& h, Kelm<float>& img, const Layout& layout) {
  std::string line;
  if (!next_line(f, line)) return pam_end;
  if (line.compare(0, 2, "P7") || (line.size() > 2 && !is_space(line[2]))) return pam_no_header;
  const Status status = read_fields(f, "", true, h);
  return status == pam_ok ? read_samples(f, h, layout, img) : status;
}

}  // namespace pam
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
