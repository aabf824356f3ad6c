// An in-memory stand-in for the host's data store, linked into the fuzz
// targets of the plug-in's parsers in place of host_data.cpp, and a private
// resources folder for the files those parsers read.
#pragma once

#include <string>

namespace plugin_fuzz {

// Empties the data store and the catalogue (the state the parsers fill).
void reset_host();
// Stores raw bytes under key (as a script could).
void store_bytes(const char* key, const std::string& bytes);
// The resources folder: a fresh folder of the temporary folder, made
// NUXA_PATH on first use and removed when the process ends, however it
// ends (a watcher process removes it after a crash or a kill). The path ends with a separator.
const std::string& resources_path();
// Writes bytes as the file name of the resources folder; returns its path.
std::string write_resource(const char* name, const std::string& bytes);

}  // namespace plugin_fuzz
