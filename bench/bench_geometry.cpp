// Block transfers and resampling of the geometric transforms: crop, blit,
// axis permutation and the bilinear reader, against OpenCV where it has the
// same operation, single-threaded as the library is.
#include <benchmark/benchmark.h>

#include <vector>

#include "kelm/core/image.h"

#ifdef KELM_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

using namespace kelm_library;

namespace {
// Each benchmark prepares its inputs before the timed loop and passes the result's pixel pointer
// to DoNotOptimize, so the work cannot be dropped as unused. Apart from the blit, which keeps
// updating one destination, every pass builds a new result, so allocation is part of the time. The
// OpenCV cases wrap the buffers of the same source images in cv::Mat headers without copying, so
// both libraries read identical values. Cases pair up by the part of the name before the slash.
const unsigned W = 4096, H = 4096;

// Fills the image with a repeatable pattern: 7919 shares no factor with 1000, so the remainders
// run through all 1000 values before repeating. Index 1 gives 919 * 0.37, about 340, and index 2
// gives 838 * 0.37, about 310.
Kelm<float> source(unsigned int w = W, unsigned int h = H, unsigned int s = 1) {
  Kelm<float> img(w, h, 1, s);
  for (uint64 i = 0; i < img.size(); ++i) img[i] = static_cast<float>((i * 7919) % 1000) * 0.37f;
  return img;
}

void crop_inside_kelm(benchmark::State& state) {
  const Kelm<float> src = source();
  for (auto _ : state) {
    // Both corners are inclusive, so each side is 3100 - 100 + 1 = 3001 pixels, the size of the
    // cv::Rect in the OpenCV case. The box lies inside the 4096-pixel source, so no border
    // handling is involved.
    Kelm<float> r = src.get_crop(100, 100, 0, 0, 3100, 3100, 0, 0, 0);
    benchmark::DoNotOptimize(r.data);
  }
}
BENCHMARK(crop_inside_kelm)->Name("crop_3000x3000/kelm")->Unit(benchmark::kMillisecond);

void crop_mirror_kelm(benchmark::State& state) {
  const Kelm<float> src = source(1024, 1024);
  for (auto _ : state) {
    // From -512 to 1535 inclusive is 2048 pixels per side: the 1024 of the source plus 512
    // mirrored on either edge.
    Kelm<float> r = src.get_crop(-512, -512, 0, 0, 1535, 1535, 0, 0, 3);
    benchmark::DoNotOptimize(r.data);
  }
}
BENCHMARK(crop_mirror_kelm)->Name("crop_mirror_border_512/kelm")->Unit(benchmark::kMillisecond);

void blit_mix_kelm(benchmark::State& state) {
  Kelm<float> dst = source();
  const Kelm<float> sprite = source(2048, 2048);
  for (auto _ : state) {
    dst.draw_image(1000, 1000, 0, 0, sprite, 0.5f);
    benchmark::DoNotOptimize(dst.data);
  }
}
BENCHMARK(blit_mix_kelm)->Name("blit_mix_2048/kelm")->Unit(benchmark::kMillisecond);

void interleave_kelm(benchmark::State& state) {
  const Kelm<float> src = source(2048, 2048, 3);
  for (auto _ : state) {
    // Puts the channel axis first, turning three separate planes into pixel-interleaved values,
    // the layout that cv::merge produces.
    Kelm<float> r = src.get_permute_axes("cxyz");
    benchmark::DoNotOptimize(r.data);
  }
}
BENCHMARK(interleave_kelm)->Name("interleave_3ch_2048/kelm")->Unit(benchmark::kMillisecond);

void transpose_kelm(benchmark::State& state) {
  const Kelm<float> src = source();
  for (auto _ : state) {
    Kelm<float> r = src.get_permute_axes("yxzc");
    benchmark::DoNotOptimize(r.data);
  }
}
BENCHMARK(transpose_kelm)->Name("transpose_4096/kelm")->Unit(benchmark::kMillisecond);

void rotate_linear_kelm(benchmark::State& state) {
  const Kelm<float> src = source(2048, 2048);
  for (auto _ : state) {
    Kelm<float> r = src.get_rotate(30, 1024, 1024, 1, 0);
    benchmark::DoNotOptimize(r.data);
  }
}
BENCHMARK(rotate_linear_kelm)->Name("rotate_linear_2048/kelm")->Unit(benchmark::kMillisecond);

#ifdef KELM_BENCH_OPENCV
void crop_inside_opencv(benchmark::State& state) {
  cv::setNumThreads(1);
  const Kelm<float> src = source();
  // The Mat only borrows the pixels, so src must outlive it. The constructor takes a non-const
  // pointer, hence the cast, and expects rows before columns.
  const cv::Mat m(H, W, CV_32F, const_cast<float*>(src.data));
  for (auto _ : state) {
    // Without clone() the result would be a view into m and no pixels would be copied.
    cv::Mat r = m(cv::Rect(100, 100, 3001, 3001)).clone();
    benchmark::DoNotOptimize(r.data);
  }
}
BENCHMARK(crop_inside_opencv)->Name("crop_3000x3000/opencv")->Unit(benchmark::kMillisecond);

void crop_mirror_opencv(benchmark::State& state) {
  cv::setNumThreads(1);
  const Kelm<float> src = source(1024, 1024);
  const cv::Mat m(1024, 1024, CV_32F, const_cast<float*>(src.data));
  for (auto _ : state) {
    cv::Mat r;
    cv::copyMakeBorder(m, r, 512, 512, 512, 512, cv::BORDER_REFLECT);
    benchmark::DoNotOptimize(r.data);
  }
}
BENCHMARK(crop_mirror_opencv)->Name("crop_mirror_border_512/opencv")->Unit(benchmark::kMillisecond);

void blit_mix_opencv(benchmark::State& state) {
  cv::setNumThreads(1);
  Kelm<float> dst = source();
  const Kelm<float> sprite = source(2048, 2048);
  cv::Mat d(H, W, CV_32F, dst.data);
  const cv::Mat s(2048, 2048, CV_32F, const_cast<float*>(sprite.data));
  for (auto _ : state) {
    cv::Mat roi = d(cv::Rect(1000, 1000, 2048, 2048));
    // The region is a view, so the output lands in dst and the next pass blends it again: 100
    // under a sprite value of 200 becomes 150, then 175.
    cv::addWeighted(roi, 0.5, s, 0.5, 0, roi);
    benchmark::DoNotOptimize(dst.data);
  }
}
BENCHMARK(blit_mix_opencv)->Name("blit_mix_2048/opencv")->Unit(benchmark::kMillisecond);

void interleave_opencv(benchmark::State& state) {
  cv::setNumThreads(1);
  const Kelm<float> src = source(2048, 2048, 3);
  std::vector<cv::Mat> planes;
  // Channels are stored one after another, so plane c starts c * 2048 * 2048 floats in; plane 2
  // starts at 8388608.
  for (int c = 0; c < 3; ++c) planes.emplace_back(2048, 2048, CV_32F, const_cast<float*>(src.data) + c * 2048 * 2048);
  for (auto _ : state) {
    cv::Mat r;
    cv::merge(planes, r);
    benchmark::DoNotOptimize(r.data);
  }
}
BENCHMARK(interleave_opencv)->Name("interleave_3ch_2048/opencv")->Unit(benchmark::kMillisecond);

void transpose_opencv(benchmark::State& state) {
  cv::setNumThreads(1);
  const Kelm<float> src = source();
  const cv::Mat m(H, W, CV_32F, const_cast<float*>(src.data));
  for (auto _ : state) {
    cv::Mat r;
    cv::transpose(m, r);
    benchmark::DoNotOptimize(r.data);
  }
}
BENCHMARK(transpose_opencv)->Name("transpose_4096/opencv")->Unit(benchmark::kMillisecond);

void rotate_linear_opencv(benchmark::State& state) {
  cv::setNumThreads(1);
  const Kelm<float> src = source(2048, 2048);
  const cv::Mat m(2048, 2048, CV_32F, const_cast<float*>(src.data));
  // OpenCV counts positive angles as counter-clockwise, so the sign is opposite to the 30 passed
  // to get_rotate().
  const cv::Mat rot = cv::getRotationMatrix2D(cv::Point2f(1024, 1024), -30, 1);
  for (auto _ : state) {
    cv::Mat r;
    cv::warpAffine(m, r, rot, m.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    benchmark::DoNotOptimize(r.data);
  }
}
BENCHMARK(rotate_linear_opencv)->Name("rotate_linear_2048/opencv")->Unit(benchmark::kMillisecond);
#endif

}  // namespace
