// The random generator's fixed sequence, Poisson draws of both methods, the
// pacing wait and the date attributes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "kelm/core/random.h"

using namespace kelm_library;

namespace {

// Reference of the generator: the 64-bit step, low 24 bits.
struct Reference_lcg {
  std::uint64_t next;
  explicit Reference_lcg(std::uint64_t seed) : next(seed) {}
  unsigned int draw() {
    next = next * 1103515245ULL + 12345ULL;
    return static_cast<unsigned int>(next & 0xFFFFFF);
  }
};

}  // namespace

// Exits with 0 when the first three draws are those of the fixed state.
static void check_first_draws() {
  const unsigned int a = kelm::_rand(), b = kelm::_rand(), c = kelm::_rand();
  std::_Exit(a == 12886858 && b == 11944635 && c == 9540568 ? 0 : 1);
}

TEST(Random, FirstUnseededDraws) {
  // A fresh process: the sequence starts from the fixed state. Run in a child
  // that executes this test alone, whatever other tests drew before.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(check_first_draws(), ::testing::ExitedWithCode(0), "");
}

TEST(Random, SeedingAndSequence) {
  EXPECT_EQ(kelm::_rand(5, true), 5u);
  EXPECT_EQ(kelm::_rand(0, true), 0u);
  EXPECT_EQ(kelm::_rand(), 12345u);
  // A seed above 24 bits returns its low bits; the sequence follows the step.
  EXPECT_EQ(kelm::_rand(0xFFFFFFFFu, true), 0xFFFFFFu);
  Reference_lcg ref(0xFFFFFFFFu);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(kelm::_rand(), ref.draw());
}

// Draws under one hold of the lock continue the same sequence as the single
// draws: next follows the reference step, unit and normal give what
// rand_unit and normal_random give from the same state, and the single
// draws after it go on from where it left the generator.
TEST(Random, DrawsUnderOneLockFollowTheSequence) {
  kelm::_rand(77, true);
  Reference_lcg ref(77);
  {
    kelm::Rand_draws draws;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(draws.next(), ref.draw());
  }
  EXPECT_EQ(kelm::_rand(), ref.draw());
  std::vector<double> units, normals;
  kelm::_rand(2024, true);
  for (int i = 0; i < 50; ++i) units.push_back(kelm::rand_unit());
  for (int i = 0; i < 50; ++i) normals.push_back(kelm::normal_random());
  const unsigned int after = kelm::_rand();
  kelm::_rand(2024, true);
  {
    kelm::Rand_draws draws;
    for (int i = 0; i < 50; ++i) ASSERT_EQ(draws.unit(), units[i]) << i;
    for (int i = 0; i < 50; ++i) ASSERT_EQ(draws.normal(), normals[i]) << i;
  }
  EXPECT_EQ(kelm::_rand(), after);
}

TEST(Random, PoissonBranches) {
  EXPECT_EQ(kelm::poisson_random(0), 0u);
  EXPECT_EQ(kelm::poisson_random(1e-11), 0u);
  EXPECT_EQ(kelm::poisson_random(-3), 0u);

  // Expected counts and the draws consumed come from a double-precision
  // reference of both methods (seed 1234).
  struct Case {
    double mean;
    unsigned int first;
    unsigned int draws;
  } const cases[] = {
    { 3.0, 3, 4 },        // counting: 4 draws, 3 events
    { 100.0, 95, 96 },    // still counting at mean 100: 96 draws
    { 100.5, 103, 2 },    // normal approximation: one accepted pair
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mean);
    kelm::_rand(1234, true);
    EXPECT_EQ(kelm::poisson_random(c.mean), c.first);
    Reference_lcg ref(1234);
    for (unsigned int k = 0; k < c.draws; ++k) ref.draw();
    EXPECT_EQ(kelm::_rand(), ref.draw());
  }
  kelm::_rand(1234, true);
  const unsigned int expected[] = { 103, 103, 98, 108, 107 };
  for (unsigned int e : expected) EXPECT_EQ(kelm::poisson_random(100.5), e);
  kelm::_rand(7, true);
  const unsigned int expected_large[] = { 998262, 1002248, 999756, 1000490, 999801 };
  for (unsigned int e : expected_large) EXPECT_EQ(kelm::poisson_random(1e6), e);
}

TEST(Wait, ZeroMillisecondsDoesNotSleep) {
  EXPECT_EQ(kelm::wait(0), 0u);
  EXPECT_EQ(kelm::wait(0), 0u);
  // A wait measured from the previous one sleeps at most the given time.
  EXPECT_LE(kelm::wait(20), 20u);
}

TEST(Dates, CurrentDateAttributes) {
  const std::time_t now = std::time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  unsigned int a[3] = { 0, 1, 2 };
  const int res = kelm::current_date(a, 3);
  // The day can change between the two readings only at midnight.
  EXPECT_EQ(a[0], static_cast<unsigned int>(t.tm_year + 1900));
  EXPECT_EQ(a[1], static_cast<unsigned int>(t.tm_mon + 1));
  EXPECT_EQ(a[2], static_cast<unsigned int>(t.tm_mday));
  EXPECT_EQ(res, t.tm_mday);

  double d[4] = { 2.5, 7, 3, 0 };
  EXPECT_EQ(kelm::current_date(d, 4), t.tm_year + 1900);
  EXPECT_EQ(d[0], -1.0);
  EXPECT_EQ(d[1], -1.0);
  EXPECT_EQ(d[2], static_cast<double>(t.tm_wday));
  unsigned int u[1] = { 9 };
  EXPECT_EQ(kelm::current_date(u, 1), -1);
  EXPECT_EQ(u[0], 4294967295u);
  EXPECT_EQ(kelm::current_date(u, 0), -1);
}

TEST(Dates, FileDate) {
  char path[] = "/tmp/kelm_date_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  struct stat st;
  ASSERT_EQ(stat(path, &st), 0);
  struct tm t;
  localtime_r(&st.st_mtime, &t);
  double d[7] = { 0, 1, 2, 3, 4, 5, 6 };
  EXPECT_EQ(kelm::file_date(path, d, 7), t.tm_sec);
  const int expected[7] = { t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday, t.tm_hour, t.tm_min, t.tm_sec };
  for (int k = 0; k < 7; ++k) EXPECT_EQ(d[k], expected[k]);
  unlink(path);

  unsigned int u[2] = { 0, 1 };
  EXPECT_EQ(kelm::file_date(path, u, 2), -1);  // now missing
  EXPECT_EQ(u[0], 4294967295u);
  EXPECT_EQ(u[1], 4294967295u);
  double e[1] = { 0 };
  EXPECT_EQ(kelm::file_date("", e, 1), -1);
  EXPECT_EQ(e[0], -1.0);
  EXPECT_EQ(kelm::file_date<double>(nullptr, e, 0), -1);
}
