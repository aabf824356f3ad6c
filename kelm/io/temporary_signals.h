// The removal of the private temporary folders when a signal ends the
// process (temporary_signals.cpp).
#pragma once

namespace kelm_library {
namespace kelm {

// folder goes with the process when SIGTERM, SIGINT or SIGHUP ends it; the
// first call of a process installs the handlers (a signal the process
// ignores is left alone). Called under slot 7.
void remove_at_signal(const char* folder);

}  // namespace kelm
}  // namespace kelm_library
