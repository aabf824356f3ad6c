// Image names: the short form shown to users (the last path component, or a
// bracketed name whole). The copy mark "~" is kelm/core/image_names.cpp.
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
