// Lookup and cache of the outside programs' commands. A program is taken from
// a path the user set or from the absolute folders of PATH: a file planted in
// the current folder is never chosen.
#include "kelm/io/tool_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "kelm/core/build_info.h"
#include "kelm/core/mutex.h"
#include "kelm/core/path_setting.h"

namespace kelm_library {
namespace kelm {

bool find_program(const char* command, char* result, std::size_t size) {
  if (!result || !size) return false;
  *result = 0;
  if (!command || !*command || std::strchr(command, '/')) return false;
  const char* path = std::getenv("PATH");
  char default_path[256];
  if (!path) {
    const std::size_t n = confstr(_CS_PATH, default_path, sizeof(default_path));
    if (!n || n > sizeof(default_path)) return false;
    path = default_path;
  }
  const std::size_t command_length = std::strlen(command);
  for (const char* entry = path; *entry;) {
    const char* const end = std::strchr(entry, ':');
    const std::size_t length = end ? static_cast<std::size_t>(end - entry) : std::strlen(entry);
    if (length && *entry == '/' && length + 1 + command_length < size) {
      std::memcpy(result, entry, length);
      std::size_t k = length;
      if (result[k - 1] != '/') result[k++] = '/';
      std::memcpy(result + k, command, command_length + 1);
      struct stat st;
      if (!stat(result, &st) && S_ISREG(st.st_mode) && !access(result, X_OK)) return true;
    }
    if (!end) break;
    entry = end + 1;
  }
  *result = 0;
  return false;
}

namespace {

// The common rule of the programs: commands are tried in order, the
// last one is the bare name stored when none is found.
const char* tool_path(Path_setting& s, const char* user_path, bool reinit_path, const char* const* commands,
                      unsigned int n) {
  Mutex_lock guard(mutex_paths);
  if (s.update(user_path, reinit_path)) {
    bool is_found = false;
    for (unsigned int l = 0; l < n && !is_found; ++l) is_found = find_program(commands[l], s.text, sizeof(s.text));
    if (!is_found) {
      std::strncpy(s.text, commands[n - 1], sizeof(s.text) - 1);
      s.text[sizeof(s.text) - 1] = 0;
    }
    s.is_set = true;
  }
  return s.text;
}

}  // namespace

#define KELM_TOOL_PATH(function, command)                                  \
  const char* function(const char* user_path, bool reinit_path) {          \
    static Path_setting s_path;                                            \
    static const char* const commands[] = { command };                     \
    return tool_path(s_path, user_path, reinit_path, commands, 1);         \
  }
KELM_TOOL_PATH(curl_path, "curl")
KELM_TOOL_PATH(wget_path, "wget")
KELM_TOOL_PATH(gunzip_path, "gunzip")
KELM_TOOL_PATH(gzip_path, "gzip")
KELM_TOOL_PATH(ffmpeg_path, "ffmpeg")
KELM_TOOL_PATH(dcraw_path, "dcraw")
KELM_TOOL_PATH(imagemagick_float_path, "convert-im6.q16hdri")
#undef KELM_TOOL_PATH

const char* imagemagick_path(const char* user_path, bool reinit_path) {
  static Path_setting s_path;
  static const char* const commands[] = { "magick", "convert" };
  return tool_path(s_path, user_path, reinit_path, commands, 2);
}

const char* graphicsmagick_path(const char* user_path, bool reinit_path) {
  static Path_setting s_path;
  static const char* const commands[] = { "gm" };
  return tool_path(s_path, user_path, reinit_path, commands, 1);
}

const char* medcon_path(const char* user_path, bool reinit_path) {
  static Path_setting s_path;
  static const char* const commands[] = { "medcon" };
  return tool_path(s_path, user_path, reinit_path, commands, 1);
}

namespace {

// The build report shows three of the programs; it is told their readers
// when the program starts.
const Build_info_paths report_paths = { imagemagick_path, graphicsmagick_path, medcon_path };
struct Report_registration {
  Report_registration() { set_build_info_paths(&report_paths); }
} report_registration;

}  // namespace

}  // namespace kelm
}  // namespace kelm_library
