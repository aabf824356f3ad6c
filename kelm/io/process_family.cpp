// The family of each started program: what it starts, and the orphans those
// leave when their parent exits. While a program runs, this process adopts
// the orphans of its programs (PR_SET_CHILD_SUBREAPER) and reaps them; each
// program's environment carries a token that its descendants inherit, so
// that an adopted orphan is told apart from the programs of other threads
// and from the children that other code of the process starts (GLib's,
// waited for by their own numbers), which are never reaped here.
// Ending a program ends its whole family, the one way every caller uses.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kelm/io/process.h"
#include "kelm/io/process_family.h"

namespace kelm_library {
namespace kelm {

namespace process_detail {

int process_descriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    (void)fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#endif
  return -1;
}

void sleep_milliseconds(double ms) {
  struct timespec t;
  t.tv_sec = static_cast<time_t>(ms / 1000);
  t.tv_nsec = static_cast<long>((ms - 1000.0 * static_cast<double>(t.tv_sec)) * 1e6);
  while (nanosleep(&t, &t) == -1 && errno == EINTR) {
  }
}

bool reap_within(pid_t pid, int pidfd, int ms, int& status) {
  double slept = 0, slice = 0.05;
  for (;;) {
    if (reap_program(pid, status, false)) return true;
    if (slept >= ms) return false;
    if (pidfd >= 0) {
      // Readable once the program ended.
      struct pollfd p = {pidfd, POLLIN, 0};
      const int left = static_cast<int>(ms - slept);
      if (poll(&p, 1, left) < 0 && errno != EINTR) sleep_milliseconds(left);
      slept = ms;
    } else {
      // Short programs are seen soon, long ones cost little.
      const double left = ms - slept;
      if (slice > left) slice = left;
      sleep_milliseconds(slice);
      slept += slice;
      slice *= 2;
    }
  }
}

}  // namespace process_detail

using process_detail::grace_interval;
using process_detail::sleep_milliseconds;

namespace {

// The variable of a program's environment that names the families it
// belongs to: tokens "<process>.<serial>" joined by ':' (a program of ours
// that starts programs of its own adds its token to those it got).
const char family_variable[] = "KELM_PROGRAM_FAMILY";

// A process as /proc shows it: its number, its parent's, and its start
// time, which tells it from a later process given the same number.
struct Process_entry {
  pid_t pid = 0, parent = 0;
  unsigned long long start = 0;
  bool is_zombie = false;
};

bool read_process(pid_t pid, Process_entry& e) {
  char path[48];
  std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[1024];
  const ssize_t n = ::read(fd, text, sizeof(text) - 1);
  ::close(fd);
  if (n <= 0) return false;
  text[n] = 0;
  // The name, in parentheses, may hold anything: the fields follow its last ')'.
  const char* p = std::strrchr(text, ')');
  if (!p || !p[1] || !p[2]) return false;
  e.pid = pid;
  e.is_zombie = p[2] == 'Z' || p[2] == 'X';
  p += 3;
  // The fields from the fourth (the parent) to the 22nd (the start time).
  for (int field = 4; field <= 22; ++field) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(p, &end, 10);
    if (end == p) return false;
    if (field == 4) e.parent = static_cast<pid_t>(v);
    if (field == 22) e.start = v;
    p = end;
  }
  return true;
}

// The programs this process started and has not reaped yet, with their
// tokens; the members of its families that are or may become its children
// (adopted orphans, the descendants of an ended program), reaped by their
// numbers once they end; and the other children seen running, of other
// code, whose environment is read once. A child made by fork() starts with
// none of its parent's.
struct Registry {
  std::mutex mutex;
  pid_t owner = 0;
  unsigned long long serial = 0;
  std::vector<std::pair<pid_t, std::string>> running;
  std::vector<Process_entry> adopted, others;
};

Registry& registry() {
  static Registry* const r = new Registry;
  return *r;
}

// The same programs for a signal handler, which takes no lock.
const unsigned int pid_slots = 64;
std::atomic<pid_t> running_pids[pid_slots];

void set_slot(pid_t from, pid_t to) {
  for (std::atomic<pid_t>& slot : running_pids) {
    pid_t expected = from;
    if (slot.compare_exchange_strong(expected, to)) return;
  }
}

// Called with the registry's mutex held.
void forget_other_process(Registry& r) {
  if (r.owner == getpid()) return;
  r.owner = getpid();
  r.running.clear();
  r.adopted.clear();
  r.others.clear();
  for (std::atomic<pid_t>& slot : running_pids) slot.store(0);
}

std::vector<Process_entry> all_processes() {
  std::vector<Process_entry> all;
  DIR* folder = opendir("/proc");
  if (!folder) return all;
  while (const dirent* d = readdir(folder)) {
    char* end = nullptr;
    const long n = std::strtol(d->d_name, &end, 10);
    Process_entry e;
    if (n > 0 && !*end && read_process(static_cast<pid_t>(n), e)) all.push_back(e);
  }
  closedir(folder);
  return all;
}

// The family tokens in the environment a process started with, as
// ":token:token:" ("::" without any, or for a process of another user), or
// the empty text when none can be read yet: a process in the middle of an
// exec shows none for a moment.
std::string family_list(pid_t pid) {
  char path[48];
  std::snprintf(path, sizeof(path), "/proc/%d/environ", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES || errno == EPERM ? std::string("::") : std::string();
  std::string text;
  char buffer[65536];
  for (ssize_t n; text.size() < (1u << 22) && (n = ::read(fd, buffer, sizeof(buffer))) > 0;) text.append(buffer, n);
  ::close(fd);
  const std::string key = std::string(family_variable) + "=";
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\0', at), text.size());
    if (!text.compare(at, key.size(), key)) return ":" + text.substr(at + key.size(), end - at - key.size()) + ":";
    at = end + 1;
  }
  return text.empty() ? std::string() : std::string("::");
}

bool holds_token(pid_t pid, const std::string& token) {
  return family_list(pid).find(":" + token + ":") != std::string::npos;
}

// The family of a program at this moment: what it started and what those
// started, and this process's adopted children of its token with their
// descendants (all but the program itself).
std::vector<Process_entry> family_of(pid_t pid, const std::string& token) {
  const std::vector<Process_entry> all = all_processes();
  const pid_t self = getpid();
  std::vector<Process_entry> found;
  std::vector<pid_t> parents(1, pid);
  for (const Process_entry& e : all)
    if (e.parent == self && e.pid != pid && !e.is_zombie && holds_token(e.pid, token)) {
      found.push_back(e);
      parents.push_back(e.pid);
    }
  for (std::size_t k = 0; k < parents.size(); ++k)
    for (const Process_entry& e : all)
      if (e.parent == parents[k] && e.pid != pid) {
        found.push_back(e);
        parents.push_back(e.pid);
      }
  return found;
}

// Whether a listed process still runs (the same process, not a zombie).
bool is_running(const Process_entry& e) {
  Process_entry now;
  return read_process(e.pid, now) && now.start == e.start && !now.is_zombie;
}

void signal_running(const std::vector<Process_entry>& family, int signal) {
  for (const Process_entry& e : family)
    if (is_running(e)) ::kill(e.pid, signal);
}

// This process's children, from the lists of its threads; false when the
// system keeps no such lists.
bool children_of_self(std::vector<pid_t>& children) {
  DIR* folder = opendir("/proc/self/task");
  if (!folder) return false;
  bool is_listed = false;
  while (const dirent* d = readdir(folder)) {
    if (d->d_name[0] == '.') continue;
    const std::string path = std::string("/proc/self/task/") + d->d_name + "/children";
    std::FILE* const f = std::fopen(path.c_str(), "re");
    if (!f) continue;
    is_listed = true;
    for (int child; std::fscanf(f, "%d", &child) == 1;) children.push_back(child);
    std::fclose(f);
  }
  closedir(folder);
  return is_listed;
}

bool is_started(const Registry& r, pid_t pid) {
  for (const auto& p : r.running)
    if (p.first == pid) return true;
  return false;
}

bool is_listed(const std::vector<Process_entry>& list, const Process_entry& e) {
  for (const Process_entry& l : list)
    if (l.pid == e.pid && l.start == e.start) return true;
  return false;
}

// Notes the running children of this process that hold one of its tokens:
// orphans of its families that it adopted. Seen while they run, since a
// zombie's environment cannot be read. Without the lists of children, only
// a thorough look walks every process. Called with the registry's mutex
// held, so that a program just started is never taken for one.
void note_adopted(Registry& r, bool is_thorough) {
  std::vector<pid_t> children;
  if (!children_of_self(children)) {
    if (!is_thorough) return;
    const pid_t self = getpid();
    for (const Process_entry& e : all_processes())
      if (e.parent == self) children.push_back(e.pid);
  }
  const std::string own = ":" + std::to_string(getpid()) + ".";
  std::vector<Process_entry> others;
  for (const pid_t child : children) {
    Process_entry e;
    if (is_started(r, child) || !read_process(child, e) || e.is_zombie || is_listed(r.adopted, e)) continue;
    if (is_listed(r.others, e)) {
      others.push_back(e);
      continue;
    }
    std::string list = family_list(child);
    // An orphan that execs as its program ends is waited for a little.
    for (int k = 0; is_thorough && list.empty() && k < 50 && is_running(e); ++k) {
      sleep_milliseconds(1);
      list = family_list(child);
    }
    if (list.find(own) != std::string::npos) r.adopted.push_back(e);
    else if (!list.empty()) others.push_back(e);
  }
  r.others.swap(others);
}

// Reaps, by their numbers, the noted members that ended as children of
// this process, and forgets those gone otherwise (reaped by a parent of
// their own). Called with the registry's mutex held.
void reap_adopted(Registry& r) {
  const pid_t self = getpid();
  for (std::size_t k = 0; k < r.adopted.size();) {
    const Process_entry& e = r.adopted[k];
    Process_entry now;
    int status;
    const bool is_there = read_process(e.pid, now) && now.start == e.start;
    if (is_there && (now.parent != self || !now.is_zombie || waitpid(e.pid, &status, WNOHANG) != e.pid)) ++k;
    else r.adopted.erase(r.adopted.begin() + static_cast<std::ptrdiff_t>(k));
  }
}

// After the family was signalled: waits (at most a second) until each
// member is gone, reaping those that came to this process. Those still
// there stay noted, to be reaped when they end.
void collect(const std::vector<Process_entry>& family) {
  Registry& r = registry();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const Process_entry& e : family)
      if (!is_listed(r.adopted, e)) r.adopted.push_back(e);
  }
  const pid_t self = getpid();
  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(r.mutex);
      reap_adopted(r);
    }
    bool is_left = false;
    for (const Process_entry& e : family) {
      Process_entry now;
      // A zombie of another parent is that parent's to reap.
      if (read_process(e.pid, now) && now.start == e.start) is_left = is_left || now.parent == self || !now.is_zombie;
    }
    if (!is_left || std::chrono::steady_clock::now() - started > std::chrono::seconds(1)) return;
    sleep_milliseconds(5);
  }
}

}  // namespace

pid_t spawn_program(const char* path, char* const argv[], const posix_spawn_file_actions_t* actions,
                    const posix_spawnattr_t* attributes, const std::vector<std::string>& environment) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  forget_other_process(r);
  const std::string token = std::to_string(getpid()) + "." + std::to_string(++r.serial);
  const std::string key = std::string(family_variable) + "=";
  std::vector<std::string> env;
  bool has_family = false;
  for (const std::string& v : environment) {
    const bool is_family = !v.compare(0, key.size(), key);
    env.push_back(is_family ? v + ":" + token : v);
    has_family = has_family || is_family;
  }
  if (!has_family) env.push_back(key + token);
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(&v[0]);
  envp.push_back(nullptr);
  // The orphans of a program come to this process while one runs.
  if (r.running.empty()) (void)prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, path, actions, attributes, argv, envp.data())) pid = -1;
  if (pid > 0) {
    r.running.emplace_back(pid, token);
    set_slot(0, pid);
  } else if (r.running.empty()) {
    (void)prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
  }
  return pid;
}

bool reap_program(pid_t pid, int& status, bool is_blocking) {
  Registry& reg = registry();
  {
    std::lock_guard<std::mutex> lock(reg.mutex);
    forget_other_process(reg);
    // A number that is none of the started programs may be another's
    // child: its status is its starter's.
    if (!is_started(reg, pid)) {
      status = -1;
      return true;
    }
  }
  pid_t r;
  do r = waitpid(pid, &status, is_blocking ? 0 : WNOHANG);
  while (r < 0 && errno == EINTR);
  std::lock_guard<std::mutex> lock(reg.mutex);
  // Each look notes the orphans adopted since the last one.
  note_adopted(reg, r != 0);
  reap_adopted(reg);
  if (r == 0) return false;
  if (r != pid) status = -1;
  for (std::size_t k = 0; k < reg.running.size(); ++k)
    if (reg.running[k].first == pid) {
      reg.running.erase(reg.running.begin() + static_cast<std::ptrdiff_t>(k));
      set_slot(pid, 0);
      break;
    }
  if (reg.running.empty()) (void)prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
  return true;
}

int end_program(pid_t pid) {
  if (pid <= 0) return -1;
  std::string token;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    forget_other_process(r);
    for (const auto& p : r.running)
      if (p.first == pid) token = p.second;
  }
  // Every started program has a token: any other number is not ours to end.
  if (token.empty()) return -1;
  const std::vector<Process_entry> family = family_of(pid, token);
  ::kill(pid, SIGTERM);
  signal_running(family, SIGTERM);
  const auto started = std::chrono::steady_clock::now();
  const int pidfd = process_detail::process_descriptor(pid);
  int status = -1;
  if (!process_detail::reap_within(pid, pidfd, grace_interval, status)) {
    ::kill(pid, SIGKILL);
    reap_program(pid, status, true);
  }
  if (pidfd >= 0) ::close(pidfd);
  // What the program started gets the rest of the grace interval.
  for (;;) {
    bool is_left = false;
    for (const Process_entry& e : family) is_left = is_left || is_running(e);
    if (!is_left) break;
    const double spent =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (spent >= grace_interval) {
      signal_running(family, SIGKILL);
      break;
    }
    sleep_milliseconds(10);
  }
  collect(family);
  return status;
}

void signal_started_programs(int signal) {
  for (std::atomic<pid_t>& slot : running_pids) {
    const pid_t pid = slot.load();
    if (pid > 0) ::kill(pid, signal);
  }
}

}  // namespace kelm
}  // namespace kelm_library
