// Pixel-type conversion and image copies, against OpenCV where it is found.
#include <benchmark/benchmark.h>

#include "kelm/core/image.h"

#ifdef KELM_BENCH_OPENCV
#include <opencv2/core.hpp>
#endif

using namespace kelm_library;

namespace {
const unsigned W = 4096, H = 4096;

Kelm<float> source() {
  Kelm<float> img(W, H, 1, 1);
  // The multiplier scatters the values and the scale carries them past both ends of the 8-bit
  // range, from -50 to 999 * 0.37 - 50 = 319.63. For i = 1 the remainder is 919, which gives
  // 290.03.
  for (uint64 i = 0; i < img.size(); ++i) img[i] = static_cast<float>((i * 7919) % 1000) * 0.37f - 50.0f;
  return img;
}

void convert_float_uchar_kelm(benchmark::State& state) {
  const Kelm<float> src = source();
  for (auto _ : state) {
    Kelm<unsigned char> dst(src);
    benchmark::DoNotOptimize(dst.data);
  }
  // The rate counts the float bytes read, not the bytes written: 4096 * 4096 * 4 = 67108864 for
  // each iteration.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size() * sizeof(float)));
}
BENCHMARK(convert_float_uchar_kelm)->Name("convert_float_to_uchar/kelm")->Unit(benchmark::kMillisecond);

void copy_float_kelm(benchmark::State& state) {
  const Kelm<float> src = source();
  for (auto _ : state) {
    Kelm<float> dst(src, false);
    benchmark::DoNotOptimize(dst.data);
  }
}
BENCHMARK(copy_float_kelm)->Name("copy_float/kelm")->Unit(benchmark::kMillisecond);

#ifdef KELM_BENCH_OPENCV
void convert_float_uchar_opencv(benchmark::State& state) {
  const Kelm<float> src = source();
  // The matrix is only a header over the pixels of src, so src must outlive it; rows come before
  // columns here. The const_cast is needed because the constructor takes a plain pointer.
  const cv::Mat m(H, W, CV_32F, const_cast<float*>(src.data));
  for (auto _ : state) {
    // Declared inside the loop, so convertTo has to allocate the result every time.
    cv::Mat dst;
    m.convertTo(dst, CV_8U);
    benchmark::DoNotOptimize(dst.data);
  }
}
BENCHMARK(convert_float_uchar_opencv)->Name("convert_float_to_uchar/opencv")->Unit(benchmark::kMillisecond);

void copy_float_opencv(benchmark::State& state) {
  const Kelm<float> src = source();
  const cv::Mat m(H, W, CV_32F, const_cast<float*>(src.data));
  for (auto _ : state) {
    // clone copies the pixels, where a plain assignment would only share them.
    cv::Mat dst = m.clone();
    benchmark::DoNotOptimize(dst.data);
  }
}
BENCHMARK(copy_float_opencv)->Name("copy_float/opencv")->Unit(benchmark::kMillisecond);
#endif
}  // namespace
