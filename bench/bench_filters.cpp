// Filters on a 4000x3000 RGB float image, single-threaded, against OpenCV
// and libvips on the same values (interleaved for them, planar here): the
// recursive blurs at three standard deviations, box means (also with a
// window far wider than the picture, without a peer), 3x3 and 5x5
// convolution, box dilation and the bilateral filter. The in-place filters
// work on an image made once (their values change from run to run, their
// cost does not) and OpenCV writes into a result made once; the returning
// forms (convolution, bilateral) and libvips make a new result every time.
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

// The same kernel for everyone: a smooth bump, not symmetric.
std::vector<float> kernel_values(int n) {
  // The weights grow to the right and, twice as fast, downwards. For n = 3 they run from 1/54 to
  // 7/54 and add up to 36/54, about 0.67; for n = 5 the sum is 0.7. The sum stays below 1, so the
  // filtered picture comes out darker.
  std::vector<float> k(static_cast<std::size_t>(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) k[y * n + x] = static_cast<float>(1 + x + 2 * y) / (n * n * n * 2.0f);
  return k;
}

// Times a filter that returns its result: f gets the shared picture, which it must leave
// unchanged, and the new image is made and released within each iteration.
template<typename F>
void kelm_case(benchmark::State& state, F&& f) {
  const Kelm<float>& src = planar();
  for (auto _ : state) {
    Kelm<float> r = f(src);
    benchmark::DoNotOptimize(r.data);
  }
}

// Times a filter that changes its argument. The copy is made once, outside the timing, so each
// pass works on the output of the one before and no allocation of the picture is counted.
template<typename F>
void kelm_in_place_case(benchmark::State& state, F&& f) {
  Kelm<float> img(planar());
  for (auto _ : state) {
    f(img);
    benchmark::DoNotOptimize(img.data);
  }
}

#ifdef KELM_BENCH_OPENCV
// is_new: a new result every time, as the returning forms make.
template<typename F>
void opencv_case(benchmark::State& state, bool is_new, F&& f) {
  cv::setNumThreads(1);
  // A header over the shared interleaved values, without a copy; the filters read it and write to
  // dst.
  const cv::Mat src(H, W, CV_32FC3, const_cast<float*>(interleaved().data()));
  // It already has the size and type of the result, so OpenCV finds it fitting and writes into the
  // same memory every time.
  cv::Mat dst(H, W, CV_32FC3);
  for (auto _ : state) {
    // An empty matrix makes the filter allocate its result, to match what kelm_case measures.
    if (is_new) dst = cv::Mat();
    f(src, dst);
    benchmark::DoNotOptimize(dst.data);
  }
}
#endif

#ifdef KELM_BENCH_VIPS
template<typename F>
void vips_case(benchmark::State& state, F&& f) {
  // This static belongs to one instantiation of the template, and every lambda has a type of its
  // own. The block therefore runs once for each vips benchmark, not once for the program, and
  // applies the same settings again. The cache is turned off so that a repeated operation on the
  // same input is computed anew.
  static const bool ready = [] {
    setenv("VIPS_CONCURRENCY", "1", 1);
    if (VIPS_INIT("bench_filters")) return false;
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    return true;
  }();
  if (!ready) {
    state.SkipWithError("libvips did not start");
    return;
  }
  const std::vector<float>& v = interleaved();
  // The size is in bytes, hence the factor. The pixels are not copied, so the vector must stay as
  // it is until the image is released below.
  VipsImage* in = vips_image_new_from_memory(v.data(), v.size() * sizeof(float), W, H, S, VIPS_FORMAT_FLOAT);
  for (auto _ : state) {
    // Reset for every pass, since f stores a new image here that the loop releases at its end.
    VipsImage* out = nullptr;
    // A nonzero result means failure, as in the vips functions that f calls. The break still
    // reaches the release of the input after the loop.
    if (f(in, &out)) {
      state.SkipWithError(vips_error_buffer());
      break;
    }
    std::size_t size = 0;
    // f only sets up the operation, and libvips computes pixels when they are asked for. Writing
    // the whole result to memory is what makes the filter run; without it the loop would time
    // little more than the set-up. The buffer belongs to the caller and is freed with g_free.
    void* pixels = vips_image_write_to_memory(out, &size);
    benchmark::DoNotOptimize(pixels);
    g_free(pixels);
    g_object_unref(out);
  }
  g_object_unref(in);
}
#endif

// The body becomes the inside of a lambda without captures and must return the new image. A comma
// in it has to stand within parentheses, or the preprocessor would split the argument there.
// KELM_BENCH(convolve_3x3, ...) defines convolve_3x3_kelm, reported as convolve_3x3/kelm; the peer
// macros below use the same name with their own suffix, which pairs the results.
#define KELM_BENCH(name, body)                                                                               \
  void name##_kelm(benchmark::State& s) { kelm_case(s, [](const Kelm<float>& src) { body; }); }             \
  BENCHMARK(name##_kelm)->Name(#name "/kelm")->Unit(benchmark::kMillisecond);

// The same for filters that work in place: the body is a statement on img, and whatever it returns
// is dropped.
#define KELM_IN_PLACE_BENCH(name, body)                                                                      \
  void name##_kelm(benchmark::State& s) { kelm_in_place_case(s, [](Kelm<float>& img) { body; }); }          \
  BENCHMARK(name##_kelm)->Name(#name "/kelm")->Unit(benchmark::kMillisecond);

// The number in a blur's name is its standard deviation, and blur_N and gaussian_blur_N differ
// only in the last argument. The peers run one and the same Gaussian call under both names, so
// either form has a counterpart. The convolution bodies build their kernel inside the timed call,
// here and for the peers alike. In the bilateral case the order differs: this library takes 5 and
// then 20, while OpenCV takes the colour deviation, 20, before the spatial one, 5.
KELM_IN_PLACE_BENCH(blur_2, img.blur(2, true, false))
KELM_IN_PLACE_BENCH(blur_10, img.blur(10, true, false))
KELM_IN_PLACE_BENCH(blur_50, img.blur(50, true, false))
KELM_IN_PLACE_BENCH(gaussian_blur_2, img.blur(2, true, true))
KELM_IN_PLACE_BENCH(gaussian_blur_10, img.blur(10, true, true))
KELM_IN_PLACE_BENCH(gaussian_blur_50, img.blur(50, true, true))
KELM_IN_PLACE_BENCH(box_blur_3, img.blur_box(3, true))
KELM_IN_PLACE_BENCH(box_blur_11, img.blur_box(11, true))
// A window far wider than the picture costs what a small one costs.
KELM_IN_PLACE_BENCH(box_blur_1e9, img.blur_box(1e9f, true))
KELM_BENCH(convolve_3x3, const std::vector<float> k = kernel_values(3);
           return src.get_convolve(Kelm<float>(k.data(), 3, 3, 1, 1, false), true, false))
KELM_BENCH(convolve_5x5, const std::vector<float> k = kernel_values(5);
           return src.get_convolve(Kelm<float>(k.data(), 5, 5, 1, 1, false), true, false))
KELM_IN_PLACE_BENCH(dilate_5x5, img.dilate(5, 5, 1))
KELM_IN_PLACE_BENCH(dilate_15x15, img.dilate(15, 15, 1))
KELM_BENCH(bilateral_5_20, return src.get_blur_bilateral(src, 5, 20))

#ifdef KELM_BENCH_OPENCV
#define OPENCV_CASE(name, is_new, body)                                                                       \
  void name##_opencv(benchmark::State& s) {                                                                  \
    opencv_case(s, is_new, [](const cv::Mat& src, cv::Mat& dst) { body; });                                  \
  }                                                                                                          \
  BENCHMARK(name##_opencv)->Name(#name "/opencv")->Unit(benchmark::kMillisecond);
#define OPENCV_BENCH(name, body) OPENCV_CASE(name, false, body)
#define OPENCV_NEW_BENCH(name, body) OPENCV_CASE(name, true, body)

OPENCV_BENCH(blur_2, cv::GaussianBlur(src, dst, cv::Size(), 2, 2, cv::BORDER_REPLICATE))
OPENCV_BENCH(blur_10, cv::GaussianBlur(src, dst, cv::Size(), 10, 10, cv::BORDER_REPLICATE))
OPENCV_BENCH(blur_50, cv::GaussianBlur(src, dst, cv::Size(), 50, 50, cv::BORDER_REPLICATE))
OPENCV_BENCH(gaussian_blur_2, cv::GaussianBlur(src, dst, cv::Size(), 2, 2, cv::BORDER_REPLICATE))
OPENCV_BENCH(gaussian_blur_10, cv::GaussianBlur(src, dst, cv::Size(), 10, 10, cv::BORDER_REPLICATE))
OPENCV_BENCH(gaussian_blur_50, cv::GaussianBlur(src, dst, cv::Size(), 50, 50, cv::BORDER_REPLICATE))
OPENCV_BENCH(box_blur_3, cv::boxFilter(src, dst, -1, cv::Size(3, 3), cv::Point(-1, -1), true, cv::BORDER_REPLICATE))
OPENCV_BENCH(box_blur_11,
             cv::boxFilter(src, dst, -1, cv::Size(11, 11), cv::Point(-1, -1), true, cv::BORDER_REPLICATE))
OPENCV_NEW_BENCH(convolve_3x3, const std::vector<float> k = kernel_values(3);
             const cv::Mat K(3, 3, CV_32F, const_cast<float*>(k.data()));
             cv::filter2D(src, dst, -1, K, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE))
OPENCV_NEW_BENCH(convolve_5x5, const std::vector<float> k = kernel_values(5);
             const cv::Mat K(5, 5, CV_32F, const_cast<float*>(k.data()));
             cv::filter2D(src, dst, -1, K, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE))
OPENCV_BENCH(dilate_5x5, cv::dilate(src, dst, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5))))
OPENCV_BENCH(dilate_15x15, cv::dilate(src, dst, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(15, 15))))
OPENCV_NEW_BENCH(bilateral_5_20, cv::bilateralFilter(src, dst, -1, 20, 5, cv::BORDER_REPLICATE))
#endif

#ifdef KELM_BENCH_VIPS
#define VIPS_BENCH(name, body)                                                                               \
  void name##_vips(benchmark::State& s) { vips_case(s, [](VipsImage* in, VipsImage** out) -> int { body; }); } \
  BENCHMARK(name##_vips)->Name(#name "/vips")->Unit(benchmark::kMillisecond);

VIPS_BENCH(blur_2, return vips_gaussblur(in, out, 2.0, "precision", VIPS_PRECISION_FLOAT, nullptr))
VIPS_BENCH(blur_10, return vips_gaussblur(in, out, 10.0, "precision", VIPS_PRECISION_FLOAT, nullptr))
VIPS_BENCH(blur_50, return vips_gaussblur(in, out, 50.0, "precision", VIPS_PRECISION_FLOAT, nullptr))
VIPS_BENCH(gaussian_blur_2, return vips_gaussblur(in, out, 2.0, "precision", VIPS_PRECISION_FLOAT, nullptr))
VIPS_BENCH(gaussian_blur_10, return vips_gaussblur(in, out, 10.0, "precision", VIPS_PRECISION_FLOAT, nullptr))
VIPS_BENCH(gaussian_blur_50, return vips_gaussblur(in, out, 50.0, "precision", VIPS_PRECISION_FLOAT, nullptr))
VIPS_BENCH(convolve_3x3, const std::vector<float> k = kernel_values(3);
           VipsImage* m = vips_image_new_matrix(3, 3);
           for (int i = 0; i < 9; ++i) *VIPS_MATRIX(m, i % 3, i / 3) = k[i];
           const int r = vips_conv(in, out, m, "precision", VIPS_PRECISION_FLOAT, nullptr);
           g_object_unref(m); return r)
VIPS_BENCH(convolve_5x5, const std::vector<float> k = kernel_values(5);
           VipsImage* m = vips_image_new_matrix(5, 5);
           for (int i = 0; i < 25; ++i) *VIPS_MATRIX(m, i % 5, i / 5) = k[i];
           const int r = vips_conv(in, out, m, "precision", VIPS_PRECISION_FLOAT, nullptr);
           g_object_unref(m); return r)
#endif

}  // namespace
