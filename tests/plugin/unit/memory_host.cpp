#include "memory_host.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "plugin/host_data.h"

namespace {

std::map<std::string, std::vector<unsigned char>>& store() {
  static std::map<std::string, std::vector<unsigned char>> s;
  return s;
}

std::string& language() {
  static std::string s;
  return s;
}

}  // namespace

namespace nuxa_gimp {
namespace host {

unsigned int data_size(const char* key) {
  const auto it = store().find(key);
  return it == store().end() ? 0U : static_cast<unsigned int>(it->second.size());
}

bool data_get(const char* key, void* buffer, unsigned int capacity) {
  const auto it = store().find(key);
  if (it == store().end() || it->second.empty()) return false;
  std::memcpy(buffer, it->second.data(), std::min<std::size_t>(capacity, it->second.size()));
  return true;
}

void data_set(const char* key, const void* bytes, unsigned int size) {
  const unsigned char* const b = static_cast<const unsigned char*>(bytes);
  store()[key] = std::vector<unsigned char>(b, b + size);
}

std::string language_setting() { return language(); }

}  // namespace host
}  // namespace nuxa_gimp

namespace memory_host {

void clear() {
  store().clear();
  language().clear();
}

void set_language(const std::string& l) { language() = l; }

void store_bytes(const char* key, const std::string& bytes) {
  store()[key] = std::vector<unsigned char>(bytes.begin(), bytes.end());
}

}  // namespace memory_host
