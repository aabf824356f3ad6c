// The runner of outside programs: arguments reach the program intact, without
// a shell; exit statuses; standard input, output and error; output to a file
// and through a pipe; programs found on PATH only; the end of every wait at
// an abort, and of a run whose output grows past its bound.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kelm/core/abort.h"
#include "kelm/core/exception.h"
#include "kelm/io/download.h"
#include "kelm/io/process.h"
#include "kelm/io/temporary.h"
#include "tests/kelm/io/program_helpers.h"

extern char** environ;

using namespace kelm_library;

namespace {

// A test child that prints each of its arguments followed by a zero byte.
kelm::Command argv_printer() {
  kelm::Command c("/bin/sh");
  c.add("-c").add("for a do printf '%s\\0' \"$a\"; done").add("child");
  return c;
}

std::vector<std::string> split_zero(const std::string& text) {
  std::vector<std::string> res;
  std::string word;
  for (char c : text) {
    if (c) word += c;
    else {
      res.push_back(word);
      word.clear();
    }
  }
  EXPECT_TRUE(word.empty()) << "output does not end with a zero byte";
  return res;
}

std::string read_stream(std::FILE* f) {
  std::string res;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) res.append(buffer, n);
  return res;
}

std::string read_file(const std::string& path) {
  std::FILE* const f = std::fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  const std::string res = read_stream(f);
  std::fclose(f);
  return res;
}

bool exists(const std::string& path) {
  struct stat st;
  return !lstat(path.c_str(), &st);
}

void make_script(const std::string& path, const std::string& body) {
  std::FILE* const f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "#!/bin/sh\n%s\n", body.c_str());
  std::fclose(f);
  chmod(path.c_str(), 0755);
}

const std::vector<std::string> hostile_arguments = {
  "two words", "it's", "say \"hi\"", "$HOME", "${PATH}", "`id`", "$(id)", "a!b", "!!",
  "-x", "--output=/etc/passwd", "|cat", "a;b&c", ">out", "<in", "tab\there", "line\nbreak", "\\", "*", "",
};

}  // namespace

TEST(Process, ArgumentsReachTheProgramIntact) {
  kelm::Command command = argv_printer();
  for (const std::string& a : hostile_arguments) command.add(a);
  // Through a pipe.
  kelm::Command_pipe pipe(command);
  ASSERT_NE(pipe.stream(), nullptr);
  EXPECT_EQ(split_zero(read_stream(pipe.stream())), hostile_arguments);
  EXPECT_EQ(pipe.close(), 0);
  // Into a file.
  kelm::Temporary_file out;
  EXPECT_EQ(command.run(out.name()), 0);
  EXPECT_EQ(split_zero(read_file(out.name())), hostile_arguments);
}

TEST(Process, FileNamesNeverReadAsOptions) {
  kelm::Command command = argv_printer();
  for (const char* name : { "-rf", "--help", "-", "/abs/-x", "plain", "dir/-y", "" }) command.add_file(name);
  kelm::Command_pipe pipe(command);
  ASSERT_NE(pipe.stream(), nullptr);
  const std::vector<std::string> expected = { "./-rf", "./--help", "./-", "/abs/-x", "plain", "dir/-y", "" };
  EXPECT_EQ(split_zero(read_stream(pipe.stream())), expected);
  EXPECT_EQ(pipe.close(), 0);
}

TEST(Process, ExitStatusIsReported) {
  kelm::Temporary_folder folder;
  const std::string not_executable = std::string(folder.name()) + "/plain";
  std::fclose(std::fopen(not_executable.c_str(), "wb"));
  struct Case {
    const char* program;
    const char* script;
    int expected;
  } cases[] = {
    { "/bin/sh", "exit 0", 0 },
    { "/bin/sh", "exit 3", 3 },
    { "/bin/sh", "exit 255", 255 },
    { "/bin/sh", "kill -9 $$", 128 + 9 },
    { "/bin/sh", "kill -15 $$", 128 + 15 },
    { "/nonexistent/program", nullptr, kelm::Command::not_started },
    { "kelm-no-such-program", nullptr, kelm::Command::not_started },
    { not_executable.c_str(), nullptr, kelm::Command::not_started },
    { "", nullptr, kelm::Command::not_started },
  };
  for (const Case& c : cases) {
    kelm::Command command(c.program);
    if (c.script) command.add("-c").add(c.script);
    EXPECT_EQ(command.run(), c.expected) << c.program << " " << (c.script ? c.script : "");
    kelm::Command_pipe pipe(command);
    EXPECT_EQ(pipe.stream() == nullptr, c.expected == kelm::Command::not_started) << c.program;
    EXPECT_EQ(pipe.close(), c.expected) << c.program << " " << (c.script ? c.script : "");
  }
}

TEST(Process, StandardStreams) {
  // Input is /dev/null: a program reading it sees the end at once.
  kelm::Command reader("/bin/sh");
  reader.add("-c").add("wc -c; printf 'to error' >&2");
  kelm::Temporary_file out;
  EXPECT_EQ(reader.run(out.name()), 0);
  EXPECT_EQ(std::stoi(read_file(out.name())), 0);  // standard error is not in the file

  // Without an output file, nothing of the program reaches this process's
  // standard output or error.
  kelm::Temporary_file console;
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved_out = dup(1), saved_err = dup(2);
  const int fd = ::open(console.name(), O_WRONLY);
  ASSERT_GE(fd, 0);
  dup2(fd, 1);
  dup2(fd, 2);
  kelm::Command noisy("/bin/sh");
  noisy.add("-c").add("echo out; echo err >&2; exit 0");
  const int status = noisy.run();
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  ::close(fd);
  ::close(saved_out);
  ::close(saved_err);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(console.name()), "");
}

// The kept standard error: what the program wrote there (its last 64 KiB),
// apart from its output, and its last line that holds more than blanks.
TEST(Process, StandardErrorIsKeptWhenAsked) {
  kelm::Command c("/bin/sh");
  c.add("-c").add("echo out; printf 'first\\nsecond \\r\\n  \\n\\n' >&2; exit 3");
  kelm::Temporary_file out;
  kelm::Program_report report;
  report.errors = "old";
  EXPECT_EQ(c.run_keeping_errors(out.name(), report), 3);
  EXPECT_EQ(report.errors, "first\nsecond \r\n  \n\n");
  EXPECT_EQ(read_file(out.name()), "out\n");
  EXPECT_EQ(kelm::last_line(report.errors), "second");
  kelm::Command flood("/bin/sh");
  flood.add("-c").add("i=0; while [ $i -lt 10000 ]; do echo line$i >&2; i=$((i+1)); done; printf end >&2");
  EXPECT_EQ(flood.run_keeping_errors(nullptr, report), 0);
  EXPECT_EQ(report.errors.size(), 65536u);
  EXPECT_EQ(kelm::last_line(report.errors), "end");
  const struct {
    const char* text;
    const char* last;
  } lines[] = {{"", ""},
               {"\n \n", ""},
               {"one", "one"},
               {"one\ntwo", "two"},
               {"a\n\t\n", "a"},
               // ImageMagick's place in its own sources goes; an '@' of the text stays
               {"convert: insufficient image data in file `e.jpg' @ error/jpeg.c/ReadJPEGImage_/1174.\n",
                "convert: insufficient image data in file `e.jpg'"},
               {"convert: Premature end of JPEG file `c.jpg' @ warning/jpeg.c/JPEGWarningHandler/387.",
                "convert: Premature end of JPEG file `c.jpg'"},
               {"sent to a @ b", "sent to a @ b"},
               {"see @ error/ and more", "see @ error/ and more"}};
  for (const auto& k : lines) EXPECT_EQ(kelm::last_line(k.text), k.last) << k.text;
  EXPECT_EQ(kelm::Command("/nonexistent/program").run_keeping_errors(nullptr, report), kelm::Command::not_started);
  EXPECT_EQ(report.errors, "");
  EXPECT_EQ(report.reason(), "");
}

// A failure's reason: the program's last line, the signal that ended it
// (which no program says), its exit status when it said nothing; the same
// through run(), the pipe's close and its kill once the output ended.
TEST(Process, ReasonOfAFailure) {
  const struct {
    const char* script;
    const char* reason;
  } cases[] = {
      {"echo 'bad input' >&2; exit 3", "bad input"},
      {"exit 3", "exit status 3"},
      {"echo '  ' >&2; exit 255", "exit status 255"},
      {"kill -9 $$", "killed by signal 9"},
      {"echo 'half done' >&2; kill -SEGV $$", "half done (killed by signal 11)"},
      {"echo 'a warning' >&2; exit 0", "a warning"},
      {"exit 0", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.script);
    kelm::Command c("/bin/sh");
    c.add("-c").add(k.script);
    std::string reason = "old";
    c.run(nullptr, &reason);
    EXPECT_EQ(reason, k.reason);
    kelm::Program_report report;
    c.run_keeping_errors(nullptr, report);
    EXPECT_EQ(report.reason(), k.reason);
    for (const bool is_killed : {false, true}) {
      kelm::Command_pipe pipe(c, true);
      ASSERT_NE(pipe.stream(), nullptr);
      EXPECT_EQ(std::fgetc(pipe.stream()), EOF);
      if (is_killed) pipe.kill();
      else pipe.close();
      EXPECT_EQ(pipe.report().reason(), k.reason) << (is_killed ? "kill" : "close");
    }
  }
  // What the caller finds among the lines is kept as it found it: a line
  // it passed over is no silence.
  kelm::Program_report report;
  report.errors = "no decode delegate\n";
  report.wait_status = 1 << 8;
  EXPECT_EQ(report.reason([](const std::string&) { return std::string(); }), "");
}

TEST(Process, OutputFileIsPrivateAndNeverALink) {
  kelm::Temporary_folder folder;
  const std::string dir = folder.name();
  kelm::Command printer("/bin/sh");
  printer.add("-c").add("printf new");

  // A new file is made with mode 0600; an existing one is cut first.
  const std::string fresh = dir + "/fresh";
  EXPECT_EQ(printer.run(fresh.c_str()), 0);
  struct stat st;
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::FILE* f = std::fopen(fresh.c_str(), "wb");
  std::fputs("a much longer old content", f);
  std::fclose(f);
  EXPECT_EQ(printer.run(fresh.c_str()), 0);
  EXPECT_EQ(read_file(fresh), "new");

  // A symbolic link at the output name is not followed: the program does not
  // run and the link's target is untouched.
  const std::string target = dir + "/target", link = dir + "/link";
  f = std::fopen(target.c_str(), "wb");
  std::fputs("precious", f);
  std::fclose(f);
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(printer.run(link.c_str()), kelm::Command::not_started);
  EXPECT_EQ(read_file(target), "precious");
}

TEST(Process, ProgramsAreFoundOnAbsolutePathEntriesOnly) {
  kelm::Temporary_folder folder;
  const std::string dir = folder.name(), bin = dir + "/bin", marker = dir + "/marker";
  ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
  make_script(dir + "/kelm-child", "echo planted > '" + marker + "'");
  make_script(bin + "/kelm-child", "printf 'from PATH'");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  const char* const old = std::getenv("PATH");
  const std::string old_path = old ? old : "";
  ASSERT_EQ(chdir(dir.c_str()), 0);

  // Empty and relative entries name the current folder: skipped.
  setenv("PATH", ".::./:bin", 1);
  EXPECT_EQ(kelm::Command("kelm-child").run(), kelm::Command::not_started);
  kelm::Command_pipe missing(kelm::Command("kelm-child"));
  EXPECT_EQ(missing.stream(), nullptr);
  EXPECT_FALSE(exists(marker));

  setenv("PATH", (".::" + bin).c_str(), 1);
  kelm::Command_pipe found(kelm::Command("kelm-child"));
  ASSERT_NE(found.stream(), nullptr);
  EXPECT_EQ(read_stream(found.stream()), "from PATH");
  EXPECT_EQ(found.close(), 0);
  EXPECT_FALSE(exists(marker));

  // A name holding a '/' is the user's own choice and runs as it stands.
  EXPECT_EQ(kelm::Command("./kelm-child").run(), 0);
  EXPECT_TRUE(exists(marker));

  setenv("PATH", old_path.c_str(), 1);
  ASSERT_EQ(chdir(cwd), 0);
}

// A program that looks others up on PATH (a shell script such as Debian's
// gunzip) never finds one in the current folder: the children's PATH holds
// the absolute entries alone, in their order.
TEST(Process, ChildrenGetTheAbsoluteEntriesOfPath) {
  kelm::Temporary_folder folder;
  const std::string dir = folder.name(), marker = dir + "/marker";
  make_script(dir + "/kelm-child", "echo planted > '" + marker + "'");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  const char* const old = std::getenv("PATH");
  const std::string old_path = old ? old : "";
  ASSERT_EQ(chdir(dir.c_str()), 0);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {":/usr/bin:/bin", "/usr/bin:/bin"},       {".:/usr/bin:/bin", "/usr/bin:/bin"},
      {"./:/usr/bin:/bin", "/usr/bin:/bin"},     {"/usr/bin:/bin:", "/usr/bin:/bin"},
      {"/usr/bin::bin:/bin", "/usr/bin:/bin"},   {"/usr/bin:/bin", "/usr/bin:/bin"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.first);
    setenv("PATH", k.first.c_str(), 1);
    kelm::Command c("/bin/sh");
    c.add("-c").add("printf '%s' \"$PATH\"; kelm-child; true");
    kelm::Command_pipe pipe(c);
    ASSERT_NE(pipe.stream(), nullptr);
    EXPECT_EQ(read_stream(pipe.stream()), k.second);
    EXPECT_EQ(pipe.close(), 0);
    EXPECT_FALSE(exists(marker));
  }
  setenv("PATH", old_path.c_str(), 1);
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(Process, PipeEndsItsProgram) {
  // A pipe given up before the program ends kills it rather than waiting.
  kelm::Command sleeper("/bin/sh");
  sleeper.add("-c").add("echo started; exec sleep 60");
  {
    kelm::Command_pipe pipe(sleeper);
    ASSERT_NE(pipe.stream(), nullptr);
    char line[32];
    ASSERT_NE(std::fgets(line, sizeof(line), pipe.stream()), nullptr);
    EXPECT_EQ(pipe.kill(), 128 + 15);
  }
  {
    kelm::Command_pipe pipe(sleeper);
    ASSERT_NE(pipe.stream(), nullptr);
  }  // the destructor kills and reaps it
  // A program still writing when the stream closes ends on SIGPIPE, even
  // when this process ignores that signal.
  void (*const saved)(int) = std::signal(SIGPIPE, SIG_IGN);
  kelm::Command writer("/bin/sh");
  writer.add("-c").add("exec yes");
  kelm::Command_pipe pipe(writer);
  std::signal(SIGPIPE, saved);
  ASSERT_NE(pipe.stream(), nullptr);
  char buffer[16];
  ASSERT_EQ(std::fread(buffer, 1, sizeof(buffer), pipe.stream()), sizeof(buffer));
  EXPECT_EQ(pipe.close(), 128 + 13);
}

namespace {

std::atomic<bool> raised_flag(false);
std::atomic<bool>* raised_reader() { return &raised_flag; }

// A local address that accepts a connection and never answers: a download
// from it waits for its document.
class Silent_server {
 public:
  Silent_server() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof(a);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), n) || listen(fd_, 4) ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n))
      return;
    port_ = ntohs(a.sin_port);
  }
  ~Silent_server() {
    if (fd_ >= 0) ::close(fd_);
  }
  unsigned int port() const { return port_; }

 private:
  int fd_ = -1;
  unsigned int port_ = 0;
};

}  // namespace

// Each way of waiting for a program, with a program that would run for a
// minute: the abort flag is raised 0.2 s after the start on another thread
// (as the dialog's Cancel does), the program is ended and the wait throws the
// abort within a second of it (the grace of a program that ignores SIGTERM
// included).
TEST(Process, AbortEndsEveryWaitSoon) {
  kelm::Command sleeper("/bin/sh");
  sleeper.add("-c").add("exec sleep 60");
  kelm::Command deaf("/bin/sh");  // SIGTERM ignored, through the exec too
  deaf.add("-c").add("trap '' TERM; exec sleep 60");
  kelm::Command writer("/bin/sh");
  writer.add("-c").add("exec yes");
  kelm::Temporary_file out;
  const Silent_server server;
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/a.png";
  const auto drain = [](kelm::Command_pipe& pipe) {
    char buffer[65536];
    while (std::fread(buffer, 1, sizeof(buffer), pipe.stream()) > 0) {
    }
    return pipe.close();
  };
  const struct {
    const char* label;
    std::function<void()> wait;
  } cases[] = {
      {"run", [&] { sleeper.run(); }},
      {"run into a file", [&] { sleeper.run(out.name()); }},
      {"run, last error kept", [&] {
         std::string reason;
         sleeper.run(nullptr, &reason);
       }},
      {"run keeping errors", [&] {
         kelm::Program_report report;
         sleeper.run_keeping_errors(nullptr, report);
       }},
      {"run, SIGTERM ignored", [&] { deaf.run(); }},
      {"wait_for", [&] { kelm::Command::wait_for(sleeper.start(-1)); }},
      {"pipe read waiting", [&] {
         kelm::Command_pipe pipe(sleeper, true);
         drain(pipe);
       }},
      {"pipe read of an endless output", [&] {
         kelm::Command_pipe pipe(writer);
         drain(pipe);
       }},
      {"pipe close waiting", [&] {
         kelm::Command_pipe pipe(deaf);
         pipe.close();
       }},
      {"download", [&] {
         char local[256];
         kelm::load_network(url.c_str(), local, 0, false, nullptr, nullptr);
       }},
  };
  using Clock = std::chrono::steady_clock;
  kelm::Exception_mode_scope quiet(0);
  kelm::set_abort_flag_reader(raised_reader);
  std::string latencies;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    if (!std::strcmp(k.label, "download") && (!server.port() || !kelm_test::has_program("curl"))) continue;
    raised_flag = false;
    Clock::time_point raised;
    std::thread raiser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      raised = Clock::now();
      raised_flag = true;
    });
    bool is_aborted = false;
    try {
      k.wait();
    } catch (const KelmAbortException&) {
      is_aborted = true;
    } catch (const KelmException& e) {
      ADD_FAILURE() << e.what();
    }
    const Clock::time_point end = Clock::now();
    raiser.join();
    const double latency = std::chrono::duration<double>(end - raised).count();
    EXPECT_TRUE(is_aborted);
    EXPECT_LT(latency, 1.0);
    char line[128];
    std::snprintf(line, sizeof(line), "  %-32s %.3f s\n", k.label, latency);
    latencies += line;
  }
  raised_flag = false;
  kelm::set_abort_flag_reader(nullptr);
  std::printf("Latency from the abort to the end of the wait:\n%s", latencies.c_str());
  // A program that ended before the flag was raised keeps its status.
  EXPECT_EQ(kelm::Command("/bin/true").run(), 0);
}

namespace {

// Runs the program (through a pipe when is_pipe, all it writes read), the
// abort flag raised 0.3 s after the start when is_raised; whether the run
// was aborted.
bool run_raising_abort(const kelm::Command& program, bool is_pipe, bool is_raised) {
  raised_flag = false;
  std::thread raiser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    raised_flag = is_raised;
  });
  bool is_aborted = false;
  try {
    if (is_pipe) {
      kelm::Command_pipe pipe(program);
      char buffer[256];
      while (std::fread(buffer, 1, sizeof(buffer), pipe.stream()) > 0) {
      }
      pipe.close();
    } else {
      program.run();
    }
  } catch (const KelmAbortException&) {
    is_aborted = true;
  }
  raiser.join();
  raised_flag = false;
  return is_aborted;
}

// The process number that a test program wrote into the file, or 0.
int written_pid(const char* path) {
  int pid = 0;
  std::FILE* const f = std::fopen(path, "r");
  if (!f) return 0;
  if (std::fscanf(f, "%d", &pid) != 1) pid = 0;
  std::fclose(f);
  return pid;
}

// Whether the process is gone within a second: ended, and reaped by
// whoever became its parent (SIGKILL when it is not).
bool is_gone_soon(int pid) {
  using Clock = std::chrono::steady_clock;
  for (const Clock::time_point start = Clock::now(); Clock::now() - start < std::chrono::seconds(1);) {
    if (::kill(pid, 0)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  return false;
}

// A child of this process started outside the library, as GLib starts one
// (plain posix_spawn, the process's own environment).
pid_t start_outside(const char* script) {
  char sh[] = "sh", dash_c[] = "-c";
  std::string line(script);
  char* const argv[] = {sh, dash_c, &line[0], nullptr};
  pid_t pid = -1;
  return posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) ? -1 : pid;
}

}  // namespace

// The programs that an ended program started (a converter's delegate) end
// with it, also when they ignore SIGTERM, and also the orphans whose parent
// exited before the abort, by the run's wait and by a pipe. Each is gone
// within a second: ended, and reaped by whoever became its parent.
TEST(Process, AbortEndsTheProgramsItStarted) {
  kelm::Exception_mode_scope quiet(0);
  const struct {
    const char* label;
    const char* script;
    bool is_pipe;
  } cases[] = {
      {"run", "sleep 60 & echo $! > \"$0\"; wait", false},
      {"run, SIGTERM ignored below", "sh -c \"trap '' TERM; sleep 60\" & echo $! > \"$0\"; wait", false},
      {"pipe", "sleep 60 & echo $! > \"$0\"; wait", true},
      // The subshell starts the sleep and exits: the sleep is an orphan.
      {"run, orphan", "(sleep 60 & echo $! > \"$0\"); sleep 60", false},
      {"run, orphan ignoring SIGTERM", "(sh -c \"trap '' TERM; sleep 60\" & echo $! > \"$0\"); sleep 60", false},
      {"pipe, orphan", "(sleep 60 & echo $! > \"$0\"); sleep 60", true},
  };
  kelm::set_abort_flag_reader(raised_reader);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    kelm::Temporary_file pid_file;
    kelm::Command parent("/bin/sh");
    parent.add("-c").add(k.script).add(pid_file.name());
    EXPECT_TRUE(run_raising_abort(parent, k.is_pipe, true));
    const int child = written_pid(pid_file.name());
    ASSERT_GT(child, 0);
    EXPECT_TRUE(is_gone_soon(child)) << "process " << child << " still runs";
  }
  kelm::set_abort_flag_reader(nullptr);
}

// Children that other code of the process started (GLib's spawns, each
// waited for by its own number) are none of the library's: ended before or
// while the library runs and ends programs of its own, their starter reaps
// them with their own status. The orphans of the library's programs are
// reaped all the same: one that ends during the run, one that outlives its
// program (at the next program's end), and those of an ended program.
TEST(Process, OnlyItsOwnChildrenAreReaped) {
  kelm::Exception_mode_scope quiet(0);
  const struct {
    const char* label;
    const char* script;
    bool is_aborted;
  } cases[] = {
      {"run", "exit 0", false},
      {"run, orphan ending during it", "(sleep 0.1 & echo $! > \"$0\"); sleep 0.4", false},
      {"run, orphan outliving it", "(sleep 0.3 & echo $! > \"$0\")", false},
      {"abort, orphan", "(sleep 60 & echo $! > \"$0\"); sleep 60", true},
  };
  kelm::set_abort_flag_reader(raised_reader);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    const pid_t before = start_outside("exit 7"), during = start_outside("sleep 0.2; exit 9");
    ASSERT_GT(before, 0);
    ASSERT_GT(during, 0);
    siginfo_t info;
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(before), &info, WEXITED | WNOWAIT), 0);  // a zombie now
    kelm::Temporary_file pid_file;
    kelm::Command program("/bin/sh");
    program.add("-c").add(k.script).add(pid_file.name());
    EXPECT_EQ(run_raising_abort(program, false, k.is_aborted), k.is_aborted);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(kelm::Command("/bin/true").run(), 0);
    const int orphan = written_pid(pid_file.name());
    if (orphan) {
      EXPECT_TRUE(is_gone_soon(orphan)) << "process " << orphan << " is still there";
    }
    int status = -1;
    EXPECT_EQ(waitpid(before, &status, 0), before);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
    status = -1;
    EXPECT_EQ(waitpid(during, &status, 0), during);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
  }
  kelm::set_abort_flag_reader(nullptr);
}

// A program whose output file grows past the bound is ended and the run
// says so; one within it keeps its status.
TEST(Process, OutputBeyondItsBoundEndsTheProgram) {
  kelm::Temporary_file out;
  kelm::Command writer("/bin/sh");
  writer.add("-c").add("exec yes");
  writer.limit_output(1 << 20);
  EXPECT_EQ(writer.run(out.name()), kelm::Command::output_exceeded);
  struct stat st;
  ASSERT_EQ(stat(out.name(), &st), 0);
  EXPECT_GT(st.st_size, 1 << 20);
  kelm::Command small("/bin/sh");
  small.add("-c").add("printf 12345678");
  small.limit_output(8);
  EXPECT_EQ(small.run(out.name()), 0);
  EXPECT_EQ(read_file(out.name()), "12345678");
  kelm::Program_report report;
  EXPECT_EQ(writer.run_keeping_errors(out.name(), report), kelm::Command::output_exceeded);
}
