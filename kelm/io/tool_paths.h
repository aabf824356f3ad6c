// The commands through which the library runs its outside programs
// (ImageMagick, GraphicsMagick, medcon): a path the user set, or the program
// found on PATH, cached per program for the whole process.
#pragma once

namespace kelm_library {
namespace kelm {

// Each returns the stored command of its program. reinit_path forgets it; a
// non-null user_path replaces it (cut to 1023 characters, not tested);
// otherwise the first call searches the absolute folders of PATH (never the
// current folder) and stores the full path of the executable found, or the
// bare command name when there is none. Never throws; the text is shared by
// all threads and later calls may overwrite it.
const char* imagemagick_path(const char* user_path = nullptr, bool reinit_path = false);
const char* graphicsmagick_path(const char* user_path = nullptr, bool reinit_path = false);
const char* medcon_path(const char* user_path = nullptr, bool reinit_path = false);

}  // namespace kelm
}  // namespace kelm_library
