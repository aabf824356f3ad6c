// Selections: the text between brackets (indices, ranges, steps, labels,
// percentages, complement) parsed into sorted indices, a selection written
// back as text for messages, and the removal of selected images.
#include <cmath>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/mutex.h"
#include "nuxa/nuxa.h"

using namespace kelm_library;

namespace {

// floor(v + 0.5) as an int through the library's checked conversion.
int rounded(double v) { return kelm::cast<int>(std::floor(v + 0.5)); }

// Only a non-empty piece of letters, digits and '_' that does not start with a digit is a label.
// One holding '%' or '-' fails here and goes on to the percentage forms. The limit is 255
// characters.
bool is_label(const char* s) {
  if (!*s || (*s >= '0' && *s <= '9')) return false;
  std::size_t n = 0;
  for (const char* p = s; *p; ++p, ++n) {
    const char c = *p;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return n <= 255;
}

// The shown part of a name: a bracketed name whole, else after its last '/'
// and then after its last '\'.
const char* shown_name(const char* name) {
  // A null name becomes "", so that the "%s" formats of format_selection always get a text.
  if (!name) return "";
  return nuxa::display_basename(name);
}

}  // namespace

// Each comma-separated piece sets marks in a table with one entry per index, and the result is
// read from that table. A null text selects everything, an empty one nothing. The code relies on
// error() not returning: the steps after a failed check assume that the check held.
nuxa::Selection nuxa::parse_selection(const char* text, unsigned int n, const Texts& names, const char* command,
                                      bool is_selection, Text* new_name) {
  Selection res;
  if (!text) {
    if (n) {
      res.assign(1, n, 1, 1);
      for (unsigned int l = 0; l < n; ++l) res[l] = l;
    }
    return res;
  }
  if (!*text) return res;
  if (text[0] == '^' && !text[1]) return parse_selection(nullptr, n, names, command, is_selection, new_name);

  // Quick forms: one digit, or '-' and one digit.
  if (text[0] >= '0' && text[0] <= '9' && !text[1]) {
    // A digit outside the range is not refused here. It falls through to the general parser, which
    // builds the error message.
    const unsigned int d = static_cast<unsigned int>(text[0] - '0');
    if (d < n) {
      res.assign(1, 1, 1, 1);
      res[0] = d;
      return res;
    }
  }
  if (text[0] == '-' && text[1] >= '1' && text[1] <= '9' && !text[2]) {
    const unsigned int d = static_cast<unsigned int>(text[1] - '0');
    if (d <= n) {
      res.assign(1, 1, 1, 1);
      // Negative indices count from the end: "-2" with n = 5 gives 3.
      res[0] = n - d;
      return res;
    }
  }

  const char* const word = is_selection ? "selection" : "subset";
  const char open = is_selection ? '[' : '\'', close = is_selection ? ']' : '\'';
  if (!command) command = "";
  // Marks make order and repetition harmless: "2,0,2" gives 0,2.
  std::vector<unsigned char> marks(n, 0);
  const char* ptr = text;
  bool is_complement = false;
  if (*ptr == '^') {
    // The '^' is read once, ahead of the whole list, and applies to the union of the pieces:
    // "^0,2" with n = 4 gives 1,3.
    is_complement = true;
    ++ptr;
  }
  const std::string all(ptr);
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = all.find(',', start);
    std::string piece = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    int step = 1;
    const std::size_t colon = piece.find(':');
    if (colon != std::string::npos) {
      const std::string step_text = piece.substr(colon + 1);
      float value = 0;
      char end = 0;
      const int nf = kelm::locked_sscanf(step_text.c_str(), "%f%c", &value, &end);
      // A step that rounds to 0 would never advance.
      if (nf != 1 || !(value > 0) || rounded(value) < 1)
        error("Command '%s': Invalid %s %c%s%c (syntax error after colon ':').", command, word, open, text, close);
      step = rounded(value);
      piece.resize(colon);
    }
    // The scans go from plain numbers to labels to percentages. Each one checks the exact
    // conversion count, and the trailing %c catches leftover characters: "1-3" gives 2 on the
    // first scan, so it is left to the range form.
    const char* const p = piece.c_str();
    bool is_range = true;
    int ind0 = 0, ind1 = 0;
    float a = 0, b = 0;
    char c0 = 0, c1 = 0;
    if (piece.empty()) {
      is_range = false;
      // Under '^' an empty piece selects everything: all marks are set and the complement is
      // switched off, so "^0," gives every index. Without '^' an empty piece adds nothing.
      if (is_complement) {
        std::fill(marks.begin(), marks.end(), 1);
        is_complement = false;
      }
    } else if (kelm::locked_sscanf(p, "%f%c", &a, &c0) == 1) {
      ind0 = ind1 = rounded(a);
    } else if (kelm::locked_sscanf(p, "%f-%f%c", &a, &b, &c0) == 2) {
      ind0 = rounded(a);
      ind1 = rounded(b);
    } else if (is_label(p)) {
      is_range = false;
      bool is_found = false;
      // There is no stop at the first match: all images that share the name are selected. The list
      // of names may be shorter than n.
      for (unsigned int l = 0; l < n && l < names.width; ++l)
        if (names[l].data && !std::strcmp(names[l].data, p)) {
          marks[l] = 1;
          is_found = true;
        }
      // An unknown label is accepted only when the caller passes new_name. It then receives the
      // label with its final zero, and the last index is selected.
      if (!is_found) {
        if (!new_name)
          error("Command '%s': Invalid %s %c%s%c (undefined label '%s').", command, word, open, text, close, p);
        if (!n) error("Command '%s': Invalid %s %c%s%c (no data available).", command, word, open, text, close);
        new_name->assign(p, static_cast<unsigned int>(piece.size()) + 1, 1, 1, 1);
        marks[n - 1] = 1;
      }
    } else {
      // Percentages, alone or as bounds of a range.
      auto percent = [n](float v) {
        // 0% is the first index and 100% the last: 50% with n = 5 gives floor(2.5) = 2. The cast
        // to int comes before the subtraction so that n = 0 gives -1 and does not wrap.
        const float x = std::floor(v * static_cast<float>(static_cast<int>(n) - 1) / 100.0f + 0.5f);
        int r = kelm::cast<int>(x);
        // Index -1 is already the last one, so negative percentages need one more step back. With
        // n = 5, "-25%" goes from -1 to -2, which is index 3, and "-100%" reaches -5, index 0. The
        // test keeps the decrement from overflowing.
        if (v < 0 && r > -2147483647 - 1) --r;
        return r;
      };
      if (kelm::locked_sscanf(p, "%f%c%c", &a, &c0, &c1) == 2 && c0 == '%') {
        ind0 = ind1 = percent(a);
      } else if (kelm::locked_sscanf(p, "%f%%-%f%c%c", &a, &b, &c0, &c1) == 3 && c0 == '%') {
        ind0 = percent(a);
        ind1 = percent(b);
      } else if (kelm::locked_sscanf(p, "%f%%-%f%c", &a, &b, &c0) == 2) {
        ind0 = percent(a);
        ind1 = rounded(b);
      } else if (kelm::locked_sscanf(p, "%f-%f%c%c", &a, &b, &c0, &c1) == 3 && c0 == '%') {
        ind0 = rounded(a);
        ind1 = percent(b);
      } else {
        error("Command '%s': Invalid %s %c%s%c.", command, word, open, text, close);
      }
    }
    if (is_range) {
      if (!n) error("Command '%s': Invalid %s %c%s%c (no data available).", command, word, open, text, close);
      // 64-bit arithmetic holds any n, and lets the loop below step past hi without overflow.
      const long long N = n;
      const long long u0 = ind0 < 0 ? ind0 + N : ind0, u1 = ind1 < 0 ? ind1 + N : ind1;
      if (u0 < 0 || u0 >= N)
        error("Command '%s': Invalid %s %c%s%c (contains indice '%d', not in range -%u...%u).", command, word, open,
              text, close, ind0, n, n - 1);
      if (u1 < 0 || u1 >= N)
        error("Command '%s': Invalid %s %c%s%c (contains indice '%d', not in range -%u...%u).", command, word, open,
              text, close, ind1, n, n - 1);
      // Bounds may come in either order, but steps count from the lower one: "6-0:4" marks 0 and
      // 4.
      const long long lo = u0 < u1 ? u0 : u1, hi = u0 < u1 ? u1 : u0;
      for (long long l = lo; l <= hi; l += step) marks[static_cast<std::size_t>(l)] = 1;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }

  unsigned int count = 0;
  // An index is kept when its mark differs from the complement flag. The ascending scan makes the
  // result sorted and free of duplicates, which remove_selected_images depends on.
  for (unsigned int l = 0; l < n; ++l) count += (marks[l] != 0) != is_complement;
  if (count) {
    res.assign(1, count, 1, 1);
    unsigned int k = 0;
    for (unsigned int l = 0; l < n; ++l)
      if ((marks[l] != 0) != is_complement) res[k++] = l;
  }
  return res;
}

// Mode 2 lists names, mode 1 indices in brackets, other modes bare indices. The index forms start
// with " " or "s " so that they can follow a noun: " [2]" but "s [0,1]".
nuxa::Text& nuxa::format_selection(const Selection& selection, const Texts& names, unsigned int mode,
                                   Text& output) const {
  output.assign(256, 1, 1, 1);
  char* const s = output.data;
  const unsigned int n = static_cast<unsigned int>(selection.size());
  const unsigned int* const v = selection.data;
  if (mode == 2) {
    auto name = [&](unsigned int l) -> const char* {
      const unsigned int ind = v[l];
      return ind < names.width ? shown_name(names[ind].data) : "";
    };
    switch (n) {
      case 0: *s = 0; break;
      case 1: kelm::locked_snprintf(s, 256, "%s", name(0)); break;
      case 2: kelm::locked_snprintf(s, 256, "%s, %s", name(0), name(1)); break;
      case 3: kelm::locked_snprintf(s, 256, "%s, %s, %s", name(0), name(1), name(2)); break;
      case 4: kelm::locked_snprintf(s, 256, "%s, %s, %s, %s", name(0), name(1), name(2), name(3)); break;
      default: kelm::locked_snprintf(s, 256, "%s, (...), %s", name(0), name(n - 1));
    }
    return output;
  }
  const char* const bo = mode == 1 ? "[" : "";
  const char* const bc = mode == 1 ? "]" : "";
  if (!n) {
    kelm::locked_snprintf(s, 256, " %s%s", bo, bc);
  } else if (n == 1) {
    kelm::locked_snprintf(s, 256, " %s%u%s", bo, v[0], bc);
  } else if (n <= 7) {
    std::string list;
    // A comma, ten digits and the final zero take 12 characters, so 16 are enough.
    char number[16];
    for (unsigned int l = 0; l < n; ++l) {
      kelm::locked_snprintf(number, sizeof(number), l ? ",%u" : "%u", v[l]);
      list += number;
    }
    kelm::locked_snprintf(s, 256, "s %s%s%s", bo, list.c_str(), bc);
  } else {
    // At least 8 indices get here, so the first three and last three never overlap: 0 to 9 gives
    // "s [0,1,2,(...),7,8,9]".
    kelm::locked_snprintf(s, 256, "s %s%u,%u,%u,(...),%u,%u,%u%s", bo, v[0], v[1], v[2], v[n - 3], v[n - 2], v[n - 1],
                          bc);
  }
  return output;
}

// Here first and last are positions within the selection, both included, not image indices. The
// selection must be ascending without duplicates; an empty selection or bad positions change
// nothing.
nuxa& nuxa::remove_selected_images(Images<float>& images, Texts& image_names, const Selection& selection,
                                   unsigned int first, unsigned int last) {
  const unsigned int n = static_cast<unsigned int>(selection.size());
  if (!n || first > last || last >= n) return *this;
  // Only the counts are compared: distinct valid indices, as many as there are images, must cover
  // the whole list.
  if (!first && last == n - 1 && n == images.width) {
    images.assign();
    image_names.assign();
    return *this;
  }
  // From the end, one removal per run of consecutive indices, so that the
  // indices still to remove stay valid.
  unsigned int l = last + 1;
  while (l > first) {
    --l;
    const unsigned int hi = selection[l];
    unsigned int lo = hi;
    // Extends the run downwards while indices are adjacent: 1,2,3,6 removes 6 first, then 1 to 3
    // in one call. Testing l > first before l - 1 avoids wrapping below 0.
    while (l > first && selection[l - 1] + 1 == lo) {
      --l;
      lo = selection[l];
    }
    // Both lists lose the same range, which keeps each name at the index of its image.
    images.remove(lo, hi);
    image_names.remove(lo, hi);
  }
  return *this;
}
