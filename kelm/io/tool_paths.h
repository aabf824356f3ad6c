// The commands through which the library runs its outside programs (curl,
// wget, gunzip, gzip, ImageMagick, GraphicsMagick, medcon, ffmpeg, dcraw): a
// path the user set, or the program found on PATH, cached per program for the
// whole process.
#pragma once

#include <cstddef>

namespace kelm_library {
namespace kelm {

// Each returns the stored command of its program. reinit_path forgets it; a
// non-null user_path replaces it (cut to 1023 characters, not tested);
// otherwise the first call searches the absolute folders of PATH (never the
// current folder) and stores the full path of the executable found, or the
// bare command name when there is none. Never throws; the text is shared by
// all threads and later calls may overwrite it.
// A bare name is looked up again on PATH when a command runs (Command::run),
// and a command that is found nowhere does not run.
const char* curl_path(const char* user_path = nullptr, bool reinit_path = false);
const char* wget_path(const char* user_path = nullptr, bool reinit_path = false);
const char* gunzip_path(const char* user_path = nullptr, bool reinit_path = false);
const char* gzip_path(const char* user_path = nullptr, bool reinit_path = false);
const char* imagemagick_path(const char* user_path = nullptr, bool reinit_path = false);
const char* graphicsmagick_path(const char* user_path = nullptr, bool reinit_path = false);
const char* medcon_path(const char* user_path = nullptr, bool reinit_path = false);
const char* ffmpeg_path(const char* user_path = nullptr, bool reinit_path = false);
const char* dcraw_path(const char* user_path = nullptr, bool reinit_path = false);
// ImageMagick built for floating values (high dynamic range): the converter
// of OpenEXR files, whose values it keeps as they are.
const char* imagemagick_float_path(const char* user_path = nullptr, bool reinit_path = false);

// Full path of an executable regular file named command in one of the
// absolute folders of PATH (the system's default search path when PATH is
// not set), written into result (size bytes). Empty and relative entries,
// which would mean the current folder, are skipped. False, with an empty
// result, when there is none.
bool find_program(const char* command, char* result, std::size_t size);

}  // namespace kelm
}  // namespace kelm_library
