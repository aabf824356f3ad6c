// Runs of test code in a child process whose address space is limited (its
// exit code, or a text it sends back), and
// KELM_ADDRESS_SANITIZER, defined in builds with the address sanitizer,
// whose shadow memory needs an unlimited address space (the tests that
// limit it skip there).
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define KELM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELM_ADDRESS_SANITIZER 1
#endif
#endif

namespace kelm_test {

// The exit code of body() run in a child process limited to `bytes` of
// address space: 100 when the limit cannot be set, -1 when the child did not
// exit by itself.
template<typename F> int exit_code_within(std::uint64_t bytes, F body) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (!child) {
    struct rlimit limit;
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_AS, &limit)) _exit(100);
    _exit(body());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The whole of a text written to a descriptor (a child's pipe), and all
// that can be read from one until its end.
inline void write_all(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

inline std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// The text that body() returns, run in a child process limited to `bytes`
// of address space; "<no limit>" when the limit cannot be set, "<child
// ended>" when the child did not exit by itself.
template<typename F> std::string text_within(std::uint64_t bytes, F body) {
  int fds[2];
  if (pipe(fds)) return "<no pipe>";
  const pid_t child = fork();
  if (child < 0) return "<no child>";
  if (!child) {
    close(fds[0]);
    struct rlimit limit;
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = bytes;
    const std::string text = setrlimit(RLIMIT_AS, &limit) ? std::string("<no limit>") : body();
    write_all(fds[1], text);
    _exit(0);
  }
  close(fds[1]);
  const std::string text = read_all(fds[0]);
  close(fds[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "<child ended>";
  return text;
}

}  // namespace kelm_test
