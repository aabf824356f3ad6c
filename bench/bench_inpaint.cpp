// Inpainting of the 512 x 512 photo-like picture of bench/inpaint_picture.h
// (a 64 x 64 hole on the wall and the hill line, and 5% of the pixels
// scattered over the picture; then the hole alone), single-threaded:
// patch-based inpainting (lookup size 22, lookup factor 0.5, no blending;
// patch size 3 with the scattered pixels, which leave almost no larger
// patch wholly known, 7 for the hole alone) against OpenCV's cv::inpaint
// (Telea, radius 3) and cv::xphoto::inpaint (shift-map) when the contrib
// modules are there. Each run starts from the damaged picture; the counter
// "mae" is the mean absolute error against the hidden original over the
// masked values.
#include <benchmark/benchmark.h>

#include "bench/inpaint_picture.h"
#include "kelm/core/image.h"

#ifdef KELM_BENCH_OPENCV_PHOTO
#include <opencv2/core.hpp>
#include <opencv2/photo.hpp>
#endif
#ifdef KELM_BENCH_OPENCV_XPHOTO
#include <opencv2/xphoto.hpp>
#endif

using namespace kelm_library;

namespace {
using namespace bench_inpaint;

const Picture& picture(bool is_scattered) {
  static const Picture scattered(true), hole_only(false);
  return is_scattered ? scattered : hole_only;
}

void kelm_patch(benchmark::State& state, bool is_scattered) {
  const Picture& p = picture(is_scattered);
  Kelm<float> result;
  for (auto _ : state) {
    state.PauseTiming();
    result.assign(p.damaged.data, W, H, 1, S);
    state.ResumeTiming();
    result.inpaint_patch(p.mask, is_scattered ? 3 : 7, 22, 0.5f, 1, 0, 0, 0.05f, 10, false);
    benchmark::DoNotOptimize(result.data);
  }
  state.counters["mae"] = p.error(result);
}
BENCHMARK_CAPTURE(kelm_patch, scattered, true)
    ->Name("inpaint_hole_and_scattered_512/kelm")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(kelm_patch, hole, false)->Name("inpaint_hole_512/kelm")->Unit(benchmark::kMillisecond);

#ifdef KELM_BENCH_OPENCV_PHOTO
// BGR bytes of a planar picture, and back.
cv::Mat to_bgr(const Kelm<float>& img) {
  cv::Mat m(H, W, CV_8UC3);
  for (unsigned int y = 0; y < H; ++y)
    for (unsigned int x = 0; x < W; ++x)
      for (unsigned int c = 0; c < S; ++c) m.at<cv::Vec3b>(y, x)[2 - c] = static_cast<unsigned char>(img(x, y, 0, c));
  return m;
}
Kelm<float> from_bgr(const cv::Mat& m) {
  Kelm<float> img(W, H, 1, S);
  for (unsigned int y = 0; y < H; ++y)
    for (unsigned int x = 0; x < W; ++x)
      for (unsigned int c = 0; c < S; ++c) img(x, y, 0, c) = m.at<cv::Vec3b>(y, x)[2 - c];
  return img;
}
// 255 where the case's mask is set (or, with is_known, where it is not).
cv::Mat byte_mask(const Picture& p, bool is_known) {
  cv::Mat m(H, W, CV_8U);
  for (unsigned int y = 0; y < H; ++y)
    for (unsigned int x = 0; x < W; ++x) m.at<unsigned char>(y, x) = (p.mask(x, y) != 0) != is_known ? 255 : 0;
  return m;
}

void opencv_telea(benchmark::State& state, bool is_scattered) {
  cv::setNumThreads(1);
  const Picture& p = picture(is_scattered);
  const cv::Mat src = to_bgr(p.damaged), mask = byte_mask(p, false);
  cv::Mat dst;
  for (auto _ : state) {
    cv::inpaint(src, mask, dst, 3, cv::INPAINT_TELEA);
    benchmark::DoNotOptimize(dst.data);
  }
  state.counters["mae"] = p.error(from_bgr(dst));
}
BENCHMARK_CAPTURE(opencv_telea, scattered, true)
    ->Name("inpaint_hole_and_scattered_512/opencv_telea")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(opencv_telea, hole, false)->Name("inpaint_hole_512/opencv_telea")->Unit(benchmark::kMillisecond);
#endif

#ifdef KELM_BENCH_OPENCV_XPHOTO
void opencv_shiftmap(benchmark::State& state, bool is_scattered) {
  cv::setNumThreads(1);
  const Picture& p = picture(is_scattered);
  const cv::Mat src = to_bgr(p.damaged), known = byte_mask(p, true);
  cv::Mat dst;
  for (auto _ : state) {
    cv::xphoto::inpaint(src, known, dst, cv::xphoto::INPAINT_SHIFTMAP);
    benchmark::DoNotOptimize(dst.data);
  }
  state.counters["mae"] = p.error(from_bgr(dst));
}
BENCHMARK_CAPTURE(opencv_shiftmap, scattered, true)
    ->Name("inpaint_hole_and_scattered_512/opencv_shiftmap")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(opencv_shiftmap, hole, false)
    ->Name("inpaint_hole_512/opencv_shiftmap")
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
