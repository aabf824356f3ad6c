// The host's data store and gimprc "language" setting kept in memory: linked
// in place of host_data.cpp into the plug-in's unit tests and fuzz targets.
// Blocks are copied in and out as the host does, bounded by the reader's
// capacity.
#pragma once

#include <string>

namespace memory_host {

// Empties the store and the language setting.
void clear();
void set_language(const std::string& language);
// Stores raw bytes under key (as a script could).
void store_bytes(const char* key, const std::string& bytes);

}  // namespace memory_host
