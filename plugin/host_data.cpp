// The host's persistent data store (procedural database data) and gimprc.
// The store copies a block whole into the reader's buffer, so a block larger
// than the buffer is read through a buffer of its own size first.
#include "plugin/host_data.h"

#include <libgimp/gimp.h>

#include <cstring>
#include <vector>

namespace nuxa_gimp {
namespace host {

unsigned int data_size(const char* key) {
  const gint size = gimp_procedural_db_get_data_size(key);
  return size > 0 ? static_cast<unsigned int>(size) : 0U;
}

bool data_get(const char* key, void* buffer, unsigned int capacity) {
  const unsigned int size = data_size(key);
  if (!size) return false;
  std::vector<unsigned char> block(size);
  if (!gimp_procedural_db_get_data(key, block.data())) return false;
  std::memcpy(buffer, block.data(), size < capacity ? size : capacity);
  return true;
}

void data_set(const char* key, const void* bytes, unsigned int size) {
  gimp_procedural_db_set_data(key, bytes, size);
}

std::string language_setting() {
  gchar* const value = gimp_gimprc_query("language");
  std::string s = value ? value : "";
  g_free(value);
  return s;
}

}  // namespace host
}  // namespace nuxa_gimp
