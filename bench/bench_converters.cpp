// Reading and writing a 4000x4000 photograph as JPEG, TIFF, WebP and
// OpenEXR through the outside converters (OpenEXR and plain TIFF by the
// library's own code), against the converter's own command on the same file: `convert
// in.jpg out.ppm` to read, `convert in.ppm out.jpg` to write (the same
// quality as ours for the lossy formats, 100; the HDRI build and PFM for
// OpenEXR). The photograph is python3-skimage's astronaut enlarged by
// ImageMagick, or a smooth picture of this file when the package is absent.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kelm/core/image.h"
#include "kelm/io/process.h"
#include "kelm/io/temporary.h"

using namespace kelm_library;

namespace {

const unsigned int side = 4000;

int run(std::initializer_list<std::string> words) {
  auto w = words.begin();
  kelm::Command command(w->c_str());
  for (++w; w != words.end(); ++w) command.add(*w);
  return command.run();
}

// The folder of the files, with the photograph in every format read (each
// written by ImageMagick, as a user would get it).
const std::string& folder() {
  static const std::string f = [] {
    const char* const base = std::getenv("KELM_BENCH_FOLDER");
    std::string pattern = std::string(base ? base : "/tmp") + "/kelm_bench_converters_XXXXXX";
    if (!mkdtemp(&pattern[0])) std::abort();
    static std::string removed;
    removed = pattern;
    std::atexit([] { kelm_library::kelm::remove_tree(removed.c_str()); });
    const std::string ppm = pattern + "/in.ppm", size = std::to_string(side) + "x" + std::to_string(side) + "!";
    const char* const photograph = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
    if (access(photograph, R_OK) || run({"convert", photograph, "-resize", size, ppm})) {
      Kelm<float> img(side, side, 1, 3);
      for (unsigned int c = 0; c < 3; ++c)
        for (unsigned int y = 0; y < side; ++y)
          for (unsigned int x = 0; x < side; ++x)
            img(x, y, 0, c) = static_cast<float>((x / 16 + y / 16 * (c + 1) + (x * y) % 7) % 256);
      img.save(ppm.c_str());
    }
    run({"convert", ppm, "-quality", "92", pattern + "/in.jpg"});
    run({"convert", ppm, pattern + "/in.tif"});
    run({"convert", ppm, "-quality", "90", pattern + "/in.webp"});
    run({"convert-im6.q16hdri", ppm, pattern + "/in.pfm"});
    run({"convert-im6.q16hdri", pattern + "/in.pfm", pattern + "/in.exr"});
    return pattern;
  }();
  return f;
}

const Kelm<float>& picture() {
  static const Kelm<float> img = [] {
    Kelm<float> r;
    r.load((folder() + "/in.ppm").c_str());
    return r;
  }();
  return img;
}

void kelm_read(benchmark::State& state, const char* format) {
  const std::string name = folder() + "/in." + format;
  for (auto _ : state) {
    Kelm<float> img;
    img.load(name.c_str());
    if (img.width != side) state.SkipWithError("not read");
  }
}

void peer_read(benchmark::State& state, const char* format) {
  const std::string name = folder() + "/in." + format;
  const bool is_float = std::string(format) == "exr";
  const std::string out = folder() + (is_float ? "/peer.pfm" : "/peer.ppm");
  for (auto _ : state)
    if (run({is_float ? "convert-im6.q16hdri" : "convert", name, out})) state.SkipWithError("convert failed");
}

// Ours as the interpreter writes them: 8-bit TIFF from the float image of a
// photograph, the quality of the lossy formats 100.
void kelm_write(benchmark::State& state, const char* format) {
  const std::string name = folder() + "/ours." + format;
  const Kelm<float>& img = picture();
  for (auto _ : state) {
    if (std::string(format) == "tif") Kelm<unsigned char>(img).save(name.c_str());
    else img.save(name.c_str());
  }
}

void peer_write(benchmark::State& state, const char* format) {
  const std::string f(format), out = folder() + "/peer." + f;
  for (auto _ : state) {
    int status;
    if (f == "exr") status = run({"convert-im6.q16hdri", folder() + "/in.pfm", out});
    else if (f == "tif") status = run({"convert", folder() + "/in.ppm", out});
    else status = run({"convert", folder() + "/in.ppm", "-quality", "100", out});
    if (status) state.SkipWithError("convert failed");
  }
}

// Each run takes seconds: three iterations (compare.py takes the wall-clock
// time, the work being done by child processes).
#define KELM_CONVERTER_RUNS ->Unit(benchmark::kMillisecond)->Iterations(3)

#define KELM_CONVERTER_CASE(format)                                                                      \
  BENCHMARK_CAPTURE(kelm_read, format, #format)->Name("converters_read_" #format "/kelm") KELM_CONVERTER_RUNS;   \
  BENCHMARK_CAPTURE(peer_read, format, #format)->Name("converters_read_" #format "/convert") KELM_CONVERTER_RUNS; \
  BENCHMARK_CAPTURE(kelm_write, format, #format)->Name("converters_write_" #format "/kelm") KELM_CONVERTER_RUNS; \
  BENCHMARK_CAPTURE(peer_write, format, #format)->Name("converters_write_" #format "/convert") KELM_CONVERTER_RUNS

KELM_CONVERTER_CASE(jpg);
KELM_CONVERTER_CASE(tif);
KELM_CONVERTER_CASE(webp);
KELM_CONVERTER_CASE(exr);

}  // namespace
