// Parameter values a filter hands back through the interpreter's status
// text: one brace-enclosed value per parameter of the filter.
#pragma once

namespace nuxa_gimp {

// When status holds one brace-enclosed value (in the interpreter's codes
// 24 and 25) per parameter of the filter, stores the values that differ
// from the stored ones; returns whether one did.
bool store_status_parameters(unsigned int filter, const char* status);

}  // namespace nuxa_gimp
