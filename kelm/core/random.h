// The library's one random generator and its Poisson draws, the pacing wait,
// and the current date or a file's modification date broken into numbered
// attributes.
#pragma once

#include <atomic>

namespace kelm_library {
namespace kelm {

// One step of the generator on its state: the 24 bits it gives.
inline unsigned int rand_step(unsigned long long& state) {
  state = state * 1103515245ULL + 12345ULL;
  return static_cast<unsigned int>(state & 0xFFFFFF);
}

// The next value of the process-wide generator, 0 to 16777215; with
// set_seed, seeds it first with seed and returns its low 24 bits. Draws of
// all threads come from this one sequence.
unsigned int _rand(unsigned int seed = 0, bool set_seed = false);

// A uniform draw in [0,1], both ends included.
inline double rand_unit() { return _rand(0, false) / 16777215.0; }

// A standard normal draw by the polar method: pairs of uniform draws in
// [-1, 1] until one falls strictly inside the unit disc (and not on its
// centre); the second of the pair makes the result.
double normal_random();

// Many draws under one hold of the generator's lock (mutex slot 4), for the
// loops that fill an image: next, unit and normal give the values that as
// many calls of _rand, rand_unit and normal_random would give, in the same
// order, when no other thread draws meanwhile. The lock is held for the
// object's life: no exception may be constructed there, and no other draw
// of the generator made.
class Rand_draws {
 public:
  Rand_draws();
  ~Rand_draws();
  Rand_draws(const Rand_draws&) = delete;
  Rand_draws& operator=(const Rand_draws&) = delete;
  unsigned int next() { return rand_step(state_); }
  double unit() { return next() / 16777215.0; }
  double normal();

 private:
  unsigned long long& state_;
};

// A Poisson-distributed count of the given mean.
unsigned int poisson_random(double mean);

// Sleeps until milliseconds have passed since the previous wait ended;
// returns the milliseconds slept. With an abort flag, the sleep also ends
// (within some 10 ms) once the flag is set.
unsigned int wait(unsigned int milliseconds, const std::atomic<bool>* abort = nullptr);

// Sleeps for milliseconds, or until the abort flag (when given) is set.
void sleep_for(unsigned int milliseconds, const std::atomic<bool>* abort = nullptr);

// Each of the n entries holds an attribute code on entry (0 year, 1 month,
// 2 day, 3 day of the week, 4 hour, 5 minute, 6 second, local time) and its
// value (-1 for another code) on return; the result is the last value, -1
// when n is 0. T is unsigned int or double.
template<typename T> int current_date(T* attributes, unsigned int n);
// The same for the file's last modification; every entry is -1 when the
// file's status cannot be read.
template<typename T> int file_date(const char* path, T* attributes, unsigned int n);

}  // namespace kelm
}  // namespace kelm_library
