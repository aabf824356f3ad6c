// Interpreter jobs: the record of one run of a command line on a list of
// images, the worker's body, and the one procedure that runs a job on a
// worker thread while the main thread polls it.
#pragma once

#include <pthread.h>

#include <atomic>

#include "kelm/core/list.h"

namespace nuxa_gimp {

using kelm_library::Kelm;
using kelm_library::KelmList;

struct interpreter_job {
  KelmList<float> images;       // inputs, then outputs
  KelmList<char> image_names;   // one per image
  Kelm<char> environment;       // the environment prefix, run at construction
  Kelm<char> error_message;     // empty unless the run failed
  Kelm<char> status;            // the interpreter's status text after a run
  Kelm<char> definitions;       // copy of the definitions taken when a worker starts
  bool in_thread = false;
  bool for_preview = false;
  int verbosity_level = 0;
  const char* command = nullptr;  // owned by the caller
  std::atomic<float> progress{-1.0f};
  std::atomic<bool> abort_requested{false};
  pthread_mutex_t running_lock;
  pthread_mutex_t start_lock;
  pthread_cond_t start_signal;
  bool started = false;  // the start predicate, under start_lock

  interpreter_job() = default;
  interpreter_job(const interpreter_job&) = delete;
  interpreter_job& operator=(const interpreter_job&) = delete;
};

// The worker's body (the thread's start routine, or called directly with
// in_thread false). Catches every exception of the interpreter.
void* interpreter_thread_main(void* job);

// Runs the job on a new thread with an 8 MiB stack, calling poll_body on the
// main thread every 333 ms until the worker has finished; returns whether
// the job was asked to stop. A job already running on a worker (a preview)
// is asked to stop and waited for first. When no thread can be started, the
// job's error message tells so.
bool run_job_on_worker(interpreter_job& job, void (*poll_body)(interpreter_job& job));

// Asks the running job, if any, to stop at its next check.
void request_abort_of_running_job();

}  // namespace nuxa_gimp
