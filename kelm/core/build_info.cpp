// The build report: version, build date, configuration, the commands of the
// outside programs and the temporary folder, printed by the exceptions at the
// loudest exception modes.
#include "kelm/core/build_info.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "kelm/core/exception.h"
#include "kelm/core/files.h"
#include "kelm/core/mutex.h"

namespace kelm_library {
namespace kelm {

namespace {

// Set while this thread prints a report: an exception raised inside it (the
// temporary-path search may fail) prints its line but no second report.
thread_local bool is_printing_build_info = false;

class Build_info_guard {
 public:
  Build_info_guard() { is_printing_build_info = true; }
  ~Build_info_guard() { is_printing_build_info = false; }
};

std::atomic<const Build_info_paths*> tool_paths{nullptr};

// The path of one program, empty when no reader is installed.
const char* shown_path(const char* (*reader)(const char*, bool)) { return reader ? reader(nullptr, false) : ""; }

// The path in double quotes, at most 1020 characters of it.
void quote_path(char* buffer, const char* path) {
  if (!buffer) return;
  if (locked_snprintf(buffer, 1024, "\"%.1020s\"", path ? path : "") < 0) *buffer = 0;
}

}  // namespace

void set_build_info_paths(const Build_info_paths* paths) { tool_paths.store(paths, std::memory_order_release); }

void print_build_info() {
  if (is_printing_build_info) return;
  Build_info_guard guard;
  const char* const c = "";
  std::fprintf(output(), "\n %s%sKelm Library %u.%u.%u%s, compiled %s ( %s ) with the following flags:\n\n", c, c,
               1U, 0U, 0U, c, __DATE__, __TIME__);
  std::fprintf(output(), "  > Operating System:       %s%-13s%s %s('kelm_OS'=%d)%s\n", c, "Unix", c, c, 1, c);
  std::fprintf(output(), "  > CPU endianness:         %s%s Endian%s\n", c, "Little", c);
  std::fprintf(output(), "  > Verbosity mode:         %s%-13s%s %s('kelm_verbosity'=%d)%s\n", c, "Console", c, c, 1,
               c);
  std::fprintf(output(), "  > Stricts warnings:       %s%-13s%s %s('kelm_strict_warnings' %s)%s\n", c, "No", c, c,
               "undefined", c);
  std::fprintf(output(), "  > Using C++17:            %s%-13s%s %s('kelm_use_cpp17'=%d)%s\n", c, "Yes", c, c, 1, c);
  std::fprintf(output(), "  > Using VT100 messages:   %s%-13s%s %s('kelm_use_vt100' %s)%s\n", c, "No", c, c,
               "undefined", c);
  std::fprintf(output(), "  > Display type:           %s%-13s%s %s('kelm_display'=%d)%s\n", c, "No display", c, c, 0,
               c);
  std::fprintf(output(), "  > Using OpenMP:           %s%-13s%s %s('kelm_use_openmp' %s)%s\n", c, "No", c, c,
               "undefined", c);
  std::fprintf(output(), "  > Using PNG library:      %s%-13s%s %s('kelm_use_png' %s)%s\n", c, "Yes", c, c,
               "defined", c);
  std::fprintf(output(), "  > Using JPEG library:     %s%-13s%s %s('kelm_use_jpeg' %s)%s\n", c, "No", c, c,
               "undefined", c);
  std::fprintf(output(), "  > Using TIFF library:     %s%-13s%s %s('kelm_use_tiff' %s)%s\n", c, "No", c, c,
               "undefined", c);
  std::fprintf(output(), "  > Using Magick++ library: %s%-13s%s %s('kelm_use_magick' %s)%s\n", c, "No", c, c,
               "undefined", c);
  std::fprintf(output(), "  > Using FFTW3 library:    %s%-13s%s %s('kelm_use_fftw3' %s)%s\n", c, "No", c, c,
               "undefined", c);
  std::fprintf(output(), "  > Using LAPACK library:   %s%-13s%s %s('kelm_use_lapack' %s)%s\n", c, "No", c, c,
               "undefined", c);

  const Build_info_paths no_paths = { nullptr, nullptr, nullptr };
  const Build_info_paths* const paths_told = tool_paths.load(std::memory_order_acquire);
  const Build_info_paths& paths = paths_told ? *paths_told : no_paths;
  char* const buffer = new (std::nothrow) char[1024];
  const char* const text = buffer ? buffer : "\"\"";
  quote_path(buffer, shown_path(paths.imagemagick));
  std::fprintf(output(), "  > Path of ImageMagick:    %s%-13s%s\n", c, text, c);
  quote_path(buffer, shown_path(paths.graphicsmagick));
  std::fprintf(output(), "  > Path of GraphicsMagick: %s%-13s%s\n", c, text, c);
  quote_path(buffer, shown_path(paths.medcon));
  std::fprintf(output(), "  > Path of 'medcon':       %s%-13s%s\n", c, text, c);
  // A failed search leaves the current folder (the empty path) as the
  // temporary path; the report shows that and never lets the error out of
  // the exception constructor that called it.
  const char* tmp = "";
  try {
    tmp = temporary_path(nullptr, false);
  } catch (...) {
    tmp = "";
  }
  quote_path(buffer, tmp);
  std::fprintf(output(), "  > Temporary path:         %s%-13s%s\n", c, text, c);
  std::fputc('\n', output());
  delete[] buffer;
}

}  // namespace kelm
}  // namespace kelm_library
