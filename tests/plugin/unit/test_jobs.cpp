// Interpreter jobs: a run on a worker thread, failures turned into the job's
// error message, aborts, log lines, and one job at a time.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fake_host.h"
#include "kelm/core/exception.h"
#include "plugin/jobs.h"
#include "plugin/state.h"

using namespace nuxa_gimp;

namespace {

// A command line that runs for seconds, checking the abort flag between
// its items, and sets the status only when it ran to its end.
const std::string& long_command() {
  static const std::string command = [] {
    std::string c;
    for (int l = 0; l < 200000; ++l) c += "a=1 ";
    return c + "status done";
  }();
  return command;
}

// Captures the message stream into a temporary file.
class Capture {
 public:
  Capture() : file_(std::tmpfile()), saved_(kelm_library::kelm::output()) { kelm_library::kelm::output(file_); }
  ~Capture() {
    kelm_library::kelm::output(saved_);
    std::fclose(file_);
  }
  std::string text() {
    std::fflush(file_);
    std::rewind(file_);
    std::string s;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file_)) > 0) s.append(buffer, n);
    return s;
  }

 private:
  std::FILE* file_;
  std::FILE* saved_;
};

void prepare(interpreter_job& job, const char* command, unsigned int images = 2) {
  job.command = command;
  job.environment.assign("v -", 4, 1, 1, 1);
  job.images.assign(images);
  job.image_names.assign(images);
  for (unsigned int l = 0; l < images; ++l) {
    job.images[l].assign(3, 2, 1, 1);
    for (unsigned int p = 0; p < 6; ++p) job.images[l][p] = 7.0f;
    job.image_names[l].assign("layer", 6, 1, 1, 1);
  }
}

int polls = 0;
void count_poll(interpreter_job&) { ++polls; }
void abort_on_poll(interpreter_job&) { request_abort_of_running_job(); }

}  // namespace

TEST(PluginJobs, RunsOnAWorkerAndReturnsTheLists) {
  plugin_test::reset_host();
  interpreter_job job;
  prepare(job, "x=3 status $x");
  polls = 0;
  EXPECT_FALSE(run_job_on_worker(job, count_poll));
  EXPECT_EQ(job.error_message.data, nullptr);
  ASSERT_EQ(job.images.width, 2U);
  EXPECT_EQ(job.images[1](2, 1), 7.0f);
  EXPECT_STREQ(job.image_names[0].data, "layer");
  ASSERT_TRUE(job.status.data);
  EXPECT_STREQ(job.status.data, "3");
  EXPECT_EQ(state().running_job, nullptr);
}

TEST(PluginJobs, FailuresBecomeTheErrorMessage) {
  plugin_test::reset_host();
  for (const bool threaded : {true, false}) {
    interpreter_job job;
    prepare(job, "no_such_command_here");
    bool aborted = false;
    if (threaded) {
      aborted = run_job_on_worker(job, nullptr);
    } else {
      interpreter_thread_main(&job);
    }
    EXPECT_FALSE(aborted);
    ASSERT_TRUE(job.error_message.data);
    EXPECT_EQ(std::string(job.error_message.data).rfind("*** Error in ./ *** Unknown command or filename", 0), 0U)
        << job.error_message.data;
    EXPECT_EQ(job.images.width, 0U);
    EXPECT_EQ(job.image_names.width, 0U);
  }
  // A failing environment prefix is reported the same way.
  interpreter_job job;
  prepare(job, "");
  job.environment.assign("bad_prefix_command", 19, 1, 1, 1);
  interpreter_thread_main(&job);
  ASSERT_TRUE(job.error_message.data);
  EXPECT_EQ(job.images.width, 0U);
}

TEST(PluginJobs, LibraryExceptionsBecomeTheErrorMessage) {
  // A status text that cannot be moved into the job's status (a shared view
  // of another size) raises a library exception on the worker.
  plugin_test::reset_host();
  char storage[2] = "x";
  interpreter_job job;
  prepare(job, "status longer_than_the_view");
  job.status.assign(storage, 2, 1, 1, 1, true);
  EXPECT_FALSE(run_job_on_worker(job, nullptr));
  ASSERT_TRUE(job.error_message.data);
  const std::string message = job.error_message.data;
  EXPECT_EQ(message.rfind("*** Error in ./ *** [instance(", 0), 0U) << message;
  EXPECT_NE(message.find("Invalid assignement request of shared instance"), std::string::npos) << message;
  EXPECT_EQ(job.images.width, 0U);
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {

// Runs a job in a process whose address space leaves no room for a
// worker's stack; exits 0 when the job reports that and does not wait.
void run_without_room_for_a_thread() {
  interpreter_job job;
  prepare(job, "");
  std::FILE* const statm = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (!statm || std::fscanf(statm, "%lu", &pages) != 1) std::_Exit(2);
  std::fclose(statm);
  struct rlimit limit;
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) + (1UL << 20);
  if (setrlimit(RLIMIT_AS, &limit)) std::_Exit(3);
  const bool aborted = run_job_on_worker(job, nullptr);
  const bool reported = job.error_message.data &&
                        std::strstr(job.error_message.data, "Unable to start a worker thread") &&
                        !state().running_job;
  plugin_test::remove_resources_folder();
  std::_Exit(!aborted && reported ? 0 : 1);
}

}  // namespace
#endif

TEST(PluginJobs, ThreadThatCannotStartIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address-space limits do not combine with the sanitizer's shadow memory";
#else
  // A fresh process (no stacks of earlier threads kept for reuse).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_without_room_for_a_thread(), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(PluginJobs, LogLinesFromVerbosityTwo) {
  plugin_test::reset_host();
  for (const int level : {0, 1, 2}) {
    Capture capture;
    interpreter_job ok, bad;
    prepare(ok, "");
    prepare(bad, "no_such_command_here");
    ok.verbosity_level = bad.verbosity_level = level;
    bad.for_preview = true;
    interpreter_thread_main(&ok);
    interpreter_thread_main(&bad);
    const std::string text = capture.text();
    const bool logged = level >= 2;
    EXPECT_EQ(text.find("\n[nuxa_gimp]./apply/ \n") != std::string::npos, logged) << level << text;
    EXPECT_EQ(text.find("\n[nuxa_gimp]./preview/ no_such_command_here\n") != std::string::npos, logged) << level;
    EXPECT_EQ(text.find("\n[nuxa_gimp]./error/ *** Error in ./ *** Unknown command") != std::string::npos, logged)
        << level;
  }
}

TEST(PluginJobs, AbortEndsTheRunQuietly) {
  plugin_test::reset_host();
  interpreter_job job;
  prepare(job, long_command().c_str());
  EXPECT_TRUE(run_job_on_worker(job, abort_on_poll));
  EXPECT_EQ(job.error_message.data, nullptr);
  EXPECT_EQ(job.status.data, nullptr);  // the run did not reach its end
}

namespace {

interpreter_job* outer = nullptr;
interpreter_job* inner = nullptr;
bool outer_finished_first = false;
bool inner_ran = false;

// The poll body of a preview while Apply is pressed: a second job starts.
void apply_during_preview(interpreter_job&) {
  if (inner_ran) return;
  inner_ran = true;
  run_job_on_worker(*inner, nullptr);
  // The preview's worker has released its lock: it ended before the second
  // job returned.
  outer_finished_first = !pthread_mutex_trylock(&outer->running_lock);
  if (outer_finished_first) pthread_mutex_unlock(&outer->running_lock);
}

}  // namespace

TEST(PluginJobs, OneJobAtATime) {
  plugin_test::reset_host();
  interpreter_job preview, apply;
  prepare(preview, long_command().c_str());
  prepare(apply, "status applied");
  outer = &preview;
  inner = &apply;
  EXPECT_TRUE(run_job_on_worker(preview, apply_during_preview));
  EXPECT_TRUE(inner_ran);
  EXPECT_TRUE(outer_finished_first);
  EXPECT_EQ(preview.status.data, nullptr);  // stopped
  ASSERT_TRUE(apply.status.data);
  EXPECT_STREQ(apply.status.data, "applied");
  EXPECT_FALSE(apply.abort_requested.load());
  EXPECT_EQ(state().running_job, nullptr);
}
