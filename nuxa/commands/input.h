// The command `input` (and the implicit input of items that are nothing
// else): the value forms, copies and new images live in input.cpp, the file
// form in input_files.cpp.
#pragma once

#include "nuxa/commands/command.h"

namespace nuxa_commands {

// Reads the file form of the argument of `input` (a file name with options,
// item codes still in: the commas they protect separate no options) into
// new_images and new_names, printing its message with position_label
// (" [n]" or "s [...]", empty when messages are off).
void input_files(Command& command, const char* argument, Images& new_images, Texts& new_names,
                 const char* position_label);

}  // namespace nuxa_commands
