// Starting and waiting for outside programs with posix_spawn: the program is
// resolved in-process (tool_paths), its arguments are passed as a vector, and
// its standard streams are set up before it runs. No shell is involved, so no
// byte of an argument can change what is run. Waits and reads look at the
// abort flag every 20 ms; a program ended early takes the programs it started
// (a converter's delegates) with it (process_family.cpp).
#include "kelm/io/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kelm/core/abort.h"
#include "kelm/core/exception.h"
#include "kelm/io/process_family.h"
#include "kelm/io/temporary.h"
#include "kelm/io/tool_paths.h"

extern char** environ;

namespace kelm_library {
namespace kelm {

namespace {

// posix_spawn_file_actions_t and posix_spawnattr_t, released on every path.
struct Spawn_setup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool has_actions = false, has_attributes = false;
  ~Spawn_setup() {
    if (has_actions) posix_spawn_file_actions_destroy(&actions);
    if (has_attributes) posix_spawnattr_destroy(&attributes);
  }
};

}  // namespace

Command::Command(const char* program) { words_.emplace_back(program ? program : ""); }

Command& Command::add(const char* argument) {
  words_.emplace_back(argument ? argument : "");
  return *this;
}

Command& Command::add_file(const char* filename) {
  if (filename && *filename == '-') words_.emplace_back(std::string("./") + filename);
  else words_.emplace_back(filename ? filename : "");
  return *this;
}

namespace {

// The file that runs for program, or the empty text.
std::string program_file(const std::string& program) {
  if (program.empty()) return std::string();
  if (program.find('/') != std::string::npos) return program;
  char found[4096];
  return find_program(program.c_str(), found, sizeof(found)) ? std::string(found) : std::string();
}

// The environment a program gets: the process's own, with PATH cut to its
// absolute entries, so that a program that looks others up on PATH (a shell
// script such as Debian's gunzip) never runs one of the current folder.
std::vector<std::string> program_environment() {
  std::vector<std::string> res;
  for (char** e = environ; e && *e; ++e) {
    if (std::strncmp(*e, "PATH=", 5)) {
      res.emplace_back(*e);
      continue;
    }
    std::string path = "PATH=";
    bool is_first = true;
    for (const char* entry = *e + 5;;) {
      const char* const end = std::strchr(entry, ':');
      const std::size_t length = end ? static_cast<std::size_t>(end - entry) : std::strlen(entry);
      if (length && *entry == '/') {
        if (!is_first) path += ':';
        path.append(entry, length);
        is_first = false;
      }
      if (!end) break;
      entry = end + 1;
    }
    res.push_back(path);
  }
  return res;
}

}  // namespace

bool Command::is_available() const {
  const std::string path = program_file(words_[0]);
  return !path.empty() && !access(path.c_str(), X_OK);
}

pid_t Command::start(int out_fd, int err_fd) const {
  const std::string path = program_file(words_[0]);
  if (path.empty()) return -1;

  std::vector<char*> argv;
  argv.reserve(words_.size() + 1);
  for (const std::string& w : words_) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);

  Spawn_setup s;
  if (posix_spawn_file_actions_init(&s.actions)) return -1;
  s.has_actions = true;
  if (posix_spawnattr_init(&s.attributes)) return -1;
  s.has_attributes = true;

  bool is_ok = !posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0) is_ok = is_ok && !posix_spawn_file_actions_adddup2(&s.actions, out_fd, 1);
  else is_ok = is_ok && !posix_spawn_file_actions_addopen(&s.actions, 1, "/dev/null", O_WRONLY, 0);
  if (err_fd >= 0) is_ok = is_ok && !posix_spawn_file_actions_adddup2(&s.actions, err_fd, 2);
  else is_ok = is_ok && !posix_spawn_file_actions_addopen(&s.actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Descriptors that other parts of the process opened without close-on-exec
  // stay out of the program.
  is_ok = is_ok && !posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);
#endif
  // The program starts with no blocked signals and the default action for
  // every signal, whatever the host process ignores (SIGPIPE for instance).
  sigset_t mask, defaults;
  sigemptyset(&mask);
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  // The program stays in this process's group: a signal to the group (a
  // terminal's interrupt, a time limit) reaches it too.
  is_ok = is_ok && !posix_spawnattr_setsigmask(&s.attributes, &mask) &&
          !posix_spawnattr_setsigdefault(&s.attributes, &defaults) &&
          !posix_spawnattr_setflags(&s.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (!is_ok) return -1;

  return spawn_program(path.c_str(), argv.data(), &s.actions, &s.attributes, program_environment());
}

namespace {

using process_detail::watch_interval;

// The status of a reaped program as run() gives it.
int status_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return Command::not_started;
}

// Why a watched wait ended the program.
enum Wait_end { ended_alone, ended_by_abort, ended_by_output };

// Waits for a started program, watching the abort flag and, when
// output_fd >= 0 and bound > 0, the size of its output file.
// The wait status (as waitpid gives it, -1 when none) goes to status.
void watched_wait(pid_t pid, int output_fd, uint64 bound, Wait_end& how, int& status) {
  how = ended_alone;
  status = -1;
  if (pid <= 0) return;
  const int pidfd = process_detail::process_descriptor(pid);
  for (;;) {
    // Each pass waits up to watch_interval.
    if (process_detail::reap_within(pid, pidfd, watch_interval, status)) break;
    struct stat st;
    const bool is_over = output_fd >= 0 && bound && !fstat(output_fd, &st) && static_cast<uint64>(st.st_size) > bound;
    if (is_over || is_abort_requested()) {
      if (pidfd >= 0) ::close(pidfd);
      status = end_program(pid);
      how = is_over ? ended_by_output : ended_by_abort;
      return;
    }
  }
  if (pidfd >= 0) ::close(pidfd);
}

// The status of a watched wait as run() gives it.
int watched_status(pid_t pid, int output_fd, uint64 bound, Wait_end& how, int* wait_status = nullptr) {
  int status;
  watched_wait(pid, output_fd, bound, how, status);
  if (wait_status) *wait_status = how == ended_alone ? status : -1;
  if (how == ended_by_output) return Command::output_exceeded;
  return status < 0 ? Command::not_started : status_of(status);
}

// The output file of a run, created with mode 0600 or cut to length 0,
// never through a symbolic link; -1 when it cannot be opened.
int open_output(const char* output_file) {
  return ::open(output_file, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

bool wait_program(pid_t pid, int& status) {
  Wait_end how;
  watched_wait(pid, -1, 0, how, status);
  return how != ended_by_abort;
}

int Command::wait_for(pid_t pid) {
  Wait_end how;
  const int status = watched_status(pid, -1, 0, how);
  if (how == ended_by_abort) throw KelmAbortException();
  return status;
}

bool Program_report::is_killed() const { return wait_status >= 0 && WIFSIGNALED(wait_status); }

std::string Program_report::reason(std::string (*find)(const std::string&)) const {
  std::string res = find ? find(errors) : last_line(errors);
  if (wait_status < 0) return res;
  if (is_killed()) {
    const std::string killed = "killed by signal " + std::to_string(WTERMSIG(wait_status));
    return res.empty() ? killed : res + " (" + killed + ")";
  }
  // A line that find passed over is the program's word still: no status.
  if (res.empty() && last_line(errors).empty() && WIFEXITED(wait_status) && WEXITSTATUS(wait_status))
    res = "exit status " + std::to_string(WEXITSTATUS(wait_status));
  return res;
}

int Command::run(const char* output_file, std::string* last_error) const {
  if (last_error) last_error->clear();
  Program_report report;
  // The last 4 KB hold the last line of any program's report.
  const int status = run_reporting(output_file, report, last_error ? 4096 : 0);
  if (last_error) *last_error = report.reason();
  return status;
}

int Command::run_keeping_errors(const char* output_file, Program_report& report) const {
  return run_reporting(output_file, report, 65536);
}

int Command::run_reporting(const char* output_file, Program_report& report, std::size_t bytes) const {
  report = Program_report();
  int fd = -1;
  if (output_file) {
    fd = open_output(output_file);
    if (fd < 0) return not_started;
  }
  std::unique_ptr<Error_log> log(bytes ? new Error_log : nullptr);
  const pid_t pid = start(fd, log ? log->fd() : -1);
  Wait_end how;
  const int status = watched_status(pid, fd, output_bound_, how, &report.wait_status);
  if (fd >= 0) ::close(fd);
  if (how == ended_by_abort) throw KelmAbortException();
  if (log) report.errors = log->tail(bytes);
  return status;
}

Error_log::Error_log() : fd_(-1) {
  std::string folder;
  try {
    folder = temporary_folder();
  } catch (...) {
    return;
  }
#ifdef O_TMPFILE
  fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) return;
#endif
  std::string name = folder + "/errors-XXXXXX";
  fd_ = mkostemp(&name[0], O_CLOEXEC);
  if (fd_ >= 0) ::unlink(name.c_str());
}

Error_log::~Error_log() {
  if (fd_ >= 0) ::close(fd_);
}

std::string Error_log::tail(std::size_t bytes) const {
  if (fd_ < 0) return std::string();
  const off_t size = lseek(fd_, 0, SEEK_END);
  if (size <= 0) return std::string();
  const off_t from = static_cast<std::size_t>(size) > bytes ? size - static_cast<off_t>(bytes) : 0;
  std::string text(static_cast<std::size_t>(size - from), '\0');
  const ssize_t n = pread(fd_, &text[0], text.size(), from);
  if (n <= 0) return std::string();
  text.resize(static_cast<std::size_t>(n));
  return text;
}

namespace {

// ImageMagick ends its messages with the place in its own sources that
// raised them (" @ error/jpeg.c/ReadJPEGImage_/1174."): nothing a user can
// act on, and other in each of its versions. The line without it.
std::string without_source_place(const std::string& line) {
  const std::size_t at = line.rfind(" @ ");
  if (at == std::string::npos || line.find(' ', at + 3) != std::string::npos) return line;
  for (const char* kind : {"error/", "warning/", "fatal/"})
    if (!line.compare(at + 3, std::strlen(kind), kind)) return line.substr(0, at);
  return line;
}

}  // namespace

std::string last_line(const std::string& text) {
  // Lines end at '\n' or '\r' (a progress line rewritten in place).
  std::string line;
  for (std::size_t end = text.size(); end > 0 && line.empty();) {
    std::size_t begin = end;
    while (begin > 0 && text[begin - 1] != '\n' && text[begin - 1] != '\r') --begin;
    std::string candidate;
    for (std::size_t k = begin; k < end; ++k) {
      const char c = text[k];
      // ANSI colour codes: ESC '[' ... a letter.
      if (c == 27 && k + 1 < end && text[k + 1] == '[') {
        for (k += 2; k < end && !((text[k] >= 'A' && text[k] <= 'Z') || (text[k] >= 'a' && text[k] <= 'z')); ++k) {
        }
        continue;
      }
      if (static_cast<unsigned char>(c) >= 32 || c == '\t') candidate += c == '\t' ? ' ' : c;
    }
    const std::size_t first = candidate.find_first_not_of(' ');
    if (first != std::string::npos)
      line = without_source_place(candidate.substr(first, candidate.find_last_not_of(' ') + 1 - first));
    end = begin ? begin - 1 : 0;
  }
  if (line.size() > 512) line.resize(512);
  return line;
}

// The reads of a pipe's stream: the descriptor, read without blocking,
// whether an abort cut a read, and whether a read met the end.
struct Command_pipe::Reader {
  int fd;
  bool is_aborted;
  bool is_at_end;
};

namespace {

ssize_t read_pipe(void* cookie, char* buffer, std::size_t size) {
  Command_pipe::Reader& r = *static_cast<Command_pipe::Reader*>(cookie);
  for (;;) {
    if (r.is_aborted || is_abort_requested()) {
      r.is_aborted = true;
      errno = EINTR;
      return -1;
    }
    const ssize_t n = ::read(r.fd, buffer, size);
    if (n == 0) r.is_at_end = true;
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    struct pollfd p = {r.fd, POLLIN, 0};
    if (poll(&p, 1, watch_interval) < 0 && errno != EINTR) return -1;
  }
}

int close_pipe(void* cookie) { return ::close(static_cast<Command_pipe::Reader*>(cookie)->fd); }

}  // namespace

Command_pipe::Command_pipe(const Command& command, bool keeps_errors) : stream_(nullptr), pid_(-1) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC)) return;
  // A pipe of 1 MB, where the system allows it: a program that writes a
  // large image waits less often for the reader.
  (void)fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
  if (keeps_errors) errors_.reset(new Error_log);
  pid_ = command.start(fds[1], errors_ ? errors_->fd() : -1);
  ::close(fds[1]);
  if (pid_ < 0) {
    ::close(fds[0]);
    return;
  }
  // Reads that wait in poll(), where the abort flag is looked at.
  const int flags = fcntl(fds[0], F_GETFL);
  reader_.reset(new Reader{fds[0], false, false});
  const cookie_io_functions_t functions = {&read_pipe, nullptr, nullptr, &close_pipe};
  if (flags >= 0 && fcntl(fds[0], F_SETFL, flags | O_NONBLOCK) == 0)
    stream_ = fopencookie(reader_.get(), "rb", functions);
  if (!stream_) {
    ::close(fds[0]);
    reader_.reset();
    end(true);
  }
}

Command_pipe::~Command_pipe() {
  if (pid_ > 0) end(true);
  else if (stream_) std::fclose(stream_);
}

int Command_pipe::end(bool is_killed) {
  // A program still writing meets the closed pipe at once.
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (pid_ <= 0) return Command::not_started;
  int status = -1;
  // A program that closed its output, as a failing one does, ends by
  // itself: its own status says why.
  bool is_own = !is_killed;
  if (is_killed && reader_ && reader_->is_at_end && !reader_->is_aborted) {
    const int pidfd = process_detail::process_descriptor(pid_);
    is_own = process_detail::reap_within(pid_, pidfd, process_detail::grace_interval, status);
    if (pidfd >= 0) ::close(pidfd);
  }
  if (!is_own) status = end_program(pid_);
  else if (!is_killed) reap_program(pid_, status, true);
  if (is_own) wait_status_ = status;
  pid_ = -1;
  return status < 0 ? Command::not_started : status_of(status);
}

int Command_pipe::close() {
  const bool is_aborted = reader_ && reader_->is_aborted;
  if (is_aborted) {
    end(true);
    throw KelmAbortException();
  }
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  const pid_t pid = pid_;
  pid_ = -1;
  Wait_end how;
  const int status = watched_status(pid, -1, 0, how, &wait_status_);
  if (how == ended_by_abort) throw KelmAbortException();
  return status;
}

int Command_pipe::kill() {
  const bool is_aborted = reader_ && reader_->is_aborted;
  const int status = end(true);
  if (is_aborted) throw KelmAbortException();
  return status;
}

Program_report Command_pipe::report() const {
  Program_report res;
  if (pid_ >= 0) return res;
  if (errors_) res.errors = errors_->tail(65536);
  res.wait_status = wait_status_;
  return res;
}

}  // namespace kelm
}  // namespace kelm_library
