// The version the plug-in quotes: in the procedure's blurb and in the
// titles of the filter dialog and of its error dialog.
#pragma once

namespace nuxa_gimp {

const unsigned int version_major = 1, version_minor = 0, version_patch = 0;
const char* const pre_release = "261221";

}  // namespace nuxa_gimp
