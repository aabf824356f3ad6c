// File functions: standard streams, bounded reads and writes with their
// short-transfer rules, closing, the temporary-path search and random names.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kelm/core/files.h"
#include "kelm/core/random.h"
#include "tests/kelm/core/capture.h"

using namespace kelm_library;
using kelm_test::Message_capture;

namespace {

// A private folder removed with its files at the end of a test.
class Scratch_folder {
 public:
  Scratch_folder() {
    char tmpl[] = "/tmp/kelm_files_XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~Scratch_folder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }
  std::string file(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sets or clears an environment variable for the life of the object.
class Env_scope {
 public:
  Env_scope(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~Env_scope() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_;
};

std::string exception_text(const std::exception& e) { return e.what(); }

}  // namespace

TEST(Files, OpenStandardStreamsAndErrors) {
  EXPECT_EQ(kelm::fopen("-", "rb"), stdin);
  EXPECT_EQ(kelm::fopen("-", "wb"), stdout);
  EXPECT_EQ(kelm::fopen("-.png", "wb"), stdout);
  EXPECT_EQ(kelm::fopen("-.png", "r"), stdin);

  Scratch_folder dir;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  std::FILE* const f = kelm::fopen("-a", "wb");  // a dash and a letter: a real file
  EXPECT_NE(f, stdout);
  EXPECT_EQ(kelm::fclose(f), 0);
  struct stat st;
  EXPECT_EQ(stat("-a", &st), 0);
  ASSERT_EQ(chdir(cwd), 0);

  Message_capture quiet(0);
  const std::string missing = dir.file("missing.bin");
  try {
    kelm::fopen(missing.c_str(), "rb");
    FAIL();
  } catch (const KelmIOException& e) {
    EXPECT_EQ(exception_text(e),
              "kelm::fopen(): Failed to open file '" + missing + "' with mode 'rb' (No such file or directory).");
  }
  try {
    kelm::fopen(nullptr, "rb");
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_STREQ(e.what(), "kelm::fopen(): Specified file path is (null).");
  }
  try {
    kelm::fopen("x", nullptr);
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_STREQ(e.what(), "kelm::fopen(): File 'x', specified mode is (null).");
  }
}

TEST(Files, ShortReadWarnsAndReturnsCount) {
  std::FILE* const f = std::tmpfile();
  const float values[6] = { 1, 2, 3, 4, 5, 6 };
  ASSERT_EQ(std::fwrite(values, sizeof(float), 6, f), 6u);
  std::rewind(f);
  float read[10] = { 0 };
  Message_capture capture(1);
  EXPECT_EQ(kelm::fread(read, 10, f), 6u);
  EXPECT_EQ(capture.text(),
            "\n[Kelm] *** Warning ***kelm::fread(): Only 6/10 elements could be read from file.\n");
  for (int k = 0; k < 6; ++k) EXPECT_EQ(read[k], values[k]);
  EXPECT_EQ(kelm::fread(read, 0, f), 0u);
  std::fclose(f);
}

TEST(Files, InvalidRequestsThrowBeforeCount) {
  Message_capture quiet(0);
  std::FILE* const f = std::tmpfile();
  try {
    kelm::fread<float>(nullptr, 0, f);
    FAIL();
  } catch (const KelmArgumentException& e) {
    char expected[256];
    std::snprintf(expected, sizeof(expected),
                  "kelm::fread(): Invalid reading request of 0 float from file %p to buffer %p.",
                  static_cast<void*>(f), static_cast<void*>(nullptr));
    EXPECT_STREQ(e.what(), expected);
  }
  const kelm_library::uint64 v[2] = { 1, 2 };
  try {
    kelm::fwrite(v, 2, nullptr);
    FAIL();
  } catch (const KelmArgumentException& e) {
    char expected[256];
    std::snprintf(expected, sizeof(expected),
                  "kelm::fwrite(): Invalid writing request of 2 unsigned int64s from buffer %p to file %p.",
                  static_cast<const void*>(v), static_cast<void*>(nullptr));
    EXPECT_STREQ(e.what(), expected);
  }
  std::fclose(f);
}

TEST(Files, WriteAcrossBlocksRoundTrips) {
  // One value more than a block of bytes: the loop goes on to a second call.
  const std::size_t n = 66060288 + 5;
  std::vector<unsigned char> out(n), in(n, 0);
  for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<unsigned char>(k * 7 + (k >> 20));
  std::FILE* const f = std::tmpfile();
  EXPECT_EQ(kelm::fwrite(out.data(), n, f), n);
  std::rewind(f);
  EXPECT_EQ(kelm::fread(in.data(), n, f), n);
  EXPECT_TRUE(in == out);
  std::fclose(f);
}

// Each failure names the file and gives the system's reason.
TEST(Files, ShortWriteAndFailedCloseThrow) {
  Message_capture quiet(0);
  // Larger than any stream buffer: the write itself fails.
  std::vector<float> big(1000000, 1.0f);
  std::FILE* f = kelm::fopen("/dev/full", "wb");
  try {
    kelm::fwrite(big.data(), big.size(), f);
    FAIL();
  } catch (const KelmIOException& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("kelm::fwrite(): Only ", 0), 0u) << text;
    EXPECT_NE(text.find("/1000000 elements could be written in file '/dev/full' (No space left on device)."),
              std::string::npos)
        << text;
  }
  std::fclose(f);
  // A small write stays in the stream's buffer: the close reports the loss.
  f = kelm::fopen("/dev/full", "wb");
  EXPECT_EQ(kelm::fwrite(big.data(), 4, f), 4u);
  try {
    kelm::fclose(f);
    FAIL();
  } catch (const KelmIOException& e) {
    EXPECT_STREQ(e.what(), "kelm::fclose(): Error code -1 returned during file closing, for file '/dev/full' (No "
                           "space left on device).");
  }
  // A stream the library did not open: the name the system shows for it.
  f = std::fopen("/dev/full", "wb");
  try {
    kelm::fwrite(big.data(), big.size(), f);
    FAIL();
  } catch (const KelmIOException& e) {
    EXPECT_NE(std::string(e.what()).find("in file '/dev/full' (No space left on device)."), std::string::npos)
        << e.what();
  }
  std::fclose(f);
}

TEST(Files, CloseRules) {
  EXPECT_EQ(kelm::fclose(stdout), 0);
  EXPECT_EQ(kelm::fclose(stdin), 0);
  EXPECT_NE(std::fprintf(stdout, "%s", ""), -1);  // still open
  Message_capture capture(1);
  EXPECT_EQ(kelm::fclose(nullptr), 0);
  EXPECT_EQ(capture.text(), "\n[Kelm] *** Warning ***kelm::fclose(): Specified file is (null).\n");
}

TEST(Files, EmptyFileAndReadability) {
  Scratch_folder dir;
  const std::string name = dir.file("data.bin");
  std::FILE* f = std::fopen(name.c_str(), "wb");
  std::fputs("some content", f);
  std::fclose(f);
  EXPECT_TRUE(kelm::is_readable(name.c_str()));
  kelm::fempty(nullptr, name.c_str());
  struct stat st;
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  f = std::tmpfile();
  std::fputs("kept", f);
  kelm::fempty(f, name.c_str());  // an open file is left alone
  EXPECT_EQ(std::ftell(f), 4);
  std::fclose(f);
  EXPECT_FALSE(kelm::is_readable(dir.file("none").c_str()));
  Message_capture quiet(0);
  try {
    kelm::fempty(nullptr, nullptr);
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_STREQ(e.what(), "kelm::fempty(): Specified filename is (null).");
  }
}

TEST(TemporaryPath, SearchOrder) {
  Scratch_folder writable, other;
  const std::string not_a_folder = writable.file("plain");
  std::fclose(std::fopen(not_a_folder.c_str(), "wb"));
  // TMPDIR first, before TMP; one where no file can be made is passed over.
  {
    Env_scope tmpdir("TMPDIR", other.path().c_str());
    Env_scope tmp("TMP", writable.path().c_str());
    EXPECT_EQ(kelm::temporary_path(nullptr, true), other.path());
  }
  {
    Env_scope tmpdir("TMPDIR", not_a_folder.c_str());
    Env_scope tmp("TMP", writable.path().c_str());
    EXPECT_EQ(kelm::temporary_path(nullptr, true), writable.path());
  }
  Env_scope no_tmpdir("TMPDIR", nullptr);
  {
    // TMP unwritable: TEMP is not looked at, the search settles on /tmp.
    Env_scope tmp("TMP", "/nonexistent_kelm_folder/sub");
    Env_scope temp("TEMP", writable.path().c_str());
    EXPECT_STREQ(kelm::temporary_path(nullptr, true), "/tmp");
    // Kept: a later call does not search again.
    setenv("TMP", writable.path().c_str(), 1);
    EXPECT_STREQ(kelm::temporary_path(), "/tmp");
  }
  {
    Env_scope tmp("TMP", not_a_folder.c_str());
    EXPECT_STREQ(kelm::temporary_path(nullptr, true), "/tmp");
  }
  {
    Env_scope tmp("TMP", writable.path().c_str());
    EXPECT_EQ(kelm::temporary_path(nullptr, true), writable.path());
  }
  {
    Env_scope tmp("TMP", nullptr);
    Env_scope temp("TEMP", writable.path().c_str());
    EXPECT_EQ(kelm::temporary_path(nullptr, true), writable.path());
  }
  // The test files are gone again.
  EXPECT_EQ(kelm::list_files(writable.path().c_str(), false, 2, false).width, 1u);  // "plain" alone

  const std::string user(2000, 'p');
  EXPECT_EQ(std::string(kelm::temporary_path(user.c_str())), user.substr(0, 1023));
  kelm::temporary_path(nullptr, true);
}

// Child of the test below: exits with 0 when each failed search raised its
// exception (the current folder never taken in place of the folders tried)
// and printed one report per exception outside a report.
// Makes every candidate folder refuse new files. Preferred: a private mount
// namespace with read-only /tmp and /var/tmp and /proc as the current folder.
// Else every new file descriptor is refused, which the sanitizer runtimes do
// not survive (they need descriptors for their own checks). Returns false
// when neither way is open.
static bool refuse_new_files() {
  unsetenv("TMPDIR");
  unsetenv("TMP");
  unsetenv("TEMP");
  if (chdir("/proc")) return false;  // no file can be created there
  if (!unshare(CLONE_NEWNS) && !mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr)) {
    // Private now: nothing mounted here reaches the rest of the machine.
    if (!mount("none", "/tmp", "tmpfs", MS_RDONLY, nullptr) && !mount("none", "/var/tmp", "tmpfs", MS_RDONLY, nullptr))
      return true;
  }
#if defined(__SANITIZE_ADDRESS__)
  return false;
#else
  const int fd = dup(0);
  close(fd);
  struct rlimit lim = { static_cast<rlim_t>(fd), static_cast<rlim_t>(fd) };
  return !setrlimit(RLIMIT_NOFILE, &lim);
#endif
}

static void fail_temporary_path_search() {
  alarm(20);
  std::FILE* const out = std::tmpfile();
  kelm::output(out);
  kelm::_exception_mode(3, true);
  if (!refuse_new_files()) std::_Exit(77);
  int status = 0;
  // First search inside a report: the failure there prints its line but
  // no second report.
  try {
    throw KelmArgumentException("outer");
  } catch (const KelmArgumentException&) {
  }
  // The error names each folder tried and its reason; the current folder
  // is never taken in their place: the next call searches again.
  const std::string expected =
      "kelm::temporary_path(): Failed to locate path for writing temporary files (tried '/tmp': Read-only file "
      "system, '/var/tmp': Read-only file system).\n";
  const std::string no_descriptor =
      "kelm::temporary_path(): Failed to locate path for writing temporary files (tried '/tmp': Too many open files, "
      "'/var/tmp': Too many open files).\n";
  for (int k = 0; k < 2; ++k) {
    try {
      kelm::temporary_path(nullptr, k == 0);
      status = 2;
    } catch (const KelmIOException& e) {
      if (e.what() != expected && e.what() != no_descriptor) status = 3;
    }
  }
  std::fflush(out);
  std::rewind(out);
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
  std::size_t reports = 0;
  for (std::size_t p = 0; (p = text.find("Kelm Library 1.0.0", p)) != std::string::npos; ++p) ++reports;
  std::size_t failures = 0;
  for (std::size_t p = 0; (p = text.find("*** KelmIOException ***", p)) != std::string::npos; ++p)
    ++failures;
  if (!status && reports != 3) status = 5;  // the outer exception's and those of the two searches
  // The search inside each report prints its line (no report of its own),
  // and so do the two searches.
  if (!status && failures != 5) status = 6;
  if (!status && text.find("  > Temporary path:         \"\"           \n") == std::string::npos) status = 7;
  std::_Exit(status);
}

TEST(TemporaryPath, FailureAtLoudModeNeitherDeadlocksNorRecurses) {
  // In a fresh child process, where no path was searched yet, no folder
  // accepts a test file. The alarm turns a deadlock into a failure.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(fail_temporary_path_search(),
              [](int st) {
                if (WIFEXITED(st) && WEXITSTATUS(st) == 77)
                  std::fprintf(stderr, "Note: no way to make the folders refuse files here; not checked.\n");
                return WIFEXITED(st) && (WEXITSTATUS(st) == 0 || WEXITSTATUS(st) == 77);
              },
              "");
}

TEST(RandomNames, AlphabetAndDistinctAcrossThreads) {
  const unsigned int threads = 8, per_thread = 1250;
  std::vector<std::vector<std::string>> names(threads);
  std::vector<std::thread> pool;
  for (unsigned int t = 0; t < threads; ++t)
    pool.emplace_back([&names, t]() {
      for (unsigned int k = 0; k < per_thread; ++k) names[t].push_back(kelm::filenamerand());
    });
  for (std::thread& th : pool) th.join();
  std::set<std::string> all;
  for (const std::vector<std::string>& v : names)
    for (const std::string& s : v) {
      ASSERT_EQ(s.size(), 8u);
      for (char c : s)
        ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) << s;
      all.insert(s);
    }
  EXPECT_EQ(all.size(), static_cast<std::size_t>(threads * per_thread));
}

TEST(RandomNames, LibrarySequenceUntouched) {
  kelm::_rand(42, true);
  kelm::filenamerand();
  kelm::temporary_path(nullptr, true);
  // The sequence goes on from the seed as if no name had been made.
  std::uint64_t next = 42;
  next = next * 1103515245ULL + 12345ULL;
  EXPECT_EQ(kelm::_rand(), static_cast<unsigned int>(next & 0xFFFFFF));
}
