// The image container: states (empty, owning, shared), constructors, assign,
// move_to, allocation failures and the static empty images.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "capture.h"
#include "kelm/core/image.h"

using namespace kelm_library;
using kelm_test::Message_capture;

namespace {
// The single empty state used throughout: all four sizes zero, null data and no shared flag.
// Checking them together catches an image that loses its buffer but keeps a size or the flag.
template<typename T> void expect_empty(const Kelm<T>& img) {
  EXPECT_EQ(img.width, 0u);
  EXPECT_EQ(img.height, 0u);
  EXPECT_EQ(img.depth, 0u);
  EXPECT_EQ(img.spectrum, 0u);
  EXPECT_EQ(img.data, nullptr);
  EXPECT_FALSE(img.is_shared);
  EXPECT_TRUE(img.is_empty());
}
template<typename T> void expect_sizes(const Kelm<T>& img, unsigned w, unsigned h, unsigned d, unsigned s) {
  EXPECT_EQ(img.width, w);
  EXPECT_EQ(img.height, h);
  EXPECT_EQ(img.depth, d);
  EXPECT_EQ(img.spectrum, s);
}
// Each value equals its index, so a test can tell from a value alone which position it was copied
// from.
Kelm<float> ramp(unsigned n) {
  Kelm<float> img(n, 1, 1, 1);
  for (unsigned i = 0; i < n; ++i) img[i] = static_cast<float>(i);
  return img;
}
}  // namespace

TEST(Image, ConstructionStates) {
  expect_empty(Kelm<float>());
  // One zero size is enough to empty the whole image: the sizes read back as 0,0,0,0, not 0,5,5,5.
  expect_empty(Kelm<float>(0, 5, 5, 5));
  expect_empty(Kelm<int>(3, 0, 1, 1, 7));
  float values[6] = {1, 2, 3, 4, 5, 6};
  // A null buffer wins over both the sizes and the sharing request: the result is empty and not
  // flagged as shared. The cast gives the null pointer its element type.
  expect_empty(Kelm<float>(static_cast<const float*>(nullptr), 2, 3, 1, 1, true));

  const Kelm<float> owning(values, 2, 3, 1, 1, false);
  expect_sizes(owning, 2, 3, 1, 1);
  EXPECT_FALSE(owning.is_shared);
  EXPECT_NE(owning.data, values);
  // x runs fastest: with width 2, (1, 2) is offset 1 + 2 * 2 = 5, the sixth value.
  EXPECT_EQ(owning(1, 2), 6.0f);

  Kelm<float> shared(values, 2, 3, 1, 1, true);
  EXPECT_TRUE(shared.is_shared);
  EXPECT_EQ(shared.data, values);

  // A plain copy keeps the shared state, so this is a second view of values and not a deep copy;
  // values must outlive both. An own buffer has to be asked for with false, as for deep below.
  const Kelm<float> copy_of_shared(shared);
  EXPECT_TRUE(copy_of_shared.is_shared);
  EXPECT_EQ(copy_of_shared.data, values);
  const Kelm<float> deep(shared, false);
  EXPECT_FALSE(deep.is_shared);
  EXPECT_NE(deep.data, values);
  EXPECT_EQ(std::memcmp(deep.data, values, sizeof(values)), 0);
  const Kelm<float> view_of_owning(owning, true);
  EXPECT_TRUE(view_of_owning.is_shared);
  EXPECT_EQ(view_of_owning.data, owning.data);
  expect_empty(Kelm<float>(Kelm<float>(), true));
}

TEST(Image, ValueFill) {
  // The sign of a negative zero is not kept by the fill. signbit is needed to see this, because
  // -0.0f == 0.0f holds and EXPECT_EQ would pass either way.
  const Kelm<float> z(2, 1, 1, 1, -0.0f);
  EXPECT_FALSE(std::signbit(z[0]));
  EXPECT_FALSE(std::signbit(z[1]));
  const Kelm<int> sevens(3, 1, 1, 1, 7);
  EXPECT_EQ(sevens[0] + sevens[1] + sevens[2], 21);
  const Kelm<char> letters(3, 1, 1, 1, 'a');
  // The pixel buffer carries no terminating zero, so the length has to be given to the string.
  EXPECT_EQ(std::string(letters.data, 3), "aaa");
  const Kelm<double> nans(2, 1, 1, 1, std::nan(""));
  EXPECT_TRUE(std::isnan(nans[1]));
  const Kelm<bool> trues(4, 1, 1, 1, true);
  EXPECT_TRUE(trues[3]);
}

TEST(Image, ListedValues) {
  // Surplus list values are ignored: one pixel takes 3.5 and 7.0 is dropped. A list that is too
  // short, as in the last check here, is refused instead of being repeated or padded.
  const Kelm<float> one(1, 1, 1, 1, {3.5, 7.0});
  EXPECT_EQ(one[0], 3.5f);
  const Kelm<float> m(2, 2, 1, 1, {1, 2, 3, 4});
  EXPECT_EQ(m(1, 1), 4.0f);
  Message_capture cap(0);
  EXPECT_THROW(Kelm<float>(3, 1, 1, 1, {1.0, 2.0}), KelmArgumentException);
}

TEST(Image, AssignSizesKeepsTheBufferWhenTheCountIsTheSame) {
  Kelm<float> img = ramp(6);
  img.assign(2, 3, 1, 1);
  float* const buffer = img.data;
  // 2 * 3 and 3 * 2 both hold 6 values, so only the sizes change. The values keep their buffer
  // order: at width 3, (2, 1) is offset 2 + 1 * 3 = 5.
  img.assign(3, 2, 1, 1);
  EXPECT_EQ(img.data, buffer);
  expect_sizes(img, 3, 2, 1, 1);
  EXPECT_EQ(img(2, 1), 5.0f);

  // A view may be reshaped like an owner as long as the count stays at 6.
  Kelm<float> view(img, true);
  view.assign(6, 1, 1, 1);
  EXPECT_TRUE(view.is_shared);
  EXPECT_EQ(view.data, buffer);

  img.assign(0, 0, 0, 0);
  expect_empty(img);
}

TEST(Image, SharedImagesCannotChangeTheirCount) {
  Message_capture cap(0);
  float values[4] = {1, 2, 3, 4};
  Kelm<float> view(values, 2, 2, 1, 1, true);
  try {
    view.assign(4, 4, 1, 1);
    FAIL();
  } catch (const KelmArgumentException& e) {
    // The message contains the buffer address, so the expected text has to be built at run time.
    // Its prefix shows the sizes held before the call, (2,2,1,1), and the requested ones come at
    // the end.
    char expected[256];
    std::snprintf(expected, sizeof(expected),
                  "[instance(2,2,1,1,%p,shared)] Kelm<float>::assign(): Invalid assignement request of shared "
                  "instance from specified image (4,4,1,1).",
                  static_cast<void*>(values));
    EXPECT_STREQ(e.what(), expected);
  }
  EXPECT_TRUE(view.is_shared);
  EXPECT_EQ(view.data, values);
  expect_sizes(view, 2, 2, 1, 1);

  // Emptying a view leaves the lender alone.
  view.assign(0, 0, 0, 0);
  // A count of zero is exempt from the fixed count of a view: the pointer is dropped and the
  // shared flag is cleared with it.
  expect_empty(view);
  EXPECT_EQ(values[3], 4.0f);
}

TEST(Image, AssignFromValues) {
  // Overlapping source: a new buffer receives the shifted values.
  Kelm<float> img = ramp(5);
  // The source lies inside the image's own buffer and the count drops from 5 to 4, so the values
  // must be copied out before the old buffer goes.
  img.assign(img.data + 1, 4, 1, 1, 1);
  expect_sizes(img, 4, 1, 1, 1);
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(img[i], static_cast<float>(i + 1));

  // A source that ends exactly where the buffer begins counts as overlapping;
  // the values are copied correctly either way.
  float block[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  // With false, tail holds its own copy of 4, 5, 6, 7, and assigning to it leaves block untouched.
  Kelm<float> tail(block + 4, 4, 1, 1, 1, false);
  float* const before = tail.data;
  tail.assign(block, 4, 1, 1, 1);
  EXPECT_EQ(tail.data, before);  // same count, outside: copied in place
  EXPECT_EQ(tail[3], 3.0f);

  // Shared target: values are written through into the lender.
  float lender[4] = {0, 0, 0, 5};
  Kelm<float> view(lender, 3, 1, 1, 1, true);
  const float src[3] = {7, 8, 9};
  view.assign(src, 1, 3, 1, 1);
  EXPECT_EQ(lender[2], 9.0f);
  expect_sizes(view, 1, 3, 1, 1);
  // Overlap within the lender is a safe move.
  view.assign(lender + 1, 3, 1, 1, 1);
  // The lender held 7, 8, 9, 5 and the source began one value further on, so its first three
  // become 8, 9, 5.
  EXPECT_EQ(lender[0], 8.0f);
  EXPECT_EQ(lender[1], 9.0f);
  EXPECT_EQ(lender[2], 5.0f);

  img.assign(static_cast<const float*>(nullptr), 3, 1, 1, 1);
  expect_empty(img);
}

TEST(Image, SharedAssign) {
  Message_capture cap(0);
  float lender[4] = {1, 2, 3, 4};
  Kelm<float> img = ramp(3);
  img.assign(lender, 2, 2, 1, 1, true);  // the owned buffer is released
  EXPECT_TRUE(img.is_shared);
  EXPECT_EQ(img.data, lender);
  // A shared assign replaces the pointer and writes nothing, so the count may go from 4 to 3 here
  // although a view's count is otherwise fixed.
  img.assign(lender + 1, 3, 1, 1, 1, true);  // repoint
  EXPECT_EQ(img.data, lender + 1);
  // The explicit false is what detaches the view; the assign without that argument, used on a view
  // in AssignFromValues, writes into the lender instead.
  img.assign(lender, 4, 1, 1, 1, false);  // detach into an owned copy
  EXPECT_FALSE(img.is_shared);
  EXPECT_NE(img.data, lender);
  EXPECT_EQ(img[3], 4.0f);

  // Sharing part of its own buffer is refused: the buffer would be lost.
  Kelm<float> own = ramp(4);
  float* const buffer = own.data;
  // The refusal has to come before any member changes, which the pointer, flag and value checks
  // below confirm.
  EXPECT_THROW(own.assign(own.data + 1, 2, 1, 1, 1, true), KelmArgumentException);
  EXPECT_EQ(own.data, buffer);
  EXPECT_FALSE(own.is_shared);
  EXPECT_EQ(own[3], 3.0f);
}

TEST(Image, MoveTo) {
  Kelm<float> a = ramp(4), b = ramp(2);
  float* const abuf = a.data;
  // The buffer itself changes hands, with no copy. The two values b held before must not end up in
  // a, which has to be empty afterwards.
  a.move_to(b);
  expect_empty(a);
  EXPECT_EQ(b.data, abuf);
  expect_sizes(b, 4, 1, 1, 1);

  // From a shared source: the target gets a copy, the lender keeps its values.
  float lender[3] = {5, 6, 7};
  Kelm<float> view(lender, 3, 1, 1, 1, true), target;
  // A view does not own its memory and cannot hand it over, so the target needs a buffer of its
  // own.
  view.move_to(target);
  expect_empty(view);
  EXPECT_FALSE(target.is_shared);
  EXPECT_NE(target.data, lender);
  EXPECT_EQ(target[2], 7.0f);
  EXPECT_EQ(lender[2], 7.0f);

  // Into a shared target of the same count: written through.
  float dest[3] = {0, 0, 0};
  Kelm<float> dview(dest, 3, 1, 1, 1, true);
  target.move_to(dview);
  EXPECT_EQ(dest[1], 6.0f);
  EXPECT_TRUE(dview.is_shared);
  expect_empty(target);

  // Into a shared target of another count: refused, both unchanged.
  Message_capture cap(0);
  Kelm<float> four = ramp(4);
  float* const fbuf = four.data;
  // Four values do not fit a view of three. The check must come before the source gives up its
  // buffer, or the values would be lost.
  EXPECT_THROW(four.move_to(dview), KelmArgumentException);
  EXPECT_EQ(four.data, fbuf);
  EXPECT_EQ(dview.data, dest);

  // From an empty image: the target is emptied.
  Kelm<float>().move_to(four);
  expect_empty(four);

  // Onto itself: nothing changes.
  Kelm<float> self = ramp(3);
  float* const sbuf = self.data;
  // Without a special case for the same object, emptying the source after the move would wipe the
  // image.
  self.move_to(self);
  EXPECT_EQ(self.data, sbuf);
}

TEST(Image, AllocationFailures) {
  Message_capture cap(0);
  // Sizes are in units of 2^30 bytes. First case: 2^48 values of 8 bytes are 2^51 bytes, and 2^51
  // / 2^30 = 2097152. Second case: the size shown is the top of the 64-bit range, about 2^64 /
  // 2^30 = 17179869184; a wrapped product would print 17179869056.0.
  const struct { unsigned w, h, d, s; const char* size_text; } cases[] = {
    {65536, 65536, 65536, 1, "2097152.0 Gio"},           // 2^51 bytes: refused by the allocator
    {4294967295u, 4294967295u, 4294967295u, 4294967295u, "17179869184.0 Gio"},  // product overflows
  };
  for (const auto& c : cases) {
    try {
      Kelm<double> img(c.w, c.h, c.d, c.s);
      FAIL();
    } catch (const KelmInstanceException& e) {
      char expected[256];
      std::snprintf(expected, sizeof(expected),
                    "[instance(0,0,0,0,%p,non-shared)] Kelm<double>::Kelm(): Failed to allocate memory (%s) for "
                    "image (%u,%u,%u,%u).",
                    static_cast<void*>(nullptr), c.size_text, c.w, c.h, c.d, c.s);
      EXPECT_STREQ(e.what(), expected);
    }
  }
  Kelm<float> img = ramp(3);
  try {
    img.assign(65536, 65536, 65536, 1);
    FAIL();
  } catch (const KelmInstanceException& e) {
    EXPECT_NE(std::string(e.what()).find("Kelm<float>::assign(): Failed to allocate memory (1048576.0 Gio) for "
                                         "image (65536,65536,65536,1)."),
              std::string::npos);
  }
  // A failed allocation is not rolled back: the three earlier values are gone and the image is
  // empty, unlike a refused request on a shared image, which changes nothing.
  expect_empty(img);
}

TEST(Image, PointerRecordsAndStaticImages) {
  Message_capture cap(0);
  Kelm<void*> rec(7, 1, 1, 1);
  EXPECT_EQ(rec.size(), 7u);
  rec.assign(1, 2, 1, 1);
  try {
    Kelm<void*> shared(rec.data, 2, 1, 1, 1, true);
    shared.assign(3, 1, 1, 1);
    FAIL();
  } catch (const KelmArgumentException& e) {
    // A pixel type without a name of its own is reported as "unknown" and its storage size in
    // bits: 64 for an 8-byte pointer, 128 for a 16-byte long double.
    EXPECT_NE(std::string(e.what()).find("Kelm<unknown64>::assign()"), std::string::npos);
  }
  // The returned image can be written to, but the next call to empty() gives an empty one again,
  // so nothing may be kept in it.
  Kelm<float>& e = Kelm<float>::empty();
  e.assign(3, 3, 1, 1);
  EXPECT_TRUE(Kelm<float>::empty().is_empty());
  EXPECT_TRUE(Kelm<int>::const_empty().is_empty());
  EXPECT_STREQ(kelm::type<uint64>::string(), "unsigned int64");
  EXPECT_STREQ(kelm::type<long double>::string(), "unknown128");
}

TEST(Image, ConvertingMembers) {
  Message_capture cap(0);
  float values[3] = {1.5f, -2.5f, 300.0f};
  const Kelm<float> view(values, 3, 1, 1, 1, true);
  // Memory cannot be shared between different pixel types, so converting from a view yields an
  // owning copy, whereas a copy of the same type would stay shared.
  const Kelm<unsigned char> c(view);
  EXPECT_FALSE(c.is_shared);
  EXPECT_EQ(c[0], 1);
  EXPECT_EQ(c[2], 44);

  try {
    // The type check comes before the test for emptiness: even an empty source is refused here,
    // while sharing an empty image of the same type simply gives an empty one.
    Kelm<int> refused(Kelm<float>(), true);
    FAIL();
  } catch (const KelmArgumentException& e) {
    char expected[256];
    std::snprintf(expected, sizeof(expected),
                  "[instance(0,0,0,0,%p,non-shared)] Kelm<int>::Kelm(): Invalid construction request of a shared "
                  "instance from a Kelm<float> image (0,0,0,0,%p) (pixel types are different).",
                  static_cast<void*>(nullptr), static_cast<void*>(nullptr));
    EXPECT_STREQ(e.what(), expected);
  }
  try {
    Kelm<char> refused(static_cast<const uint64*>(nullptr), 2, 1, 1, 1, true);
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("Kelm<char>::Kelm(): Invalid construction request of a (2,1,1,1) shared "
                                         "instance from a (unsigned int64*) buffer (pixel types are different)."),
              std::string::npos);
  }
  expect_empty(Kelm<char>(static_cast<const uint64*>(nullptr), 2, 1, 1, 1, false));
  Kelm<short> s;
  EXPECT_THROW(s.assign(values, 3, 1, 1, 1, true), KelmArgumentException);
  s.assign(values, 3, 1, 1, 1, false);
  // Conversion cuts towards zero: -2.5 becomes -2, not -3.
  EXPECT_EQ(s[1], -2);

  // Converting move into a shared image of the same count: written through.
  double dest[3] = {0, 0, 0};
  Kelm<double> dview(dest, 1, 3, 1, 1, true);
  s.move_to(dview);
  expect_empty(s);
  EXPECT_EQ(dest[2], 300.0);
  // Only the count has to match: the view was 1x3 and takes over the 3x1 sizes of its source.
  expect_sizes(dview, 3, 1, 1, 1);
  // ... of another count: refused and the source keeps its values.
  Kelm<short> four(4, 1, 1, 1, 3);
  EXPECT_THROW(four.move_to(dview), KelmArgumentException);
  EXPECT_EQ(four[3], 3);
  // From an empty source: the target (even a shared one) is emptied.
  Kelm<short>().move_to(dview);
  expect_empty(dview);
  EXPECT_EQ(dest[2], 300.0);
}

TEST(Image, ExpressionConstructorWithoutAnEngineReadsNumbersAndLists) {
  // A single number, blanks around it allowed, fills all four pixels even though the last argument
  // is false; the list below passes true to be repeated.
  const Kelm<float> num(2, 2, 1, 1, "  3.5 ", false);
  EXPECT_EQ(num[3], 3.5f);
  const Kelm<float> list(8, 1, 1, 1, "1,2;3", true);
  const float expected[8] = {1, 2, 3, 1, 2, 3, 1, 2};
  EXPECT_EQ(std::memcmp(list.data, expected, sizeof(expected)), 0);
  Kelm<float> partial(5, 1, 1, 1, 9.0f);
  // Without repetition the fill stops at the end of the list, so pixels 2 to 4 keep the 9 they
  // had.
  partial.fill_from_expression("1,2", false, true, nullptr, nullptr, "fill", nullptr);
  EXPECT_EQ(partial[1], 2.0f);
  EXPECT_EQ(partial[2], 9.0f);
  Message_capture cap(0);
  try {
    Kelm<float> bad(2, 1, 1, 1, "1,zz", false);
    FAIL();
  } catch (const KelmArgumentException& e) {
    // The constructor leaves the parsing to the fill, so the error names fill() and not Kelm().
    EXPECT_NE(std::string(e.what()).find("Kelm<float>::fill(): Invalid sequence of filling values '1,zz'."),
              std::string::npos);
  }
}
