// Discarding values of float images: neighbouring duplicates and value
// sequences, along an axis (whole slabs, compared by their first values) or
// in the flat buffer (a column), in place and along axes texts.
#include "resize_test_helpers.h"

using namespace kelm_library;
using namespace resize_test;

namespace {
Kelm<float> column(const std::vector<double>& v) { return line<float>(v, 'y'); }
}  // namespace

TEST(Discard, NeighbouringDuplicates) {
  EXPECT_EQ(values(line<float>({1, 1, 2, 2, 2, 1}).get_discard('x')), (std::vector<double>{1, 2, 1}));
  EXPECT_EQ(values(line<float>({1, 1, 2, 2, 2, 1}).get_discard('X')), (std::vector<double>{1, 2, 1}));
  const Kelm<float> flat = image<float>({1, 1, 1, 2}, 2, 2).get_discard('\0');
  expect_sizes(flat, 1, 2, 1, 1);
  EXPECT_EQ(values(flat), (std::vector<double>{1, 2}));
  // Rows compared by their first values only.
  const Kelm<float> rows = image<float>({5, 1, 5, 2, 6, 3}, 2, 3).get_discard('y');
  expect_sizes(rows, 2, 2, 1, 1);
  EXPECT_EQ(values(rows), (std::vector<double>{5, 1, 6, 3}));
  // A first value of 0 is kept; zeros reduce to one element or slab.
  EXPECT_EQ(values(Kelm<float>(4, 1, 1, 1, 0.0f).get_discard('q')), (std::vector<double>{0}));
  const Kelm<float> zc = Kelm<float>(2, 2, 1, 3, 0.0f).get_discard('c');
  expect_sizes(zc, 2, 2, 1, 1);
  // NaN equals nothing.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(line<float>({nan, nan, nan}).get_discard('x').width, 3u);
  EXPECT_TRUE(Kelm<float>().get_discard('x').is_empty());
  // Along z, the slabs travel whole.
  Kelm<float> vol(1, 2, 3, 1);
  const float zv[6] = { 1, 9, 1, 8, 2, 7 };
  for (int k = 0; k < 6; ++k) vol[k] = zv[k];
  const Kelm<float> vz = vol.get_discard('z');
  expect_sizes(vz, 1, 2, 2, 1);
  EXPECT_EQ(values(vz), (std::vector<double>{1, 9, 2, 7}));
}

TEST(Discard, ValueSequences) {
  const Kelm<float> v12 = line<float>({1, 2});
  struct { std::vector<double> src; std::vector<double> want; } flat[] = {
    {{1, 2, 3, 1, 2}, {3}},
    {{1, 1, 2}, {1}},
    {{3, 1}, {3, 1}},
    {{1, 2, 1, 2}, {}},
  };
  for (const auto& k : flat) {
    const Kelm<float> r = line<float>(k.src).get_discard(v12, '\0');
    EXPECT_EQ(values(r), k.want);
    if (!k.want.empty()) expect_sizes(r, 1, static_cast<unsigned int>(k.want.size()), 1, 1);
    else EXPECT_TRUE(r.is_empty());
  }
  // A partial match that breaks is tried again from its next position, so
  // 1, 1, 2 is found in 1, 1, 1, 2.
  EXPECT_EQ(values(column({1, 1, 1, 2}).get_discard(line<float>({1, 1, 2}), 'y')), (std::vector<double>{1}));
  EXPECT_EQ(values(column({1, 1, 1, 1, 2, 5}).get_discard(line<float>({1, 1, 2}), 'y')),
            (std::vector<double>{1, 1, 5}));
  EXPECT_TRUE(line<float>({2, 2, 2}).get_discard(line<float>({2}), 'x').is_empty());
  // Along c: a partial occurrence in the last two channels stays whole.
  Kelm<float> ch(2, 1, 1, 5);
  const float cv[10] = { 1, 10, 2, 20, 3, 30, 1, 40, 9, 50 };
  for (int k = 0; k < 10; ++k) ch[k] = cv[k];
  const Kelm<float> rc = ch.get_discard(line<float>({1, 2}), 'c');
  expect_sizes(rc, 2, 1, 1, 3);
  EXPECT_EQ(values(rc), (std::vector<double>{3, 30, 1, 40, 9, 50}));
  // A longer sequence removes nothing; NaN never matches; no buffer: a copy.
  EXPECT_EQ(values(line<float>({1, 2}).get_discard(line<float>({1, 2, 3}), 'x')), (std::vector<double>{1, 2}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(line<float>({nan, 1}).get_discard(line<float>({nan}), 'x').width, 2u);
  const Kelm<float> src = image<float>({1, 2, 3, 4}, 2, 2);
  const Kelm<float> copy = src.get_discard(Kelm<float>(), 'x');
  expect_sizes(copy, 2, 2, 1, 1);
  EXPECT_NE(copy.data, src.data);
  EXPECT_TRUE(Kelm<float>().get_discard(v12, 'x').is_empty());
  // -0 equals 0.
  EXPECT_EQ(values(line<float>({-0.0, 5}).get_discard(line<float>({0}), 'x')), (std::vector<double>{5}));
}

TEST(Discard, InPlaceAndAxesTexts) {
  kelm::Exception_mode_scope quiet(0);
  Kelm<float> img = line<float>({1, 1, 2});
  EXPECT_EQ(&img.discard('x'), &img);
  EXPECT_EQ(values(img), (std::vector<double>{1, 2}));
  Kelm<float> keep = line<float>({1, 2});
  const float* const b = keep.data;
  keep.discard(Kelm<float>(), 'x');
  EXPECT_EQ(keep.data, b);
  Kelm<float> empty;
  empty.discard(line<float>({1}), 'x');
  EXPECT_TRUE(empty.is_empty());
  // A shared image keeps its values when the count would change, and is
  // emptied (its owner untouched) when nothing is left.
  float buf[3] = { 4, 4, 5 };
  Kelm<float> shared(buf, 3, 1, 1, 1, true);
  EXPECT_THROW(shared.discard('x'), KelmArgumentException);
  EXPECT_EQ(shared.width, 3u);
  Kelm<float> all(buf, 2, 1, 1, 1, true);
  all.discard(line<float>({4}), 'x');
  EXPECT_TRUE(all.is_empty());
  EXPECT_FALSE(all.is_shared);
  EXPECT_EQ(buf[0], 4.0f);
  // Axes texts: letter by letter; another character works on the flat buffer.
  const Kelm<float> grid = image<float>({1, 1, 2, 1, 1, 2, 3, 3, 4}, 3, 3);
  const Kelm<float> xy = grid.get_discard("xy");
  expect_sizes(xy, 2, 2, 1, 1);
  EXPECT_EQ(values(xy), (std::vector<double>{1, 2, 3, 4}));
  const Kelm<float> yq = grid.get_discard("yq");
  expect_sizes(yq, 1, 4, 1, 1);
  EXPECT_EQ(values(yq), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(values(grid.get_discard("")), values(grid));
  const Kelm<float> seq = column({1, 2, 7, 1, 2, 1, 2, 8});
  EXPECT_EQ(values(seq.get_discard(line<float>({1, 2}), "yy")), (std::vector<double>{7, 8}));
  EXPECT_EQ(values(seq.get_discard(Kelm<float>(), "y")), values(seq));
  EXPECT_TRUE(Kelm<float>().get_discard(line<float>({1}), "x").is_empty());
}
