// OFF meshes: a text of the magic word, the counts, one line per vertex and
// one record per face (its size, its vertex indices, an optional colour in
// [0,1]). The writer writes a 3D object (vertex image, primitives, colours);
// the reader reads one, splitting faces of 5 to 8 vertices into triangles
// and quadrangles. Float images only. Included only by instantiation units.
#pragma once

#include <string>
#include <vector>

#include "kelm/core/files.h"
#include "kelm/core/mutex.h"
#include "kelm/io/formats/format_detail.h"
#include "kelm/io/formats/volume_detail.h"
#include "kelm/io/output_file.h"

namespace kelm_library {

namespace kelm {
namespace formats {
namespace off_detail {

// The lines of the text as the reader takes them: at most 255 characters up
// to a line break (the rest of a longer line is the next line), then every
// white space skipped.
class Lines {
 public:
  Lines(const char* p, const char* end) : p_(p), end_(end) {}
  bool next(std::string& line) {
    if (p_ >= end_) return false;
    const char* q = p_;
    while (q < end_ && *q != '\n' && q - p_ < 255) ++q;
    line.assign(p_, q);
    p_ = q;
    while (p_ < end_ && volume_detail::is_space(*p_)) ++p_;
    return true;
  }
  // The next line that is neither blank nor a comment.
  bool next_significant(std::string& line) {
    while (next(line)) {
      std::size_t k = 0;
      while (k < line.size() && volume_detail::is_space(line[k])) ++k;
      if (k < line.size() && line[0] != '#') return true;
    }
    return false;
  }
  const char* position() const { return p_; }
  uint64 remaining() const { return static_cast<uint64>(end_ - p_); }

 private:
  const char* p_;
  const char* const end_;
};

// Primitives appended for a face of n indices (1 to 8): triangles and
// quadrangles with their orientation reversed.
inline unsigned int split_face(unsigned int n, const unsigned int* i, std::vector<unsigned int>& sizes,
                               std::vector<unsigned int>& indices) {
  const auto add = [&](std::initializer_list<unsigned int> p) {
    sizes.push_back(static_cast<unsigned int>(p.size()));
    indices.insert(indices.end(), p);
  };
  switch (n) {
    case 1: add({i[0]}); return 1;
    case 2: add({i[0], i[1]}); return 1;
    case 3: add({i[0], i[2], i[1]}); return 1;
    case 4: add({i[0], i[3], i[2], i[1]}); return 1;
    case 5: add({i[0], i[3], i[2], i[1]}), add({i[0], i[4], i[3]}); return 2;
    case 6: add({i[0], i[3], i[2], i[1]}), add({i[0], i[5], i[4], i[3]}); return 2;
    case 7: add({i[0], i[4], i[3], i[1]}), add({i[0], i[6], i[5], i[4]}), add({i[3], i[2], i[1]}); return 3;
    default: add({i[0], i[3], i[2], i[1]}), add({i[0], i[5], i[4], i[3]}), add({i[0], i[7], i[6], i[5]}); return 3;
  }
}

}  // namespace off_detail
}  // namespace formats
}  // namespace kelm

template<typename T>
const Kelm<T>& Kelm<T>::save_off(const KelmList<unsigned int>& primitives, const KelmList<float>& colors,
                                 std::FILE* file, const char* filename) const {
  using namespace kelm::formats::detail;
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "save_off(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (is_empty())
    throw KelmInstanceException(KELM_INSTANCE "save_off(): Empty instance, for file '%s'.", KELM_INSTANCE_ARGS,
                                label(filename));
  char message[1024];
  if (!is_valid_object3d(primitives, colors, KelmList<float>::const_empty(), true, message))
    throw KelmInstanceException(KELM_INSTANCE "save_off(): Invalid specified 3d object, for file '%s' (%s).",
                                KELM_INSTANCE_ARGS, label(filename), message);
  const float default_colour[3] = {200, 200, 200};
  kelm::Output_file out(file, filename, "w");
  std::FILE* const f = out.stream();
  const unsigned int N = width, P = primitives.width;
  std::fprintf(f, "OFF\n%u %u %u\n", N, P, 3 * P);
  for (unsigned int i = 0; i < N; ++i)
    std::fprintf(f, "%f %f %f\n", static_cast<double>(data[i]), static_cast<double>(data[i + static_cast<uint64>(N)]),
                 static_cast<double>(data[i + 2 * static_cast<uint64>(N)]));
  for (unsigned int l = 0; l < P; ++l) {
    const Kelm<unsigned int>& p = primitives[l];
    const uint64 size = p.size();
    const bool has_entry = l < colors.width;
    const float* const e = has_entry ? colors[l].data : default_colour;
    const uint64 S = has_entry ? colors[l].size() : 3;
    float rgb[3];
    rgb[0] = e[0] / 255;
    rgb[1] = S >= 2 ? e[1] / 255 : rgb[0];
    rgb[2] = S >= 3 ? e[2] / 255 : rgb[1];
    if (size == 6 || size == 9 || size == 12) {
      // A texture: its values at the first point's texture coordinates,
      // clamped to the texture.
      const Kelm<float>& t = has_entry ? colors[l] : Kelm<float>::const_empty();
      const unsigned int at = size == 6 ? 2 : size == 9 ? 3 : 4;
      if (t.width && t.height) {
        const int x = static_cast<int>(p[at]), y = static_cast<int>(p[at + 1]);
        const uint64 cx = x < 0 ? 0 : static_cast<unsigned int>(x) >= t.width ? t.width - 1 : static_cast<uint64>(x);
        const uint64 cy = y < 0 ? 0 : static_cast<unsigned int>(y) >= t.height ? t.height - 1 : static_cast<uint64>(y);
        const uint64 planes = static_cast<uint64>(t.depth) * t.spectrum, wh = static_cast<uint64>(t.width) * t.height;
        float v[3];
        for (unsigned int k = 0; k < 3; ++k) v[k] = k < planes ? t.data[cx + t.width * cy + wh * k] : v[k - 1];
        for (unsigned int k = 0; k < 3; ++k) rgb[k] = v[k] / 255;
      } else {
        for (unsigned int k = 0; k < 3; ++k) rgb[k] = default_colour[k] / 255;
      }
    }
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    switch (size) {
      case 1: std::fprintf(f, "1 %u %f %f %f\n", p[0], r, g, b); break;
      case 2: case 5: case 6: std::fprintf(f, "2 %u %u %f %f %f\n", p[0], p[1], r, g, b); break;
      case 3: case 9: std::fprintf(f, "3 %u %u %u %f %f %f\n", p[0], p[2], p[1], r, g, b); break;
      default: std::fprintf(f, "4 %u %u %u %u %f %f %f\n", p[0], p[3], p[2], p[1], r, g, b);
    }
  }
  out.commit();
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::load_off(KelmList<unsigned int>& primitives, KelmList<float>& colors, std::FILE* file,
                           const char* filename) {
  using namespace kelm::formats::detail;
  using namespace kelm::formats::volume_detail;
  using kelm::formats::off_detail::Lines;
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "load_off(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  const char* const name = label(filename);
  Owned_file owned;
  std::FILE* const f = file ? file : (owned.f = kelm::fopen(filename, "r"));
  std::string text;
  {
    std::vector<unsigned char> bytes;
    read_growing(f, ~0ULL, bytes);
    text.assign(bytes.begin(), bytes.end());
  }
  owned.close();
  Lines lines(text.c_str(), text.c_str() + text.size());
  std::string line;
  if (!lines.next_significant(line) ||
      !(begins_with_word(line.c_str(), "off") || begins_with_word(line.c_str(), "coff")))
    throw KelmIOException(KELM_INSTANCE "load_off(): OFF header not found in file '%s'.", KELM_INSTANCE_ARGS, name);
  // The counts: every vertex and every face takes characters of the text;
  // counts beyond what is left of it are refused before anything is
  // allocated.
  unsigned int V = 0, F = 0;
  const bool has_counts = lines.next_significant(line) && kelm::locked_sscanf(line.c_str(), "%u %u", &V, &F) == 2;
  const uint64 room = lines.remaining() + 1;
  if (!has_counts || V > room || F > room)
    throw KelmIOException(KELM_INSTANCE "load_off(): Invalid number of vertices or primitives specified in file '%s'.",
                          KELM_INSTANCE_ARGS, name);
  Kelm<T> vertices(V, 3, 1, 1);
  for (unsigned int i = 0; i < V; ++i) {
    float x, y, z;
    if (!lines.next_significant(line) || kelm::locked_sscanf(line.c_str(), "%f %f %f", &x, &y, &z) != 3)
      throw KelmIOException(KELM_INSTANCE "load_off(): Failed to read vertex %u/%u in file '%s'.", KELM_INSTANCE_ARGS,
                            i + 1, V, name);
    vertices(i, 0) = static_cast<T>(x);
    vertices(i, 1) = static_cast<T>(y);
    vertices(i, 2) = static_cast<T>(z);
  }
  // The faces: numbers separated by any white space, each face's colour
  // the rest of the line of its last index.
  std::vector<unsigned int> sizes, indices;
  std::vector<float> rgb;
  uint64 expected = F, ordinal = 0;
  const char* p = lines.position();
  const char* const end = text.c_str() + text.size();
  const auto skip_line = [&]() {
    while (p < end && *p != '\n') ++p;
  };
  for (unsigned int n = 0; scan_unsigned(p, n);) {
    ++ordinal;
    if (n < 1 || n > 8) {
      kelm::print_warning(KELM_INSTANCE "load_off(): Failed to read primitive %lu/%lu (%u vertices) from file '%s'.",
                          KELM_INSTANCE_ARGS, static_cast<unsigned long>(ordinal), static_cast<unsigned long>(expected),
                          n, name);
      skip_line();
      continue;
    }
    unsigned int i[8] = {}, k = 0;
    while (k < n && scan_unsigned(p, i[k])) ++k;
    if (k < n) {
      kelm::print_warning(KELM_INSTANCE "load_off(): Failed to read primitive %lu/%lu from file '%s'.",
                          KELM_INSTANCE_ARGS, static_cast<unsigned long>(ordinal), static_cast<unsigned long>(expected),
                          name);
      skip_line();
      continue;
    }
    // The colour: up to three numbers in the rest of the line (at most 255
    // characters of it), 0.7 for each one missing.
    const char* q = p;
    skip_line();
    std::string colour(q, static_cast<std::size_t>(p - q < 255 ? p - q : 255));
    float c[3] = {0.7f, 0.7f, 0.7f};
    const char* s = colour.c_str();
    for (unsigned int m = 0; m < 3 && scan_float(s, c[m]); ++m) {
    }
    const unsigned int added = kelm::formats::off_detail::split_face(n, i, sizes, indices);
    for (unsigned int a = 0; a < added; ++a)
      for (unsigned int m = 0; m < 3; ++m) rgb.push_back(c[m] * 255);
    expected += added - 1;
  }
  KelmList<unsigned int> prims(static_cast<unsigned int>(sizes.size()));
  KelmList<float> cols(static_cast<unsigned int>(sizes.size()));
  for (std::size_t l = 0, at = 0; l < sizes.size(); at += sizes[l], ++l) {
    Kelm<unsigned int>& prim = prims[static_cast<unsigned int>(l)].assign(1, sizes[l], 1, 1);
    std::memcpy(prim.data, indices.data() + at, sizes[l] * sizeof(unsigned int));
    Kelm<float>& col = cols[static_cast<unsigned int>(l)].assign(1, 3, 1, 1);
    std::memcpy(col.data, rgb.data() + 3 * l, 3 * sizeof(float));
  }
  if (prims.width != expected)
    kelm::print_warning(KELM_INSTANCE "load_off(): Only %u/%lu primitives read from file '%s'.", KELM_INSTANCE_ARGS,
                        prims.width, static_cast<unsigned long>(expected), name);
  vertices.move_to(*this);
  prims.move_to(primitives);
  cols.move_to(colors);
  return *this;
}

}  // namespace kelm_library
