// The item loop: a loop of assignments, and calls of a custom command with
// arguments (argument splitting, body expansion, scope and child lists).
#include <benchmark/benchmark.h>

#include "nuxa/nuxa.h"

namespace {

void loop_of_assignments(benchmark::State& state) {
  nuxa interpreter(nullptr, nullptr, false);
  interpreter.verbosity = -1;
  for (auto _ : state) interpreter.run("-v - x=0 repeat 10000 x+=1 done");
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(loop_of_assignments)->Name("item_loop_assignments/kelm")->Unit(benchmark::kMillisecond);

void custom_command_calls(benchmark::State& state) {
  nuxa interpreter(nullptr, "add_to : _s+=$1 _n=${2=1}", false);
  interpreter.verbosity = -1;
  kelm_library::KelmList<float> images(4);
  for (unsigned int l = 0; l < images.width; ++l) images[l].assign(64, 64, 1, 3);
  kelm_library::KelmList<char> names;
  for (auto _ : state) interpreter.run("-v - _s=0 repeat 2000 add_to[0,2] 1,2 done", images, names);
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(custom_command_calls)->Name("item_loop_custom_calls/kelm")->Unit(benchmark::kMillisecond);

}  // namespace
