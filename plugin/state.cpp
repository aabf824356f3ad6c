// The process-wide state record of the plug-in.
#include "plugin/state.h"

namespace nuxa_gimp {

Plugin_state& state() {
  static Plugin_state s;
  return s;
}

}  // namespace nuxa_gimp
