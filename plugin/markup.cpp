// Plain text of filter and folder names, through Pango's markup parser
// (no widget is needed).
#include "plugin/markup.h"

#include <pango/pango.h>

namespace nuxa_gimp {

std::string strip_markup(const char* markup) {
  if (!markup) return std::string();
  char* text = nullptr;
  if (!pango_parse_markup(markup, -1, 0, nullptr, &text, nullptr, nullptr)) return markup;
  std::string plain = text ? text : "";
  g_free(text);
  return plain;
}

}  // namespace nuxa_gimp
