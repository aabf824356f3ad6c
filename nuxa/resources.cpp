// Paths of the resources folder and of the user command file, found once per
// process from the environment, and the creation of the resources folder.
// A fallback to a temporary folder uses a private folder of the user's own.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "kelm/core/mutex.h"
#include "nuxa/nuxa.h"

using namespace kelm_library;

namespace {

bool is_folder(const char* path) {
  struct stat st;
  return path && *path && !stat(path, &st) && S_ISDIR(st.st_mode);
}

// The value of an environment variable that is set and not empty, or null.
const char* env(const char* name) {
  const char* const v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// The first of TMP, TEMP, TMPDIR that is set, or null.
const char* temporary_base() {
  const char* base = env("TMP");
  if (!base) base = env("TEMP");
  if (!base) base = env("TMPDIR");
  return base;
}

// A folder "<base>/nuxa-<uid>" that belongs to the user alone: made with
// mode 0700 when missing, then checked without following links (a folder,
// not a symbolic link, owned by the user, not writable by group or others).
// Its path, or the empty text when it cannot be trusted.
std::string private_temporary_folder(const char* base) {
  char buffer[1024];
  const unsigned int uid = static_cast<unsigned int>(getuid());
  if (kelm::locked_snprintf(buffer, sizeof(buffer), "%s%cnuxa-%u", base, '/', uid) >= 1000) return std::string();
  if (mkdir(buffer, 0700) && errno != EEXIST) return std::string();
  struct stat st;
  if (lstat(buffer, &st)) return std::string();
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) return std::string();
  return std::string(buffer);
}

void copy_path(char* result, const std::string& path) {
  if (path.size() >= 1024) {
    *result = 0;
    return;
  }
  std::memcpy(result, path.c_str(), path.size() + 1);
}

}  // namespace

void nuxa::compute_path_rc(const char* custom_path, char* result) {
  *result = 0;
  kelm::Mutex_lock lock(kelm::mutex_user_paths);
  std::string base;
  bool is_private = false;
  if (custom_path && *custom_path && is_folder(custom_path)) {
    base = custom_path;
  } else if (const char* v = env("NUXA_PATH")) {
    base = v;
  } else if (const char* v2 = env("NUXA_GIMP_PATH")) {
    base = v2;
  } else if (const char* v3 = env("XDG_CONFIG_HOME")) {
    base = v3;
  } else if (const char* home = env("HOME")) {
    const std::string config = std::string(home) + "/.config";
    base = is_folder(config.c_str()) ? config : std::string(home);
  } else if (const char* tmp = temporary_base()) {
    // Definitions read from the folder are run as code: never a folder that
    // others could have made or could write to.
    base = private_temporary_folder(tmp);
    is_private = true;
    if (base.empty()) return;
  } else {
    return;  // no place for a resources folder
  }
  copy_path(result, is_private ? base + "/" : base + "/nuxa/");
}

void nuxa::compute_path_user(const char* custom_path, char* result) {
  *result = 0;
  kelm::Mutex_lock lock(kelm::mutex_user_paths);
  std::string base;
  if (custom_path && is_folder(custom_path)) {
    base = custom_path;
  } else if (const char* v = env("NUXA_PATH")) {
    base = v;
  } else if (const char* v2 = env("NUXA_GIMP_PATH")) {
    base = v2;
  } else if (const char* home = env("HOME")) {
    base = home;
  } else if (const char* tmp = temporary_base()) {
    base = private_temporary_folder(tmp);
    if (base.empty()) return;
  } else {
    return;
  }
  copy_path(result, base + "/.nuxa");
}

const char* nuxa::path_rc(const char* custom_path) {
  static char path[1024];
  static std::once_flag once;
  std::call_once(once, [custom_path] { compute_path_rc(custom_path, path); });
  return path;
}

const char* nuxa::path_user(const char* custom_path) {
  static char path[1024];
  static std::once_flag once;
  std::call_once(once, [custom_path] { compute_path_user(custom_path, path); });
  return path;
}

bool nuxa::create_path_rc(const char* custom_path) {
  std::string folder(path_rc(custom_path));
  if (folder.empty()) return false;
  if (folder.back() == '/') folder.pop_back();
  if (folder.empty()) return false;
  struct stat st;
  if (!stat(folder.c_str(), &st)) {
    if (S_ISDIR(st.st_mode)) return true;
    // Something else holds the name: it is not ours to delete.
    kelm::print_warning("nuxa::create_path_rc(): Path '%s' exists and is not a folder.", folder.c_str());
    return false;
  }
  return !mkdir(folder.c_str(), 0700);
}
