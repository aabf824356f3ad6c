// The blending of inpainted patches against digests of its results
// recorded before it was cut into its steps: random pictures of 1 to 4
// channels with random copy records of several patch sizes, blending
// windows, scale counts, thresholds (a constant seam map among them),
// decays, inner and outer blending, boxes at the image's edges; and whole
// inpaintings through Kelm<float>::inpaint_patch with blending. The hand
// worked rows of test_patch_blend.cpp say what the values are; these say
// that none changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kelm/analysis/inpaint_patch.h"
#include "kelm/core/image.h"
#include "tests/kelm/vector_forms.h"

using namespace kelm_library;
using kelm::inpaint_patch_detail::blend_patches;
using vector_forms_test::digest;

namespace {

// A w x h picture of s channels with a masked box (x0, y0)-(x1, y1) and
// random records of patches copied into it.
struct Scene {
  Kelm<float> img;
  std::vector<unsigned char> masked;
  Kelm<unsigned int> records;
  unsigned int bx, by, bw, bh;
  Scene(unsigned int w, unsigned int h, unsigned int s, unsigned int x0, unsigned int y0, unsigned int x1,
        unsigned int y1, unsigned int nb_records, unsigned int seed)
      : img(w, h, 1, s), masked(static_cast<std::size_t>(w) * h, 0), records(4, nb_records, 1, 1) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(0, 255);
    for (std::uint64_t k = 0; k < img.size(); ++k) img[k] = u(gen);
    for (unsigned int y = y0; y <= y1; ++y)
      for (unsigned int x = x0; x <= x1; ++x) masked[x + w * y] = 1;
    for (unsigned int r = 0; r < nb_records; ++r) {
      records(0, r) = gen() % w;
      records(1, r) = gen() % h;
      records(2, r) = x0 + gen() % (x1 - x0 + 1);
      records(3, r) = y0 + gen() % (y1 - y0 + 1);
    }
    // The work box: the masked box widened by 2, inside the image.
    bx = x0 >= 2 ? x0 - 2 : 0;
    by = y0 >= 2 ? y0 - 2 : 0;
    bw = std::min(w - 1, x1 + 2) - bx + 1;
    bh = std::min(h - 1, y1 + 2) - by + 1;
  }
};

struct Setting {
  unsigned int patch_size, blend_size, blend_scales;
  float threshold, decay;
};
const Setting settings[] = { { 3, 5, 4, 0, 0.2f },       { 5, 9, 10, 0.3f, 0.05f }, { 1, 3, 1, 1, 0.1f },
                             { 4, 12, 3, 0.6f, 2 },       { 7, 2, 5, 0.1f, 0 },      { 3, 21, 2, 0.45f, 0.5f } };

void blends(digest& d, const Scene& s) {
  for (const Setting& t : settings)
    for (const bool is_outer : { false, true }) {
      Kelm<float> res(s.img, false);
      blend_patches(res, s.masked.data(), s.bx, s.by, s.bw, s.bh, t.patch_size, s.records, s.records.height,
                    t.blend_size, t.threshold, t.decay, t.blend_scales, is_outer);
      d.add(res);
    }
}

// A picture of stripes and noise with a hole, inpainted with blending.
void inpaintings(digest& d, unsigned int s) {
  Kelm<float> img(40, 32, 1, s), mask(40, 32, 1, 1, 0.0f);
  std::mt19937 gen(s);
  std::uniform_real_distribution<float> u(0, 40);
  for (unsigned int c = 0; c < s; ++c)
    for (unsigned int y = 0; y < 32; ++y)
      for (unsigned int x = 0; x < 40; ++x)
        img(x, y, 0, c) = static_cast<float>(((x + 2 * y + 5 * c) / 4) % 3 * 80) + u(gen);
  for (unsigned int y = 10; y < 21; ++y)
    for (unsigned int x = 13; x < 27; ++x) mask(x, y) = 1;
  for (const Setting& t : settings)
    for (const bool is_outer : { false, true }) {
      Kelm<float> res(img, false);
      res.inpaint_patch(mask, t.patch_size + 2, 11, 0.1f, 1, t.blend_size, t.threshold, t.decay, t.blend_scales,
                        is_outer);
      d.add(res);
    }
}

}  // namespace

TEST(PatchBlendDigests, EveryScaleSettingAndBox) {
  const struct {
    const char* name;
    unsigned int w, h, s, x0, y0, x1, y1, nb_records;
    std::uint64_t expected;
  } scenes[] = {
    { "grey, inside", 30, 24, 1, 10, 8, 18, 14, 40, 0xd7f8c2c728251b30ULL },
    { "RGB, inside", 30, 24, 3, 8, 6, 20, 17, 60, 0xd5ee7de487f6a315ULL },
    { "two channels, at the top left", 25, 20, 2, 0, 0, 6, 5, 25, 0x921824f7554ed94cULL },
    { "RGBA, at the bottom right", 26, 21, 4, 18, 14, 25, 20, 30, 0xbb30914c6bf7fa9aULL },
    { "one row", 40, 1, 3, 15, 0, 22, 0, 12, 0x487fc758c7b43adULL },
    { "one pixel", 9, 9, 1, 4, 4, 4, 4, 1, 0xeb42b0d743708f34ULL },
  };
  std::vector<vector_forms_test::recorded_case> table;
  for (const auto& c : scenes) {
    const Scene s(c.w, c.h, c.s, c.x0, c.y0, c.x1, c.y1, c.nb_records, c.w * 31 + c.s);
    table.push_back({ c.name, c.expected, [s](digest& d) { blends(d, s); } });
  }
  table.push_back({ "inpainted, grey", 0x62ee0ddb2adb49faULL, [](digest& d) { inpaintings(d, 1); } });
  table.push_back({ "inpainted, RGB", 0xced5ec58c20cf0f7ULL, [](digest& d) { inpaintings(d, 3); } });
  vector_forms_test::check_recorded(table);
}
