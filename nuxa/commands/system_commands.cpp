// `files` and `exec`: the entries of a folder that match a pattern, and a
// shell command line, both handing their result back in the status text.
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/files.h"
#include "kelm/core/mutex.h"
#include "kelm/io/process.h"
#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

extern char** environ;

using namespace kelm_library;

namespace nuxa_commands {

namespace {

void set_status(nuxa& nx, const std::string& s) {
  nx.status.assign(s.c_str(), static_cast<unsigned int>(s.size()) + 1, 1, 1, 1);
}

void files(Command& c) {
  const char* const arg = c.argument();
  unsigned int mode = 5;
  const char* pattern = arg;
  if (arg[0] >= '0' && arg[0] <= '5' && arg[1] == ',' && arg[2]) {
    mode = static_cast<unsigned int>(arg[0] - '0');
    pattern = arg + 2;
  }
  static const char* const kinds[] = {"files", "folders", "files and folders"};
  c.print("Get list of %s from location '%s'.", kinds[mode % 3], pattern);
  std::string path(pattern);
  if (!path.empty()) nuxa::decode_escape_codes(&path[0]);
  const Texts entries = kelm::list_files(path.c_str(), true, mode % 3, mode >= 3);
  std::string joined;
  for (unsigned int l = 0; l < entries.width; ++l) {
    if (l) joined += ',';
    std::string entry(entries[l].data ? entries[l].data : "");
    if (!entry.empty()) nuxa::encode_escape_codes(&entry[0]);
    joined += entry;
  }
  set_status(c.interpreter, joined);
  c.consume();
}

// Runs the command line by the shell and waits for it; an abort of the run
// ends it and all it started (kelm::end_program) and sets is_aborted.
// Returns the wait status, as system() does, or -1 when no process could be
// started.
int run_shell(const char* command_line, bool& is_aborted) {
  is_aborted = false;
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes)) return -1;
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  // The shell stays in this process's group, as every started program: an
  // interrupt from the terminal reaches it too.
  const bool is_set = !posix_spawnattr_setsigmask(&attributes, &none) &&
                      !posix_spawnattr_setsigdefault(&attributes, &defaults) &&
                      !posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char sh[] = "sh", dash_c[] = "-c";
  std::string line(command_line);
  char* const argv[] = {sh, dash_c, &line[0], nullptr};
  std::vector<std::string> environment;
  for (char** e = environ; e && *e; ++e) environment.emplace_back(*e);
  const pid_t pid = is_set ? kelm::spawn_program("/bin/sh", argv, nullptr, &attributes, environment) : -1;
  posix_spawnattr_destroy(&attributes);
  if (pid < 0) return -1;
  int status = 0;
  if (!kelm::wait_program(pid, status)) {
    is_aborted = true;
    return -1;
  }
  return status;
}

void exec(Command& c) {
  nuxa& nx = c.interpreter;
  std::string text(c.argument());
  c.consume();
  if (!text.empty()) {
    kelm::unescape_c_string(&text[0]);
    text.resize(std::strlen(text.c_str()));
  }
  if (!text.empty()) nuxa::decode_escape_codes(&text[0]);
  bool is_verbose = true;
  if ((text[0] == '0' || text[0] == '1') && text[1] == ',') {
    is_verbose = text[0] == '1';
    text.erase(0, 2);
  }
  c.print("Execute external command '%s' %s", c.shown(text.c_str()), is_verbose ? "in verbose mode.\n" : ".");
  int status = -1;
  if (is_verbose || !text.empty()) {
    const std::string line = is_verbose ? text : text + " >/dev/null 2>&1";
    bool is_aborted = false;
    {
      kelm::Mutex_lock lock(kelm::mutex_exec);
      status = run_shell(line.c_str(), is_aborted);
    }
    if (is_aborted) throw KelmAbortException();
  }
  set_status(nx, std::to_string(status));
  if (!status) return;
  // The wait status says how the command ended: its exit status, or the
  // signal that killed it.
  kelm::Program_report end;
  end.wait_status = status;
  const std::string how = end.reason();
  if (how.empty()) c.print("Command 'exec' returned error code '%d'.", status);
  else c.print("Command 'exec' returned error code '%d' (%s).", status, how.c_str());
}

}  // namespace

Command_family system_commands() {
  static const Command_entry table[] = {
      {"files", &files, whole_item | no_image_change},
      {"exec", &exec, whole_item | no_image_change},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
