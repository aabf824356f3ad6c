// Built-in variables of the expression language: the current position, the
// sizes and constants of the input image, its pixel values, random values,
// its statistics and median (computed once per parser), the name#index forms
// on images of the input list, and the property functions w(), ..., l().
#include <cstring>

#include "kelm/math/compile_text.h"
#include "kelm/math/parser.h"

namespace kelm_library {

// Turns the text of a name or call into the number of the slot that will hold its value, with ~0U
// as the answer for text that is not recognised. Some names map to fixed slots, values known while
// compiling become constant slots, and the rest emit a record whose routine fills the slot at run
// time. Statistics and medians are costly, so they are computed on first use and kept in parser
// members, where an empty image or ~0U marks an entry not computed yet. The property functions
// emit a record even when their index is constant.
typedef Kelm<float>::_kelm_math_parser mparser;

using namespace kelm::compile_text;

namespace {

// Entries of the statistics vector named by a two-letter name, or -1.
int stats_entry(const char* s, std::size_t len) {
  if (len != 2) return -1;
  // The position in this table is the entry number, so the order must follow the vector from
  // get_stats(), and input_stat_slot() relies on im and iM being 0 and 1. The table in
  // reserved_index() has another order: "is" is 12 here and 8 there.
  static const char* const names[] = {"im", "iM", "ia", "iv", "xm", "ym", "zm", "cm",
                                      "xM", "yM", "zM", "cM", "is", "ip"};
  for (int k = 0; k < 14; ++k)
    if (s[0] == names[k][0] && s[1] == names[k][1]) return k;
  return -1;
}

// Channel of R, G, B, A and i0 to i9, or -1.
int channel_name(const char* s, std::size_t len) {
  if (len == 1) {
    switch (*s) {
      case 'R': return 0;
      case 'G': return 1;
      case 'B': return 2;
      case 'A': return 3;
      default: return -1;
    }
  }
  if (len == 2 && s[0] == 'i' && is_digit(s[1])) return s[1] - '0';
  return -1;
}

inline bool equals(const char* s, std::size_t len, const char* name) {
  // The length test comes first because strncmp() over len characters alone would accept "wh" as a
  // match for "whd".
  return std::strlen(name) == len && !std::strncmp(s, name, len);
}

}  // namespace

// Gives each reserved name its index in reserved_name_slots. A single character uses its own code,
// 'x' being 120, and longer names use 0 to 30, which are control codes in ASCII and so do not
// clash with letters.
int mparser::reserved_index(const char* name, std::size_t len) {
  // Without the unsigned cast, a byte above 127 could become a negative index where char is
  // signed.
  if (len == 1) return static_cast<unsigned char>(*name) < 128 ? static_cast<unsigned char>(*name) : -1;
  static const char* const names[] = {"wh", "whd", "whds", "pi", "im", "iM", "ia", "iv", "is", "ip", "ic",
                                      "xm", "ym", "zm", "cm", "xM", "yM", "zM", "cM", "i0", "i1", "i2",
                                      "i3", "i4", "i5", "i6", "i7", "i8", "i9", "interpolation", "boundary"};
  for (int k = 0; k < 31; ++k)
    if (equals(name, len, names[k])) return k;
  return -1;
}

unsigned int mparser::compile_builtin_name(const char* ss, char* se, char saved_char) {
  const std::size_t len = static_cast<std::size_t>(se - ss);
  if (len == 1 && !std::strchr("xyzctwhdsrleugiRGBAI", *ss)) return ~0U;
  const int k = reserved_index(ss, len);
  // Indices 29 and 30 are "interpolation" and "boundary", which are reserved but have no built-in
  // value. The length test keeps single characters, whose codes are all above 29, from being
  // refused.
  if (k < 0 || (len > 1 && k >= 29)) return ~0U;
  // A slot recorded for the name takes precedence over the built-in meaning, so this test must
  // stay ahead of the switches.
  if (reserved_name_slots.data[k] != ~0U) return reserved_name_slots.data[k];
  if (len == 1) {
    switch (*ss) {
      case 'x': return 30;
      case 'y': return 31;
      case 'z': return 32;
      case 'c': return 33;
      case 't': return 17;
      case 'w': return 18;
      case 'h': return 19;
      case 'd': return 20;
      case 's': return 21;
      case 'r': return 22;
      case 'l': return 26;
      case 'e': return 27;
      case 'u': return emit_scalar(mp_u, {0, 1});
      case 'g': return emit_scalar(mp_g, {});
      case 'i': {
        const unsigned int res = emit_scalar(mp_i, {});
        slot_types.data[res] = -2;
        return res;
      }
      case 'I': {
        // The label and position are set before the size check so that they are in place if it
        // reports an error.
        message_label = "Variable 'I'";
        message_position = ss;
        const unsigned int S = input_image->spectrum;
        // The clamp keeps a huge spectrum from turning negative in the conversion to int:
        // 3000000000 is passed as 2147483647.
        check_vector_size(S > 0x7FFFFFFFU ? 0x7FFFFFFF : static_cast<int>(S), ss, se, saved_char);
        reads_input = true;
        const unsigned int res = new_vector_slot(S);
        emit_record({routine_word(mp_Joff), res, 0, 0, S});
        return res;
      }
      default: break;
    }
  }
  // Single letters left over from the first switch pass through here unmatched, since their k is a
  // character code: 'R' has 82 and is resolved by channel_name() below.
  switch (k) {
    case 0: return 23;
    case 1: return 24;
    case 2: return 25;
    case 3: return 28;
    case 10:
      if (input_median_slot == ~0U)
        input_median_slot = input_image->is_empty() ? 0 : constant_slot(input_image->median());
      return input_median_slot;
    default: break;
  }
  const int ch = channel_name(ss, len);
  if (ch >= 0) {
    reads_input = true;
    const unsigned int res = emit_scalar(mp_ixyzc, {30, 31, 32, static_cast<uint64>(ch), 0, 0});
    slot_types.data[res] = -2;
    return res;
  }
  const int entry = stats_entry(ss, len);
  if (entry >= 0) return input_stat_slot(static_cast<unsigned int>(entry));
  return ~0U;
}

unsigned int mparser::input_stat_slot(unsigned int entry) {
  if (input_stats_slots.is_empty()) {
    input_stats_slots.assign(14, 1, 1, 1);
    for (unsigned int k = 0; k < 14; ++k) input_stats_slots.data[k] = ~0U;
  }
  if (input_stats_slots.data[entry] != ~0U) return input_stats_slots.data[entry];
  double value = 0;
  // Once the full statistics exist, im and iM are read from them instead of searching the image
  // again. On an empty image the value stays 0.
  if (entry < 2 && input_stats.is_empty()) {
    // The minimum or the maximum alone (the common im, iM): one search for
    // both, the values that the statistics give, without their sums.
    if (!input_image->is_empty()) {
      float M = 0;
      const float m = input_image->min_max(M);
      value = entry ? M : m;
    }
  } else {
    if (input_stats.is_empty()) {
      input_stats.assign(14, 1, 1, 1);
      // Entries that a shorter result from get_stats() does not fill stay 0.
      std::memset(static_cast<void*>(input_stats.data), 0, 14 * sizeof(double));
      const Kelm<double> st = input_image->get_stats(1);
      const uint64 n = st.size() < 14 ? st.size() : 14;
      for (uint64 k = 0; k < n; ++k) input_stats.data[k] = st.data[k];
    }
    value = input_stats.data[entry];
  }
  input_stats_slots.data[entry] = constant_slot(value);
  return input_stats_slots.data[entry];
}

// Requires p < input_list.width. The cache first grows to one entry per image, and an empty entry
// means its statistics are still to be computed.
const Kelm<double>& mparser::list_stats_of(unsigned int p) {
  while (list_stats.width < input_list.width) list_stats.insert(Kelm<double>());
  Kelm<double>& e = list_stats.data[p];
  if (e.is_empty()) {
    Kelm<double> values(14, 1, 1, 1, 0.0);
    const Kelm<double> st = input_list.data[p].get_stats(1);
    const uint64 n = st.size() < 14 ? st.size() : 14;
    for (uint64 k = 0; k < n; ++k) values.data[k] = st.data[k];
    // The entry is filled only once the values are complete, so a failure in get_stats() leaves it
    // empty and the next call tries again.
    values.move_to(e);
  }
  return e;
}

double mparser::list_median_of(unsigned int p) {
  while (list_medians.width < input_list.width) list_medians.insert(Kelm<double>());
  Kelm<double>& e = list_medians.data[p];
  if (e.is_empty()) {
    const double m = input_list.data[p].median();
    // The median is wrapped in a 1x1x1x1 image so that emptiness can mark a missing value, even
    // when the median itself is 0.
    Kelm<double>(1, 1, 1, 1, m).move_to(e);
  }
  return e.data[0];
}

unsigned int mparser::compile_list_property(char* ss, char* se, unsigned int depth, bool is_critical,
                                            char saved_char) {
  char* const h = static_cast<char*>(std::memchr(ss, '#', static_cast<std::size_t>(se - ss)));
  // Both sides of '#' must have text: "#1" and "w#" are refused.
  if (!h || h == ss || h + 1 >= se) return ~0U;
  const char* const name = ss;
  const std::size_t len = static_cast<std::size_t>(h - ss);
  enum { size_w, size_h, size_d, size_s, shared, wh, whd, whds, median, stats, pixel, vector } form;
  int entry = -1, channel = -1;
  // The name is settled before the index is compiled, so an unknown name returns without having
  // emitted any code.
  if (equals(name, len, "w")) form = size_w;
  else if (equals(name, len, "h")) form = size_h;
  else if (equals(name, len, "d")) form = size_d;
  else if (equals(name, len, "s")) form = size_s;
  else if (equals(name, len, "r")) form = shared;
  else if (equals(name, len, "wh")) form = wh;
  else if (equals(name, len, "whd")) form = whd;
  else if (equals(name, len, "whds")) form = whds;
  else if (equals(name, len, "ic")) form = median;
  else if (equals(name, len, "i")) form = pixel;
  else if (equals(name, len, "I")) form = vector;
  else if ((entry = stats_entry(name, len)) >= 0) form = stats;
  else if ((channel = channel_name(name, len)) >= 0) form = pixel;
  else return ~0U;

  const unsigned int j = compile(h + 1, se, depth + 1, nullptr, is_critical);
  const unsigned int n = input_list.width;
  if (!n) {
    if (form == vector) check_vector_size(0, ss, se, saved_char);
    return 0;
  }
  const bool is_const = is_constant(j);
  // The double modulo wraps an index of either sign into the list: with 3 images, -1 gives (-1 +
  // 3) % 3 = 2 and 7 gives 1. For an index known only at run time p is 0, a mere placeholder, and
  // size_form() then ignores the value taken from that image.
  const unsigned int p = is_const ? static_cast<unsigned int>(
                                        ((kelm::math_detail::int64_of(slot_values.data[j]) % n) + n) % n)
                                  : 0;
  const Kelm<float>& img = input_list.data[p];
  const auto size_form = [&](mp_func f, double value) {
    return is_const ? constant_slot(value) : emit_scalar(f, {j});
  };
  switch (form) {
    case size_w: return size_form(mp_list_width, img.width);
    case size_h: return size_form(mp_list_height, img.height);
    case size_d: return size_form(mp_list_depth, img.depth);
    case size_s: return size_form(mp_list_spectrum, img.spectrum);
    case shared: return size_form(mp_list_is_shared, img.is_shared ? 1 : 0);
    // Products of the sizes in double.
    case wh: return size_form(mp_list_wh, static_cast<double>(img.width) * img.height);
    // The cast on the first factor carries through the product from left to right. In 32-bit
    // unsigned arithmetic, 2048 * 2048 * 1024 would wrap to 0.
    case whd: return size_form(mp_list_whd, static_cast<double>(img.width) * img.height * img.depth);
    case whds:
      return size_form(mp_list_whds, static_cast<double>(img.width) * img.height * img.depth * img.spectrum);
    // A constant index has the median computed now, through the cache. Otherwise the work is left
    // to the run-time routine, as for the statistics below.
    case median: return is_const ? constant_slot(list_median_of(p)) : emit_scalar(mp_list_median, {j});
    case stats:
      return is_const ? constant_slot(list_stats_of(p).data[entry])
                      : emit_scalar(mp_list_stats, {j, static_cast<uint64>(entry)}, 2);
    case pixel: {
      // Plain i uses 33, the slot of the variable c, so it follows the current channel, while a
      // name such as i3 or G gives a fixed one.
      const uint64 c = channel >= 0 ? static_cast<uint64>(channel) : 33;
      const unsigned int res = emit_scalar(mp_list_ixyzc, {j, 30, 31, 32, c, 0, default_boundary()});
      slot_types.data[res] = -2;
      return res;
    }
    default: {  // I#index
      const unsigned int S = img.spectrum;
      // The vector size depends on which image is chosen, so an index that is not constant passes
      // -1 instead of a size.
      check_vector_size(!is_const ? -1 : S > 0x7FFFFFFFU ? 0x7FFFFFFF : static_cast<int>(S), ss, se, saved_char);
      const unsigned int res = new_vector_slot(S);
      emit_record({routine_word(mp_list_Joff), res, j, 0, 0, S});
      return res;
    }
  }
}

unsigned int mparser::compile_property_function(char* ss, char* se, unsigned int depth, bool is_critical,
                                                char saved_char) {
  static const struct {
    const char* name;
    const char* label;
    mp_func routine;
  } functions[] = {
    {"w(", "Function 'w()'", mp_image_w},          {"h(", "Function 'h()'", mp_image_h},
    {"d(", "Function 'd()'", mp_image_d},          {"s(", "Function 's()'", mp_image_s},
    {"wh(", "Function 'wh()'", mp_image_wh},       {"whd(", "Function 'whd()'", mp_image_whd},
    {"whds(", "Function 'whds()'", mp_image_whds}, {"ic(", "Function 'ic()'", mp_image_median},
    {"l(", "Function 'l()'", mp_list_l},
  };
  for (const auto& f : functions) {
    // The names include the parenthesis, so "w(" does not match "wh(" and the order of the table
    // does not matter.
    if (!starts_with(ss, se, f.name)) continue;
    char* const inner = ss + std::strlen(f.name);
    // The text must end with the closing parenthesis, which is excluded here. With nothing between
    // the parentheses, index stays ~0U and goes into the record as such.
    char* const end = se - 1;
    unsigned int index = ~0U;
    if (inner != end) {
      // The only argument accepted is '#' followed by an index, and l() takes none at all.
      if (*inner != '#' || f.routine == mp_list_l) return ~0U;
      message_label = f.label;
      message_position = ss;
      index = compile(inner + 1, end, depth + 1, nullptr, is_critical);
      check_list(false, ss, se, saved_char);
    }
    const unsigned int res = new_scalar_slot();
    if (f.routine == mp_list_l) emit_record({routine_word(mp_list_l), res});
    else emit_record({routine_word(f.routine), res, index});
    return res;
  }
  return ~0U;
}

}  // namespace kelm_library
