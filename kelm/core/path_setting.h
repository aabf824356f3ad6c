// A path kept for the whole process (the temporary folder, the commands of
// the outside programs): the path a user set, or the one found by the first
// call that needs it.
#pragma once

#include <cstring>

namespace kelm_library {
namespace kelm {

struct Path_setting {
  bool is_set = false;
  char text[1024] = {0};

  // The steps every path setting takes, under mutex slot mutex_paths:
  // reinit_path forgets the stored path, a non-null user_path replaces it
  // (cut to 1023 characters). True when no path is stored, for the caller to
  // find one.
  bool update(const char* user_path, bool reinit_path) {
    if (reinit_path) {
      is_set = false;
      *text = 0;
    }
    if (user_path) {
      std::strncpy(text, user_path, sizeof(text) - 1);
      text[sizeof(text) - 1] = 0;
      is_set = true;
    }
    return !is_set;
  }
};

}  // namespace kelm
}  // namespace kelm_library
