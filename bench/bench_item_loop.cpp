// The item loop: a loop of assignments, calls of a custom command with
// arguments (argument splitting, body expansion, scope and child lists), and
// lists grown to many images by copies and by views, at three sizes each: a
// rate of items that stays the same from size to size is a cost that grows
// linearly with the number of images.
#include <benchmark/benchmark.h>

#include <string>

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

// N items, each appending to a list of up to N images ("[0]" a copy of a
// 1x1 image, "shared[0]" a view of a 1000x1000 image), on a new list each
// time.
void list_of_many_images(benchmark::State& state, const char* image, const char* item, int count) {
  nuxa interpreter(nullptr, nullptr, false);
  interpreter.verbosity = -1;
  const std::string line = std::string("-v - ") + image + " repeat " + std::to_string(count) + " " + item + " done";
  for (auto _ : state) {
    kelm_library::KelmList<float> images;
    kelm_library::KelmList<char> names;
    interpreter.run(line.c_str(), images, names);
    benchmark::DoNotOptimize(images.width);
  }
  state.SetItemsProcessed(state.iterations() * count);
}

const bool many_images_registered = [] {
  for (const int n : {30000, 100000, 300000})
    benchmark::RegisterBenchmark(("item_loop_copies_" + std::to_string(n / 1000) + "k/kelm").c_str(),
                                 list_of_many_images, "1", "[0]", n)
        ->Unit(benchmark::kMillisecond);
  for (const int n : {10000, 30000, 100000})
    benchmark::RegisterBenchmark(("item_loop_views_" + std::to_string(n / 1000) + "k/kelm").c_str(),
                                 list_of_many_images, "1000,1000", "shared[0]", n)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
