// Slot memory: constant slots and their cache, vector slots, growth, the
// shrink after compiling and the reserved slots.
#include <cmath>
#include <string>

#include "helpers.h"

using namespace kelm_test;
using kelm_library::KelmList;

TEST(MathMemory, ConstantSlots) {
  Reopened r;
  const double nan = std::nan("");
  const struct { double value; unsigned int slot; } fixed[] = {
    {0, 0}, {-0.0, 0}, {3, 3}, {10, 10}, {-1, 11}, {-5, 15}, {0.5, 16}, {nan, 29},
  };
  for (const auto& f : fixed) EXPECT_EQ(r->constant_slot(f.value), f.slot) << f.value;
  EXPECT_EQ(r->first_free_slot, 34u);
  // Other values take cache slots from 34 on, one per distinct value.
  const unsigned int a = r->constant_slot(-6), b = r->constant_slot(11), c = r->constant_slot(2.5),
                     d = r->constant_slot(INFINITY);
  EXPECT_EQ(a, 34u); EXPECT_EQ(b, 35u); EXPECT_EQ(c, 36u); EXPECT_EQ(d, 37u);
  EXPECT_EQ(r->slot_types.data[c], 1);
  EXPECT_EQ(r->slot_values.data[c], 2.5);
  // Repeats, in any order of arrival, find their slot; the cache stays sorted.
  const double more[] = {7.25, -100, 1e300, 3.5, -6, 11, 2.5, -INFINITY, 0.125};
  for (const double v : more) r->constant_slot(v);
  EXPECT_EQ(r->constant_slot(-6), a);
  EXPECT_EQ(r->constant_slot(11), b);
  EXPECT_EQ(r->constant_slot(2.5), c);
  EXPECT_EQ(r->constant_slot(INFINITY), d);
  for (unsigned int k = 1; k < r->constant_count; ++k)
    EXPECT_LT(r->constant_values.data[k - 1], r->constant_values.data[k]);
  EXPECT_EQ(r->constant_count, 10u);
}

TEST(MathMemory, CacheHoldsAtMost1024Constants) {
  // Through the language: a sequence of 1024 distinct constants, then the
  // 1025th and a repeat of the first; each statement's slot is its value's.
  std::string text;
  for (int k = 0; k < 1024; ++k) text += std::to_string(100 + k) + ".5;";
  Kelm<float> img;
  const std::string first_again = text + "100.5";
  mparser mp(first_again.c_str(), "eval", img, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(mp.result - mp.slot_values.data, 34 + 1024);  // not the cached slot 34
  EXPECT_EQ(*mp.result, 100.5);
  // Within the cache, a repeat finds its slot.
  std::string small;
  for (int k = 0; k < 20; ++k) small += std::to_string(100 + k) + ".5;";
  small += "105.5";
  mparser mp2(small.c_str(), "eval", img, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(mp2.result - mp2.slot_values.data, 34 + 5);
  // Beyond the cache every constant takes a new slot.
  Reopened r;
  for (int k = 0; k < 1024; ++k) r->constant_slot(1000.5 + k);
  EXPECT_EQ(r->constant_count, 1024u);
  const unsigned int s1 = r->constant_slot(99999.5), s2 = r->constant_slot(99999.5), s3 = r->constant_slot(1000.5);
  EXPECT_EQ(s1, 34u + 1024);
  EXPECT_EQ(s2, 34u + 1025);
  EXPECT_EQ(s3, 34u + 1026);
}

TEST(MathMemory, VectorSlotsAndGrowth) {
  Reopened r;
  const unsigned int p = r->new_vector_slot(3);
  EXPECT_EQ(p, 34u);
  EXPECT_EQ(r->slot_types.data[p], 4);
  EXPECT_TRUE(std::isnan(r->slot_values.data[p]));
  EXPECT_EQ(r->first_free_slot, 38u);
  EXPECT_EQ(r->size_of(p), 3u);
  EXPECT_EQ(r->new_scalar_slot(), 38u);
  const unsigned int z = r->new_vector_slot(2, 0.0);
  EXPECT_EQ(r->slot_values.data[z + 1], 0.0);
  EXPECT_EQ(r->slot_values.data[z + 2], 0.0);
  // Doubling when full; a large vector grows the memory to 2 x capacity + N.
  const unsigned int cap = r->slot_values.width;
  while (r->first_free_slot < cap) r->new_scalar_slot();
  r->slot_values.data[40] = 12.5;
  r->new_scalar_slot();
  EXPECT_EQ(r->slot_values.width, 2 * cap);
  EXPECT_EQ(r->slot_types.width, 2 * cap);
  EXPECT_EQ(r->slot_values.data[40], 12.5);
  EXPECT_EQ(r->slot_values.data[2 * cap - 1], 0.0);
  const unsigned int big = r->new_vector_slot(1000);
  EXPECT_EQ(r->slot_values.width, 2 * (2 * cap) + 1000);
  EXPECT_EQ(r->slot_types.data[big], 1001);
}

TEST(MathMemory, ShrinkAfterCompiling) {
  const struct { unsigned int capacity, used, expected; } cases[] = {
    {300, 100, 100}, {300, 151, 300}, {300, 150, 150}, {200, 34, 200}, {256, 128, 128},
  };
  for (const auto& c : cases) {
    Reopened r;
    r->slot_values.resize(static_cast<int>(c.capacity), 1, 1, 1, 0, 0);
    r->slot_values.data[c.used - 1] = 7;
    r->first_free_slot = c.used;
    r->shrink_memory();
    EXPECT_EQ(r->slot_values.width, c.expected) << c.capacity << "/" << c.used;
    EXPECT_EQ(r->slot_values.data[c.used - 1], 7.0);
  }
}

TEST(MathMemory, ReservedSlotsDescribeTheInputImage) {
  Kelm<float> img(640, 480, 2, 3, 0.0f);
  KelmList<float> list(5);
  mparser mp("0", "eval", img, nullptr, &list, nullptr, false);
  const double* m = mp.slot_values.data;
  for (unsigned int k = 0; k <= 10; ++k) EXPECT_EQ(m[k], k);
  for (unsigned int k = 1; k <= 5; ++k) EXPECT_EQ(m[10 + k], -static_cast<double>(k));
  EXPECT_EQ(m[16], 0.5);
  EXPECT_EQ(m[18], 640); EXPECT_EQ(m[19], 480); EXPECT_EQ(m[20], 2); EXPECT_EQ(m[21], 3); EXPECT_EQ(m[22], 0);
  EXPECT_EQ(m[23], 640.0 * 480); EXPECT_EQ(m[24], 640.0 * 480 * 2); EXPECT_EQ(m[25], 640.0 * 480 * 2 * 3);
  EXPECT_EQ(m[26], 5);
  EXPECT_EQ(m[27], 2.718281828459045);
  EXPECT_EQ(m[28], 3.141592653589793);
  EXPECT_TRUE(std::isnan(m[29]));
  // The names of the reserved slots.
  const struct { const char* name; double value; } names[] = {
    {"w", 640}, {"h", 480}, {"d", 2}, {"s", 3}, {"r", 0}, {"wh", 640.0 * 480}, {"whd", 640.0 * 480 * 2},
    {"whds", 640.0 * 480 * 6}, {"l", 0}, {"e", 2.718281828459045}, {"pi", 3.141592653589793},
    {"x", 1}, {"y", 2}, {"z", 3}, {"c", 4},
  };
  for (const auto& n : names) EXPECT_EQ(ev(n.name, 1, 2, 3, 4, img), n.value) << n.name;
  const Kelm<float> view(img, true);
  EXPECT_EQ(ev("r+0", 0, 0, 0, 0, view), 1);
}
