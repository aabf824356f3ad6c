// The network update of the filter definitions: the download of a URL source
// into its file of the resources folder, the safe file name of a URL, and the
// progress shown on the host's progress bar while the definitions are read.
#pragma once

#include <string>

#include "kelm/core/list.h"

namespace nuxa_gimp {

using kelm_library::KelmList;

// The file name a URL source is downloaded to: the URL's last path component
// with every character outside [A-Za-z0-9._-] made "_" and leading dots made
// "_"; the empty text (no destination) when nothing is left, or for a name
// beginning with "gui_" (the plug-in's own resources files).
std::string source_file_name(const char* url);

// Downloads a URL source (HTTPS only, certificates checked; time-out 4 s when
// silent, else 60 s) and, when what arrived is a definitions text ("#@nuxa"
// after optional blanks), or a native list holding one once decompressed
// (at most max_definitions_size bytes), replaces its file in the resources
// folder with it (through a temporary file and a rename). Returns false when
// the source could not be reached or gave something else; the earlier file
// is then left as it was. Unless silent, the progress text names the file.
bool download_definition_source(const char* url, bool silent);

// The acceptance of a downloaded file (at path, fetched from url): bytes
// receives what it holds, a native list decompressed; true when that is a
// definitions text. A file that cannot be read, or a damaged or too large
// list, raises the library's exception.
bool downloaded_definitions(const char* path, const char* url, std::string& bytes);

// Largest definitions file accepted, downloaded or decompressed (bytes).
const unsigned long long max_definitions_size = 64ULL << 20;

// Replaces the file at path with bytes: they are written to a new temporary
// file beside it (created exclusively), which is then renamed over it; false
// when a step fails (the old file is then unchanged, the temporary removed).
bool replace_file(const std::string& path, const std::string& bytes);

// Appends a failed source to the list: its text, the terminating zero and,
// for an update source, the update mark 1.
void append_failed_source(KelmList<char>& failed, const char* text, bool is_update);

// Certificate authorities to trust for the downloads in place of the
// system's (a PEM file), or null for the system's (the default). Used by the
// tests, which serve a self-signed certificate.
void set_download_ca_file(const char* path);

// The host's progress bar, as the reading uses it. The calls do nothing
// until the host part of the plug-in installs its functions.
struct Update_progress_hooks {
  void (*init)(const char* text) = nullptr;
  void (*set_text)(const char* text) = nullptr;
  void (*pulse)() = nullptr;
  void (*update)(double fraction) = nullptr;
  void (*end)() = nullptr;
};
void set_update_progress_hooks(const Update_progress_hooks& hooks);
void update_progress_init(const char* text);
void update_progress_text(const char* text);
void update_progress_pulse();
void update_progress_update(double fraction);
void update_progress_end();

}  // namespace nuxa_gimp
