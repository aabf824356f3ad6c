// Applying a filter or a command line to the image: command line, input
// layers, interpreter job, error report, output layers and the parameter
// values a filter hands back through its status text.
#pragma once

namespace nuxa_gimp {

// Applies command when given, else the current filter's command line.
// from_apply is true when the dialog's Apply button asks.
void run_filter_on_image(const char* command, bool from_apply);

// Reports an error of the run to the user (in the host's message console;
// the filter dialog shows its own).
void report_error(const char* message);

}  // namespace nuxa_gimp
