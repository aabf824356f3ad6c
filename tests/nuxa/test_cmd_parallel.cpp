// parallel and mutex, and the record containers that hold the interpreters
// of the command lines of `parallel`.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "nuxa/parallel.h"
#include "tests/nuxa/run_helper.h"

using nuxa_test::contains;
using nuxa_test::Run_result;
using nuxa_test::Runner;

namespace {

TEST(ParallelCommand, LinesRunInOrderOnTheCallersImages) {
  Runner runner;
  Run_result r = runner.run("parallel \"2\",\"3\"");
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_EQ(r.images[0].width, 2U);
  EXPECT_EQ(r.images[1].width, 3U);
  EXPECT_TRUE(contains(r.console, "Execute 2 commands '2,3' (run sequentially, parallel computing disabled).")) << r.console;
  EXPECT_TRUE(contains(r.console, "[nuxa]-0./*thread0/ Input black image")) << r.console;
  EXPECT_TRUE(contains(r.console, "[nuxa]-1./*thread1/ Input black image")) << r.console;
  // Each line sees the images as the previous one left them.
  r = runner.run("parallel 1,rm[0],rm[0]", nuxa_test::numbered_images(3));
  EXPECT_EQ(r.firsts(), (std::vector<float>{2}));
  // The text 0 alone: one empty line, without wait.
  r = runner.run("u kept parallel 0");
  EXPECT_TRUE(contains(r.console, "Execute 1 commands '' (run sequentially")) << r.console;
  EXPECT_EQ(r.status, "kept");
}

TEST(ParallelCommand, WaitStatusAndErrors) {
  Runner runner;
  // With wait the first line's status replaces the caller's; the error of
  // the second line is raised after the third ran.
  Run_result r = runner.run("u before parallel \"u first\",\"error second\",\"1\"");
  ASSERT_TRUE(r.is_error);
  EXPECT_EQ(r.error, "*** Error in ./*thread1/ *** second");
  EXPECT_EQ(r.images.width, 1U);
  EXPECT_EQ(r.status, "first");
  // Without wait: no error, the status stays, the error is a warning.
  r = runner.run("u before parallel 0,\"u first\",\"error second\",\"1\"");
  EXPECT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.status, "before");
  EXPECT_EQ(r.images.width, 1U);
  EXPECT_TRUE(contains(r.console, "[nuxa]-1./ *** Warning *** *** Error in ./*thread1/ *** second")) << r.console;
}

TEST(ParallelCommand, VariablesScopesAndCommands) {
  Runner runner("scoped : l=3 parallel \"u \\${l}\\${_g}\\${__s}\"\n");
  // __ names come back, _ names are copied into each line, local names are
  // the line's own.
  Run_result r = runner.run("__s=1 _g=1 l=1 parallel \"__s=2\",\"_g=2\",\"l=2\" u ${__s},${_g},${l}");
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.status, "2,1,1");
  // Inside a custom command: the caller's local l is not seen by the line.
  r = runner.run("__s=4 _g=5 scoped");
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.status, "54");
  // Lines share the command store with the caller and with each other.
  r = runner.run("parallel \"command \\\"pnew : u made\\\"\",pnew pnew");
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.status, "made");
}

TEST(MutexCommand, ArgumentsAndOwnership) {
  Runner runner;
  Run_result r = runner.run("mutex 255 mutex 255,0 mutex 7,0");
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Lock mutex #255.")) << r.console;
  EXPECT_TRUE(contains(r.console, "Unlock mutex #7.")) << r.console;
  // Numbers beyond 32 bits are not cut back into the range.
  for (const char* arg : {"256", "3,2", "-1", "x", "1,1,1", "4294967296", "4294967551,1", "-4294967295",
                          "1,4294967296", "99999999999999999999999"}) {
    r = runner.run((std::string("mutex ") + arg).c_str());
    EXPECT_TRUE(contains(r.error, std::string("Command 'mutex': Invalid argument '") + arg + "'.")) << r.error;
  }
  // A lock of a mutex the run holds is an error, and a run that ends by an
  // error gives its mutexes back.
  r = runner.run("mutex 5 mutex 5");
  EXPECT_TRUE(contains(r.error, "Command 'mutex': Mutex #5 is already locked by the current run.")) << r.error;
  r = runner.run("mutex 5 mutex 5,0");
  EXPECT_FALSE(r.is_error) << r.error;
  // Lines of a group run on one thread: the second lock is refused too.
  r = runner.run("parallel \"mutex 6\",\"mutex 6\"");
  EXPECT_TRUE(contains(r.error, "Mutex #6 is already locked")) << r.error;
  r = runner.run("mutex 6 mutex 6,0");
  EXPECT_FALSE(r.is_error) << r.error;
}

TEST(MutexCommand, LockHeldByAnotherThreadWaitsAndAborts) {
  Runner holder, waiter;
  // A run that ends normally keeps its mutex.
  ASSERT_FALSE(holder.run("mutex 9").is_error);
  std::atomic<bool> abort_flag(false);
  Run_result r;
  std::thread t([&] { r = waiter.run("mutex 9 u got", {}, {}, &abort_flag); });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  abort_flag.store(true);
  t.join();
  EXPECT_FALSE(r.is_error) << r.error;
  EXPECT_NE(r.status, "got");
  ASSERT_FALSE(holder.run("mutex 9,0").is_error);
  std::thread t2([&] { r = waiter.run("mutex 9 mutex 9,0 u got"); });
  t2.join();
  EXPECT_EQ(r.status, "got");
}

TEST(MutexCommand, RunsGiveBackTheirMutexesOnErrorAndAbort) {
  Runner runner;
  // An error ends the run: mutex 12 is free again (a lock by the same
  // thread would be refused otherwise).
  EXPECT_TRUE(runner.run("mutex 12 error stop").is_error);
  Run_result r = runner.run("mutex 12 mutex 12,0 u free");
  EXPECT_EQ(r.status, "free") << r.error;
  // An abort, here of a running exec, ends the run too.
  std::atomic<bool> abort_flag(false);
  std::thread canceller([&abort_flag] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    abort_flag.store(true);
  });
  r = runner.run("mutex 13 exec 0,\"sleep 20\" u after", {}, {}, &abort_flag);
  canceller.join();
  EXPECT_NE(r.status, "after");
  r = runner.run("mutex 13 mutex 13,0 u free");
  EXPECT_EQ(r.status, "free") << r.error;
  // A normal end keeps the mutex; a later run of the thread is refused, and
  // its failure leaves the earlier run's mutex locked.
  ASSERT_FALSE(runner.run("mutex 14").is_error);
  for (int k = 0; k < 2; ++k) {
    r = runner.run("mutex 14");
    EXPECT_TRUE(contains(r.error, "Command 'mutex': Mutex #14 is already locked by an earlier run of the current "
                                  "thread."))
        << r.error;
  }
  r = runner.run("mutex 14,0 mutex 14 mutex 14,0 u free");
  EXPECT_EQ(r.status, "free") << r.error;
}

typedef _nuxa_parallel<float> Record;

TEST(ParallelRecords, ContainersKeepRecords) {
  kelm_library::Kelm<Record> records(3, 1, 1, 1);
  ASSERT_EQ(records.size(), 3U);
  nuxa* const first = records[0].interpreter.get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(records[1].scope_sizes.size(), 128U);
  EXPECT_EQ(records[2].images, nullptr);
  EXPECT_FALSE(records[2].is_started);
  // Growing keeps the records there, new ones are default-constructed.
  records.assign(5, 1, 1, 1);
  EXPECT_EQ(records[0].interpreter.get(), first);
  EXPECT_NE(records[4].interpreter.get(), nullptr);
  records.assign(1, 1, 1, 1);
  EXPECT_EQ(records[0].interpreter.get(), first);
  // Records are never copied.
  kelm_library::Kelm<Record> other(2, 1, 1, 1);
  EXPECT_THROW(records.assign(other.data, 2, 1, 1, 1), kelm_library::KelmArgumentException);
  // A list of record images: insertion of empty images, removal.
  kelm_library::KelmList<Record> groups;
  groups.insert(kelm_library::Kelm<Record>());
  records.swap(groups.back());
  groups.insert(kelm_library::Kelm<Record>(), 0);
  EXPECT_EQ(groups.width, 2U);
  EXPECT_EQ(groups[1][0].interpreter.get(), first);
  try {
    groups.remove(2, 3);
    ADD_FAILURE();
  } catch (kelm_library::KelmArgumentException& e) {
    EXPECT_TRUE(contains(e.what(), "KelmList<unknown>::remove(): Invalid remove request at positions 2->3.")) << e.what();
  }
  groups.remove(0, 1);
  EXPECT_EQ(groups.width, 0U);
}

}  // namespace
