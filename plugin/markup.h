// Plain text of a Pango markup text (filter and folder names).
#pragma once

#include <string>

namespace nuxa_gimp {

// The text without its markup; a text that is not valid markup is returned
// as it is.
std::string strip_markup(const char* markup);

}  // namespace nuxa_gimp
