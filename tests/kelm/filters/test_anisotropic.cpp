// The anisotropic smoothing: both modes against references written from
// their definitions (line integrals with the library's interpolating
// readers, iterated oriented Laplacians with clamped second differences),
// in 2D and 3D; constant images, a noisy straight edge, amplitude 0, the
// structure form's tensors, the field checks, dl limits and cancellation.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/core/simd.h"
#include "tests/kelm/filters/helpers.h"

using namespace kelm_library;
using namespace filters_test;

namespace {

// Line-integral mode, step by step as defined: the direction fan, the
// direction field t = G.d with its norm, curves read with the clamped
// linear readers, the mean over the directions clamped into the former
// value range. Curves of a 3-channel field stay in their slice.
Kelm<float> line_reference(const Kelm<float>& img, const Kelm<float>& G, float amplitude, float dl, float da,
                           float precision, unsigned int interpolation, bool is_fast) {
  const unsigned int W = img.width, H = img.height, D = img.depth, S = img.spectrum;
  const bool is_3d = G.spectrum == 6;
  float m = img[0], M = img[0];
  for (float v : img) m = std::fmin(m, v), M = std::fmax(M, v);
  std::vector<std::array<float, 3>> directions;
  const double pi = 3.14159265358979323846;
  auto rad = [pi](float deg) { return static_cast<float>(deg * pi / 180); };
  if (!is_3d) {
    for (float t = static_cast<float>(360.0 - std::floor(360.0 / da) * da) * 0.5f; t < 360; t += da)
      directions.push_back({ std::cos(rad(t)), std::sin(rad(t)), 0 });
  } else {
    for (float p = static_cast<float>(180.0 - std::floor(180.0 / da) * da) * 0.5f; p <= 180; p += da) {
      const float c = std::cos(rad(p)), da2 = da / c < 1 ? 360 : da / c;
      for (float t = 0; t < 360; t += da2)
        directions.push_back({ std::cos(rad(t)) * c, std::sin(rad(t)) * c, std::sin(rad(p)) });
    }
  }
  const float r = std::sqrt(2 * amplitude);
  Kelm<float> acc(W, H, D, S, 0.0f), dir(W, H, D, is_3d ? 4 : 3);
  for (const auto& d : directions) {
    for (unsigned int z = 0; z < D; ++z)
      for (unsigned int y = 0; y < H; ++y)
        for (unsigned int x = 0; x < W; ++x) {
          const Kelm<float> T = G.get_tensor_at(x, y, z);
          if (!is_3d) {
            const float tx = T(0, 0) * d[0] + T(1, 0) * d[1], ty = T(0, 1) * d[0] + T(1, 1) * d[1];
            const float n = std::fmax(0.00001f, std::sqrt(tx * tx + ty * ty));
            dir(x, y, z, 0) = tx * (dl / n);
            dir(x, y, z, 1) = ty * (dl / n);
            dir(x, y, z, 2) = n;
          } else {
            const float tx = T(0, 0) * d[0] + T(1, 0) * d[1] + T(2, 0) * d[2],
                        ty = T(0, 1) * d[0] + T(1, 1) * d[1] + T(2, 1) * d[2],
                        tz = T(0, 2) * d[0] + T(1, 2) * d[1] + T(2, 2) * d[2];
            const float n = std::sqrt(tx * tx + ty * ty + tz * tz) + 0.00001f;
            dir(x, y, z, 0) = tx * (dl / n);
            dir(x, y, z, 1) = ty * (dl / n);
            dir(x, y, z, 2) = tz * (dl / n);
            dir(x, y, z, 3) = n;
          }
        }
    // Readers at (X, Y, Z): a 3-channel field reads the slice z in 2D.
    auto read = [&](const Kelm<float>& f, float X, float Y, float Z, unsigned int z, unsigned int c) {
      return is_3d ? f.linear_atXYZ_clamped(X, Y, Z, c) : f.linear_atXY_clamped(X, Y, z, c);
    };
    const unsigned int nc = is_3d ? 3 : 2;
    for (unsigned int z = 0; z < D; ++z)
      for (unsigned int y = 0; y < H; ++y)
        for (unsigned int x = 0; x < W; ++x) {
          std::vector<float> val(S, 0.0f);
          float s = 0, l = 0, P[3] = { float(x), float(y), float(z) };
          const float sigma = dir(x, y, z, nc) * r, sigma2 = 2 * sigma * sigma, length = precision * sigma;
          const float limits[3] = { float(W - 1), float(H - 1), float(D - 1) };
          auto inside = [&] {
            for (unsigned int k = 0; k < nc; ++k)
              if (!(P[k] >= 0 && P[k] <= limits[k])) return false;
            return true;
          };
          if (length > 0)
            while (l < length && inside()) {
              float step[3] = { 0, 0, 0 };
              std::vector<float> sample(S);
              if (interpolation == 0) {
                const unsigned int cx = unsigned(P[0] + 0.5f), cy = unsigned(P[1] + 0.5f),
                                   cz = is_3d ? unsigned(P[2] + 0.5f) : z;
                for (unsigned int k = 0; k < nc; ++k) step[k] = dir(cx, cy, cz, k);
                for (unsigned int c = 0; c < S; ++c) sample[c] = img(cx, cy, cz, c);
              } else {
                float h[3] = { 0, 0, 0 };
                if (interpolation > 1)
                  for (unsigned int k = 0; k < nc; ++k) h[k] = 0.5f * read(dir, P[0], P[1], P[2], z, k);
                for (unsigned int k = 0; k < nc; ++k) step[k] = read(dir, P[0] + h[0], P[1] + h[1], P[2] + h[2], z, k);
                for (unsigned int c = 0; c < S; ++c) sample[c] = read(img, P[0], P[1], P[2], z, c);
              }
              const float w = is_fast ? 1.0f : std::exp(-l * l / sigma2);
              for (unsigned int c = 0; c < S; ++c) val[c] += w * sample[c];
              s += w;
              for (unsigned int k = 0; k < nc; ++k) P[k] += step[k];
              l += dl;
            }
          for (unsigned int c = 0; c < S; ++c) acc(x, y, z, c) += s > 0 ? val[c] / s : img(x, y, z, c);
        }
  }
  Kelm<float> res(W, H, D, S);
  for (uint64 k = 0; k < res.size(); ++k) {
    const float v = acc[k] / static_cast<float>(directions.size());
    res[k] = v < m ? m : std::fmin(M, v);
  }
  return res;
}

// Iterated mode: each iteration adds trace(T.H) scaled so that its largest
// magnitude is dl; a 3-channel field applies its first slice everywhere.
Kelm<float> iterated_reference(const Kelm<float>& img, const Kelm<float>& G, unsigned int iterations, float dl) {
  Kelm<float> I(img);
  const int W = I.width, H = I.height, D = I.depth;
  auto at = [&](int x, int y, int z, unsigned int c) {
    return I(std::min(std::max(x, 0), W - 1), std::min(std::max(y, 0), H - 1), std::min(std::max(z, 0), D - 1), c);
  };
  for (unsigned int it = 0; it < iterations; ++it) {
    Kelm<float> V(I.width, I.height, I.depth, I.spectrum);
    float vmax = 0;
    for (unsigned int c = 0; c < I.spectrum; ++c)
      for (int z = 0; z < D; ++z)
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) {
            const float i = at(x, y, z, c);
            const float ixx = at(x - 1, y, z, c) + at(x + 1, y, z, c) - 2 * i;
            const float iyy = at(x, y - 1, z, c) + at(x, y + 1, z, c) - 2 * i;
            const float izz = at(x, y, z - 1, c) + at(x, y, z + 1, c) - 2 * i;
            const float ixy =
                (at(x - 1, y - 1, z, c) + at(x + 1, y + 1, z, c) - at(x - 1, y + 1, z, c) - at(x + 1, y - 1, z, c)) *
                0.25f;
            const float ixz =
                (at(x - 1, y, z - 1, c) + at(x + 1, y, z + 1, c) - at(x - 1, y, z + 1, c) - at(x + 1, y, z - 1, c)) *
                0.25f;
            const float iyz =
                (at(x, y - 1, z - 1, c) + at(x, y + 1, z + 1, c) - at(x, y - 1, z + 1, c) - at(x, y + 1, z - 1, c)) *
                0.25f;
            float v;
            if (G.spectrum == 6)
              v = G(x, y, z, 0) * ixx + 2 * G(x, y, z, 1) * ixy + 2 * G(x, y, z, 2) * ixz + G(x, y, z, 3) * iyy +
                  2 * G(x, y, z, 4) * iyz + G(x, y, z, 5) * izz;
            else
              v = G(x, y, 0, 0) * ixx + 2 * G(x, y, 0, 1) * ixy + G(x, y, 0, 2) * iyy;
            V(x, y, z, c) = v;
            if (v > vmax) vmax = v;
            else if (-v > vmax) vmax = -v;
          }
    if (vmax > 0)
      for (uint64 k = 0; k < I.size(); ++k) I[k] += V[k] * (dl / vmax);
  }
  return I;
}

// A diffusion tensor field of a random image (3 channels for depth 1, 6
// otherwise).
Kelm<float> field_of(unsigned int w, unsigned int h, unsigned int d, std::uint32_t seed) {
  Kelm<float> G = random_image(w, h, d, 1, seed, 0, 100);
  G.diffusion_tensors(0.7f, 0.6f, 0.6f, 1.1f, true);
  return G;
}

// A random positive definite field of tensors of norm about 1: diagonal
// entries in [0.3, 1), the others in [-0.15, 0.15).
Kelm<float> random_field(unsigned int w, unsigned int h, unsigned int d, unsigned int channels, std::uint32_t seed) {
  Kelm<float> G = random_image(w, h, d, channels, seed, -0.15f, 0.15f);
  const Kelm<float> diagonal = random_image(w, h, d, 3, seed + 1, 0.3f, 1);
  const unsigned int diagonals[2][3] = { { 0, 2, 0 }, { 0, 3, 5 } };
  for (unsigned int k = 0; k < (channels == 6 ? 3u : 2u); ++k) {
    const unsigned int c = diagonals[channels == 6][k];
    for (unsigned int z = 0; z < d; ++z)
      for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x) G(x, y, z, c) = diagonal(x, y, z, k);
  }
  return G;
}

Kelm<float> smoothed(const Kelm<float>& img, const Kelm<float>& G, float amplitude, float dl, float da,
                     float precision, unsigned int interpolation, bool is_fast) {
  Kelm<float> res(img);
  res.blur_anisotropic(G, amplitude, dl, da, precision, interpolation, is_fast);
  return res;
}

std::atomic<bool> test_abort_flag(false);
std::atomic<bool>* test_abort_reader() { return &test_abort_flag; }

}  // namespace

TEST(AnisotropicSmoothing, LineIntegralsAgainstReference) {
  const Kelm<float> img2 = random_image(9, 7, 1, 2, 1, 0, 50), G2 = random_field(9, 7, 1, 3, 2);
  const Kelm<float> img3 = random_image(5, 4, 3, 1, 3, 0, 50), G3 = random_field(5, 4, 3, 6, 4);
  // Diffusion tensors of the image itself, of small norm: long curves need
  // a large amplitude.
  const Kelm<float> D2 = field_of(9, 7, 1, 5);
  const struct {
    bool is_diffusion, is_3d;
    float amplitude, dl, da, precision;
    unsigned int interpolation;
    bool is_fast;
  } cases[] = {
      { false, false, 3, 0.8f, 30, 2, 0, true },    { false, false, 3, 0.8f, 30, 2, 1, true },
      { false, false, 3, 0.8f, 30, 2, 2, true },    { false, false, 3, 0.8f, 30, 2, 0, false },
      { false, false, 5, 0.5f, 50, 1.5f, 1, false }, { false, false, 5, 0.7f, 45, 2, 2, false },
      { false, false, 4, 0.8f, 360, 2, 1, true },   { false, false, 4, 0.8f, 400, 2, 1, true },
      { true, false, 400, 0.8f, 30, 2, 1, false },  { false, true, 3, 0.8f, 30, 2, 0, true },
      { false, true, 3, 0.8f, 45, 2, 1, false },    { false, true, 2, 0.6f, 60, 2, 2, true },
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(testing::Message() << (t.is_3d ? "3D" : "2D") << (t.is_diffusion ? " diffusion" : "") << " amplitude " << t.amplitude << " dl " << t.dl
                                    << " da " << t.da << " interpolation " << t.interpolation << " fast "
                                    << t.is_fast);
    const Kelm<float>& img = t.is_3d ? img3 : img2;
    const Kelm<float>& G = t.is_3d ? G3 : t.is_diffusion ? D2 : G2;
    const Kelm<float> res = smoothed(img, G, t.amplitude, t.dl, t.da, t.precision, t.interpolation, t.is_fast);
    EXPECT_TRUE(identical(res, line_reference(img, G, t.amplitude, t.dl, t.da, t.precision, t.interpolation,
                                              t.is_fast)));
    EXPECT_GT(max_difference(res, img), 0.5);
  }
  // Every interpolation code above 1 is the midpoint integration.
  EXPECT_TRUE(identical(smoothed(img2, G2, 3, 0.8f, 30, 2, 7, false), smoothed(img2, G2, 3, 0.8f, 30, 2, 2, false)));
  // A negative amplitude is a percentage of max(width, height, depth): 50% of 9.
  EXPECT_TRUE(identical(smoothed(img2, G2, -50, 0.8f, 30, 2, 1, true), smoothed(img2, G2, 4.5f, 0.8f, 30, 2, 1, true)));
}

// The nearest mode in a plane runs the curves of several pixels together:
// the same values in both forms of the vector layer, for rows that are no
// multiple of the lanes, 1 to 4 channels and more (the plain path), flat
// and Gaussian weights.
TEST(AnisotropicSmoothing, NearestCurvesOfARowTogether) {
  struct form_scope {
    explicit form_scope(bool base) { kelm::simd::base_form_only() = base; }
    ~form_scope() { kelm::simd::base_form_only() = false; }
  };
  // Rows shorter than the groups of lanes, and rows of many groups whose
  // last one ends inside a vector.
  for (const unsigned int W : { 21u, 300u }) {
    const unsigned int H = W > 100 ? 4 : 6;
    const Kelm<float> G = random_field(W, H, 1, 3, 7);
    for (const bool base : { false, true }) {
      const form_scope scope(base);
      for (const unsigned int S : { 1u, 2u, 3u, 4u, 5u })
        for (const bool is_fast : { true, false }) {
          SCOPED_TRACE(testing::Message() << W << " columns, base form " << base << ", " << S << " channels, fast "
                                          << is_fast);
          const Kelm<float> img = random_image(W, H, 1, S, 10 + S, 0, 80);
          EXPECT_TRUE(identical(smoothed(img, G, 6, 0.7f, 40, 2, 0, is_fast),
                                line_reference(img, G, 6, 0.7f, 40, 2, 0, is_fast)));
        }
    }
  }
}

TEST(AnisotropicSmoothing, IteratedStepsAgainstReference) {
  const Kelm<float> img2 = random_image(7, 5, 1, 2, 5, 0, 10), G2 = field_of(7, 5, 1, 6);
  const Kelm<float> img3 = random_image(5, 4, 3, 2, 7, 0, 10), G3 = field_of(5, 4, 3, 8);
  // A 3-channel field of a volume: the first slice's tensors serve all.
  Kelm<float> G3flat = random_image(5, 4, 3, 3, 9, 0.1f, 1);
  const struct {
    const Kelm<float>* img;
    const Kelm<float>* G;
    float amplitude, dl;
    unsigned int iterations;
  } cases[] = {
      { &img2, &G2, 1, 0.5f, 1 },     { &img2, &G2, 2.4f, 0.3f, 2 }, { &img2, &G2, 2.5f, 0.3f, 3 },
      { &img3, &G3, 1, 0.5f, 1 },     { &img3, &G3, 2, 0.2f, 2 },    { &img3, &G3flat, 1, 0.5f, 1 },
      { &img2, &G2, 0.4f, 0.5f, 0 },
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << t.img->depth << " field channels " << t.G->spectrum
                                    << " amplitude " << t.amplitude);
    for (float da : { 0.0f, -5.0f }) {
      const Kelm<float> res = smoothed(*t.img, *t.G, t.amplitude, t.dl, da, 2, 0, true);
      const Kelm<float> expected = iterated_reference(*t.img, *t.G, t.iterations, t.dl);
      EXPECT_TRUE(identical(res, expected));
      // The largest change of a step is dl.
      if (t.iterations == 1) {
        EXPECT_NEAR(max_difference(res, *t.img), t.dl, 1e-5);
      }
    }
  }
  // Time step 0: the iterations change nothing.
  EXPECT_TRUE(identical(smoothed(img2, G2, 3, 0, 0, 2, 0, true), img2));
}

TEST(AnisotropicSmoothing, ConstantImagesStayConstant) {
  const Kelm<float> flat(12, 10, 1, 3, 0.3f), deep(6, 5, 4, 1, -7.25f);
  for (const Kelm<float>* img : { &flat, &deep }) {
    for (unsigned int interpolation : { 0u, 1u, 2u, 3u })
      for (bool is_fast : { true, false }) {
        Kelm<float> res(*img);
        res.blur_anisotropic(20, 0.7f, 0.3f, 0.6f, 1.1f, 0.8f, 30, 2, interpolation, is_fast);
        EXPECT_TRUE(identical(res, *img)) << "interpolation " << interpolation << " depth " << img->depth;
      }
    Kelm<float> res(*img);
    res.blur_anisotropic(5, 0.7f, 0.3f, 0.6f, 1.1f, 0.8f, 0, 2, 0, true);
    EXPECT_TRUE(identical(res, *img)) << "iterated, depth " << img->depth;
  }
}

TEST(AnisotropicSmoothing, NoiseAlongAStraightEdgeIsReducedAndTheEdgeKept) {
  // 2D: an edge between 20 and 80 at x = 12, along the image's own
  // diffusion tensors; 3D: a plane edge at x = 4 along a field that smooths
  // in y and z only. Noise in [-8, 8) everywhere.
  for (unsigned int depth : { 1u, 6u }) {
    SCOPED_TRACE(testing::Message() << "depth " << depth);
    const unsigned int W = depth > 1 ? 8 : 24, H = depth > 1 ? 7 : 20, edge = W / 2;
    Kelm<float> img = random_image(W, H, depth, 1, 11, -8, 8);
    for (unsigned int z = 0; z < depth; ++z)
      for (unsigned int y = 0; y < H; ++y)
        for (unsigned int x = 0; x < W; ++x) img(x, y, z) += x < edge ? 20 : 80;
    Kelm<float> res(img);
    if (depth > 1) {
      Kelm<float> G(W, H, depth, 6, 0.0f);
      for (unsigned int c : { 3u, 5u })
        for (unsigned int z = 0; z < depth; ++z)
          for (unsigned int y = 0; y < H; ++y)
            for (unsigned int x = 0; x < W; ++x) G(x, y, z, c) = 1;
      res.blur_anisotropic(G, 20, 0.8f, 30, 2, 1, true);
    } else {
      res.blur_anisotropic(30, 0.2f, 0.9f, 2, 2, 0.8f, 30, 2, 1, true);
    }
    // Mean and spread of each column (over y and z) before and after.
    auto column = [&](const Kelm<float>& a, unsigned int x, double& mean) {
      double s = 0, s2 = 0;
      for (unsigned int z = 0; z < depth; ++z)
        for (unsigned int y = 0; y < H; ++y) s += a(x, y, z), s2 += double(a(x, y, z)) * a(x, y, z);
      const double n = double(H) * depth;
      mean = s / n;
      return std::sqrt(std::fmax(0.0, s2 / n - mean * mean));
    };
    double spread_before = 0, spread_after = 0, m_left = 0, m_right = 0, mean = 0;
    for (unsigned int x = 0; x < W; ++x) {
      spread_before += column(img, x, mean);
      spread_after += column(res, x, mean);
    }
    // (Curves of a volume rise in z only: its top slices are smoothed less.)
    EXPECT_LT(spread_after, spread_before * (depth > 1 ? 0.6 : 0.5));
    column(res, edge - 1, m_left);
    column(res, edge, m_right);
    EXPECT_LT(m_left, 21.5);
    EXPECT_GT(m_right, 78.5);
    float m, M = img.max_min(m), rm, rM = res.max_min(rm);
    EXPECT_GE(rm, m);
    EXPECT_LE(rM, M);
  }
}

TEST(AnisotropicSmoothing, AmplitudeZero) {
  const Kelm<float> img = random_image(10, 8, 1, 2, 21, -5, 5), G = field_of(10, 8, 1, 22);
  // Line integrals of length 0: each direction adds the pixel's own value.
  for (unsigned int interpolation : { 0u, 2u }) {
    const Kelm<float> res = smoothed(img, G, 0, 0.8f, 30, 2, interpolation, false);
    EXPECT_LT(max_difference(res, img), 1e-5);
  }
  // No iteration.
  EXPECT_TRUE(identical(smoothed(img, G, 0, 0.8f, 0, 2, 0, true), img));
}

TEST(AnisotropicSmoothing, StructureFormUsesTheImagesDiffusionTensors) {
  const Kelm<float> img = random_image(12, 10, 1, 2, 31, 0, 100);
  auto expected = [&](float alpha, float sigma, bool is_sqrt, float da, unsigned int interpolation) {
    Kelm<float> G(img);
    G.diffusion_tensors(0.8f, 0.4f, alpha, sigma, is_sqrt);
    return smoothed(img, G, 4, 0.7f, da, 2, interpolation, false);
  };
  auto structure = [&](float alpha, float sigma, float da, unsigned int interpolation) {
    Kelm<float> res(img);
    res.blur_anisotropic(4, 0.8f, 0.4f, alpha, sigma, 0.7f, da, 2, interpolation, false);
    return res;
  };
  EXPECT_TRUE(identical(structure(0.6f, 1.1f, 30, 1), expected(0.6f, 1.1f, true, 30, 1)));
  // Interpolation 3: midpoint integration along tensors without square roots.
  EXPECT_TRUE(identical(structure(0.6f, 1.1f, 30, 3), expected(0.6f, 1.1f, false, 30, 2)));
  // Percentages of max(width, height, depth) = 12.
  EXPECT_TRUE(identical(structure(-10, -25, 30, 0), expected(1.2f, 3, true, 30, 0)));
  EXPECT_TRUE(identical(structure(0.6f, 1.1f, 0, 0), expected(0.6f, 1.1f, true, 0, 0)));
}

TEST(AnisotropicSmoothing, SlicesOfAVolumeAlongA3ChannelField) {
  // Line integrals of a 3-channel field stay in their slice and follow that
  // slice's tensors: each slice is smoothed as the 2D image it is.
  const Kelm<float> img = random_image(7, 6, 2, 1, 41, 0, 20), G = random_image(7, 6, 2, 3, 42, 0.2f, 1);
  const Kelm<float> res = smoothed(img, G, 3, 0.8f, 45, 2, 1, false);
  EXPECT_TRUE(identical(res, line_reference(img, G, 3, 0.8f, 45, 2, 1, false)));
  // The value range is that of the whole volume.
  float m, M = img.max_min(m);
  for (unsigned int z = 0; z < 2; ++z) {
    const Kelm<float> slice = img.get_crop(0, 0, z, 0, 6, 5, z, 0, 0), field = G.get_crop(0, 0, z, 0, 6, 5, z, 2, 0);
    const Kelm<float> expected = smoothed(slice, field, 3, 0.8f, 45, 2, 1, false);
    for (unsigned int y = 0; y < 6; ++y)
      for (unsigned int x = 0; x < 7; ++x) {
        const float e = std::fmin(M, std::fmax(m, expected(x, y)));
        EXPECT_NEAR(res(x, y, z), e, 1e-4) << x << "," << y << "," << z;
      }
  }
}

TEST(AnisotropicSmoothing, FieldChecksAndLimits) {
  const Kelm<float> img = random_image(5, 4, 1, 1, 51);
  auto message = [&](const Kelm<float>& G) {
    Kelm<float> a(img);
    try {
      a.blur_anisotropic(G, 2, 0.8f, 30, 2, 0, true);
    } catch (const KelmArgumentException& e) {
      EXPECT_TRUE(identical(a, img));
      return std::string(e.what());
    }
    return std::string("no error");
  };
  const Kelm<float> four(5, 4, 1, 4, 1.0f), narrow(4, 4, 1, 3, 1.0f), deep(5, 4, 2, 6, 1.0f);
  EXPECT_NE(message(four).find("blur_anisotropic(): Invalid specified diffusion tensor field (5,4,1,4,0x"),
            std::string::npos)
      << message(four);
  EXPECT_NE(message(narrow).find("blur_anisotropic(): Invalid specified diffusion tensor field (4,4,1,3,"),
            std::string::npos);
  EXPECT_NE(message(deep).find("Invalid specified diffusion tensor field (5,4,2,6,"), std::string::npos);
  // A 6-channel field of a flat image is accepted (3D processing).
  EXPECT_EQ(message(Kelm<float>(5, 4, 1, 6, 0.5f)), "no error");
  // The check comes first: also for an empty image, and so for the
  // structure form of an empty image (its field is empty).
  Kelm<float> empty;
  EXPECT_THROW(empty.blur_anisotropic(Kelm<float>(), 2, 0.8f, 30, 2, 0, true), KelmArgumentException);
  EXPECT_THROW(empty.blur_anisotropic(2, 0.7f, 0.3f, 0.6f, 1.1f, 0.8f, 30, 2, 0, true), KelmArgumentException);
  // dl < 0 (both modes), and dl = 0 with line integrals, change nothing.
  const Kelm<float> G = field_of(5, 4, 1, 52);
  for (float da : { 30.0f, 0.0f })
    EXPECT_TRUE(identical(smoothed(img, G, 3, -1, da, 2, 1, true), img));
  EXPECT_TRUE(identical(smoothed(img, G, 3, 0, 30, 2, 1, true), img));
  // An angle step that is no number samples no direction: unchanged.
  EXPECT_TRUE(identical(smoothed(img, G, 3, 0.8f, std::nanf(""), 2, 1, true), img));
}

TEST(AnisotropicSmoothing, FieldSharingTheImagesValues) {
  // A 3-channel image smoothed along itself reads the field as it was.
  const Kelm<float> img = random_image(6, 5, 1, 3, 61, 0.1f, 1);
  for (float da : { 30.0f, 0.0f }) {
    Kelm<float> a(img);
    a.blur_anisotropic(a, 3, 0.5f, da, 2, 1, true);
    EXPECT_TRUE(identical(a, smoothed(img, img, 3, 0.5f, da, 2, 1, true))) << "da " << da;
  }
}

TEST(AnisotropicSmoothing, AbortLeavesTheImageUnchanged) {
  const Kelm<float> img = random_image(8, 6, 1, 2, 71), G = field_of(8, 6, 1, 72);
  kelm::set_abort_flag_reader(test_abort_reader);
  test_abort_flag = true;
  for (float da : { 30.0f, 0.0f }) {
    Kelm<float> a(img);
    EXPECT_THROW(a.blur_anisotropic(G, 3, 0.8f, da, 2, 1, true), KelmAbortException);
    EXPECT_TRUE(identical(a, img));
  }
  // dl < 0 returns before any poll.
  Kelm<float> b(img);
  EXPECT_NO_THROW(b.blur_anisotropic(G, 3, -1, 30, 2, 1, true));
  test_abort_flag = false;
  kelm::set_abort_flag_reader(nullptr);
}
