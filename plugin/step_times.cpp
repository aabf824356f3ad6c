// Wall times of a run's steps, kept in order of their first mark and
// written to the file that NUXA_GIMP_TIMES names. The host calls the
// plug-in from one thread; the steps are marked from that thread only.
#include "plugin/step_times.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace nuxa_gimp {

namespace {

struct Steps {
  bool is_on = false;
  std::string path;
  double last = 0;
  std::vector<std::pair<std::string, double>> times;
};

Steps& steps() {
  static Steps s;
  return s;
}

}  // namespace

bool step_times_on() { return steps().is_on; }

double step_clock() {
  if (!steps().is_on) return 0;
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void add_step_time(const char* name, double seconds) {
  Steps& s = steps();
  if (!s.is_on) return;
  for (auto& step : s.times)
    if (step.first == name) {
      step.second += seconds;
      return;
    }
  s.times.emplace_back(name, seconds);
}

void mark_step(const char* name) {
  Steps& s = steps();
  if (!s.is_on) return;
  const double t = step_clock();
  add_step_time(name, t - s.last);
  s.last = step_clock();
}

void start_step_times() {
  Steps& s = steps();
  const char* const path = std::getenv("NUXA_GIMP_TIMES");
  s.is_on = path && *path;
  s.times.clear();
  if (!s.is_on) return;
  s.path = path;
  s.last = step_clock();
}

void write_step_times() {
  Steps& s = steps();
  if (!s.is_on) return;
  if (std::FILE* const f = std::fopen(s.path.c_str(), "w")) {
    for (const auto& step : s.times) std::fprintf(f, "%s %.6f\n", step.first.c_str(), step.second);
    std::fclose(f);
  }
  s.times.clear();
}

}  // namespace nuxa_gimp
