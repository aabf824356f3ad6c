// Image lists: capacity rules, insertion and removal, whole-list copies,
// moves and conversions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"
#include "kelm/core/list.h"

using namespace kelm_library;
using kelm_test::Message_capture;

namespace {
// Exercises the list container through what can be observed from outside: width, allocated_width,
// the address of the record array and the pixel buffer address of its items. Comparing buffer
// addresses before and after a call tells a moved record from a copied image, and a view from an
// owner. The helpers build lists whose single pixel is the item's position, so the order left by
// an operation reads as a plain vector of numbers. Refused requests are caught and their message
// compared, with pointers formatted from the live objects.
Kelm<float> value_image(float v, unsigned n = 2) { return Kelm<float>(n, 1, 1, 1, v); }

// A list of n single-value images 0, 1, 2, ...
KelmList<float> numbered(unsigned n) {
  KelmList<float> list;
  for (unsigned i = 0; i < n; ++i) list.insert(value_image(static_cast<float>(i), 1));
  return list;
}
std::vector<float> firsts(const KelmList<float>& list) {
  std::vector<float> v;
  // An empty item has a null buffer, so it is reported as -1 instead of being read.
  for (const Kelm<float>& img : list) v.push_back(img.data ? img[0] : -1.0f);
  return v;
}
}  // namespace

TEST(List, AssignCapacity) {
  KelmList<float> list;
  list.assign(1);
  EXPECT_EQ(list.allocated_width, 16u);
  // Capacities are powers of two with a floor of 16 here: 1 item gives 16, and 17 no longer fit
  // and give 32.
  list.assign(17);
  EXPECT_EQ(list.allocated_width, 32u);
  list.assign(0);
  EXPECT_EQ(list.width, 0u);
  EXPECT_EQ(list.allocated_width, 0u);
  EXPECT_EQ(list.data, nullptr);

  list.assign(64);
  Kelm<float>* const array = list.data;
  list.assign(16);
  EXPECT_EQ(list.data, array);  // 64 <= 4 * 16
  // 64 > 4 * 15, so the array is replaced by one of the smallest size, 16.
  list.assign(15);
  EXPECT_EQ(list.allocated_width, 16u);

  // Kept array keeps the images; a replaced one releases them all.
  KelmList<float> ten = numbered(10);
  float* const buf3 = ten[3].data;
  ten.assign(4);
  // 16 <= 4 * 4, so the array stays and item 3 still has the buffer it had before the call.
  EXPECT_EQ(ten.allocated_width, 16u);
  EXPECT_EQ(ten[3].data, buf3);
  ten.assign(3);  // 16 > 4 * 3: a fresh array of empty images
  EXPECT_TRUE(ten[0].is_empty());
}

// Pixel buffers must survive both growth of the array and shifting of its records: only the
// records move, so addresses taken earlier stay valid.
TEST(List, InsertionGrowsByDoublingAndKeepsBuffers) {
  KelmList<float> list;
  std::vector<float*> buffers;
  for (unsigned i = 0; i < 16; ++i) {
    list.insert(value_image(static_cast<float>(i)));
    buffers.push_back(list[i].data);
  }
  EXPECT_EQ(list.allocated_width, 16u);
  // The array is full at 16, so the seventeenth insertion doubles it.
  list.insert(value_image(16));
  EXPECT_EQ(list.allocated_width, 32u);
  for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(list[i].data, buffers[i]);

  list.insert(value_image(-1), 0);
  EXPECT_EQ(list[1].data, buffers[0]);
  EXPECT_EQ(list[0][0], -1.0f);
  // A position equal to the width is valid and appends, as end_position does. The width is then 17
  // + 1 + 1 + 1 = 20.
  list.insert(value_image(-2), list.width);
  list.insert(value_image(-3), KelmList<float>::end_position);
  EXPECT_EQ(list.width, 20u);
  EXPECT_EQ(list[19][0], -3.0f);
}

TEST(List, InsertionRefusals) {
  Message_capture cap(0);
  KelmList<float> list = numbered(2);
  const Kelm<float> img = value_image(1);
  try {
    // With 2 items the last valid position is 2; 3 is refused and the list keeps its width.
    list.insert(img, 3);
    FAIL();
  } catch (const KelmArgumentException& e) {
    char expected[256];
    std::snprintf(expected, sizeof(expected),
                  "[instance(2,16,%p)] KelmList<float>::insert(): Invalid insertion request of specified image "
                  "(2,1,1,1,%p) at position 3.",
                  static_cast<void*>(list.data), static_cast<void*>(img.data));
    EXPECT_STREQ(e.what(), expected);
  }
  EXPECT_EQ(list.width, 2u);

  const Kelm<unsigned char> bytes(1, 1, 1, 1, 200);
  // A copying insert converts the pixel type, which a shared one cannot do, since a view needs
  // pixels of the list's own type.
  list.insert(bytes, 1);
  EXPECT_EQ(list[1][0], 200.0f);
  try {
    // The type mismatch is refused even though the image is empty; an empty image of the list's
    // own type is accepted as shared.
    list.insert(Kelm<unsigned char>(), 0, true);
    FAIL();
  } catch (const KelmArgumentException& e) {
    char expected[256];
    std::snprintf(expected, sizeof(expected),
                  "[instance(3,16,%p)] KelmList<float>::insert(): Invalid insertion request of specified shared "
                  "image Kelm<unsigned char>(0,0,0,0,%p) at position 0 (pixel types are different).",
                  static_cast<void*>(list.data), static_cast<void*>(nullptr));
    EXPECT_STREQ(e.what(), expected);
  }
  // The position is checked before the sharing.
  try {
    list.insert(bytes, 9, true);
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("at position 9."), std::string::npos);
  }
}

TEST(List, SharedAndSelfAliasingInserts) {
  KelmList<float> list = numbered(5);
  // A copy of item 3 inserted in front: taken as it was before records moved.
  list.insert(list[3], 0);
  EXPECT_EQ(firsts(list), (std::vector<float>{3, 0, 1, 2, 3, 4}));
  EXPECT_NE(list[0].data, list[4].data);

  // Shared insert of an item: a view on the item's buffer.
  list.insert(list[2], 0, true);
  EXPECT_TRUE(list[0].is_shared);
  EXPECT_EQ(list[0].data, list[3].data);
  // Shared insert of an image without buffer gives an empty, non-shared item.
  list.insert(Kelm<float>(), 0, true);
  EXPECT_FALSE(list[0].is_shared);
  EXPECT_TRUE(list[0].is_empty());

  // Growth of the array while inserting its own last item.
  KelmList<float> full = numbered(16);
  // The argument lives in the array that growth replaces, so its content must be taken before that
  // array is released.
  full.insert(full[15]);
  EXPECT_EQ(full[16][0], 15.0f);

  // A list inserted into itself: copies, or views of the original buffers.
  KelmList<float> ab = numbered(2);
  float* const a = ab[0].data;
  // The source gets longer while it is being read, so just the two original items may be inserted.
  // Those end up at positions 2 and 3 with their buffers, and the copies in front get new ones.
  ab.insert(ab, 0);
  EXPECT_EQ(firsts(ab), (std::vector<float>{0, 1, 0, 1}));
  EXPECT_NE(ab[0].data, a);
  EXPECT_EQ(ab[2].data, a);
  KelmList<float> cd = numbered(2);
  cd.insert(cd, 0, true);
  EXPECT_TRUE(cd[0].is_shared);
  EXPECT_EQ(cd[0].data, cd[2].data);
  EXPECT_EQ(cd[1].data, cd[3].data);
  // Writing through the view changes the item that owns the buffer.
  cd[0][0] = 42.0f;
  EXPECT_EQ(cd[2][0], 42.0f);

  // Inserting an empty list changes nothing, even beyond the end.
  KelmList<float> none;
  ab.insert(none, 99);
  EXPECT_EQ(ab.width, 4u);
}

TEST(List, SpareRecordImagesAreReleasedWhenReused) {
  // A shrinking assign leaves images in spare records; an insertion reuses
  // the record and must release what it held (the leak checker watches).
  KelmList<float> list = numbered(10);
  // 16 <= 4 * 5 keeps the array, so records 5 to 9 still hold their images beyond the width.
  list.assign(5);
  list.insert(value_image(7));
  EXPECT_EQ(list.width, 6u);
  EXPECT_EQ(list[5][0], 7.0f);
  // Even when the image inserted is the one left in the spare record.
  list.assign(5);
  // Source and destination are the same record: releasing it before taking the pixels would lose
  // the 7. It is reached through data because it lies beyond the width.
  list.insert(list.data[5]);
  EXPECT_EQ(list[5][0], 7.0f);
}

TEST(List, RemovalAndShrinking) {
  Message_capture cap(0);
  KelmList<float> list = numbered(5);
  // Bounds may come in either order: 3, 1 removes items 1 to 3. The refused request below likewise
  // reports 7, 4 as 4->7.
  list.remove(3, 1);
  EXPECT_EQ(firsts(list), (std::vector<float>{0, 4}));
  try {
    list.remove(7, 4);
    FAIL();
  } catch (const KelmArgumentException& e) {
    char expected[160];
    std::snprintf(expected, sizeof(expected),
                  "[instance(2,16,%p)] KelmList<float>::remove(): Invalid remove request at positions 4->7.",
                  static_cast<void*>(list.data));
    EXPECT_STREQ(e.what(), expected);
  }
  // Removing the last items frees the array instead of keeping the minimum of 16.
  list.remove(0, 1);
  EXPECT_EQ(list.data, nullptr);
  EXPECT_EQ(list.allocated_width, 0u);

  // Shrinking starts when a quarter of the records is left in use: 9 - 1 = 8 items in 32 records
  // give 8, and 33 - 1 = 32 in 128 give 32. An array of 16 is kept even for one item, and 10 items
  // in 1024 records end at 16.
  const struct { unsigned cap, items, first, last, width, capacity; } cases[] = {
    {32, 9, 0, 0, 8, 8}, {16, 16, 0, 14, 1, 16}, {128, 33, 5, 5, 32, 32}, {1024, 100, 10, 99, 10, 16},
  };
  for (const auto& c : cases) {
    // An array of c.cap records of which the first c.items are in use.
    KelmList<float> l;
    l.assign(c.cap);
    // The width is set by hand because assign chooses the capacity itself: asking for 100 items
    // would replace an array of 1024, as 1024 > 4 * 100.
    l.width = c.items;
    for (unsigned i = 0; i < c.items; ++i) l[i].assign(1, 1, 1, 1), l[i][0] = static_cast<float>(i);
    ASSERT_EQ(l.allocated_width, c.cap);
    // Buffers of the items that remain, in order; finding the same addresses after the removal
    // shows that records were moved and pixels were not copied.
    std::vector<float*> kept;
    for (unsigned i = 0; i < c.items; ++i)
      if (i < c.first || i > c.last) kept.push_back(l[i].data);
    l.remove(c.first, c.last);
    EXPECT_EQ(l.width, c.width);
    EXPECT_EQ(l.allocated_width, c.capacity) << c.cap << " " << c.items;
    for (unsigned i = 0; i < l.width; ++i) EXPECT_EQ(l[i].data, kept[i]);
  }
}

TEST(List, CopiesAndMoves) {
  KelmList<float> src = numbered(3);
  src.insert(src[0], 1, true);  // a view
  KelmList<float> copy;
  copy.assign(src, true);
  // The item made from the view owns its pixels too, so the write to copy[0] cannot reach src.
  for (const Kelm<float>& img : copy) EXPECT_FALSE(img.is_shared);
  copy[0][0] = 9;
  EXPECT_EQ(src[0][0], 0.0f);
  // Assigning a list to itself must not release the items before they are read.
  copy.assign(copy, false);
  EXPECT_EQ(copy.width, 4u);

  KelmList<float> big;
  big.assign(64);
  // 64 <= 4 * 20 keeps the array; with 10 items 64 > 40 replaces it by one of 16, and an empty
  // source frees it.
  big.assign(numbered(20), false);
  EXPECT_EQ(big.allocated_width, 64u);
  big.assign(numbered(10), false);
  EXPECT_EQ(big.allocated_width, 16u);
  big.assign(KelmList<float>(), false);
  EXPECT_EQ(big.data, nullptr);

  // Moves hand the buffers over, unless an item is shared.
  KelmList<float> plain = numbered(3), target = numbered(5);
  std::vector<float*> buffers = {plain[0].data, plain[1].data, plain[2].data};
  // The target's five former items are dropped, and the source is left without an array.
  plain.move_to(target);
  EXPECT_EQ(plain.data, nullptr);
  ASSERT_EQ(target.width, 3u);
  for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(target[i].data, buffers[i]);

  KelmList<float> with_view = numbered(2);
  with_view.insert(with_view[0], 2, true);
  float* const lender = with_view[0].data;
  KelmList<float> t2;
  // Item 2 borrows the buffer of item 0. Handing such a record over would pass on a view, so the
  // target gets images with their own pixels.
  with_view.move_to(t2);
  for (const Kelm<float>& img : t2) EXPECT_FALSE(img.is_shared);
  EXPECT_NE(t2[2].data, lender);

  // Without a position the target is replaced, so an empty source empties it. With a position, as
  // at the end of this test, an empty source adds nothing.
  KelmList<float>().move_to(t2);
  EXPECT_EQ(t2.data, nullptr);

  // Moves at a position.
  KelmList<float> front = numbered(2), dest = numbered(3);
  front.move_to(dest, 0);
  EXPECT_EQ(firsts(dest), (std::vector<float>{0, 1, 0, 1, 2}));
  KelmList<float> back = numbered(1);
  // A position beyond the end is accepted here, whereas insert refuses it for an image.
  back.move_to(dest, 99);
  EXPECT_EQ(dest.width, 6u);
  KelmList<float>().move_to(dest, 0);
  EXPECT_EQ(dest.width, 6u);
}

TEST(List, ConversionsAndListedValues) {
  KelmList<float> f;
  f.insert(Kelm<float>(1, 1, 1, 1, 300.7f));
  f.insert(Kelm<float>(1, 1, 1, 1, -1.5f));
  f.insert(Kelm<float>());
  KelmList<char> c;
  c.assign(f, false);
  // 300.7 is cut to 300, which wraps to 300 - 256 = 44 in a char; -1.5 is cut toward zero to -1.
  EXPECT_EQ(c[0][0], 44);
  EXPECT_EQ(c[1][0], -1);
  EXPECT_TRUE(c[2].is_empty());
  KelmList<char> moved;
  // Different pixel types cannot hand buffers over, so the move converts the values, and still
  // empties the source.
  f.move_to(moved);
  EXPECT_EQ(moved[0][0], 44);
  EXPECT_EQ(f.width, 0u);

  const uint64 umax = 18446744073709551615ull;
  const char minus1 = -1;
  // The two images may differ in type from each other and from the list: the largest uint64 wraps
  // to -1, and the char keeps its sign.
  const KelmList<int64> pair(Kelm<uint64>(&umax, 1, 1, 1, 1, false), Kelm<char>(&minus1, 1, 1, 1, 1, false));
  EXPECT_EQ(pair[0][0], -1);
  EXPECT_EQ(pair[1][0], -1);
  EXPECT_EQ(pair.allocated_width, 16u);

  std::initializer_list<double> values = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                          18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};
  // Values fill the images one after another, 3 for each: image 11 starts at value 33, so its
  // pixel (0,2) is 33 + 2 = 35.
  const KelmList<float> twelve(12, 1, 3, 1, 1, values);
  EXPECT_EQ(twelve.width, 12u);
  EXPECT_EQ(twelve.allocated_width, 16u);
  EXPECT_EQ(twelve[11](0, 2), 35.0f);

  std::vector<int> sixty(60);
  for (int i = 0; i < 60; ++i) sixty[i] = i - 1;
  KelmList<unsigned int> u;
  // 20 images of 3 pixels take 60 values. The -1 wraps to 4294967295, and the last pixel is value
  // 19 * 3 + 2 = 59, counted from 0, which is 58.
  u.assign(20, 1, 3, 1, 1,
           {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
            29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55,
            56, 57, 58});
  EXPECT_EQ(u.allocated_width, 32u);
  EXPECT_EQ(u[0][0], 4294967295u);
  EXPECT_EQ(u[19][2], 58u);

  KelmList<float> none(0, 1, 1, 1, 1, {});
  EXPECT_EQ(none.data, nullptr);
  Message_capture cap(0);
  // Two images of 2 pixels need 4 values; a list of 3 is refused.
  EXPECT_THROW(KelmList<float>(2, 2, 1, 1, 1, {1.0, 2.0, 3.0}), KelmArgumentException);

  // The reference returned is writable, but what is put into it must be gone at the next call.
  KelmList<char>& e = KelmList<char>::empty();
  e.insert(Kelm<char>(1, 1, 1, 1, 'x'));
  EXPECT_EQ(KelmList<char>::empty().width, 0u);
  EXPECT_EQ(KelmList<unsigned char>::const_empty().width, 0u);
}

// Pixels can be pointers: each record holds two of them, and inserting the same record twice gives
// two independent items.
TEST(List, PointerRecords) {
  KelmList<void*> registry;
  Kelm<void*> rec(1, 2, 1, 1);
  int a = 0;
  rec[0] = &a;
  rec[1] = nullptr;
  registry.insert(rec);
  registry.insert(rec);
  registry.remove(0);
  EXPECT_EQ(registry.width, 1u);
  EXPECT_EQ(registry[0][0], &a);
}
