// The random generator (a 64-bit linear congruential step, 24 bits used),
// Poisson draws, the pacing wait and the date attributes.
#include "kelm/core/random.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cmath>
#include <cstdint>
#include <ctime>

#include "kelm/core/convert.h"
#include "kelm/core/mutex.h"

namespace kelm_library {
namespace kelm {

namespace {
// The generator's state, under slot 4.
unsigned long long& rand_state() {
  // The starting state is a constant, so a process that never seeds draws the same sequence on
  // each run.
  static unsigned long long next = 0xB16B00B5ULL;
  return next;
}

// The polar method over the draws of unit.
template<typename U> double polar_normal(U unit) {
  double w = 0, x2 = 0;
  do {
    const double u1 = unit();
    const double u2 = unit();
    const double x1 = 2 * u1 - 1;
    x2 = 2 * u2 - 1;
    // Only points strictly inside the unit circle are kept. w = 0 would divide by zero, and w >= 1
    // would put a negative or zero value under the root below.
    w = x1 * x1 + x2 * x2;
  } while (!(w > 0 && w < 1));
  return x2 * std::sqrt(-2 * std::log(w) / w);
}
}  // namespace

unsigned int _rand(unsigned int seed, bool set_seed) {
  Mutex_lock guard(mutex_rand);
  unsigned long long& next = rand_state();
  // Without set_seed the seed argument is ignored. Seeding takes no step: seed 0x12345678 returns
  // 0x345678, and the next draw is the first step from it.
  if (!set_seed) return rand_step(next);
  next = seed;
  return static_cast<unsigned int>(next & 0xFFFFFF);
}

double normal_random() {
  return polar_normal([] { return rand_unit(); });
}

// Binding the reference reads no state; the value is read and changed only once the lock is held.
Rand_draws::Rand_draws() : state_(rand_state()) { Mutex_attr().lock(mutex_rand); }
Rand_draws::~Rand_draws() { Mutex_attr().unlock(mutex_rand); }

double Rand_draws::normal() {
  // Steps state_ directly, since going through _rand would lock mutex_rand again while this object
  // holds it.
  return polar_normal([this] { return unit(); });
}

unsigned int poisson_random(double mean) {
  if (mean <= 1e-10) return 0;
  if (mean > 100) {
    // Normal approximation with variance equal to the mean: for mean 400, a normal draw of 1.5
    // gives 1.5 * 20 + 400 = 430.
    const double x = normal_random() * std::sqrt(mean) + mean;
    return static_cast<unsigned int>(cast<std::int64_t>(x));
  }
  const double y = std::exp(-mean);
  // Starts at -1 so that the draw taking p below y is not counted. For mean 1, y is about 0.368;
  // draws 0.8, 0.6, 0.5 make p 0.8, 0.48, 0.24, and the result is 2.
  int k = -1;
  double p = 1;
  do {
    p *= rand_unit();
    ++k;
  } while (p >= y);
  return static_cast<unsigned int>(k);
}

namespace {
std::uint64_t milliseconds_now() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<std::uint64_t>(tv.tv_sec) * 1000 + static_cast<std::uint64_t>(tv.tv_usec) / 1000;
}
}  // namespace

void sleep_for(unsigned int milliseconds, const std::atomic<bool>* abort) {
  // Without a flag, one sleep; with one, slices of at most 10 ms.
  const unsigned int slice = abort ? 10 : milliseconds;
  // The flag is read before each slice: 25 ms with a flag sleeps 10, 10, then 5.
  for (unsigned int left = milliseconds; left && !(abort && abort->load());) {
    const unsigned int ms = left < slice ? left : slice;
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    // The remainder keeps tv_nsec below one billion, as nanosleep requires.
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    nanosleep(&ts, nullptr);
    left -= ms;
  }
}

unsigned int wait(unsigned int milliseconds, const std::atomic<bool>* abort) {
  static std::uint64_t timer = 0;
  unsigned int rest = 0;
  {
    Mutex_lock guard(mutex_wait);
    if (!timer) timer = milliseconds_now();
    const std::uint64_t now = milliseconds_now();
    // The interval has already passed: no sleep, and the next one counts from now.
    if (timer + milliseconds <= now) {
      timer = now;
      return 0;
    }
    rest = static_cast<unsigned int>(timer + milliseconds - now);
    // Stores the planned end before sleeping, so a concurrent caller is paced after it. With timer
    // 1000, milliseconds 40 and now 1015, rest is 25 and timer becomes 1040. The sleep itself runs
    // outside the lock.
    timer = now + rest;
  }
  sleep_for(rest, abort);
  return rest;
}

namespace {

int attribute_code(unsigned int code) { return code <= 6 ? static_cast<int>(code) : -1; }
int attribute_code(double code) {
  // The match is exact, so 2.5 or NaN gives -1.
  for (int k = 0; k <= 6; ++k)
    if (code == static_cast<double>(k)) return k;
  return -1;
}

int attribute_value(const struct tm& t, int code) {
  switch (code) {
    case 0: return t.tm_year + 1900;
    case 1: return t.tm_mon + 1;
    case 2: return t.tm_mday;
    case 3: return t.tm_wday;
    case 4: return t.tm_hour;
    case 5: return t.tm_min;
    case 6: return t.tm_sec;
    default: return -1;
  }
}

// -1 is stored as 4294967295 in the unsigned entries.
void store(unsigned int& entry, int value) { entry = static_cast<unsigned int>(value); }
void store(double& entry, int value) { entry = value; }

template<typename T> int fill_attributes(const struct tm* t, T* attributes, unsigned int n) {
  int res = -1;
  for (unsigned int l = 0; l < n; ++l) {
    // The code is read before store overwrites it, so a caller must refill the codes before
    // reusing the array.
    res = t ? attribute_value(*t, attribute_code(attributes[l])) : -1;
    store(attributes[l], res);
  }
  return res;
}

}  // namespace

template<typename T> int current_date(T* attributes, unsigned int n) {
  Mutex_lock guard(mutex_format);
  const std::time_t now = std::time(nullptr);
  struct tm t;
  const bool is_known = localtime_r(&now, &t) != nullptr;
  return fill_attributes(is_known ? &t : nullptr, attributes, n);
}

template<typename T> int file_date(const char* path, T* attributes, unsigned int n) {
  if (!path || !*path) return fill_attributes<T>(nullptr, attributes, n);
  Mutex_lock guard(mutex_format);
  struct stat st;
  struct tm t;
  // st is filled only when stat succeeds, hence the order of the two tests.
  const bool is_known = !stat(path, &st) && localtime_r(&st.st_mtime, &t) != nullptr;
  return fill_attributes(is_known ? &t : nullptr, attributes, n);
}

// The templates are defined in this source file, so other units can link only against these
// instances.
template int current_date<unsigned int>(unsigned int*, unsigned int);
template int current_date<double>(double*, unsigned int);
template int file_date<unsigned int>(const char*, unsigned int*, unsigned int);
template int file_date<double>(const char*, double*, unsigned int);

}  // namespace kelm
}  // namespace kelm_library
