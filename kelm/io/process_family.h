// What the runner of outside programs (process.cpp) shares with the family
// bookkeeping of process_family.cpp: the timed reap of a started program and
// the descriptor that tells its end.
#pragma once

#include <sys/types.h>

namespace kelm_library {
namespace kelm {
namespace process_detail {

// How often a wait looks at the abort flag and the output, in milliseconds;
// how long an ended program gets between SIGTERM and SIGKILL.
const int watch_interval = 20, grace_interval = 300;

// A descriptor that becomes readable when the process ends (Linux 5.3 and
// later), or -1.
int process_descriptor(pid_t pid);

// Waits at most ms milliseconds for a started program to end; true, with its
// wait status in status (-1 when it cannot be waited for), once it was
// reaped (reap_program).
bool reap_within(pid_t pid, int pidfd, int ms, int& status);

void sleep_milliseconds(double ms);

}  // namespace process_detail
}  // namespace kelm
}  // namespace kelm_library
