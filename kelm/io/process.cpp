// Starting and waiting for outside programs with posix_spawn: the program is
// resolved in-process (tool_paths), its arguments are passed as a vector, and
// its standard streams are set up before it runs. No shell is involved, so no
// byte of an argument can change what is run.
#include "kelm/io/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
  is_ok = is_ok && !posix_spawnattr_setsigmask(&s.attributes, &mask) &&
          !posix_spawnattr_setsigdefault(&s.attributes, &defaults) &&
          !posix_spawnattr_setflags(&s.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (!is_ok) return -1;

  const std::vector<std::string> environment = program_environment();
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (const std::string& v : environment) envp.push_back(const_cast<char*>(v.c_str()));
  envp.push_back(nullptr);

  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), &s.actions, &s.attributes, argv.data(), envp.data())) return -1;
  return pid;
}

int Command::wait_for(pid_t pid) {
  if (pid <= 0) return not_started;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r != pid) return not_started;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return not_started;
}

int Command::run(const char* output_file, std::string* last_error) const {
  if (last_error) last_error->clear();
  int fd = -1;
  if (output_file) {
    fd = ::open(output_file, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return not_started;
  }
  std::unique_ptr<Error_log> errors(last_error ? new Error_log : nullptr);
  const pid_t pid = start(fd, errors ? errors->fd() : -1);
  if (fd >= 0) ::close(fd);
  const int status = wait_for(pid);
  if (errors) *last_error = errors->last_line();
  return status;
}

int Command::run_keeping_errors(const char* output_file, std::string& errors) const {
  errors.clear();
  int fd = -1;
  if (output_file) {
    fd = ::open(output_file, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return not_started;
  }
  const Error_log log;
  const pid_t pid = start(fd, log.fd());
  if (fd >= 0) ::close(fd);
  const int status = wait_for(pid);
  errors = log.tail(65536);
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

// The last 4 KB hold the last line of any program's report.
std::string Error_log::last_line() const { return kelm::last_line(tail(4096)); }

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
    if (first != std::string::npos) line = candidate.substr(first, candidate.find_last_not_of(' ') + 1 - first);
    end = begin ? begin - 1 : 0;
  }
  if (line.size() > 512) line.resize(512);
  return line;
}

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
  stream_ = fdopen(fds[0], "rb");
  if (!stream_) {
    ::close(fds[0]);
    kill();
  }
}

Command_pipe::~Command_pipe() {
  if (pid_ > 0) kill();
  else if (stream_) std::fclose(stream_);
}

int Command_pipe::close() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  const int status = Command::wait_for(pid_);
  pid_ = -1;
  return status;
}

int Command_pipe::kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
  return close();
}

std::string Command_pipe::last_error() const { return errors_ && pid_ < 0 ? errors_->last_line() : std::string(); }

}  // namespace kelm
}  // namespace kelm_library
