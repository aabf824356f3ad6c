// The parameter widgets of the current filter, built into the dialog's
// parameter frame from the filter's declarations, and their value handlers,
// which store each widget's value under nuxa_filter%u_parameter%u.
#pragma once

namespace nuxa_gimp {

// Rebuilds the parameter table of the current filter; with reset, stored
// values are ignored and the defaults (a fave's values) are shown and stored.
void build_parameter_widgets(bool reset);
// Stores "0" for each button parameter of the current filter.
void reset_button_parameters();

}  // namespace nuxa_gimp
