// Interpreter jobs and worker threads: the worker's body, which runs one
// command line in an interpreter of its own and turns every failure into the
// job's error message, and the start, polling and join of a worker.
#include "plugin/jobs.h"

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "kelm/core/exception.h"
#include "kelm/core/mutex.h"
#include "kelm/core/random.h"
#include "nuxa/nuxa.h"
#include "plugin/log.h"
#include "plugin/state.h"

namespace nuxa_gimp {

using namespace kelm_library;

// The interpreter writes the progress through a plain float pointer.
static_assert(sizeof(std::atomic<float>) == sizeof(float) && std::atomic<float>::is_always_lock_free,
              "the job's progress must have the layout of a float");

namespace {

void set_text(Kelm<char>& text, const char* value) {
  const char* const v = value ? value : "";
  text.assign(v, static_cast<unsigned int>(std::strlen(v) + 1), 1, 1, 1);
}

void fail(interpreter_job& job, const char* message) {
  job.images.assign();
  job.image_names.assign();
  set_text(job.error_message, message);
  if (job.verbosity_level >= 2) log_line("error", job.error_message.data);
}

void library_failure(interpreter_job& job, const char* what) {
  const std::string message = std::string("*** Error in ./ *** ") + (what ? what : "");
  fail(job, message.c_str());
}

void run_interpreter(interpreter_job& job) {
  try {
    const Kelm<char>& definitions = job.in_thread ? job.definitions : state().definitions_text;
    if (job.verbosity_level >= 2) log_line(job.for_preview ? "preview" : "apply", job.command);
    std::unique_ptr<nuxa> interpreter(new nuxa(job.environment.data, definitions.data, true, nullptr, nullptr));
    interpreter->run(job.command ? job.command : "", job.images, job.image_names,
                     reinterpret_cast<float*>(&job.progress), &job.abort_requested);
    interpreter->status.move_to(job.status);
  } catch (nuxa_exception& e) {
    fail(job, e.message.data);
  } catch (KelmException& e) {
    library_failure(job, e.what());
  } catch (std::bad_alloc&) {
    library_failure(job, "Failed to allocate memory.");
  } catch (KelmAbortException&) {
    // A long library loop saw the abort flag: the run ends without a result.
    job.images.assign();
    job.image_names.assign();
  } catch (std::exception& e) {
    library_failure(job, e.what());
  } catch (...) {
    library_failure(job, "Unknown exception.");
  }
}

// The same, for the worker: a failure of the report itself (no memory left
// for the message) still ends the job with an error and no results.
void run_job(interpreter_job& job) {
  try {
    run_interpreter(job);
  } catch (...) {
    job.images.assign();
    job.image_names.assign();
    try {
      set_text(job.error_message, "*** Error in ./ *** Failed to allocate memory.");
    } catch (...) {
    }
  }
}

}  // namespace

void* interpreter_thread_main(void* p) {
  interpreter_job& job = *static_cast<interpreter_job*>(p);
  if (job.in_thread) {
    pthread_mutex_lock(&job.running_lock);
    pthread_mutex_lock(&job.start_lock);
    job.started = true;
    pthread_cond_signal(&job.start_signal);
    pthread_mutex_unlock(&job.start_lock);
  }
  run_job(job);
  if (job.in_thread) pthread_mutex_unlock(&job.running_lock);
  return nullptr;
}

bool run_job_on_worker(interpreter_job& job, void (*poll_body)(interpreter_job& job)) {
  Plugin_state& s = state();
  // One job at a time: a job still running (a preview, while Apply was
  // pressed) is asked to stop, and its worker waited for.
  interpreter_job* previous = nullptr;
  {
    kelm::Mutex_lock lock(kelm::mutex_plugin_job);
    previous = s.running_job;
    if (previous == &job) previous = nullptr;
    if (previous) previous->abort_requested.store(true);
  }
  if (previous) {
    pthread_mutex_lock(&previous->running_lock);
    pthread_mutex_unlock(&previous->running_lock);
  }
  {
    kelm::Mutex_lock lock(kelm::mutex_plugin_job);
    s.running_job = &job;
  }

  job.in_thread = true;
  job.started = false;
  job.definitions = s.definitions_text;
  pthread_mutex_init(&job.running_lock, nullptr);
  pthread_mutex_init(&job.start_lock, nullptr);
  pthread_cond_init(&job.start_signal, nullptr);
  pthread_mutex_lock(&job.start_lock);

  pthread_t thread;
  pthread_attr_t attributes;
  int error = 0;
  if (!pthread_attr_init(&attributes)) {
    if (!pthread_attr_setstacksize(&attributes, 8388608)) {
      error = pthread_create(&thread, &attributes, interpreter_thread_main, &job);
    } else {
      error = pthread_create(&thread, nullptr, interpreter_thread_main, &job);
    }
    pthread_attr_destroy(&attributes);
  } else {
    error = pthread_create(&thread, nullptr, interpreter_thread_main, &job);
  }

  if (error) {
    pthread_mutex_unlock(&job.start_lock);
    pthread_mutex_destroy(&job.start_lock);
    pthread_cond_destroy(&job.start_signal);
    pthread_mutex_destroy(&job.running_lock);
    char message[256];
    kelm::locked_snprintf(message, sizeof(message),
                          "*** Error in ./ *** Unable to start a worker thread for the interpreter (%s).",
                          std::strerror(error));
    fail(job, message);
    kelm::Mutex_lock lock(kelm::mutex_plugin_job);
    s.running_job = nullptr;
    return false;
  }

  while (!job.started) pthread_cond_wait(&job.start_signal, &job.start_lock);
  pthread_mutex_unlock(&job.start_lock);
  pthread_mutex_destroy(&job.start_lock);

  while (pthread_mutex_trylock(&job.running_lock)) {
    if (poll_body) poll_body(job);
    if (s.poll_hook) s.poll_hook(job);
    kelm::wait(333);
  }
  pthread_join(thread, nullptr);
  pthread_mutex_unlock(&job.running_lock);
  pthread_mutex_destroy(&job.running_lock);
  pthread_cond_destroy(&job.start_signal);

  const bool aborted = job.abort_requested.load();
  kelm::Mutex_lock lock(kelm::mutex_plugin_job);
  s.running_job = nullptr;
  return aborted;
}

void request_abort_of_running_job() {
  kelm::Mutex_lock lock(kelm::mutex_plugin_job);
  if (state().running_job) state().running_job->abort_requested.store(true);
}

}  // namespace nuxa_gimp
