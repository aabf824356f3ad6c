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

// Does the argument have the form of a new image's sizes (one to four
// numbers or percentages, then values), whatever the numbers? An implicit
// input of such a text is a value, never a misspelt command.
bool is_value_text(const char* argument);

}  // namespace nuxa_commands
