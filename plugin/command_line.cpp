// Filter command lines and the environment prefix. Text values (enclosed in
// double quotes) have their inner quotes written as the interpreter's code
// 28, so that they do not end the string argument.
#include "plugin/command_line.h"

#include <cstring>

#include "kelm/core/mutex.h"
#include "plugin/jobs.h"
#include "plugin/settings.h"
#include "plugin/state.h"

namespace nuxa_gimp {

using namespace kelm_library;

// Builds the text the interpreter runs: a verbosity prefix, the filter's command and its
// comma-separated parameter values, plus a separate text of environment settings for the job. The
// values come from the plug-in state and settings at the time of the call. skip_verbosity_prefix
// has to know the three prefixes that verbosity_prefix can return, so the two change together.
const char* verbosity_prefix(int level) {
  if (level >= 6) return "debug ";
  if (level >= 4) return "v 0 ";
  return "v -99 ";
}

std::string command_line_value(const char* value) {
  const std::size_t n = value ? std::strlen(value) : 0;
  // A lone quote is too short to be an enclosed text and is returned as it is; null becomes an
  // empty string.
  if (n < 2 || value[0] != '"' || value[n - 1] != '"') return value ? std::string(value) : std::string();
  std::string written(1, '"');
  for (std::size_t l = 1; l + 1 < n; ++l) written += value[l] == '"' ? static_cast<char>(28) : value[l];
  written += '"';
  return written;
}

Kelm<char> build_filter_command_line(bool for_preview) {
  const Plugin_state& s = state();
  const unsigned int filter = get_current_filter();
  const unsigned int n = get_filter_nbparams(filter);
  if (!filter) return Kelm<char>();
  const KelmList<char>& commands = for_preview ? s.filter_preview_commands : s.filter_commands;
  if (filter >= commands.width || !commands[filter].data) return Kelm<char>();
  std::string line = verbosity_prefix(get_verbosity_mode(true));
  line += commands[filter].data;
  if (n) {
    line += ' ';
    for (unsigned int j = 0; j < n; ++j) {
      if (j) line += ',';
      // A parameter without a stored value still gets its comma, so later ones keep their places:
      // "cmd 3,,1".
      line += command_line_value(get_filter_parameter(filter, j).data);
    }
  }
  return Kelm<char>(line.c_str(), static_cast<unsigned int>(line.size() + 1), 1, 1, 1, false);
}

void build_environment_prefix(interpreter_job& job) {
  const Plugin_state& s = state();
  job.environment.assign(256, 1, 1, 1);
  // The fixed text takes 113 characters and the six 32-bit numbers at most 62, so 256 is enough;
  // count again when adding a setting.
  kelm::locked_snprintf(job.environment.data, 256,
                        "v - _host=gimp_gtk _input_layers=%u _output_mode=%u _output_messages=%u "
                        "_preview_mode=%u _preview_width=%d _preview_height=%d",
                        static_cast<unsigned int>(get_input_mode(true)),
                        static_cast<unsigned int>(get_output_mode(true)),
                        static_cast<unsigned int>(get_verbosity_mode(true)),
                        static_cast<unsigned int>(get_preview_mode(true)), s.preview_width, s.preview_height);
}

std::string shorten_text(const char* text) {
  const std::string t = text ? text : "";
  if (t.size() < 241) return t;
  // 118 + 5 + 117 = 240, just below the limit, so shortening a result again leaves it unchanged.
  return t.substr(0, 118) + "(...)" + t.substr(t.size() - 117);
}

// The result points into command_line, which must outlive it.
const char* skip_verbosity_prefix(const char* command_line) {
  if (!command_line) return "";
  if (!std::strncmp(command_line, "v -99 ", 6)) return command_line + 6;
  if (!std::strncmp(command_line, "v 0 ", 4)) return command_line + 4;
  if (!std::strncmp(command_line, "debug ", 6)) return command_line + 6;
  return command_line;
}

}  // namespace nuxa_gimp
