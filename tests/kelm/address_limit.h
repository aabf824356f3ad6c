// Runs of test code in a child process whose address space is limited, and
// KELM_ADDRESS_SANITIZER, defined in builds with the address sanitizer,
// whose shadow memory needs an unlimited address space (the tests that
// limit it skip there).
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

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

}  // namespace kelm_test
