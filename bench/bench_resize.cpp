// Resizing of a 4000x3000 RGB float image to 50% and 200% in the linear,
// cubic and lanczos modes, against OpenCV and libvips on the same values
// (interleaved for them, planar here), single-threaded. Every call makes a
// new result image, as get_resize() does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/rgb_picture.h"
#include "kelm/core/image.h"

#ifdef KELM_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif
#ifdef KELM_BENCH_VIPS
#include <vips/vips.h>
#endif

using namespace kelm_library;

namespace {
using namespace bench_picture;

// Times one resize per pass from a shared source that is fetched before the loop. There is one
// worker function per library, taking the percentage and that library's own filter constant. The
// macros at the end stamp out a named function for each combination and register it during static
// initialisation, so adding a case takes one line per library.
void kelm_resize(benchmark::State& state, int percent, int interpolation) {
  const Kelm<float>& src = planar();
  for (auto _ : state) {
    // Negative sizes are percentages, while depth 1 and 3 channels are absolute: -50 turns
    // 4000x3000 into 2000x1500.
    Kelm<float> r = src.get_resize(-percent, -percent, 1, 3, interpolation, 0);
    benchmark::DoNotOptimize(r.data);
  }
}

#ifdef KELM_BENCH_OPENCV
void opencv_resize(benchmark::State& state, int percent, int interpolation) {
  cv::setNumThreads(1);
  const cv::Mat src(H, W, CV_32FC3, const_cast<float*>(interleaved().data()));
  const double f = percent / 100.0;
  for (auto _ : state) {
    cv::Mat dst;  // a new result every time
    // With an empty size, OpenCV derives the result's dimensions from the two factors.
    cv::resize(src, dst, cv::Size(), f, f, interpolation);
    benchmark::DoNotOptimize(dst.data);
  }
}
#endif

#ifdef KELM_BENCH_VIPS
void vips_resize_case(benchmark::State& state, int percent, VipsKernel kernel) {
  // Start-up runs once per process and its outcome is kept, so after a failure every libvips case
  // reports the error.
  static const bool ready = [] {
    // Set before VIPS_INIT so that the library already finds it while starting.
    setenv("VIPS_CONCURRENCY", "1", 1);
    if (VIPS_INIT("bench_resize")) return false;
    vips_concurrency_set(1);
    // libvips remembers recent operations and would answer a repeated identical resize from its
    // cache, leaving nothing to time.
    vips_cache_set_max(0);
    return true;
  }();
  if (!ready) {
    state.SkipWithError("libvips did not start");
    return;
  }
  const std::vector<float>& v = interleaved();
  // Wraps the vector's memory without copying, so the vector must outlive the image.
  VipsImage* in = vips_image_new_from_memory(v.data(), v.size() * sizeof(float), W, H, S, VIPS_FORMAT_FLOAT);
  const double f = percent / 100.0;
  for (auto _ : state) {
    VipsImage* out = nullptr;
    if (vips_resize(in, &out, f, "kernel", kernel, nullptr)) {
      state.SkipWithError(vips_error_buffer());
      // Leaves the loop instead of returning, so the input image is still released below.
      break;
    }
    std::size_t size = 0;
    // libvips computes on demand: vips_resize() only sets up the pipeline, and the pixels are
    // calculated here. The returned buffer belongs to the caller, hence the g_free().
    void* pixels = vips_image_write_to_memory(out, &size);
    benchmark::DoNotOptimize(pixels);
    g_free(pixels);
    g_object_unref(out);
  }
  g_object_unref(in);
}
#endif

// The name is pasted into both the function and the label: linear_50 gives linear_50_kelm,
// registered as "resize_linear_50/kelm". Each case runs for at least two seconds.
#define KELM_CASE(name, percent, mode)                                                                      \
  void name##_kelm(benchmark::State& s) { kelm_resize(s, percent, mode); }                                 \
  BENCHMARK(name##_kelm)->Name("resize_" #name "/kelm")->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Modes 3, 5 and 6 select linear, cubic and lanczos.
KELM_CASE(linear_50, 50, 3)
KELM_CASE(linear_200, 200, 3)
KELM_CASE(cubic_50, 50, 5)
KELM_CASE(cubic_200, 200, 5)
KELM_CASE(lanczos_50, 50, 6)
KELM_CASE(lanczos_200, 200, 6)

#ifdef KELM_BENCH_OPENCV
#define OPENCV_CASE(name, percent, mode)                                                                    \
  void name##_opencv(benchmark::State& s) { opencv_resize(s, percent, mode); }                             \
  BENCHMARK(name##_opencv)->Name("resize_" #name "/opencv")->Unit(benchmark::kMillisecond)->MinTime(2.0);
OPENCV_CASE(linear_50, 50, cv::INTER_LINEAR)
OPENCV_CASE(linear_200, 200, cv::INTER_LINEAR)
OPENCV_CASE(cubic_50, 50, cv::INTER_CUBIC)
OPENCV_CASE(cubic_200, 200, cv::INTER_CUBIC)
OPENCV_CASE(lanczos_50, 50, cv::INTER_LANCZOS4)
OPENCV_CASE(lanczos_200, 200, cv::INTER_LANCZOS4)
#endif

#ifdef KELM_BENCH_VIPS
#define VIPS_CASE(name, percent, kernel)                                                                    \
  void name##_vips(benchmark::State& s) { vips_resize_case(s, percent, kernel); }                          \
  BENCHMARK(name##_vips)->Name("resize_" #name "/vips")->Unit(benchmark::kMillisecond)->MinTime(2.0);
VIPS_CASE(linear_50, 50, VIPS_KERNEL_LINEAR)
VIPS_CASE(linear_200, 200, VIPS_KERNEL_LINEAR)
VIPS_CASE(cubic_50, 50, VIPS_KERNEL_CUBIC)
VIPS_CASE(cubic_200, 200, VIPS_KERNEL_CUBIC)
VIPS_CASE(lanczos_50, 50, VIPS_KERNEL_LANCZOS2)
VIPS_CASE(lanczos_200, 200, VIPS_KERNEL_LANCZOS2)
#endif

}  // namespace
