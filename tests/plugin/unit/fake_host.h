// An in-memory stand-in for the host's data store and gimprc, linked into
// the plug-in's unit tests in place of host_data.cpp.
#pragma once

#include <string>

namespace plugin_test {

// Empties the store and the language setting, and resets the catalogue.
void reset_host();
// The host's "language" setting the store reports.
void set_language_setting(const std::string& language);
// Stores raw bytes (as a script could).
void store_bytes(const char* key, const std::string& bytes);

// The resources folder of the test program: a fresh folder under the
// temporary folder, made NUXA_PATH before the first test and removed after
// the last one. The path ends with a separator.
const std::string& resources_path();
// Removes a file of the resources folder.
void remove_resource(const char* name);
// Removes the resource folder of the process: the fresh process of a death
// test makes one of its own and leaves past the environment's TearDown.
void remove_resources_folder();

}  // namespace plugin_test
