// The host's persistent data store and its gimprc, as the settings use them.
// host_data.cpp talks to the host; the unit tests link an in-memory store.
#pragma once

#include <string>

namespace nuxa_gimp {
namespace host {

// Size in bytes of the block stored under key, 0 when there is none.
unsigned int data_size(const char* key);
// Copies at most capacity bytes of the block stored under key into buffer;
// leaves buffer untouched and returns false when there is none.
bool data_get(const char* key, void* buffer, unsigned int capacity);
// Stores a copy of size bytes under key.
void data_set(const char* key, const void* bytes, unsigned int size);
// The host's "language" setting, empty when it is not set.
std::string language_setting();

}  // namespace host
}  // namespace nuxa_gimp
