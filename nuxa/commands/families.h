// The families of built-in commands, one file each in nuxa/commands/. Each
// function returns the family's static table of names and handlers; the
// dispatcher (dispatch.cpp) collects them through its explicit list.
#pragma once

#include "nuxa/commands/command.h"

namespace nuxa_commands {

Command_family control_flow_commands();        // control_flow.cpp: if, do, repeat, for, break...
Command_family local_environment_commands();   // local_environments.cpp: local, onfail, return, quit, noarg
Command_family message_commands();             // messages.cpp: verbose, echo, error, status, eval...
Command_family display_commands();             // display.cpp: display, print, plot, window...
Command_family filter_commands();              // filters.cpp: blur, boxfilter, convolve, dilate...
Command_family drawing_commands();             // drawing.cpp: text, plasma, mandelbrot, image

}  // namespace nuxa_commands
