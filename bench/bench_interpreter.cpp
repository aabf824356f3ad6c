// Interpreter construction (the script library imported, as for every job
// and every record of `parallel`) with an empty run, and the import of large
// synthetic definition texts, whose time should grow linearly with size.
#include <benchmark/benchmark.h>

#include <string>

#include "nuxa/nuxa.h"

namespace {

void construct_with_library(benchmark::State& state) {
  for (auto _ : state) {
    nuxa interpreter;
    benchmark::DoNotOptimize(&interpreter);
  }
}
BENCHMARK(construct_with_library)->Name("interpreter_construction_with_library/kelm")->Unit(benchmark::kMicrosecond);

void construct_and_run_empty(benchmark::State& state) {
  for (auto _ : state) {
    nuxa interpreter("", nullptr, true);
    interpreter.run("");
    benchmark::DoNotOptimize(&interpreter);
  }
}
BENCHMARK(construct_and_run_empty)->Name("interpreter_construction_and_empty_run/kelm")->Unit(benchmark::kMicrosecond);

// About 1.4 MB per 20000 commands of four lines each, like a full library.
std::string synthetic_library(int commands) {
  std::string text;
  for (int l = 0; l < commands; ++l) {
    const std::string name = "command_" + std::to_string((l * 7919) % commands);
    text += "# " + name + ": a synthetic command\n" + name + " :\n  skip ${1=0},${2=1}\n  repeat $1 blur $2 done\\\n  sharpen 1\n";
  }
  return text;
}

void import_synthetic(benchmark::State& state, int commands) {
  const std::string text = synthetic_library(commands);
  for (auto _ : state) {
    nuxa interpreter(nullptr, nullptr, false);
    interpreter.import_commands(text.c_str());
    benchmark::DoNotOptimize(interpreter.command_count());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
// Named "<case>/kelm" for bench/compare.py, one case per size.
const bool registered = [] {
  for (const int n : {5000, 10000, 20000})
    benchmark::RegisterBenchmark(("import_" + std::to_string(n) + "_definitions/kelm").c_str(), import_synthetic, n)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
