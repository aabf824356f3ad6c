// The drawing functions of the expression language, compiler side and
// routines: draw() writes a vector as a block into the output image (or an
// image of the output list), optionally through a mask; ellipse() and
// polygon() draw filled shapes from their flattened argument values.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/mutex.h"
#include "kelm/math/compile_text.h"
#include "kelm/math/parser.h"

namespace kelm_library {

typedef Kelm<float>::_kelm_math_parser mparser;

using namespace kelm::compile_text;

namespace {

using kelm::math_detail::int32_of;
using kelm::math_detail::nan_value;

const uint64 none = 0xFFFFFFFFULL;

// The image drawn into: the output image, or with an index the image of the
// output list at the index taken modulo the input list's size (the two lists
// are one in the interpreter); none when there is no such image.
Kelm<float>* drawing_target(mparser& mp, uint64 index_slot, unsigned int* position = nullptr) {
  if (index_slot == none) return mp.output_image;
  const std::int64_t n = mp.input_list.width;
  if (!n) return nullptr;
  const std::int64_t m = int32_of(mp.slot_values.data[index_slot]) % n;
  const unsigned int p = static_cast<unsigned int>(m < 0 ? m + n : m);
  if (position) *position = p;
  return p < mp.output_list.width ? &mp.output_list.data[p] : nullptr;
}

// floor(v + 0.5) as an int (not a number and out of range: the most
// negative int, which lies far outside any image).
int nearest(double v) { return int32_of(std::floor(v + 0.5)); }

// "Invalid arguments" of ellipse() and polygon(): the values written with
// ',' between them, after the image index when there is one.
[[noreturn]] void invalid_arguments(mparser& mp, const char* name, const double* values, uint64 n) {
  std::string text;
  const uint64 index_slot = mp.current_record.data[3];
  if (index_slot != none) {
    unsigned int p = 0;
    if (!drawing_target(mp, index_slot, &p)) p = static_cast<unsigned int>(int32_of(mp.slot_values.data[index_slot]));
    text = "#" + std::to_string(p);
    if (n) text += ",";
  }
  for (uint64 k = 0; k < n; ++k) {
    char v[32];
    kelm::locked_snprintf(v, sizeof(v), "%g", values[k]);
    if (k) text += ",";
    text += v;
  }
  throw KelmArgumentException("[nuxa_math_parser] Kelm<float>: Function '%s()': Invalid arguments '%s'. ", name,
                              text.c_str());
}

// The colour of a target from the given values, repeated over its channels
// (every channel 0 without values).
Kelm<float> channel_colour(const Kelm<float>& img, const double* values, uint64 n) {
  Kelm<float> colour(img.spectrum ? img.spectrum : 1, 1, 1, 1, 0.0f);
  if (n)
    for (unsigned int c = 0; c < colour.width; ++c) colour[c] = static_cast<float>(values[c % n]);
  return colour;
}

}  // namespace

unsigned int mparser::compile_fn_drawing(char* ss, char* se, unsigned int depth, bool is_critical, char saved_char) {
  const bool is_draw = starts_with(ss, se, "draw("), is_ellipse = starts_with(ss, se, "ellipse("),
             is_polygon = starts_with(ss, se, "polygon(");
  if (!is_draw && !is_ellipse && !is_polygon) return ~0U;
  char* const end = se - 1;
  const unsigned int lvl = level_at(ss) + 1;
  message_label = is_draw ? "Function 'draw()'" : is_ellipse ? "Function 'ellipse()'" : "Function 'polygon()'";
  message_position = ss;
  char* const inner = ss + (is_draw ? 5 : 8);
  const auto compile_arg = [&](const Range& a) { return compile(a.s, a.e, depth + 1, nullptr, is_critical); };
  // An optional #index first: an image of the output list.
  const bool has_index = *inner == '#';
  std::vector<Range> args;
  unsigned int index = ~0U;
  if (has_index) {
    args = split_arguments(inner + 1, end, lvl);
    index = compile_arg(args[0]);
    check_list(true, ss, se, saved_char);
    args.erase(args.begin());
  } else {
    args = split_arguments(inner, end, lvl);
  }

  if (!is_draw) {
    // Every argument's values, a vector flattened into its elements.
    std::vector<unsigned int> slots;
    for (const Range& a : args) {
      const unsigned int slot = compile_arg(a);
      if (is_vector(slot))
        for (unsigned int k = 1; k <= size_of(slot); ++k) slots.push_back(slot + k);
      else
        slots.push_back(slot);
    }
    uint64* const rec = new_record(static_cast<unsigned int>(4 + slots.size()));
    rec[0] = routine_word(is_ellipse ? mp_ellipse : mp_polygon);
    rec[1] = nan_slot;
    rec[2] = 4 + slots.size();
    rec[3] = index;
    for (std::size_t k = 0; k < slots.size(); ++k) rec[4 + k] = slots[k];
    return nan_slot;
  }

  // draw([#index,] S [,x [,y [,z [,c]]]] [,dx [,dy [,dz [,dc [,opacity [,M [,max_M]]]]]]])
  const unsigned int first_ordinal = has_index ? 2 : 1;
  const auto scalar = [&](unsigned int slot, unsigned int ordinal) { check_type(slot, ordinal, 1, 0, ss, se, saved_char); };
  const unsigned int S = compile_arg(args.empty() ? Range{end, end} : args[0]);
  std::size_t k = 1;
  unsigned int pos[4] = {30, 31, 32, 33};
  if (k < args.size()) {
    const unsigned int p = compile_arg(args[k]);
    if (is_vector(p)) {
      for (unsigned int l = 0; l < size_of(p) && l < 4; ++l) pos[l] = p + 1 + l;
      ++k;
    } else {
      scalar(p, static_cast<unsigned int>(first_ordinal + k));
      pos[0] = p;
      for (++k; k < args.size() && k < 5; ++k) {
        pos[k - 1] = compile_arg(args[k]);
        scalar(pos[k - 1], static_cast<unsigned int>(first_ordinal + k));
      }
    }
  }
  unsigned int sizes[4] = {~0U, ~0U, ~0U, ~0U};
  for (unsigned int l = 0; l < 4 && k < args.size(); ++l, ++k) {
    sizes[l] = compile_arg(args[k]);
    scalar(sizes[l], static_cast<unsigned int>(first_ordinal + k));
  }
  unsigned int opacity = 1, mask = ~0U, mask_max = 1;
  if (k < args.size()) {
    opacity = compile_arg(args[k++]);
    scalar(opacity, 0);
  }
  if (k < args.size()) {
    mask = compile_arg(args[k++]);
    check_type(mask, 0, 2, 0, ss, se, saved_char);
  }
  if (k < args.size()) {
    mask_max = compile_arg(args[k++]);
    scalar(mask_max, 0);
  }
  if (k < args.size()) {
    *se = saved_char;
    const Excerpt e = excerpt(ss, se);
    raise("%s: Too much arguments specified, in expression '%s%s%s'.", message_label, e.prefix.data, e.text.data,
          e.suffix.data);
  }
  // The routine's NaN lands in the header of a vector sprite; a scalar
  // sprite (no values to draw) keeps its value and the NaN goes to the NaN
  // slot, so that no constant is overwritten.
  emit_record({routine_word(mp_draw), is_vector(S) ? S : nan_slot, size_of(S), index, pos[0], pos[1], pos[2], pos[3],
               sizes[0], sizes[1], sizes[2], sizes[3], opacity, mask, mask == ~0U ? 0 : size_of(mask), mask_max});
  return S;
}

double mparser::mp_draw(mparser& mp) {
  const uint64* const rec = mp.current_record.data;
  const double* const mem = mp.slot_values.data;
  Kelm<float>* const target = drawing_target(mp, rec[3]);
  const unsigned int own[4] = {target ? target->width : 0, target ? target->height : 0, target ? target->depth : 0,
                               target ? target->spectrum : 0};
  unsigned int g[4];
  for (unsigned int l = 0; l < 4; ++l)
    g[l] = rec[8 + l] == none ? own[l] : static_cast<unsigned int>(int32_of(mem[rec[8 + l]]));
  const unsigned __int128 whd = static_cast<unsigned __int128>(g[0]) * g[1] * g[2], whds = whd * g[3];
  const unsigned long geometry_values = whds >> 64 ? ~0UL : static_cast<unsigned long>(whds);
  const uint64 sprite_size = rec[2], mask_size = rec[14];
  if (sprite_size < whds)
    throw KelmArgumentException("[nuxa_math_parser] Kelm<float>: Function 'draw()': Sprite dimension (%lu values) "
                                "and specified sprite geometry (%u,%u,%u,%u) (%lu values) do not match.",
                                static_cast<unsigned long>(sprite_size), g[0], g[1], g[2], g[3], geometry_values);
  if (rec[13] != none && mask_size < whd)
    throw KelmArgumentException("[nuxa_math_parser] Kelm<float>: Function 'draw()': Mask dimension (%lu values) and "
                                "specified sprite geometry (%u,%u,%u,%u) (%lu values) do not match.",
                                static_cast<unsigned long>(mask_size), g[0], g[1], g[2], g[3], geometry_values);
  if (!target || !target->data || !whds) return nan_value();
  const Kelm<double> sprite(mem + rec[1] + 1, g[0], g[1], g[2], g[3], true);
  const int x = int32_of(mem[rec[4]]), y = int32_of(mem[rec[5]]), z = int32_of(mem[rec[6]]), c = int32_of(mem[rec[7]]);
  const float opacity = static_cast<float>(mem[rec[12]]);
  if (rec[13] == none) {
    target->draw_image(x, y, z, c, sprite, opacity);
  } else {
    const Kelm<double> mask(mem + rec[13] + 1, g[0], g[1], g[2], static_cast<unsigned int>(mask_size / whd), true);
    target->draw_image(x, y, z, c, sprite, mask, opacity, static_cast<float>(mem[rec[15]]));
  }
  return nan_value();
}

double mparser::mp_ellipse(mparser& mp) {
  const uint64* const rec = mp.current_record.data;
  const uint64 n = rec[2] - 4;
  std::vector<double> v(n);
  for (uint64 k = 0; k < n; ++k) v[k] = mp.slot_values.data[rec[4 + k]];
  if (n < 3) invalid_arguments(mp, "ellipse", v.data(), n);
  Kelm<float>* const target = drawing_target(mp, rec[3]);
  if (!target || target->is_empty()) return nan_value();
  const float r1 = static_cast<float>(v[2]), r2 = n > 3 ? static_cast<float>(v[3]) : r1,
              angle = n > 4 ? static_cast<float>(v[4]) : 0, opacity = n > 5 ? static_cast<float>(v[5]) : 1;
  const Kelm<float> colour = channel_colour(*target, n > 6 ? v.data() + 6 : nullptr, n > 6 ? n - 6 : 0);
  target->draw_ellipse(nearest(v[0]), nearest(v[1]), r1, r2, angle, colour.data, opacity, 0);
  return nan_value();
}

double mparser::mp_polygon(mparser& mp) {
  const uint64* const rec = mp.current_record.data;
  const uint64 n = rec[2] - 4;
  std::vector<double> v(n);
  for (uint64 k = 0; k < n; ++k) v[k] = mp.slot_values.data[rec[4 + k]];
  const std::int64_t N = n ? kelm::math_detail::int64_of(v[0]) : 0;
  if (!n || N < 1 || static_cast<uint64>(N) > (n - 1) / 2) invalid_arguments(mp, "polygon", v.data(), n);
  Kelm<float>* const target = drawing_target(mp, rec[3]);
  if (!target || target->is_empty()) return nan_value();
  Kelm<int> points(static_cast<unsigned int>(N), 2, 1, 1);
  for (std::int64_t k = 0; k < N; ++k) {
    points(static_cast<unsigned int>(k), 0) = nearest(v[1 + 2 * k]);
    points(static_cast<unsigned int>(k), 1) = nearest(v[2 + 2 * k]);
  }
  const uint64 next = 1 + 2 * static_cast<uint64>(N);
  const float opacity = n > next ? static_cast<float>(v[next]) : 1;
  const Kelm<float> colour =
      channel_colour(*target, n > next + 1 ? v.data() + next + 1 : nullptr, n > next + 1 ? n - next - 1 : 0);
  target->draw_polygon(points, colour.data, opacity);
  return nan_value();
}

}  // namespace kelm_library
