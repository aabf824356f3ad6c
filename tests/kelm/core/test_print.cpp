// Printing of images (one-line and four-line forms), values as texts and the
// growing text buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "kelm/core/list.h"
#include "tests/kelm/core/capture.h"

using namespace kelm_library;
using kelm_test::Message_capture;

namespace {

// Addresses vary from run to run: each "%p" becomes P.
std::string masked(const std::string& text) {
  // A null pointer is printed as "(nil)" by glibc, without the hexadecimal form, so both spellings
  // are masked.
  return std::regex_replace(text, std::regex("0x[0-9a-f]+|\\(nil\\)"), "P");
}

// Each pixel holds its own offset in the buffer, so printed values show the storage order
// directly.
Kelm<float> sequence(unsigned int w, unsigned int h = 1, unsigned int d = 1, unsigned int s = 1) {
  Kelm<float> img(w, h, d, s);
  for (unsigned int k = 0; k < img.size(); ++k) img[k] = static_cast<float>(k);
  return img;
}

// Strips the terminator from a text image after checking that it is one row high and ends in a
// zero; the width counts that terminator.
std::string text_of(const Kelm<char>& t) {
  EXPECT_EQ(t.height, 1u);
  EXPECT_EQ(t.data[t.width - 1], 0);
  return std::string(t.data, t.width - 1);
}

}  // namespace

// The second address is that of the last byte, not of the last pixel: 6 floats take 24 bytes,
// hence the offset 23. The deviation divides by n - 1: the squared distances from 3.5 sum to 17.5,
// and the root of 17.5 / 5 is 1.87083.
TEST(Print, OneLineExample) {
  Kelm<float> img(3, 2, 1, 1, { 1, 2, 3, 4, 5, 6 });
  Message_capture capture(1);
  img.print();
  char expected[512];
  std::snprintf(expected, sizeof(expected),
                "Kelm<float>: this = %p, size = (3,2,1,1) [24 b], data = (float*)%p..%p (non-shared) = [ 1 2 3 ; 4 5 "
                "6 ], min = 1, max = 6, mean = 3.5, std = 1.87083, coords_min = (0,0,0,0), coords_max = (2,1,0,0).\n",
                static_cast<void*>(&img), static_cast<void*>(img.data),
                static_cast<void*>(reinterpret_cast<char*>(img.data) + 23));
  EXPECT_EQ(capture.text(), expected);
}

TEST(Print, OneLineVariants) {
  Message_capture capture(1);
  Kelm<double> img(2, 1, 1, 1, 0.5);
  // Passing false leaves out the statistics.
  img.print("T", false);
  EXPECT_EQ(masked(capture.text()),
            "T: this = P, size = (2,1,1,1) [16 b], data = (double*)P..P (non-shared) = [ 0.5 0.5 ].\n");

  Message_capture c2(1);
  // An empty image has no address range and no statistics, even though they are asked for by
  // default.
  Kelm<float>().print();
  EXPECT_EQ(masked(c2.text()), "Kelm<float>: this = P, size = (0,0,0,0) [0 b], data = (float*)P (non-shared) = [ ].\n");

  Message_capture c3(1);
  // 17 values is the first size to be shortened: the first 8 and the last 8 are kept and the
  // single value 8 becomes dots. The 16 values further down are still printed in full.
  Kelm<float> seq = sequence(17);
  Kelm<float> view(seq, true);
  view.print("v", false);
  EXPECT_EQ(masked(c3.text()),
            "v: this = P, size = (17,1,1,1) [68 b], data = (float*)P..P (shared) = [ 0 1 2 3 4 5 6 7 ... 9 10 11 12 13 "
            "14 15 16 ].\n");

  Message_capture c4(1);
  sequence(16).print("s", false);
  EXPECT_EQ(masked(c4.text()),
            "s: this = P, size = (16,1,1,1) [64 b], data = (float*)P..P (non-shared) = [ 0 1 2 3 4 5 6 7 8 9 10 11 12 "
            "13 14 15 ].\n");
}

// The title is copied as given, quotes and brackets included.
TEST(Print, MultilineExample) {
  Kelm<float> img(3, 2, 1, 1, { 1, 2, 3, 4, 5, 6 });
  {
    Message_capture capture(1);
    img.print_multiline("[0] = 'a'", false, true);
    EXPECT_EQ(capture.text(),
              "[0] = 'a':\n  size = (3,2,1,1) [24 b of floats].\n  data = (1,2,3;4,5,6).\n  min = 1, max = 6, mean = "
              "3.5, std = 1.87083, coords_min = (0,0,0,0), coords_max = (2,1,0,0).\n");
  }
  {
    Message_capture capture(1);
    // Sharing shows twice, in the size line and after the values.
    Kelm<float>(img, true).print_multiline("[0] = 'a'", false, true);
    EXPECT_EQ(capture.text(),
              "[0] = 'a':\n  size = (3,2,1,1) [24 b of shared floats].\n  data = (1,2,3;4,5,6) [shared].\n  min = 1, "
              "max = 6, mean = 3.5, std = 1.87083, coords_min = (0,0,0,0), coords_max = (2,1,0,0).\n");
  }
  {
    Message_capture capture(1);
    // Without pixels the data line names the type instead, and the line of statistics is dropped.
    Kelm<float>().print_multiline("e", false, true);
    EXPECT_EQ(capture.text(), "e:\n  size = (0,0,0,0) [0 b of floats].\n  data = () [float].\n");
  }
  {
    Message_capture capture(1);
    // With the two flags swapped the data line carries an address in place of the pixel values,
    // and no statistics follow.
    img.print_multiline("addr", true, false);
    EXPECT_EQ(masked(capture.text()),
              "addr:\n  size = (3,2,1,1) [24 b of floats].\n  data = P = (invalid pointer) [shared float].\n");
  }
}

// The four-line form shortens later than the one-line form: 24 values are printed whole, and 25
// keep 12 at each end, so just the value 12 is replaced. Separators mark the dimension that
// advances: a comma for x, a semicolon for y, a backslash for z and ^ for the channel. Where
// several restart at once the outermost one is written, as between 3 and 4 in the last case.
TEST(Print, MultilineSeparatorsAndElision) {
  struct Case {
    Kelm<float> img;
    const char* data_line;
  } const cases[] = {
    { sequence(24), "  data = (0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23).\n" },
    { sequence(25), "  data = (0,1,2,3,4,5,6,7,8,9,10,11,(...),13,14,15,16,17,18,19,20,21,22,23,24).\n" },
    { sequence(1, 3), "  data = (0;1;2).\n" },
    { sequence(2, 1, 1, 2), "  data = (0,1^2,3).\n" },
    { sequence(1, 2, 2, 2), "  data = (0;1\\2;3^4;5\\6;7).\n" },
  };
  for (const Case& c : cases) {
    Message_capture capture(1);
    c.img.print_multiline("t", false, true);
    const std::string text = capture.text();
    // Cuts out the data line with its newline, so the other lines do not matter to these cases.
    const std::size_t p = text.find("  data = ");
    ASSERT_NE(p, std::string::npos);
    EXPECT_EQ(text.substr(p, text.find('\n', p) + 1 - p), c.data_line);
  }
  {
    Message_capture capture(1);
    // The minimum comes after the maximum, so the two coordinates cannot be mixed up. The
    // deviation is the root of (1.5^2 + 1.5^2) / 1 = 4.5, which is 2.12132.
    Kelm<double> col(1, 2, 1, 1, 1.0);
    col(0, 1) = -2;
    col.print_multiline("d", false, true);
    EXPECT_EQ(capture.text(),
              "d:\n  size = (1,2,1,1) [16 b of doubles].\n  data = (1;-2).\n  min = -2, max = 1, mean = -0.5, std = "
              "2.12132, coords_min = (0,1,0,0), coords_max = (0,0,0,0).\n");
  }
}

// A unit is used from 8 of it upward, and the number is cut, not rounded. 2047 floats are 8188
// bytes, below 8192, and stay in bytes; 2097151 floats are 4 bytes short of 8192 Kio and print as
// 8191.
TEST(Print, MemorySizeUnits) {
  struct Case {
    unsigned int n;
    const char* size;
  } const cases[] = {
    { 2047, "[8188 b of floats]" }, { 2048, "[8 Kio of floats]" }, { 2097151, "[8191 Kio of floats]" },
    { 2097152, "[8 Mio of floats]" },
  };
  for (const Case& c : cases) {
    Message_capture capture(1);
    Kelm<float>(c.n, 1, 1, 1, 0.0f).print_multiline("m", false, true);
    EXPECT_NE(capture.text().find(c.size), std::string::npos) << capture.text();
  }
}

TEST(ValuesToString, Table) {
  Kelm<float> f(3, 1, 1, 1, { 1.5, 2, 3 });
  EXPECT_EQ(text_of(f.values_to_string(',')), "1.5,2,3");
  Kelm<float> g(3, 1, 1, 1, { 1, 2, 3 });
  // The bound counts the terminator. "1,2,3" needs 6: a bound of 5 keeps 4 characters, and a bound
  // of 1 leaves room for the terminator alone.
  EXPECT_EQ(text_of(g.values_to_string(',', 5, "%g")), "1,2,");
  EXPECT_EQ(text_of(g.values_to_string(',', 6, "%g")), "1,2,3");
  EXPECT_EQ(text_of(g.values_to_string(',', 7, "%g")), "1,2,3");
  EXPECT_EQ(text_of(g.values_to_string(',', 2, "%g")), "1");
  EXPECT_EQ(text_of(g.values_to_string(',', 1, "%g")), "");
  EXPECT_EQ(text_of(Kelm<float>().values_to_string(',')), "");
  // The default format has enough digits to read the same value back: 9 for float and 17 for
  // double, so 0.1 shows its rounding.
  EXPECT_EQ(text_of(Kelm<float>(1, 1, 1, 1, 0.1f).values_to_string(',')), "0.100000001");
  EXPECT_EQ(text_of(Kelm<double>(2, 1, 1, 1, 0.1).values_to_string(';')), "0.10000000000000001;0.10000000000000001");
  Kelm<uint64> u(2, 1, 1, 1);
  u[0] = 1;
  // This value has no exact double; printing through one would give a text ending in 616.
  u[1] = 18446744073709551615ULL;
  EXPECT_EQ(text_of(u.values_to_string(',')), "1,18446744073709551615");
  Kelm<unsigned int> v(2, 1, 1, 1, 4294967295u);
  EXPECT_EQ(text_of(v.values_to_string(',')), "4294967295,4294967295");
}

TEST(ValuesToString, LongValueTextIsCut) {
  // 300 characters per value: each piece keeps the 255 that its buffer holds.
  Kelm<unsigned int> v(2, 1, 1, 1, 7u);
  // A bound of 0 means no limit: the result has 255 + 1 + 255 characters.
  const std::string text = text_of(v.values_to_string(',', 0, "%0300u"));
  EXPECT_EQ(text, std::string(255, '0') + "," + std::string(255, '0'));
  // The bound counts the kept characters: the first piece (256) passes 100.
  EXPECT_EQ(text_of(v.values_to_string(',', 100, "%0300u")), std::string(99, '0'));
}

TEST(AppendToBuffer, GrowthAndCopies) {
  Kelm<char> buffer;
  // wp marks the end of the text, where the next append writes. Growth replaces the buffer, so
  // each append must also move wp into the new one; the checks against buffer.data cover this.
  char* wp = nullptr;
  Kelm<char> nothing;
  nothing.append_to_buffer(buffer, wp);
  EXPECT_EQ(buffer.data, nullptr);  // a zero-width text changes nothing

  // The first append allocates n + 0 + 1.
  Kelm<char> abc("abc", 3, 1, 1, 1, false);
  abc.append_to_buffer(buffer, wp);
  EXPECT_EQ(buffer.width, 4u);
  EXPECT_EQ(wp, buffer.data + 3);
  EXPECT_EQ(std::string(buffer.data, 3), "abc");
  // One character that would reach the end: (3 * 4) / 2 + 2 = 8.
  Kelm<char>::append_to_buffer('d', buffer, wp);
  EXPECT_EQ(buffer.width, 8u);
  EXPECT_EQ(std::string(buffer.data, 4), "abcd");
  // The text ends at offset 5 of 8, so this character fits and the width stays.
  Kelm<char>::append_to_buffer('e', buffer, wp);
  EXPECT_EQ(buffer.width, 8u);
  EXPECT_EQ(wp, buffer.data + 5);

  // Five characters at offset 5 of a buffer of 10: 5 + 15 + 1 = 21.
  Kelm<char> ten("0123456789", 10, 1, 1, 1, false);
  // The write position is in the middle, so "56789" is not part of the text and is overwritten. 5
  // + 5 reaches the width of 10 exactly, and that already makes the buffer grow.
  char* p = ten.data + 5;
  Kelm<char> five("vwxyz", 5, 1, 1, 1, false);
  five.append_to_buffer(ten, p);
  EXPECT_EQ(ten.width, 21u);
  EXPECT_EQ(std::string(ten.data, 10), "01234vwxyz");
  EXPECT_EQ(p, ten.data + 10);

  // A view into the buffer itself, appended while the buffer grows.
  Kelm<char> self("hello", 6, 1, 1, 1, false);
  char* q = self.data + 5;
  // The view borrows the buffer that growth replaces, so its characters must be copied before the
  // old buffer is released. The new width is 5 characters, 9 for one and a half times the old
  // width of 6, and 1 more.
  Kelm<char> view(self.data, 5, 1, 1, 1, true);
  view.append_to_buffer(self, q);
  EXPECT_EQ(self.width, 5u + 9u + 1u);
  EXPECT_EQ(std::string(self.data, 10), "hellohello");
}
