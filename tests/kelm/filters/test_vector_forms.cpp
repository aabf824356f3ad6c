// The vector kernels of the line filters, the correlation, the kernel
// morphology and the patch averaging, in each processor form, against
// digests of the results of the kernels as they were before the vector code
// moved to the library's vector layer. The images hold signed zeros,
// subnormals, the ends of the float range, infinities and NaN (several
// payloads), and sizes that leave partial vectors and groups.
#include <gtest/gtest.h>

#include "kelm/core/image.h"
#include "tests/kelm/vector_forms.h"

using namespace kelm_library;
using vector_forms_test::digest;
using vector_forms_test::fixture;

namespace {

// Odd sizes along every axis: lines along x in partial transposed groups,
// along y, z and c in wide groups with a remainder.
Kelm<float> lines_image(std::uint32_t seed) { return fixture<float>(37, 23, 5, 3, seed); }
Kelm<float> wide_image(std::uint32_t seed) { return fixture<float>(301, 9, 2, 2, seed); }

void box_cases(digest& d) {
  for (const Kelm<float>& src : { lines_image(1), wide_image(2) })
    for (const char axis : { 'x', 'y', 'z', 'c' })
      for (const float size : { 2.5f, 7.0f })
        for (const int order : { 0, 1, 2 })
          for (const bool bc : { false, true }) {
            Kelm<float> img(src);
            img.boxfilter(size, order, axis, bc, order ? 1 : 2);
            d.add(img);
          }
}

void correlation_cases(digest& d) {
  const Kelm<float> src = fixture<float>(41, 19, 1, 2, 3), deep = fixture<float>(13, 11, 6, 1, 4);
  const Kelm<float> k3 = fixture<float>(3, 3, 1, 1, 5, -1, 1, 0, 0), k5 = fixture<float>(5, 4, 1, 2, 6, -1, 1, 0, 0),
                    k333 = fixture<float>(3, 3, 3, 1, 7, -1, 1, 0, 0);
  for (const bool bc : { false, true })
    for (const bool normalized : { false, true }) {
      d.add(src.get_correlate(k3, bc, normalized));
      d.add(src.get_convolve(k5, bc, normalized));
      d.add(deep.get_correlate(k333, bc, normalized));
    }
}

void morphology_box_cases(digest& d) {
  for (const Kelm<float>& src : { lines_image(8), wide_image(9) }) {
    Kelm<float> a(src), b(src);
    a.dilate(5, 3, 2);
    b.erode(4, 6, 3);
    d.add(a);
    d.add(b);
  }
}

void recursive_cases(digest& d) {
  for (const Kelm<float>& src : { lines_image(10), wide_image(11) })
    for (const char axis : { 'x', 'y', 'z', 'c' })
      for (const bool bc : { false, true }) {
        for (unsigned int order = 0; order <= 2; ++order) {
          Kelm<float> img(src);
          img.deriche(1.5f, order, axis, bc);
          d.add(img);
        }
        for (unsigned int order = 0; order <= 3; ++order) {
          Kelm<float> img(src);
          img.vanvliet(2.5f, order, axis, bc);
          d.add(img);
        }
      }
}

void morphology_kernel_cases(digest& d) {
  const Kelm<float> src = fixture<float>(43, 17, 1, 2, 12), deep = fixture<float>(12, 10, 5, 1, 13);
  Kelm<float> binary = fixture<float>(5, 3, 1, 1, 14, -1, 1, 0, 0), real = fixture<float>(4, 5, 1, 2, 15, -2, 2, 0, 0),
              cube = fixture<float>(3, 3, 3, 1, 16, -1, 1, 0, 0);
  for (float& v : binary) v = v > 0 ? 1.0f : 0.0f;
  for (const bool bc : { false, true }) {
    d.add(src.get_dilate(binary, bc, false));
    d.add(src.get_erode(binary, bc, false));
    d.add(src.get_dilate(real, bc, true));
    d.add(src.get_erode(real, bc, true));
    d.add(deep.get_dilate(cube, bc, true));
    d.add(deep.get_erode(cube, bc, false));
  }
}

void patch_cases(digest& d) {
  // Finite values only: one NaN would spread over every window it meets.
  const Kelm<float> flat = fixture<float>(30, 20, 1, 2, 17, 0, 50, 13, 0),
                    deep = fixture<float>(14, 12, 6, 1, 18, 0, 50, 13, 0);
  for (const bool fast : { false, true }) {
    d.add(flat.get_blur_patch(4, 10, 3, 5, 0, fast));
    d.add(flat.get_blur_patch(3, 15, 10, 4, 0, fast));  // the double-precision form
    d.add(deep.get_blur_patch(3, 12, 2, 4, 0, fast));
    d.add(deep.get_blur_patch(3, 12, 4, 3, 0, fast));
  }
}

}  // namespace

TEST(FilterVectorForms, ResultsMatchTheRecordedDigests) {
  vector_forms_test::check_recorded({
      { "box filter", 0x8d8b2b29730a213cULL, box_cases },
      { "correlation", 0x231345eb8eac2a90ULL, correlation_cases },
      { "box morphology", 0x236e0b5bd72c5f95ULL, morphology_box_cases },
      { "recursive filters", 0x324e723081c0d08fULL, recursive_cases },
      { "kernel morphology", 0xd277a5bbade97238ULL, morphology_kernel_cases },
      { "patch averaging", 0x7403da4fd4da48deULL, patch_cases },
  });
}
