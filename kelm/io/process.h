// The one way the library starts outside programs: an argument vector handed
// to the program itself, never to a shell, with standard input from
// /dev/null and the output sent to /dev/null, into a file or through a pipe;
// standard error dropped, or kept for the last line, the program's own
// reason when it fails. Every wait watches the current run's abort flag
// (kelm/core/abort.h): an abort ends the program and throws
// KelmAbortException.
#pragma once

#include <spawn.h>

#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "kelm/core/types.h"

namespace kelm_library {
namespace kelm {

// What a program wrote on its standard error, and how it ended: what the
// reason of its failure is made of.
struct Program_report {
  std::string errors;    // the last bytes it wrote there (at most 64 KiB)
  int wait_status = -1;  // as waitpid gave it; -1: not started, or ended by the library
  // Why it failed, as the messages give it: the line that find picks among
  // the errors (their last line when find is null), with the signal that
  // ended the program, which no program says itself ("<line> (killed by
  // signal 9)", or that alone); its exit status ("exit status 3") when it
  // wrote nothing and failed. Empty when it said nothing and ended with
  // status 0, or was not started.
  std::string reason(std::string (*find)(const std::string&) = nullptr) const;
  // Did a signal end it (one of its own, not the library's end)?
  bool is_killed() const;
};

// A program and its arguments. Each word reaches the program as one
// argument, byte for byte.
class Command {
 public:
  // Status of a program that could not be started (not found, not
  // executable, no process).
  static constexpr int not_started = -1;
  // Status of a program ended because its output file grew past the bound
  // of limit_output.
  static constexpr int output_exceeded = -2;

  // program is a tool path: a name holding a '/' runs as it stands (a full
  // path, or a path the user set); a bare name is searched in the absolute
  // folders of PATH when the command runs, never in the current folder.
  explicit Command(const char* program);

  // Appends one argument (a null text adds an empty one).
  Command& add(const char* argument);
  Command& add(const std::string& argument) { return add(argument.c_str()); }
  // Appends a file name: a relative name that begins with '-' is passed as
  // "./-name", so that the program cannot read it as an option.
  Command& add_file(const char* filename);

  // The most bytes that run() and run_keeping_errors() let the program
  // write into their output file (0: no bound); past them the program is
  // ended as at an abort (its output is looked at every 20 ms) and the run
  // returns output_exceeded.
  Command& limit_output(uint64 bytes) {
    output_bound_ = bytes;
    return *this;
  }

  std::size_t size() const { return words_.size(); }
  // Can the program be started: a path to an executable file, or a bare
  // name found in the absolute folders of PATH?
  bool is_available() const;
  const char* operator[](std::size_t i) const { return words_[i].c_str(); }

  // Runs the program and waits for its end. Standard input is /dev/null;
  // standard error goes to /dev/null, or, when last_error is given, into an
  // unnamed file of the private folder, and last_error receives the reason
  // that its last line and its end give (Program_report::reason); standard
  // output goes to /dev/null, or into output_file when given (created with
  // mode 0600 or cut to length 0, never written through a symbolic link).
  // Returns the exit status (0 to 255), 128 + n for a program ended by
  // signal n, not_started, or output_exceeded. An abort of the current run
  // ends the program and all it started (end_program) within a second and
  // throws KelmAbortException.
  int run(const char* output_file = nullptr, std::string* last_error = nullptr) const;
  // run(), the program's standard error kept whole in report, for a reason
  // that is not on its last line.
  int run_keeping_errors(const char* output_file, Program_report& report) const;

  // Starts the program with its standard output on out_fd and its standard error on err_fd (/dev/null for -1;
  // standard input as for run); returns its process id, or -1 when it could
  // not be started. The caller waits for it with wait_for.
  pid_t start(int out_fd, int err_fd = -1) const;
  // Waits for a started program; the status as for run, and the same end at
  // an abort.
  static int wait_for(pid_t pid);

 private:
  // run() and run_keeping_errors(): the last bytes of the standard error
  // kept (none, and no file for them, when bytes is 0).
  int run_reporting(const char* output_file, Program_report& report, std::size_t bytes) const;

  std::vector<std::string> words_;
  uint64 output_bound_ = 0;
};

// Every program of the library starts through spawn_program and is reaped
// through reap_program, so that each one's family can be found: while one
// runs, this process adopts the orphans of its programs
// (PR_SET_CHILD_SUBREAPER) and reaps them, and each program's environment
// names its family, which its descendants inherit. No other child of the
// process (one that GLib started, say) is ever waited for here.

// posix_spawn of path with argv, the file actions and attributes (either may
// be null) and the environment (texts "NAME=value"), the family's token
// added. Returns the process id, or -1 when the program could not start.
pid_t spawn_program(const char* path, char* const argv[], const posix_spawn_file_actions_t* actions,
                    const posix_spawnattr_t* attributes, const std::vector<std::string>& environment);

// Reaps a started program, waiting for its end when is_blocking: true, its
// wait status (as waitpid gives it, -1 when it cannot be waited for) in
// status, once it was reaped; false while it runs. A number that is none of
// the started programs is not waited for (true, status -1). Each call notes
// the adopted orphans that run (known by their family's token) and reaps
// those noted that have ended.
bool reap_program(pid_t pid, int& status, bool is_blocking);

// The one way a program is ended: the program, what it started, and the
// orphans of those, adopted or not yet, get SIGTERM; whatever still runs
// 0.3 s later gets SIGKILL. Reaps the program and the adopted orphans;
// returns the program's wait status (-1 when it cannot be waited for, or
// at once for a number that is none of the started programs).
int end_program(pid_t pid);

// Sends signal to every started program not reaped yet; async-signal-safe,
// for a handler of a signal that ends this process.
void signal_started_programs(int signal);

// Waits for a started program, watching the current run's abort flag every
// 20 ms: false after an abort, which ended it (end_program); otherwise true,
// its wait status in status.
bool wait_program(pid_t pid, int& status);

// Where a program's standard error goes when its reason is wanted: a file of
// the private folder, removed at once (the descriptor keeps it until the
// object goes), so that a program that writes much never blocks on it.
class Error_log {
 public:
  Error_log();
  ~Error_log();
  Error_log(const Error_log&) = delete;
  Error_log& operator=(const Error_log&) = delete;
  // The descriptor for the program, or -1 when no file could be made.
  int fd() const { return fd_; }
  // The last bytes written (at most the given count).
  std::string tail(std::size_t bytes) const;

 private:
  int fd_;
};

// The last line of a program's messages that holds more than white space,
// without its line end, surrounding spaces and terminal colour codes, cut
// to 512 bytes; the empty text when there is none.
std::string last_line(const std::string& text);

// A running program whose standard output is read through a stream. A read
// that waits for the program gives up when the current run's abort flag is
// set (the stream then has its error indicator set); close() and kill()
// then end the program and throw KelmAbortException.
class Command_pipe {
 public:
  // keeps_errors: standard error goes to an Error_log, read by report().
  explicit Command_pipe(const Command& command, bool keeps_errors = false);
  // A program still running is killed and waited for.
  ~Command_pipe();
  Command_pipe(const Command_pipe&) = delete;
  Command_pipe& operator=(const Command_pipe&) = delete;

  // The program's standard output, or null when it could not be started.
  std::FILE* stream() const { return stream_; }
  // Closes the stream and waits for the program to end; the status as for
  // Command::run, and the same end at an abort. A program that is still
  // writing gets SIGPIPE.
  int close();
  // Closes the stream, ends the program and all it started (end_program);
  // returns its status, or throws KelmAbortException when an abort cut a
  // read of the stream. A program whose output met its end (it closed it,
  // as it does when it fails) is first given 0.3 s to end by itself, so
  // that its own status is the one kept.
  int kill();
  // What the program wrote on its standard error and how it ended, once it
  // ended: the status that close() saw, or that kill() found when the
  // program had closed its output and ended by itself within 0.3 s; no
  // status for a program that kill() ended. No errors unless the pipe
  // keeps them.
  Program_report report() const;

  struct Reader;  // the state of the stream's reads

 private:
  // Closes the stream and reaps the program, killed first when is_killed
  // (unless it closed its output and ends by itself within the grace of
  // end_program); never throws.
  int end(bool is_killed);

  std::FILE* stream_;
  pid_t pid_;
  std::unique_ptr<Error_log> errors_;
  std::unique_ptr<Reader> reader_;
  int wait_status_ = -1;  // of a program that ended on its own
};

}  // namespace kelm
}  // namespace kelm_library
