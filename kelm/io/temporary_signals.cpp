// The private temporary folders removed when SIGTERM, SIGINT or SIGHUP ends
// the process (GIMP quitting, a user's kill, a terminal's interrupt): the
// handler ends the programs still running, removes the folders with
// async-signal-safe calls only, then lets the signal have its usual outcome
// (the handler that was there before, or the default action).
#include "kelm/io/temporary_signals.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "kelm/io/process.h"

namespace kelm_library {
namespace kelm {

namespace {

const int handled[] = {SIGTERM, SIGINT, SIGHUP};
const unsigned int handled_count = sizeof(handled) / sizeof(handled[0]);

// Written before the count that publishes them, never changed after: the
// handler reads them without a lock.
const unsigned int folder_slots = 16;
char folders[folder_slots][PATH_MAX];
std::atomic<unsigned int> folder_count(0);
std::atomic<pid_t> folder_owner(0);
std::atomic<bool> is_removing(false);
struct sigaction previous[handled_count];

// Removes name (in the folder open as parent) and, for a folder, what it
// holds; links are removed, never followed. Async-signal-safe: system
// calls only, the entries read with getdents64 into a buffer on the stack.
void remove_at(int parent, const char* name, unsigned int depth) {
  if (!unlinkat(parent, name, 0) || errno == ENOENT || depth > 32) return;
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buffer[2048];
  for (;;) {
    const long n = syscall(SYS_getdents64, fd, buffer, sizeof(buffer));
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      // struct linux_dirent64: inode (8), offset (8), length (2), type (1), name.
      unsigned short length;
      std::memcpy(&length, buffer + at + 16, sizeof(length));
      const char* const entry = buffer + at + 19;
      if (std::strcmp(entry, ".") && std::strcmp(entry, "..")) remove_at(fd, entry, depth + 1);
      at += length;
    }
  }
  close(fd);
  unlinkat(parent, name, AT_REMOVEDIR);
}

void remove_folders() {
  const unsigned int n = folder_count.load();
  for (unsigned int k = 0; k < n && k < folder_slots; ++k) {
    // A program that was still writing may have put a file back.
    for (unsigned int attempt = 0; attempt < 5; ++attempt) {
      remove_at(AT_FDCWD, folders[k], 0);
      if (access(folders[k], F_OK)) break;
      const struct timespec pause = {0, 20000000};
      nanosleep(&pause, nullptr);
    }
  }
}

unsigned int index_of(int signal) {
  unsigned int k = 0;
  while (k + 1 < handled_count && handled[k] != signal) ++k;
  return k;
}

void on_signal(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  // Once, by the process that made the folders (not a forked child).
  if (getpid() == folder_owner.load() && !is_removing.exchange(true)) {
    signal_started_programs(SIGTERM);
    remove_folders();
  }
  const struct sigaction& before = previous[index_of(signal)];
  errno = saved_errno;
  if (before.sa_flags & SA_SIGINFO) {
    if (before.sa_sigaction) before.sa_sigaction(signal, info, context);
    return;
  }
  if (before.sa_handler != SIG_DFL) {
    if (before.sa_handler != SIG_IGN) before.sa_handler(signal);
    return;
  }
  // The default action: the process ends by the signal, as it would have.
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, signal);
  pthread_sigmask(SIG_UNBLOCK, &mask, nullptr);
  raise(signal);
}

void install_handlers() {
  for (unsigned int k = 0; k < handled_count; ++k) {
    struct sigaction before;
    if (sigaction(handled[k], nullptr, &before)) continue;
    // A signal the process ignores (nohup) stays ignored; a forked child
    // keeps the handlers it got, and what they chain to.
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) continue;
    if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction == on_signal) continue;
    previous[k] = before;
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = on_signal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    action.sa_mask = before.sa_mask;
    sigaction(handled[k], &action, nullptr);
  }
}

}  // namespace

void remove_at_signal(const char* folder) {
  // Called under slot 7, which orders the writers.
  const pid_t self = getpid();
  if (folder_owner.load() != self) {
    folder_count.store(0);
    is_removing.store(false);
    folder_owner.store(self);
    install_handlers();
  }
  const unsigned int n = folder_count.load();
  if (n >= folder_slots || std::strlen(folder) >= PATH_MAX) return;
  std::strcpy(folders[n], folder);
  folder_count.store(n + 1);
}

}  // namespace kelm
}  // namespace kelm_library
