// The copy mark "~" of image names, which names the results of commands run
// with the '+' prefix: Kelm<char>::get_mark_copy and mark_copy.
#include <cstring>

#include "kelm/core/image.h"

namespace kelm_library {

template<typename T>
Kelm<T> Kelm<T>::get_mark_copy() const {
  const char* const s = data;
  const std::size_t n = s ? std::strlen(s) : 0;
  if (!n) return Kelm<T>(*this, false);
  // Where the mark goes: before the last '.' of an extension, before a
  // closing ']', or at the end.
  std::size_t at = n;
  const char* const dot = std::strrchr(s, '.');
  if (dot && dot[1]) {
    at = static_cast<std::size_t>(dot - s);
    if (at && s[at - 1] == '~') return Kelm<T>(*this, false);
  } else if (s[n - 1] == ']') {
    if (n >= 2 && s[n - 2] == '~') return Kelm<T>(*this, false);
    at = n - 1;
  } else if (s[n - 1] == '~') {
    return Kelm<T>(*this, false);
  }
  Kelm<T> res(static_cast<unsigned int>(n) + 2, 1, 1, 1);
  std::memcpy(res.data, s, at);
  res.data[at] = '~';
  std::memcpy(res.data + at + 1, s + at, n - at + 1);
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::mark_copy() {
  return get_mark_copy().move_to(*this);
}

template Kelm<char> Kelm<char>::get_mark_copy() const;
template Kelm<char>& Kelm<char>::mark_copy();

}  // namespace kelm_library
