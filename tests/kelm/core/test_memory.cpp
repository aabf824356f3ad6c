// The memory a process can get: the address-space limit when one is set (in
// a child process that sets one), else the machine's physical memory; an
// image that cannot fit fails at once with the allocation error.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "kelm/core/image.h"
#include "kelm/core/memory.h"
#include "tests/kelm/address_limit.h"

using namespace kelm_library;

namespace {

uint64 physical_memory() { return static_cast<uint64>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE); }

std::string allocation_failure(unsigned int w, unsigned int h) {
  try {
    Kelm<unsigned char> img(w, h, 1, 1);
  } catch (KelmInstanceException& e) {
    return e.what();
  }
  return "<allocated>";
}

}  // namespace

TEST(MemoryLimit, ImagesBeyondThePhysicalMemoryFailAtOnce) {
  const uint64 physical = physical_memory();
  ASSERT_GT(physical, 0U);
  EXPECT_LE(kelm::memory_limit(), physical);
  // 1 GiB rows, one more than the memory holds: refused before any
  // allocator (which might reserve it, and then fill it) is asked.
  const unsigned int rows = static_cast<unsigned int>(physical >> 30) + 2;
  const std::string message = allocation_failure(1U << 30, rows);
  EXPECT_NE(message.find("Kelm(): Failed to allocate memory ("), std::string::npos) << message;
  EXPECT_NE(message.find("for image (1073741824," + std::to_string(rows) + ",1,1)."), std::string::npos) << message;
  EXPECT_TRUE(kelm::fits_in_memory(1U << 20));
}

TEST(MemoryLimit, AddressSpaceLimitOfTheProcess) {
#ifdef KELM_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer's shadow memory needs an unlimited address space";
#else
  if (physical_memory() <= (1ULL << 30)) GTEST_SKIP() << "the machine has 1 GiB of memory or less";
  EXPECT_EQ(kelm_test::exit_code_within(1ULL << 30, [] {
              if (kelm::memory_limit() != (1ULL << 30)) return 3;
              if (kelm::fits_in_memory((1ULL << 30) + 1)) return 4;
              const std::string message = allocation_failure(1U << 30, 2);
              return message.find("for image (1073741824,2,1,1).") != std::string::npos ? 0 : 5;
            }),
            0);
#endif
}
