// What the build report (print_build_info, kelm/core/exception.h) is told by
// the families above the core: the commands of the outside programs it shows,
// which kelm/io keeps (kelm/io/tool_paths.cpp registers them).
#pragma once

namespace kelm_library {
namespace kelm {

// Each reader returns the stored command of its program, found on the first
// call; the report calls them with (nullptr, false).
struct Build_info_paths {
  const char* (*imagemagick)(const char* user_path, bool reinit_path);
  const char* (*graphicsmagick)(const char* user_path, bool reinit_path);
  const char* (*medcon)(const char* user_path, bool reinit_path);
};

// Installs the readers (kept, not copied). Until then, or with null, the
// report shows empty paths.
void set_build_info_paths(const Build_info_paths* paths);

}  // namespace kelm
}  // namespace kelm_library
