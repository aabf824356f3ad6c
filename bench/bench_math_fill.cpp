// Filling a 4096x4096 float image from a math expression, against a
// hand-written loop computing the same values and against ImageMagick's -fx
// (run as an external program on the same size, when it is on the PATH).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kelm/core/image.h"

extern char** environ;

using namespace kelm_library;

namespace {
const unsigned W = 4096, H = 4096;

struct Case {
  const char* name;
  const char* expression;  // this library's text
  const char* fx;          // the same formula in ImageMagick's -fx syntax (i, j are x, y)
};
const Case cases[] = {
  {"fill_arith", "(x+y)*0.5-x*y/4096", "(i+j)*0.5-i*j/4096"},
  {"fill_cond", "x>y?x-y:y-x", "i>j?i-j:j-i"},
};

// The same values, computed directly (double precision, stored as float).
inline double hand_value(unsigned int k, double x, double y) {
  if (k == 0) return (x + y) * 0.5 - x * y / 4096;
  return x > y ? x - y : y - x;
}

void fill_kelm(benchmark::State& state, unsigned int k) {
  Kelm<float> img(W, H, 1, 1, 0.0f);
  for (auto _ : state) {
    img.fill_from_expression(cases[k].expression, true, true, nullptr, nullptr, "fill", nullptr);
    benchmark::DoNotOptimize(img.data);
  }
}

void fill_hand(benchmark::State& state, unsigned int k) {
  Kelm<float> img(W, H, 1, 1, 0.0f);
  for (auto _ : state) {
    float* p = img.data;
    for (unsigned int y = 0; y < H; ++y)
      for (unsigned int x = 0; x < W; ++x) *p++ = static_cast<float>(hand_value(k, x, y));
    benchmark::DoNotOptimize(img.data);
    benchmark::ClobberMemory();
  }
}

// Path of ImageMagick's program, or empty.
std::string find_imagemagick() {
  const char* const path = std::getenv("PATH");
  if (!path) return "";
  const std::string dirs = path;
  for (const char* name : {"magick", "convert"}) {
    std::size_t beg = 0;
    while (beg <= dirs.size()) {
      const std::size_t end = dirs.find(':', beg);
      const std::string dir = dirs.substr(beg, end == std::string::npos ? std::string::npos : end - beg);
      if (!dir.empty()) {
        const std::string file = dir + "/" + name;
        if (access(file.c_str(), X_OK) == 0) return file;
      }
      if (end == std::string::npos) break;
      beg = end + 1;
    }
  }
  return "";
}

void fill_imagemagick(benchmark::State& state, unsigned int k) {
  static const std::string program = find_imagemagick();
  if (program.empty()) {
    state.SkipWithError("ImageMagick not found");
    return;
  }
  const std::string size = std::to_string(W) + "x" + std::to_string(H);
  std::vector<std::string> args = {program, "-size", size, "xc:black", "-channel", "R", "-fx", cases[k].fx, "null:"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cannot run ImageMagick");
      return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("ImageMagick failed (not installed?)");
      return;
    }
  }
}

void register_all() {
  for (unsigned int k = 0; k < sizeof(cases) / sizeof(cases[0]); ++k) {
    const std::string name = cases[k].name;
    benchmark::RegisterBenchmark((name + "/kelm").c_str(), fill_kelm, k)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/hand").c_str(), fill_hand, k)->Unit(benchmark::kMillisecond);
    // One run takes seconds: the default settings run it once. Its time is the
    // real time (the work is done by the child process).
    benchmark::RegisterBenchmark((name + "/imagemagick").c_str(), fill_imagemagick, k)->Unit(benchmark::kMillisecond);
  }
}
const int registered = (register_all(), 0);
}  // namespace
