// Drawing on a 4000x3000 RGB float image, single-threaded, against OpenCV on
// the same values (interleaved for it, planar here): 10,000 random lines,
// 1,000 random filled triangles, 1,000 filled polygons of 9 vertices, 1,000
// filled rotated ellipses, and one flood fill of a large region. Both draw
// into an image made once; the shapes, their colours and the fill's region
// are the same for both.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/rgb_picture.h"
#include "kelm/core/image.h"

#ifdef KELM_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

using namespace kelm_library;

namespace {
using namespace bench_picture;

// A fixed sequence of shapes: coordinates inside the image, colours 0..255.
struct Shapes {
  std::vector<int> lines;       // 4 per line
  std::vector<int> triangles;   // 6 per triangle
  std::vector<int> polygons;    // 18 per polygon
  std::vector<float> ellipses;  // x, y, r1, r2, angle per ellipse
  std::vector<float> colours;   // 3 per shape
  // All the lists are filled from one generator with a fixed start, so every run and every library
  // gets the same shapes. The order of the calls is part of the data: one more draw anywhere
  // changes all the shapes and colours made after it.
  Shapes() {
    std::uint64_t state = 12345;
    const auto next = [&](unsigned int n) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      // The shift keeps the upper 31 bits, which fit an int and vary better than the low bits of
      // such a generator. The result lies in 0 to n - 1.
      return static_cast<int>((state >> 33) % n);
    };
    // Even entries are x, below W, and odd entries are y, below H; the drawing loops read them
    // back in that order.
    for (int k = 0; k < 10000 * 4; ++k) lines.push_back(next(k % 2 ? H : W));
    for (int k = 0; k < 1000 * 6; ++k) triangles.push_back(next(k % 2 ? H : W));
    for (int p = 0; p < 1000; ++p) {
      const int cx = next(W), cy = next(H);
      for (int k = 0; k < 9; ++k) {
        // The vertices go round the centre in steps of 40 degrees, each with its own radius from
        // 100 to 799, so the outline is an irregular star. A vertex can fall outside the image:
        // with cx = 100, k = 4 and r = 799, x is about -650, and the drawing functions have to
        // clip it.
        const double a = 2 * 3.14159265358979 * k / 9, r = 100 + next(700);
        polygons.push_back(static_cast<int>(cx + r * std::cos(a)));
        polygons.push_back(static_cast<int>(cy + r * std::sin(a)));
      }
    }
    for (int e = 0; e < 1000; ++e) {
      ellipses.push_back(static_cast<float>(next(W)));
      ellipses.push_back(static_cast<float>(next(H)));
      // The two radii are whole numbers, 20 to 619 and 20 to 419, and the angle is 0 to 179. The
      // casts back to int in the ellipse benchmarks therefore lose nothing.
      ellipses.push_back(static_cast<float>(20 + next(600)));
      ellipses.push_back(static_cast<float>(20 + next(400)));
      ellipses.push_back(static_cast<float>(next(180)));
    }
    // Three values for each of the 10000 lines, the longest list. The other shapes use the first
    // 1000 colours, so triangle k has the colour of line k.
    for (int k = 0; k < 10000 * 3; ++k) colours.push_back(static_cast<float>(next(256)));
  }
};

// Built on the first call and constant from then on, so the pointers the benchmarks take into its
// vectors stay valid.
const Shapes& shapes() {
  static const Shapes s;
  return s;
}

// The picture for the fill: value 50 everywhere, with a ring of walls (value
// 200) that the fill from the centre must go round: about 10 million pixels.
const Kelm<float>& fill_picture() {
  static const Kelm<float> img = [] {
    Kelm<float> r(W, H, 1, S, 50.0f);
    const float wall[3] = {200, 200, 200};
    // The walls start 100 pixels apart and each leans 50 pixels to the right on its way down. They
    // stop 200 pixels short of the top and bottom edges, and the fill passes from one strip to the
    // next through those margins.
    for (int k = 0; k < 40; ++k) r.draw_line(100 * k, 200, 100 * k + 50, H - 200, wall);
    r.draw_circle(W / 2, H / 2, 900, wall, 1, ~0U);
    return r;
  }();
  return img;
}

void lines_kelm(benchmark::State& state) {
  // A copy, since drawing changes the pixels and planar() is shared by the other benchmarks. The
  // iterations draw over each other's result, so the image is not made again inside the timing.
  Kelm<float> img(planar());
  const Shapes& s = shapes();
  for (auto _ : state) {
    for (int k = 0; k < 10000; ++k) {
      const int* const p = &s.lines[4 * k];
      img.draw_line(p[0], p[1], p[2], p[3], &s.colours[3 * k]);
    }
    benchmark::DoNotOptimize(img.data);
  }
}
BENCHMARK(lines_kelm)->Name("lines_10000/kelm")->Unit(benchmark::kMillisecond);

void triangles_kelm(benchmark::State& state) {
  Kelm<float> img(planar());
  const Shapes& s = shapes();
  for (auto _ : state) {
    for (int k = 0; k < 1000; ++k) {
      const int* const p = &s.triangles[6 * k];
      img.draw_triangle(p[0], p[1], p[2], p[3], p[4], p[5], &s.colours[3 * k]);
    }
    benchmark::DoNotOptimize(img.data);
  }
}
BENCHMARK(triangles_kelm)->Name("filled_triangles_1000/kelm")->Unit(benchmark::kMillisecond);

void polygons_kelm(benchmark::State& state) {
  Kelm<float> img(planar());
  const Shapes& s = shapes();
  // The point lists are converted before the timed loop. Each is an image 9 wide and 2 high, with
  // x of vertex i at (i, 0) and y at (i, 1).
  std::vector<Kelm<int>> points;
  for (int k = 0; k < 1000; ++k) {
    Kelm<int> p(9, 2, 1, 1);
    for (int i = 0; i < 9; ++i) p(i, 0) = s.polygons[18 * k + 2 * i], p(i, 1) = s.polygons[18 * k + 2 * i + 1];
    points.push_back(p);
  }
  for (auto _ : state) {
    for (int k = 0; k < 1000; ++k) img.draw_polygon(points[k], &s.colours[3 * k]);
    benchmark::DoNotOptimize(img.data);
  }
}
BENCHMARK(polygons_kelm)->Name("filled_polygons_1000/kelm")->Unit(benchmark::kMillisecond);

void ellipses_kelm(benchmark::State& state) {
  Kelm<float> img(planar());
  const Shapes& s = shapes();
  for (auto _ : state) {
    for (int k = 0; k < 1000; ++k) {
      const float* const e = &s.ellipses[5 * k];
      img.draw_ellipse(static_cast<int>(e[0]), static_cast<int>(e[1]), e[2], e[3], e[4], &s.colours[3 * k]);
    }
    benchmark::DoNotOptimize(img.data);
  }
}
BENCHMARK(ellipses_kelm)->Name("filled_ellipses_1000/kelm")->Unit(benchmark::kMillisecond);

void fill_kelm(benchmark::State& state) {
  // Copied because fill_opencv reads the same picture and needs it with its first values.
  Kelm<float> img(fill_picture());
  Kelm<unsigned char> region;
  // Starts at the value of the region to be filled, so the first fill takes 120, the second 50 and
  // so on. A fill with the colour already there would change no pixel.
  float colour[3] = {50, 50, 50};
  for (auto _ : state) {
    // Alternating colours: each fill covers the region the last one drew.
    const float next = colour[0] == 50 ? 120.0f : 50.0f;
    colour[0] = colour[1] = colour[2] = next;
    // The start is 1000 pixels below the centre, outside the circle of radius 900. At 4000x3000 it
    // is (2000, 2500), between the walls that cross that row near x = 1944 and x = 2044.
    img.draw_fill(W / 2, H / 2 + 1000, 0, colour, 1, region, 0, false);
    benchmark::DoNotOptimize(img.data);
  }
}
BENCHMARK(fill_kelm)->Name("flood_fill/kelm")->Unit(benchmark::kMillisecond);

#ifdef KELM_BENCH_OPENCV
// The clone is needed because the matrix over v is only a header: drawing on it would write into
// the caller's constant vector. Each OpenCV case gets its picture here, and with it the limit of
// one thread.
cv::Mat opencv_picture(const std::vector<float>& v) {
  cv::setNumThreads(1);
  return cv::Mat(H, W, CV_32FC3, const_cast<float*>(v.data())).clone();
}

cv::Scalar scalar(const float* c) { return cv::Scalar(c[0], c[1], c[2]); }

void lines_opencv(benchmark::State& state) {
  cv::Mat img = opencv_picture(interleaved());
  const Shapes& s = shapes();
  for (auto _ : state) {
    for (int k = 0; k < 10000; ++k) {
      const int* const p = &s.lines[4 * k];
      cv::line(img, cv::Point(p[0], p[1]), cv::Point(p[2], p[3]), scalar(&s.colours[3 * k]), 1, cv::LINE_8);
    }
    benchmark::DoNotOptimize(img.data);
  }
}
BENCHMARK(lines_opencv)->Name("lines_10000/opencv")->Unit(benchmark::kMillisecond);

void triangles_opencv(benchmark::State& state) {
  cv::Mat img = opencv_picture(interleaved());
  const Shapes& s = shapes();
  for (auto _ : state) {
    for (int k = 0; k < 1000; ++k) {
      const int* const p = &s.triangles[6 * k];
      // fillPoly takes an array of outlines with an array of their lengths; each call passes one
      // outline of 3 points, so that the triangles are painted one after another, each in its own
      // colour.
      const cv::Point pts[3] = {{p[0], p[1]}, {p[2], p[3]}, {p[4], p[5]}};
      const cv::Point* polys[1] = {pts};
      const int counts[1] = {3};
      cv::fillPoly(img, polys, counts, 1, scalar(&s.colours[3 * k]), cv::LINE_8);
    }
    benchmark::DoNotOptimize(img.data);
  }
}
BENCHMARK(triangles_opencv)->Name("filled_triangles_1000/opencv")->Unit(benchmark::kMillisecond);

void polygons_opencv(benchmark::State& state) {
  cv::Mat img = opencv_picture(interleaved());
  const Shapes& s = shapes();
  for (auto _ : state) {
    for (int k = 0; k < 1000; ++k) {
      cv::Point pts[9];
      for (int i = 0; i < 9; ++i) pts[i] = cv::Point(s.polygons[18 * k + 2 * i], s.polygons[18 * k + 2 * i + 1]);
      const cv::Point* polys[1] = {pts};
      const int counts[1] = {9};
      cv::fillPoly(img, polys, counts, 1, scalar(&s.colours[3 * k]), cv::LINE_8);
    }
    benchmark::DoNotOptimize(img.data);
  }
}
BENCHMARK(polygons_opencv)->Name("filled_polygons_1000/opencv")->Unit(benchmark::kMillisecond);

void ellipses_opencv(benchmark::State& state) {
  cv::Mat img = opencv_picture(interleaved());
  const Shapes& s = shapes();
  for (auto _ : state) {
    for (int k = 0; k < 1000; ++k) {
      const float* const e = &s.ellipses[5 * k];
      // The sizes are half axes, as in draw_ellipse. The arc from 0 to 360 is the whole ellipse,
      // and the thickness of -1 fills it.
      cv::ellipse(img, cv::Point(static_cast<int>(e[0]), static_cast<int>(e[1])),
                  cv::Size(static_cast<int>(e[2]), static_cast<int>(e[3])), e[4], 0, 360, scalar(&s.colours[3 * k]),
                  -1, cv::LINE_8);
    }
    benchmark::DoNotOptimize(img.data);
  }
}
BENCHMARK(ellipses_opencv)->Name("filled_ellipses_1000/opencv")->Unit(benchmark::kMillisecond);

void fill_opencv(benchmark::State& state) {
  const Kelm<float>& p = fill_picture();
  // The planar picture is rewritten with the channels of a pixel side by side. With W = 4000 and S
  // = 3, channel 1 of pixel (2, 1) goes to (4000 + 2) * 3 + 1 = 12007.
  std::vector<float> v(static_cast<std::size_t>(W) * H * S);
  for (unsigned int y = 0; y < H; ++y)
    for (unsigned int x = 0; x < W; ++x)
      for (unsigned int c = 0; c < S; ++c) v[(static_cast<std::size_t>(y) * W + x) * S + c] = p(x, y, 0, c);
  cv::Mat img = opencv_picture(v);
  float colour = 50;
  for (auto _ : state) {
    colour = colour == 50 ? 120.0f : 50.0f;
    // Both allowed differences are zero, so the fill joins only pixels of equal value, and the 4
    // restricts it to neighbours that share an edge. The start point and the two colours are those
    // of fill_kelm.
    cv::floodFill(img, cv::Point(W / 2, H / 2 + 1000), cv::Scalar(colour, colour, colour), nullptr,
                  cv::Scalar(0, 0, 0), cv::Scalar(0, 0, 0), 4);
    benchmark::DoNotOptimize(img.data);
  }
}
BENCHMARK(fill_opencv)->Name("flood_fill/opencv")->Unit(benchmark::kMillisecond);
#endif

}  // namespace
