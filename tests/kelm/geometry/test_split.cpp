// Splitting into parts, blocks and runs along an axis, and at occurrences of
// a value sequence along an axis or in the flat buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kelm/core/list.h"
#include "tests/kelm/core/capture.h"

using namespace kelm_library;

namespace {

template<typename T> Kelm<T> row(std::initializer_list<T> v) {
  Kelm<T> img(static_cast<unsigned int>(v.size()), 1, 1, 1);
  unsigned int i = 0;
  for (T x : v) img[i++] = x;
  return img;
}

// Lengths of the pieces along an axis (0 x, 1 y, 2 z, 3 c).
template<typename T> std::vector<unsigned int> lengths(const KelmList<T>& list, int axis) {
  std::vector<unsigned int> res;
  for (const Kelm<T>& img : list)
    res.push_back(axis == 0 ? img.width : axis == 1 ? img.height : axis == 2 ? img.depth : img.spectrum);
  return res;
}

// First values of the pieces, for flat and row cuts.
template<typename T> std::vector<T> firsts(const KelmList<T>& list) {
  std::vector<T> res;
  for (const Kelm<T>& img : list) res.push_back(img[0]);
  return res;
}

const float qnan = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(SplitAxis, PartsAndBlocks) {
  const struct {
    unsigned int length;
    int nb;
    std::vector<unsigned int> expected;
  } cases[] = {
    { 10, 3, { 4, 3, 3 } },        { 10, 4, { 3, 2, 3, 2 } },          { 11, 3, { 4, 4, 3 } },
    { 7, 4, { 2, 2, 2, 1 } },      { 100, 7, { 15, 14, 14, 15, 14, 14, 14 } }, { 3, 3, { 1, 1, 1 } },
    { 10, -3, { 3, 3, 3, 1 } },    { 10, -5, { 5, 5 } },               { 3, -1, { 1, 1, 1 } },
    { 4, -4, { 4 } },              { 4, -9, { 4 } },                   { 5, 1, { 5 } },
  };
  for (const auto& c : cases) {
    Kelm<int> img(2, c.length, 1, 1);
    for (uint64 i = 0; i < img.size(); ++i) img[i] = static_cast<int>(i);
    const KelmList<int> parts = img.get_split('y', c.nb);
    EXPECT_EQ(lengths(parts, 1), c.expected) << c.length << " by " << c.nb;
    // The pieces cover the image in order.
    int next = 0;
    for (const Kelm<int>& p : parts) {
      EXPECT_EQ(p.width, 2u);
      EXPECT_FALSE(p.is_shared);
      for (uint64 i = 0; i < p.size(); ++i) EXPECT_EQ(p[i], next++);
    }
  }
  // One part of a shared image owns its buffer.
  float buf[4] = { 1, 2, 3, 4 };
  const Kelm<float> view(buf, 4, 1, 1, 1, true);
  const KelmList<float> whole = view.get_split('x', 1);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_NE(whole[0].data, buf);
  EXPECT_EQ(whole[0][3], 4.0f);
  // Every pixel type has the member; unsigned char along z, one per slice.
  EXPECT_EQ(Kelm<unsigned char>(1, 1, 5, 2, 0).get_split('z', -1).size(), 5u);
  EXPECT_EQ(Kelm<uint64>(3, 1, 1, 4, 0).get_split('C', 2).size(), 2u);
}

TEST(SplitAxis, ErrorsAndUnknownLetters) {
  kelm_test::Message_capture quiet(0);
  const Kelm<float> img(3, 2, 1, 1, 0.0f);
  for (char axis : { 'x', 'X' }) {
    try {
      img.get_split(axis, 4);
      FAIL();
    } catch (const KelmArgumentException& e) {
      const std::string expected = std::string(",non-shared)] Kelm<float>::get_split(): Instance cannot be split along ") +
                                   axis + "-axis into 4 blocs.";
      EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("[instance(3,2,1,1,"), 0u);
    }
  }
  EXPECT_THROW(img.get_split('w', 1), KelmArgumentException);  // length 0
  EXPECT_EQ(img.get_split('w', -2).size(), 0u);
  for (char axis : { 'x', 'w' })
    for (int nb : { -1, 0, 1, 3 }) EXPECT_EQ(Kelm<float>().get_split(axis, nb).size(), 0u);
}

TEST(SplitAxis, Runs) {
  // Any other letter: runs of the flat buffer, as columns.
  const KelmList<short> flat = Kelm<short>(row<short>({ 1, 1, 2, 2, 2, 1 })).get_split('q', 0);
  EXPECT_EQ(lengths(flat, 1), (std::vector<unsigned int>{ 2, 3, 1 }));
  EXPECT_EQ(flat[0].width, 1u);
  // Along y only the first pixel of each row decides.
  Kelm<unsigned int> img(2, 4, 1, 1);
  const unsigned int v[8] = { 5, 1, 5, 2, 6, 3, 6, 3 };
  for (int i = 0; i < 8; ++i) img[i] = v[i];
  EXPECT_EQ(lengths(img.get_split('y', 0), 1), (std::vector<unsigned int>{ 2, 2 }));
  EXPECT_EQ(lengths(Kelm<double>(3, 3, 1, 1, 1.0).get_split('x', 0), 0), (std::vector<unsigned int>{ 3 }));
  // IEEE equality: NaN forms pieces of one, 0 and -0 stay together.
  EXPECT_EQ(lengths(row<float>({ qnan, qnan, 1, 1 }).get_split('x', 0), 0), (std::vector<unsigned int>{ 1, 1, 2 }));
  EXPECT_EQ(lengths(row<float>({ 0.0f, -0.0f, 2 }).get_split('x', 0), 0), (std::vector<unsigned int>{ 2, 1 }));
}

TEST(SplitValues, Table) {
  const struct {
    std::vector<float> line, seq;
    std::vector<unsigned int> without, with;  // piece lengths
  } cases[] = {
    { { 1, 2, 1, 2, 3 }, { 1, 2 }, { 1 }, { 4, 1 } },
    { { 1, 1, 2 }, { 1, 2 }, { 1 }, { 1, 2 } },
    { { 0, 0, 0, 0, 0 }, { 0, 0 }, { 1 }, { 4, 1 } },
    { { 5, 5, 7, 5 }, { 5 }, { 1 }, { 2, 1, 1 } },
    { { 3, 4 }, { 5 }, { 2 }, { 2 } },
    { { 1, 2, 3 }, { qnan }, { 3 }, { 3 } },
    { { 0.0f, -0.0f, 9 }, { 0 }, { 1 }, { 2, 1 } },
  };
  for (const auto& c : cases) {
    Kelm<float> line(static_cast<unsigned int>(c.line.size()), 1, 1, 1);
    for (unsigned int i = 0; i < line.width; ++i) line[i] = c.line[i];
    Kelm<float> seq(1, static_cast<unsigned int>(c.seq.size()), 1, 1);  // its shape plays no part
    for (unsigned int i = 0; i < seq.height; ++i) seq[i] = c.seq[i];
    EXPECT_EQ(lengths(line.get_split(seq, 'x', false), 0), c.without);
    EXPECT_EQ(lengths(line.get_split(seq, 'X', true), 0), c.with);
    // The flat buffer cuts the same places, into columns.
    EXPECT_EQ(lengths(line.get_split(seq, 0, true), 1), c.with);
  }
  // 5,5,7,5 without keeping: only [2,3).
  EXPECT_EQ(firsts(row<float>({ 5, 5, 7, 5 }).get_split(row<float>({ 5 }), 'x', false)), (std::vector<float>{ 7 }));
}

TEST(SplitValues, TextsAxesAndShapes) {
  // "a b" with its terminating zero, cut at the space.
  const Kelm<char> txt("a b", 4, 1, 1, 1, false);
  const Kelm<char> space(" ", 1, 1, 1, 1, false);
  const KelmList<char> words = txt.get_split(space, 0, false);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].height, 1u);
  EXPECT_EQ(words[1].height, 2u);
  EXPECT_EQ(words[1][0], 'b');
  EXPECT_EQ(words[1][1], 0);
  const KelmList<char> kept = txt.get_split(space, 'q', true);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[1][0], ' ');
  // A float image cut by char values: +0 and -0 both match.
  const KelmList<float> names = row<float>({ 1, 0.0f, 2, -0.0f, 3 }).get_split(Kelm<char>(1, 1, 1, 1, 0), 0, false);
  EXPECT_EQ(firsts(names), (std::vector<float>{ 1, 2, 3 }));
  // Without a separator: one piece, a column in flat mode, the image along an axis.
  const Kelm<float> img(4, 3, 1, 1, 8.0f);
  const KelmList<float> one = img.get_split(row<float>({ 1 }), 0, true);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].height, 12u);
  EXPECT_EQ(one[0].width, 1u);
  EXPECT_EQ(img.get_split(row<float>({ 1 }), 'y', true)[0].height, 3u);
  // Only row 0 decides along x; the separator slab keeps every row.
  Kelm<float> two(4, 2, 1, 1, 0.0f);
  two(2, 0) = 9;
  const KelmList<float> cut = two.get_split(row<float>({ 9 }), 'x', true);
  EXPECT_EQ(lengths(cut, 0), (std::vector<unsigned int>{ 2, 1, 1 }));
  EXPECT_EQ(cut[1].height, 2u);
  EXPECT_EQ(two.get_split(row<float>({ 9 }), 'Y', true).size(), 1u);
  // Empty image: empty list, whatever the sequence.
  EXPECT_EQ(Kelm<float>().get_split(Kelm<float>(), 'x', true).size(), 0u);
}

TEST(SplitValues, EmptySequenceGivesTheWholeImage) {
  const Kelm<char> txt("ab", 3, 1, 1, 1, false);
  const KelmList<char> flat = txt.get_split(Kelm<char>(), 0, true);
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_EQ(flat[0].width, 3u);
  EXPECT_STREQ(flat[0].data, "ab");
  Kelm<float> img(2, 2, 1, 1, 0.0f);
  const Kelm<float> view(img, true);
  const KelmList<float> whole = view.get_split(Kelm<float>(), 'x', false);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_FALSE(whole[0].is_shared);
  EXPECT_NE(whole[0].data, img.data);
  EXPECT_EQ(whole[0].height, 2u);
}
