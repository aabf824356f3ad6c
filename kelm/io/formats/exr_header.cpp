// The header of an OpenEXR file as the library's reader takes it: its
// attributes (channels, compression, data window, tiles), what of the file
// is read here, by the converters or not at all, and the order of the
// channels read.
#include <algorithm>

#include "kelm/io/formats/exr_detail.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace exr_codec {
namespace detail {

namespace {

// A text of at most longest bytes ending with a zero byte.
bool read_text(const unsigned char* bytes, std::size_t size, std::size_t& at, std::string& s, std::size_t longest) {
  s.clear();
  while (at < size && bytes[at] && s.size() <= longest) s += static_cast<char>(bytes[at++]);
  if (at >= size || bytes[at] || s.empty()) return false;
  ++at;
  return true;
}

// The channel list: for each channel its name, then its type, a linear
// flag and three reserved bytes, and its x and y sampling; a zero byte
// ends it.
bool read_channels(const unsigned char* v, std::size_t length, Header& header, std::string& reason) {
  std::size_t p = 0;
  std::string name;
  bool is_valid = true;
  while (is_valid && p < length && v[p]) {
    is_valid = read_text(v, length, p, name, 255) && length - p >= 16;
    if (!is_valid) break;
    const Channel c = {name, static_cast<int>(get32(v + p)), get32(v + p + 8), get32(v + p + 12)};
    p += 16;
    is_valid = c.type >= uint_channel && c.type <= float_channel && c.x_sampling && c.y_sampling;
    header.channels.push_back(c);
  }
  if (is_valid && p < length && !header.channels.empty()) return true;
  reason = "damaged channel list";
  return false;
}

bool read_attribute(const std::string& name, const std::string& type, const unsigned char* v, std::uint32_t length,
                    Header& header, std::string& reason) {
  if (name == "channels" && type == "chlist") return read_channels(v, length, header, reason);
  if (name == "compression" && type == "compression" && length == 1) {
    header.compression = v[0];
  } else if (name == "dataWindow" && type == "box2i" && length == 16) {
    for (int k = 0; k < 4; ++k) header.window[k] = static_cast<std::int32_t>(get32(v + 4 * k));
  } else if (name == "tiles" && type == "tiledesc" && length == 9) {
    header.tile_width = get32(v);
    header.tile_height = get32(v + 4);
    header.level_mode = v[8] & 15;
  }
  return true;
}

// The attributes of one header from at until the empty name that ends
// them (at then past it); false for a damaged header.
bool read_attributes(const unsigned char* bytes, std::size_t size, std::size_t& at, Header& header,
                     std::string& reason) {
  bool has_window = false;
  std::string name, type;
  while (at < size && bytes[at]) {
    if (!read_text(bytes, size, at, name, 255) || !read_text(bytes, size, at, type, 255) || size - at < 4) break;
    const std::uint32_t length = get32(bytes + at);
    at += 4;
    if (length > size - at) break;
    if (!read_attribute(name, type, bytes + at, length, header, reason)) return false;
    has_window |= name == "dataWindow" && type == "box2i" && length == 16;
    at += length;
  }
  const bool has_tiles = header.tile_width && header.tile_height && header.level_mode < 3;
  if (at >= size || bytes[at] || header.channels.empty() || header.compression < 0 || !has_window ||
      (header.is_tiled && !has_tiles)) {
    reason = "damaged header";
    return false;
  }
  ++at;
  return true;
}

}  // namespace

Status read_header(const unsigned char* bytes, std::size_t size, Header& header, std::string& reason) {
  if (size < 8 || get32(bytes) != 20000630u) {
    reason = "not an OpenEXR file";
    return exr_invalid;
  }
  const std::uint32_t version = get32(bytes + 4);
  if ((version & 0xFF) != 2 || (version & ~0x1EFFu)) {
    reason = "unknown version " + std::to_string(version & 0xFF) + " or flags";
    return exr_invalid;
  }
  if (version & 0x800) {
    reason = "deep data";
    return exr_unread;
  }
  header.is_tiled = version & 0x200;
  std::size_t at = 8;
  if (!read_attributes(bytes, size, at, header, reason)) return exr_invalid;
  // Several parts: their headers one after another, then an empty one.
  if (version & 0x1000) {
    unsigned int parts = 1;
    for (Header part; at < size && bytes[at]; ++parts, part = Header())
      if (!read_attributes(bytes, size, at, part, reason)) return exr_invalid;
    reason = std::to_string(parts) + (parts == 1 ? " part" : " parts") + ": only files of one part are read";
    return exr_unread;
  }
  header.table = at;
  return exr_ok;
}

std::vector<std::size_t> channel_order(const Header& header) {
  std::vector<std::size_t> order;
  const auto find = [&](const char* name) {
    for (std::size_t k = 0; k < header.channels.size(); ++k)
      if (header.channels[k].name == name) return static_cast<int>(k);
    return -1;
  };
  for (const char* name : {"R", "G", "B"})
    if (find(name) >= 0) order.push_back(static_cast<std::size_t>(find(name)));
  if (order.empty() && find("Y") >= 0) order.push_back(static_cast<std::size_t>(find("Y")));
  if (find("A") >= 0) order.push_back(static_cast<std::size_t>(find("A")));
  std::vector<std::size_t> others;
  for (std::size_t k = 0; k < header.channels.size(); ++k)
    if (std::find(order.begin(), order.end(), k) == order.end()) others.push_back(k);
  std::stable_sort(others.begin(), others.end(),
                   [&](std::size_t a, std::size_t b) { return header.channels[a].name < header.channels[b].name; });
  order.insert(order.end(), others.begin(), others.end());
  return order;
}

Status reader_of(const Header& header, std::vector<unsigned int>& converter_planes, std::string& reason) {
  const char* const compression = compression_name(header.compression);
  if (!compression) {
    reason = "unknown compression " + std::to_string(header.compression);
    return exr_invalid;
  }
  bool is_sampled = false, is_chroma = false;
  for (const Channel& c : header.channels) {
    is_sampled |= c.x_sampling != 1 || c.y_sampling != 1;
    is_chroma |= c.name == "RY" || c.name == "BY";
  }
  if (header.compression <= pxr24_compression && !is_sampled) return exr_ok;
  // The converters read R, G, B and A, Y as grey, and Y with RY and BY as
  // colour, in their planes 0 to 3.
  converter_planes.clear();
  for (const std::size_t k : channel_order(header)) {
    const std::string& n = header.channels[k].name;
    const char* const known[] = {"R", "G", "B", "A", "Y", "RY", "BY"};
    const auto at = std::find_if(std::begin(known), std::end(known), [&](const char* s) { return n == s; });
    if (at == std::end(known)) {
      reason = "channel '" + n + "' " +
               (is_sampled ? std::string("with subsampled channels") : "compressed by " + std::string(compression)) +
               " (the converters read channels R, G, B, A and Y only)";
      return exr_unread;
    }
    const unsigned int plane = n == "G" ? 1 : n == "B" ? 2 : n == "A" ? 3 : 0;
    if (n == "Y" && is_chroma) {
      for (const unsigned int p : {0u, 1u, 2u}) converter_planes.push_back(p);
    } else if (n != "RY" && n != "BY") {
      converter_planes.push_back(plane);
    }
  }
  return exr_other;
}

}  // namespace detail
}  // namespace exr_codec
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
