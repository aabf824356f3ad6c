// Wall times of the steps of a run, for bench/plugin_host.py: measured only
// when NUXA_GIMP_TIMES names a file, where the steps are written at the end
// of the run ("name seconds" lines). Without it every call is a test of one
// flag.
#pragma once

namespace nuxa_gimp {

// Is the measuring on (NUXA_GIMP_TIMES set when the run started)?
bool step_times_on();
// Closes the step that started at the previous mark (or at start_step_times)
// under name; repeated names add up.
void mark_step(const char* name);
// Adds seconds to the step name (for work spread over many calls).
void add_step_time(const char* name, double seconds);
// The monotonic clock in seconds (0 when the measuring is off).
double step_clock();
// Reads NUXA_GIMP_TIMES and starts the clock; write_step_times writes the
// file and clears the steps.
void start_step_times();
void write_step_times();

}  // namespace nuxa_gimp
