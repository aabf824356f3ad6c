// Value operations against OpenCV, single-threaded: the histogram of a float
// image, histogram equalization, the statistics vector (extrema with their
// positions, mean and variance) and a 2048 x 2048 complex Fourier transform
// forward and back.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "kelm/core/image.h"
#include "kelm/core/list.h"

#ifdef KELM_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

using namespace kelm_library;

namespace {
// The kelm and opencv variants share this size, so each pair of timings covers the same 4,194,304
// pixels.
const unsigned int W = 2048, H = 2048;

// Values spread over [0, 255] without structure that a predictor would learn.
Kelm<float> source() {
  Kelm<float> img(W, H, 1, 1);
  // The fixed seed makes every call return the same picture, so both libraries get identical
  // input. The multiplication below wraps modulo 2^64, which is well defined for unsigned values.
  uint64 s = 12345;
  for (float& v : img) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift keeps the upper 24 bits, which vary better than the low bits of such a generator.
    // A remainder of 12345 becomes 123.45.
    v = static_cast<float>((s >> 40) % 25600) * 0.01f;
  }
  return img;
}

void histogram_kelm(benchmark::State& state) {
  const Kelm<float> img = source();
  for (auto _ : state) {
    Kelm<uint64> h = img.get_histogram(256, 0, 255);
    // Handing the pointer to the benchmark library keeps the compiler from dropping a result that
    // nothing reads.
    benchmark::DoNotOptimize(h.data);
  }
}
BENCHMARK(histogram_kelm)->Name("histogram_256_2048/kelm")->Unit(benchmark::kMillisecond);

void equalize_kelm(benchmark::State& state) {
  Kelm<float> img = source();
  for (auto _ : state) {
    img.equalize(256, 0, 255);  // stays in [0, 255]: every run does the same work
    benchmark::DoNotOptimize(img.data);
  }
}
BENCHMARK(equalize_kelm)->Name("equalize_256_2048/kelm")->Unit(benchmark::kMillisecond);

void stats_kelm(benchmark::State& state) {
  const Kelm<float> img = source();
  for (auto _ : state) {
    Kelm<double> st = img.get_stats(1);
    benchmark::DoNotOptimize(st.data);
  }
}
BENCHMARK(stats_kelm)->Name("stats_2048/kelm")->Unit(benchmark::kMillisecond);

void fft_kelm(benchmark::State& state) {
  Kelm<float> re = source(), im = source();
  for (auto _ : state) {
    // No fresh copy is made between passes, so copying stays out of the timing.
    Kelm<float>::FFT(re, im, false);
    Kelm<float>::FFT(re, im, true);
    benchmark::DoNotOptimize(re.data);
  }
}
BENCHMARK(fft_kelm)->Name("fft_roundtrip_2048/kelm")->Unit(benchmark::kMillisecond);

#ifdef KELM_BENCH_OPENCV

cv::Mat cv_source() {
  const Kelm<float> img = source();
  // OpenCV takes rows before columns, hence H first.
  cv::Mat m(H, W, CV_32F);
  // One copy is enough because a newly allocated Mat has no gaps between its rows.
  std::memcpy(m.ptr<float>(0), img.data, img.size() * sizeof(float));
  return m;
}

void histogram_opencv(benchmark::State& state) {
  // This setting is process-wide; each OpenCV benchmark repeats it so that it also holds when run
  // alone through a filter.
  cv::setNumThreads(1);
  const cv::Mat img = cv_source();
  const int channels[] = { 0 }, sizes[] = { 256 };
  const float range[] = { 0, 255 };
  const float* ranges[] = { range };
  cv::Mat hist;
  for (auto _ : state) {
    // The last argument turns accumulation off, so counts restart at zero in each pass. The empty
    // Mat means no mask.
    cv::calcHist(&img, 1, channels, cv::Mat(), hist, 1, sizes, ranges, true, false);
    benchmark::DoNotOptimize(hist.data);
  }
}
BENCHMARK(histogram_opencv)->Name("histogram_256_2048/opencv")->Unit(benchmark::kMillisecond);

void equalize_opencv(benchmark::State& state) {
  // The library's equalization works on 8-bit images only.
  cv::setNumThreads(1);
  cv::Mat img;
  // The conversion rounds, so 123.45 becomes 123, and it stays outside the timed loop.
  cv_source().convertTo(img, CV_8U);
  cv::Mat out(img.size(), CV_8U);
  for (auto _ : state) {
    cv::equalizeHist(img, out);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(equalize_opencv)->Name("equalize_256_2048/opencv")->Unit(benchmark::kMillisecond);

void stats_opencv(benchmark::State& state) {
  cv::setNumThreads(1);
  const cv::Mat img = cv_source();
  for (auto _ : state) {
    double m, M;
    cv::Point pm, pM;
    // OpenCV needs two calls here, and both are timed against the single get_stats call.
    cv::minMaxLoc(img, &m, &M, &pm, &pM);
    cv::Scalar mean, dev;
    cv::meanStdDev(img, mean, dev);
    benchmark::DoNotOptimize(m);
    benchmark::DoNotOptimize(dev[0]);
  }
}
BENCHMARK(stats_opencv)->Name("stats_2048/opencv")->Unit(benchmark::kMillisecond);

void fft_opencv(benchmark::State& state) {
  cv::setNumThreads(1);
  const cv::Mat planes[] = { cv_source(), cv_source() };
  cv::Mat complex, spectrum, back;
  // cv::dft expects complex input as two interleaved channels.
  cv::merge(planes, 2, complex);
  for (auto _ : state) {
    cv::dft(complex, spectrum, cv::DFT_COMPLEX_OUTPUT);
    // DFT_SCALE divides by 2048 * 2048; without it the round trip would return values 4,194,304
    // times too large.
    cv::dft(spectrum, back, cv::DFT_INVERSE | cv::DFT_SCALE);
    benchmark::DoNotOptimize(back.data);
  }
}
BENCHMARK(fft_opencv)->Name("fft_roundtrip_2048/opencv")->Unit(benchmark::kMillisecond);

#endif

}  // namespace
