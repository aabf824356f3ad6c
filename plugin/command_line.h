// The command line of the current filter (verbosity prefix, command and
// parameter values) and the environment prefix that every job runs first.
#pragma once

#include <string>

#include "kelm/core/image.h"

namespace nuxa_gimp {

using kelm_library::Kelm;

struct interpreter_job;

// The verbosity prefix of a filter command line for a verbosity level.
const char* verbosity_prefix(int level);
// The command line of the current filter, or its preview command line; an
// empty image when there is no current filter or no command.
Kelm<char> build_filter_command_line(bool for_preview);
// A stored parameter value as it is written into a command line.
std::string command_line_value(const char* value);
// Writes the environment prefix into the job's environment.
void build_environment_prefix(interpreter_job& job);
// A text of 241 characters or more as its first 118, "(...)" and its last
// 117 characters.
std::string shorten_text(const char* text);
// The command line without its verbosity prefix.
const char* skip_verbosity_prefix(const char* command_line);

}  // namespace nuxa_gimp
