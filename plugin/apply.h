// Applying a filter or a command line to the image: command line, input
// layers, interpreter job, error report, output layers and the parameter
// values a filter hands back through its status text.
#pragma once

#include <string>

namespace nuxa_gimp {

// The title of the plug-in's message dialogs: the translated product name
// and the version, "Nuxa-GTK for GIMP - 1.0.0_pre#261221".
std::string message_dialog_title();

// Applies command when given, else the current filter's command line.
// from_apply is true when the dialog's Apply button asks.
void run_filter_on_image(const char* command, bool from_apply);

// Reports an error of the run to the user (in the host's message console;
// the filter dialog shows its own).
void report_error(const char* message);

}  // namespace nuxa_gimp
