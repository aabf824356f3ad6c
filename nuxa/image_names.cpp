// Image names: the short form shown to users (the last path component, or a
// bracketed name whole) and the copy mark "~" that names the results of
// commands run with the '+' prefix.
#include <cstring>

#include "nuxa/nuxa.h"

using namespace kelm_library;

const char* nuxa::display_basename(const char* path) {
  if (!path) return nullptr;
  const std::size_t n = std::strlen(path);
  if (n && path[0] == '[' && (path[n - 1] == '.' || path[n - 1] == ']')) return path;
  const char* res = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/') res = p + 1;
  for (const char* p = res; *p; ++p)
    if (*p == '\\') res = p + 1;
  return res;
}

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
