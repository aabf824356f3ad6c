// Temporary files: the private folder of the process, exclusive and unique
// names across threads, removal on every path (exceptions and process exit
// included), and the library's random sequence left alone.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kelm/core/files.h"
#include "kelm/core/random.h"
#include "kelm/io/process.h"
#include "kelm/io/temporary.h"

using namespace kelm_library;

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return !lstat(path.c_str(), &st);
}

unsigned int count_entries(const std::string& folder) {
  DIR* const d = opendir(folder.c_str());
  if (!d) return 0;
  unsigned int n = 0;
  while (const dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) ++n;
  closedir(d);
  return n;
}

void write_file(const std::string& path, const char* text) {
  std::FILE* const f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs(text, f);
  std::fclose(f);
}

// The current test run again as a child process, its output through a
// pipe: its TMPDIR is tmpdir, and the variable key (which tells the test
// that it is the child) holds value.
std::unique_ptr<kelm::Command_pipe> this_test_as_child(const char* tmpdir, const char* key, const char* value) {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  exe[n > 0 ? n : 0] = 0;
  const ::testing::TestInfo* const test = ::testing::UnitTest::GetInstance()->current_test_info();
  kelm::Command child(exe);
  child.add(std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name());
  const char* const old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", tmpdir, 1);
  setenv(key, value, 1);
  std::unique_ptr<kelm::Command_pipe> pipe(new kelm::Command_pipe(child));
  unsetenv(key);
  if (old) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  return pipe;
}

bool is_random_name(const std::string& name, std::size_t n) {
  if (name.size() != n) return false;
  for (char c : name)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

}  // namespace

TEST(Temporary, PrivateFolderAndFiles) {
  const std::string folder = kelm::temporary_folder();
  EXPECT_EQ(folder, kelm::temporary_folder());  // made once
  ASSERT_EQ(folder[0], '/');
  struct stat st;
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());

  std::string name, kept;
  {
    kelm::Temporary_file file(".png"), other;
    name = file.name();
    ASSERT_EQ(name.substr(0, folder.size() + 1), folder + "/");
    const std::string base = name.substr(folder.size() + 1);
    ASSERT_EQ(base.size(), 12u);
    EXPECT_TRUE(is_random_name(base.substr(0, 8), 8)) << base;
    EXPECT_EQ(base.substr(8), ".png");
    EXPECT_TRUE(is_random_name(std::string(other.name()).substr(folder.size() + 1), 8)) << other.name();
    ASSERT_EQ(lstat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    kept = other.name();
    other.release();
  }
  EXPECT_FALSE(exists(name));  // removed with its object
  EXPECT_TRUE(exists(kept));   // released: the caller's now
  std::remove(kept.c_str());

  kelm::Temporary_file early;
  name = early.name();
  early.remove();
  EXPECT_FALSE(exists(name));
  early.remove();  // a second removal is harmless
}

TEST(Temporary, NamesAreUniqueAcrossThreads) {
  const unsigned int nb_threads = 8, per_thread = 150;
  std::vector<std::vector<std::string>> names(nb_threads);
  std::vector<std::vector<kelm::Temporary_file*>> files(nb_threads);
  const std::string folder = kelm::temporary_folder();
  const unsigned int before = count_entries(folder);
  std::vector<std::thread> threads;
  for (unsigned int t = 0; t < nb_threads; ++t)
    threads.emplace_back([&, t]() {
      for (unsigned int k = 0; k < per_thread; ++k) {
        files[t].push_back(new kelm::Temporary_file(".tmp"));
        names[t].push_back(files[t].back()->name());
      }
    });
  for (std::thread& th : threads) th.join();
  std::set<std::string> all;
  for (const auto& v : names) all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), nb_threads * per_thread);
  EXPECT_EQ(count_entries(folder), before + nb_threads * per_thread);
  for (auto& v : files)
    for (kelm::Temporary_file* f : v) delete f;
  EXPECT_EQ(count_entries(folder), before);
}

TEST(Temporary, RemovedWhenAnExceptionLeaves) {
  std::string file_name, folder_name, outside;
  kelm::Temporary_file target;
  outside = target.name();
  write_file(outside, "keep me");
  try {
    kelm::Temporary_file file(".ppm");
    kelm::Temporary_folder frames;
    file_name = file.name();
    folder_name = frames.name();
    write_file(file_name, "data");
    write_file(folder_name + "/frame_000001.ppm", "frame");
    ASSERT_EQ(mkdir((folder_name + "/sub").c_str(), 0700), 0);
    write_file(folder_name + "/sub/deeper", "x");
    // A link to a file outside the folder: the link goes, not its target.
    ASSERT_EQ(symlink(outside.c_str(), (folder_name + "/link").c_str()), 0);
    throw std::runtime_error("reader failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(exists(file_name));
  EXPECT_FALSE(exists(folder_name));
  ASSERT_TRUE(exists(outside));
  std::FILE* f = std::fopen(outside.c_str(), "rb");
  char text[16] = {0};
  ASSERT_NE(std::fgets(text, sizeof(text), f), nullptr);
  std::fclose(f);
  EXPECT_STREQ(text, "keep me");
}

TEST(Temporary, LibraryRandomSequenceIsNotReseeded) {
  kelm::_rand(4321, true);
  std::vector<unsigned int> reference;
  for (int k = 0; k < 4; ++k) reference.push_back(kelm::_rand());
  kelm::_rand(4321, true);
  std::vector<unsigned int> drawn;
  drawn.push_back(kelm::_rand());
  drawn.push_back(kelm::_rand());
  {
    kelm::Temporary_file a, b(".png");
    kelm::Temporary_folder c;
    kelm::filenamerand();
  }
  drawn.push_back(kelm::_rand());
  drawn.push_back(kelm::_rand());
  EXPECT_EQ(drawn, reference);
}

// The process exit removes the private folder with what it still holds: the
// test runs itself as a child that leaves a file and a folder behind.
TEST(Temporary, PrivateFolderGoesAtExit) {
  if (std::getenv("KELM_TEST_EXIT_CHILD")) {
    kelm::Temporary_file file(".left");
    file.release();
    kelm::Temporary_folder frames;  // not destroyed: std::exit does not unwind
    write_file(std::string(frames.name()) + "/frame", "x");
    std::printf("FOLDER=%s\n", kelm::temporary_folder().c_str());
    std::fflush(stdout);
    std::exit(0);
  }
  kelm::Temporary_folder parent;  // the child's TMPDIR
  std::unique_ptr<kelm::Command_pipe> child = this_test_as_child(parent.name(), "KELM_TEST_EXIT_CHILD", "1");
  kelm::Command_pipe& pipe = *child;
  ASSERT_NE(pipe.stream(), nullptr);
  std::string output;
  char line[8192];
  while (std::fgets(line, sizeof(line), pipe.stream())) output += line;
  EXPECT_EQ(pipe.close(), 0);
  const std::size_t at = output.find("FOLDER=");
  ASSERT_NE(at, std::string::npos) << output;
  const std::string folder = output.substr(at + 7, output.find('\n', at) - at - 7);
  EXPECT_EQ(folder.substr(0, std::strlen(parent.name()) + 1), std::string(parent.name()) + "/");
  EXPECT_FALSE(exists(folder));
  EXPECT_EQ(count_entries(parent.name()), 0u);
}

// SIGTERM (GIMP quitting, a user's kill), SIGINT and SIGHUP end the process
// without leaving the private folder behind: the test runs itself as a
// child that holds a file, a folder, a running program and a second thread,
// and is sent the signal. The signal keeps its outcome: the child ends by it,
// or by the handler the host had installed before (which exits with 3, as
// GIMP's does with its own status); the program it ran ends too.
TEST(Temporary, PrivateFolderGoesAtSignal) {
  if (const char* const mode = std::getenv("KELM_TEST_SIGNAL_CHILD")) {
    if (!std::strcmp(mode, "host"))
      for (const int s : {SIGTERM, SIGINT, SIGHUP})
        std::signal(s, [](int) { _exit(3); });
    kelm::Temporary_file file(".left");
    file.release();
    kelm::Temporary_folder* const frames = new kelm::Temporary_folder;
    write_file(std::string(frames->name()) + "/frame", "x");
    kelm::Command sleeper("sleep");
    sleeper.add("60");
    const pid_t program = sleeper.start(-1);
    std::thread([] {
      for (;;) pause();
    }).detach();
    std::printf("FOLDER=%s\nPROGRAM=%d\nPID=%d\n", kelm::temporary_folder().c_str(), static_cast<int>(program),
                static_cast<int>(getpid()));
    std::fflush(stdout);
    for (;;) pause();
  }
  const auto value = [](const std::string& text, const char* key) {
    const std::size_t at = text.find(key);
    return at == std::string::npos ? std::string() : text.substr(at + std::strlen(key), text.find('\n', at) - at - std::strlen(key));
  };
  for (const char* mode : {"default", "host"})
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(mode) + " " + std::to_string(s));
      kelm::Temporary_folder parent;  // the child's TMPDIR
      std::unique_ptr<kelm::Command_pipe> child = this_test_as_child(parent.name(), "KELM_TEST_SIGNAL_CHILD", mode);
      kelm::Command_pipe& pipe = *child;
      ASSERT_NE(pipe.stream(), nullptr);
      std::string output;
      char line[8192];
      while (output.find("PID=") == std::string::npos && std::fgets(line, sizeof(line), pipe.stream())) output += line;
      const std::string folder = value(output, "FOLDER="), pid = value(output, "PID=");
      const int program = std::atoi(value(output, "PROGRAM=").c_str());
      ASSERT_FALSE(pid.empty()) << output;
      ASSERT_GT(program, 0) << output;
      EXPECT_TRUE(exists(folder)) << folder;
      ::kill(std::atoi(pid.c_str()), s);
      while (std::fgets(line, sizeof(line), pipe.stream())) output += line;
      EXPECT_EQ(pipe.close(), std::strcmp(mode, "host") ? 128 + s : 3);
      EXPECT_FALSE(exists(folder)) << folder;
      EXPECT_EQ(count_entries(parent.name()), 0u);
      // The program ended (gone, or a zombie for its new parent to reap).
      bool is_ended = false;
      for (int k = 0; k < 100 && !is_ended; ++k) {
        std::FILE* const f = std::fopen(("/proc/" + std::to_string(program) + "/stat").c_str(), "r");
        char state = 0;
        is_ended = !f || (std::fscanf(f, "%*d (%*[^)]) %c", &state) == 1 && state == 'Z');
        if (f) std::fclose(f);
        if (!is_ended) usleep(10000);
      }
      EXPECT_TRUE(is_ended) << "program " << program << " still runs";
      if (!is_ended) ::kill(program, SIGKILL);
    }
}
