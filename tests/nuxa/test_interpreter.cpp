// The interpreter object: construction and its failure, runs and the refusal
// of a second run, the abort registry (per thread, per owner), the list of
// running calls, the built-in name index and the edit distance.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "kelm/core/abort.h"
#include "tests/nuxa/helpers.h"

using namespace kelm_library;

namespace {

// The mode is first set to 3 so that the value saved and restored differs from the 0 that
// construction puts in place. The inner block ends the interpreter's life before the last check.
TEST(Interpreter, ConstructionRestoresTheExceptionModeAtDestruction) {
  kelm::Exception_mode_scope scope(3);
  {
    nuxa interpreter(nullptr, nullptr, false);
    EXPECT_EQ(kelm::exception_mode(), 0U);
    EXPECT_EQ(interpreter.saved_exception_mode, 3U);
  }
  EXPECT_EQ(kelm::exception_mode(), 3U);
}

// The two images must come through untouched, and the call stack must hold just its root entry.
TEST(Interpreter, NullCommandLineRunsNothing) {
  nuxa_test::Capture capture;
  nuxa::Images<float> images(2);
  nuxa::Texts names;
  nuxa interpreter(nullptr, images, names, nullptr, false);
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(images.width, 2U);
  EXPECT_EQ(names.width, 0U);  // an empty item list does not enter the loop
  EXPECT_EQ(interpreter.command_count(), 0U);
  EXPECT_EQ(nuxa_test::texts(interpreter.call_stack), std::vector<std::string>{"."});
}

// A constructor that throws gets no destructor call, so it must itself put back the exception mode
// and the abort flag. The outer interpreter supplies an earlier registration to return to.
TEST(Interpreter, FailedConstructionUndoesItsChanges) {
  kelm::Exception_mode_scope scope(2);
  std::atomic<bool> outer_flag(false), inner_flag(false);
  nuxa outer(nullptr, nullptr, false, nullptr, &outer_flag);
  ASSERT_EQ(nuxa::process_abort_flag(), &outer_flag);
  // A syntax error in the extra commands (before any registration) and an
  // error of the first run (after the run registered its flag).
  const char* const extra[] = {"stray line", nullptr};
  const char* const lines[] = {nullptr, "no_such_thing"};
  for (int l = 0; l < 2; ++l) {
    // Constructing the outer interpreter changed the mode, so it is set again on each pass to a
    // value other than the 0 of a live interpreter; otherwise a missing restore would go
    // unnoticed.
    kelm::_exception_mode(2, true);
    nuxa_test::Capture capture;
    try {
      nuxa failing(lines[l], extra[l], false, nullptr, &inner_flag);
      ADD_FAILURE() << "constructed";
    } catch (nuxa_exception&) {
    }
    EXPECT_EQ(kelm::exception_mode(), 2U) << l;
    EXPECT_EQ(nuxa::process_abort_flag(), &outer_flag) << l;
  }
}

TEST(Interpreter, RunRefusedWhileRunning) {
  nuxa interpreter(nullptr, nullptr, false);
  interpreter.verbosity = -1;
  interpreter.run("u first");
  EXPECT_STREQ(interpreter.status.data, "first");
  // Set by hand, which makes the refusal testable without a second thread or a nested run.
  interpreter.is_running = true;  // as while a run is going on
  try {
    interpreter.run("u second");
    FAIL();
  } catch (nuxa_exception& e) {
    char expected[128];
    std::snprintf(expected, sizeof(expected),
                  "*** Error in ./ *** An instance of Nuxa interpreter %p is already running.",
                  static_cast<void*>(&interpreter));
    EXPECT_STREQ(e.what(), expected);
  }
  // The refused call must leave the flag set, because it belongs to the run still going on;
  // clearing it would let a third run start. The unchanged status shows that no command of the
  // refused line was executed.
  EXPECT_TRUE(interpreter.is_running);
  EXPECT_STREQ(interpreter.status.data, "first");
  interpreter.is_running = false;
}

// A flag left set after a failure would make the interpreter refuse each later run. The final run
// shows that it is still usable after both kinds of error.
TEST(Interpreter, RunningFlagClearedOnEveryExit) {
  nuxa interpreter(nullptr, nullptr, false);
  interpreter.verbosity = -1;
  interpreter.run("u ok");
  EXPECT_FALSE(interpreter.is_running);
  EXPECT_THROW(interpreter.run("unknown_item"), nuxa_exception);  // error in the loop
  EXPECT_FALSE(interpreter.is_running);
  EXPECT_THROW(interpreter.run("\"open"), nuxa_exception);  // error before the loop
  EXPECT_FALSE(interpreter.is_running);
  interpreter.run("u again");
  EXPECT_STREQ(interpreter.status.data, "again");
}

// A variable set in one run and a custom command given at construction are both available in the
// next run. There $_kept expands to 1 and $$foo to the body of foo, which gives 1/u body, and the
// call stack is back at its root.
TEST(Interpreter, StoresPersistBetweenRuns) {
  nuxa interpreter(nullptr, "foo : u body", false);
  interpreter.verbosity = -1;
  interpreter.run("_kept=1 u ${_kept}");
  interpreter.run("u $_kept/$$foo");
  EXPECT_STREQ(interpreter.status.data, "1/u body");
  EXPECT_EQ(nuxa_test::texts(interpreter.call_stack), std::vector<std::string>{"."});
}

// The debug item comes last, after a command. An error thrown by the run is ignored, since only
// the flag matters here.
TEST(Interpreter, DebugItemAnywhereSwitchesDebugOn) {
  nuxa interpreter(nullptr, nullptr, false);
  nuxa::Images<float> images;
  nuxa::Texts names;
  nuxa::Texts items = interpreter.split_command_line("u x -debug");
  nuxa_test::Capture capture;
  try {
    interpreter.run_items(items, images, names, nullptr, nullptr);
  } catch (nuxa_exception&) {
  }
  EXPECT_TRUE(interpreter.is_debug);
}

// With a flag and an owner the function registers and returns that flag; without arguments it
// returns the current one.
TEST(AbortRegistry, RegistrationAndRemovalByOwner) {
  std::atomic<bool> a(false), b(false), c(false);
  int owner1 = 0, owner2 = 0;
  EXPECT_EQ(nuxa::process_abort_flag(&a, &owner1), &a);
  EXPECT_EQ(nuxa::process_abort_flag(), &a);
  EXPECT_EQ(nuxa::process_abort_flag(&b, &owner2), &b);
  EXPECT_EQ(nuxa::process_abort_flag(), &b);
  // Registering again replaces the owner's flag and makes it current.
  EXPECT_EQ(nuxa::process_abort_flag(&c, &owner1), &c);
  EXPECT_EQ(nuxa::process_abort_flag(), &c);
  // Flag a does not come back: c had replaced it under the same owner, so the latest remaining
  // registration is b.
  nuxa::remove_abort_flags(&owner1);
  EXPECT_EQ(nuxa::process_abort_flag(), &b);
  nuxa::remove_abort_flags(&owner2);
  // With nothing registered the pointer can still be dereferenced and reads false, so callers need
  // no null check.
  std::atomic<bool>* const none = nuxa::process_abort_flag();
  EXPECT_FALSE(none->load());
  EXPECT_NE(none, &a);
  EXPECT_NE(none, &b);
}

TEST(AbortRegistry, DestructorRestoresThePreviousRegistration) {
  std::atomic<bool> a(false), b(false);
  {
    nuxa first(nullptr, nullptr, false, nullptr, &a);
    {
      nuxa second(nullptr, nullptr, false, nullptr, &b);
      EXPECT_EQ(nuxa::process_abort_flag(), &b);
    }
    EXPECT_EQ(nuxa::process_abort_flag(), &a);
    // The library sees the current run's flag.
    a.store(true);
    EXPECT_TRUE(kelm::abort_flag().load());
    EXPECT_THROW(kelm::test_abort(), KelmAbortException);
    // Lowered again before the interpreter is destroyed, so that no later library call in this
    // scope sees an abort request.
    a.store(false);
  }
  EXPECT_NE(nuxa::process_abort_flag(), &a);
  EXPECT_FALSE(kelm::abort_flag().load());
}

TEST(AbortRegistry, ThreadsKeepSeparateFlags) {
  // Two jobs of one process on two threads, both alive at once: each thread
  // sees its own flag, and setting one does not abort the other.
  std::atomic<bool> flags[2];
  // The threads only record what they see, each in its own element; the main thread compares after
  // both joins, when the writes are complete.
  std::atomic<bool>* seen[2] = {nullptr, nullptr};
  bool library_sees_own[2] = {false, false}, other_unset[2] = {false, false};
  std::mutex m;
  std::condition_variable cv;
  int ready = 0;
  bool go = false;
  auto job = [&](int k) {
    // The flag gets its value before the interpreter can register it, as the array elements were
    // declared without one.
    flags[k].store(false);
    nuxa interpreter(nullptr, nullptr, false, nullptr, &flags[k]);
    {
      std::unique_lock<std::mutex> lock(m);
      ++ready;
      cv.notify_all();
      // Waits for at least 2 and not exactly 2: the other thread may pass on and raise the count
      // to 3 before this one wakes, and an equality test would then block for good. Further down 4
      // is the final count, so equality works there.
      cv.wait(lock, [&] { return ready >= 2; });
    }
    seen[k] = nuxa::process_abort_flag();
    {
      std::unique_lock<std::mutex> lock(m);
      // Thread 0 raises its flag before it signals, so thread 1 looks at its own only once the
      // other is known to be set. Without this order the check could pass merely by being early.
      if (k == 0) {
        flags[0].store(true);
        go = true;
        cv.notify_all();
      } else {
        cv.wait(lock, [&] { return go; });
      }
    }
    library_sees_own[k] = &kelm::abort_flag() == &flags[k];
    // True by definition for thread 0, whose own flag is raised; only the value from thread 1 is a
    // real result.
    other_unset[k] = k == 0 || !kelm::abort_flag().load();
    {
      std::unique_lock<std::mutex> lock(m);
      ++ready;
      cv.notify_all();
      // Keeps both interpreters alive until both threads have finished their checks, so neither
      // registration is removed early.
      cv.wait(lock, [&] { return ready == 4; });
    }
  };
  std::thread t0(job, 0), t1(job, 1);
  t0.join();
  t1.join();
  EXPECT_EQ(seen[0], &flags[0]);
  EXPECT_EQ(seen[1], &flags[1]);
  EXPECT_TRUE(library_sees_own[0]);
  EXPECT_TRUE(library_sees_own[1]);
  EXPECT_TRUE(other_unset[1]);
}

TEST(RunningCalls, RegisterFindUnregister) {
  nuxa::Images<float> a, b;
  nuxa::Texts names;
  unsigned int sizes[128] = {};
  // The array only lends its address as a distinct pointer value; no interpreter exists here and
  // the pointer must not be dereferenced.
  nuxa* const self = reinterpret_cast<nuxa*>(&sizes);
  const nuxa::Run_record outer = {self, &a, &names, &a, &names, sizes, nullptr};
  const nuxa::Run_record inner = {self, &b, &names, &a, &names, sizes, nullptr};
  // List a is registered twice, with different parents. The parent is what tells the two records
  // apart when a lookup succeeds.
  const nuxa::Run_record nested = {self, &a, &names, &b, &names, sizes, nullptr};
  nuxa::register_run(outer);
  nuxa::register_run(inner);
  nuxa::register_run(nested);
  nuxa::Run_record found = {};
  ASSERT_TRUE(nuxa::find_run(a, found));
  EXPECT_EQ(found.parent_images, &b);  // the innermost call on list a
  nuxa::unregister_run(nested);
  ASSERT_TRUE(nuxa::find_run(a, found));
  EXPECT_EQ(found.parent_images, &a);
  // Removed while the later inner record is still registered, so removal need not follow the
  // reverse order. The lookup of a then fails although inner names a as its parent: only a call's
  // own list is matched.
  nuxa::unregister_run(outer);
  EXPECT_FALSE(nuxa::find_run(a, found));
  EXPECT_TRUE(nuxa::find_run(b, found));
  nuxa::unregister_run(inner);
  EXPECT_FALSE(nuxa::find_run(b, found));
}

TEST(BuiltinNames, TableAndIndex) {
  const char* const* names = nuxa::builtin_command_names;
  EXPECT_STREQ(names[0], "!=");
  EXPECT_STREQ(names[nuxa::builtin_command_count - 1], "|");
  // Indexed by the first character: row 0 holds the position of the first name of the group, row 1
  // that of the last, and both hold -1 where no name starts with that character.
  const nuxa::Image<int>& index = nuxa::builtin_name_index();
  ASSERT_EQ(index.width, 128U);
  ASSERT_EQ(index.height, 2U);
  // Every name lies in the group of its first character; groups are sorted.
  for (unsigned int i = 0; i < nuxa::builtin_command_count; ++i) {
    const int c = names[i][0];
    EXPECT_LE(index(c, 0), static_cast<int>(i));
    EXPECT_GE(index(c, 1), static_cast<int>(i));
    // Comparing neighbours within a group is enough to prove its order, and the strict comparison
    // also rules out duplicates.
    if (i && names[i - 1][0] == names[i][0]) {
      EXPECT_LT(std::strcmp(names[i - 1], names[i]), 0) << names[i];
    }
  }
  EXPECT_EQ(index('b', 0), 31);  // "b" follows the 31 names up to "axes"
  EXPECT_STREQ(names[index('b', 1)], "bsr");
  EXPECT_EQ(index('_', 0), -1);
  EXPECT_EQ(index('Z', 1), -1);
  const char* const provided[] = {"axes", "divide", "eikonal", "h"};
  for (const char* p : provided) {
    bool is_found = false;
    for (unsigned int i = 0; i < nuxa::builtin_command_count; ++i) is_found |= !std::strcmp(names[i], p);
    EXPECT_TRUE(is_found) << p;
  }
}

// Null counts as an empty string, and case matters. From flaw to lawn takes 2 steps, dropping the
// f and adding an n; from kitten to sitting takes 3, two substitutions and an added g.
TEST(Levenshtein, Distances) {
  EXPECT_EQ(nuxa::levenshtein_distance("blur", "blurr"), 1);
  EXPECT_EQ(nuxa::levenshtein_distance("", "abc"), 3);
  EXPECT_EQ(nuxa::levenshtein_distance("abc", nullptr), 3);
  EXPECT_EQ(nuxa::levenshtein_distance(nullptr, nullptr), 0);
  EXPECT_EQ(nuxa::levenshtein_distance("flaw", "lawn"), 2);
  EXPECT_EQ(nuxa::levenshtein_distance("kitten", "sitting"), 3);
  EXPECT_EQ(nuxa::levenshtein_distance("Blur", "blur"), 1);
  // The strings share no character, so each of the 3000 positions costs one substitution. The
  // length also checks that long input is handled.
  const std::string a(3000, 'a'), b(3000, 'b');
  EXPECT_EQ(nuxa::levenshtein_distance(a.c_str(), b.c_str()), 3000);
}

}  // namespace
