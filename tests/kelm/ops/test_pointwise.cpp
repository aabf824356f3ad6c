// Two-operand pointwise operators: the operand rules (cyclic, longer,
// overlapping, expression) and the value rule of every operator.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "kelm/core/list.h"
#include "tests/kelm/core/capture.h"

using namespace kelm_library;

namespace {

const float nan_value = std::numeric_limits<float>::quiet_NaN();
const float inf_value = std::numeric_limits<float>::infinity();

Kelm<float> row(std::vector<float> v) { return Kelm<float>(v.data(), static_cast<unsigned>(v.size()), 1, 1, 1, false); }
std::vector<float> values(const Kelm<float>& img) { return std::vector<float>(img.begin(), img.end()); }

typedef std::function<void(Kelm<float>&, const Kelm<float>&)> Image_form;

// Every image form, by name.
const std::vector<std::pair<std::string, Image_form>>& image_forms() {
  static const std::vector<std::pair<std::string, Image_form>> forms = {
    {"+=", [](Kelm<float>& a, const Kelm<float>& b) { a += b; }},
    {"-=", [](Kelm<float>& a, const Kelm<float>& b) { a -= b; }},
    {"mul", [](Kelm<float>& a, const Kelm<float>& b) { a.mul(b); }},
    {"div", [](Kelm<float>& a, const Kelm<float>& b) { a.div(b); }},
    {"%=", [](Kelm<float>& a, const Kelm<float>& b) { a %= b; }},
    {"pow", [](Kelm<float>& a, const Kelm<float>& b) { a.pow(b); }},
    {"max", [](Kelm<float>& a, const Kelm<float>& b) { a.max(b); }},
    {"min", [](Kelm<float>& a, const Kelm<float>& b) { a.min(b); }},
    {"atan2", [](Kelm<float>& a, const Kelm<float>& b) { a.atan2(b); }},
    {"eq", [](Kelm<float>& a, const Kelm<float>& b) { a.operator_eq(b); }},
    {"neq", [](Kelm<float>& a, const Kelm<float>& b) { a.operator_neq(b); }},
    {"gt", [](Kelm<float>& a, const Kelm<float>& b) { a.operator_gt(b); }},
    {"ge", [](Kelm<float>& a, const Kelm<float>& b) { a.operator_ge(b); }},
    {"lt", [](Kelm<float>& a, const Kelm<float>& b) { a.operator_lt(b); }},
    {"le", [](Kelm<float>& a, const Kelm<float>& b) { a.operator_le(b); }},
    {"&=", [](Kelm<float>& a, const Kelm<float>& b) { a &= b; }},
    {"|=", [](Kelm<float>& a, const Kelm<float>& b) { a |= b; }},
    {"^=", [](Kelm<float>& a, const Kelm<float>& b) { a ^= b; }},
    {"<<=", [](Kelm<float>& a, const Kelm<float>& b) { a <<= b; }},
    {">>=", [](Kelm<float>& a, const Kelm<float>& b) { a >>= b; }},
    {"rol", [](Kelm<float>& a, const Kelm<float>& b) { a.rol(b); }},
    {"ror", [](Kelm<float>& a, const Kelm<float>& b) { a.ror(b); }},
  };
  return forms;
}

// The result of one operator on one pair of values.
float apply(const std::string& name, float a, float b) {
  for (const auto& f : image_forms())
    if (f.first == name) {
      Kelm<float> x = row({a});
      f.second(x, row({b}));
      return x[0];
    }
  ADD_FAILURE() << name;
  return 0;
}

bool same_value(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

TEST(Pointwise, ShorterOperandRepeatsLongerOneIsCut) {
  Kelm<float> a(5, 1, 1, 1, 0.0f);
  a += row({1, 2});
  EXPECT_EQ(values(a), (std::vector<float>{1, 2, 1, 2, 1}));
  Kelm<float> b = row({10, 10, 10, 10});
  b -= row({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  EXPECT_EQ(values(b), (std::vector<float>{9, 8, 7, 6}));
  // 3 values on 8: operand values 0,1,2,0,1,2,0,1.
  Kelm<float> c(8, 1, 1, 1, 1.0f);
  c.mul(row({2, 3, 4}));
  EXPECT_EQ(values(c), (std::vector<float>{2, 3, 4, 2, 3, 4, 2, 3}));
  // An empty operand or target changes nothing.
  c.div(Kelm<float>());
  EXPECT_EQ(values(c), (std::vector<float>{2, 3, 4, 2, 3, 4, 2, 3}));
  Kelm<float> e;
  e.pow(c);
  EXPECT_TRUE(e.is_empty());
}

TEST(Pointwise, OverlappingOperandsReadTheValuesBeforeTheChange) {
  const std::vector<float> start = {3, -2, 0.5f, 7, 0, -1.5f, 4, 2};
  for (const auto& f : image_forms()) {
    // The image itself as operand.
    Kelm<float> self = row(start), reference = row(start);
    f.second(self, self);
    f.second(reference, row(start));
    // A shared view into the middle of the buffer (offsets 2..5).
    Kelm<float> parent = row(start), expected = row(start);
    const Kelm<float> view = parent.get_shared_points(2, 5);
    f.second(parent, view);
    f.second(expected, row({start[2], start[3], start[4], start[5]}));
    for (unsigned int k = 0; k < start.size(); ++k) {
      EXPECT_TRUE(same_value(self[k], reference[k])) << f.first << " self at " << k;
      EXPECT_TRUE(same_value(parent[k], expected[k])) << f.first << " view at " << k;
    }
  }
  // Own operand: subtraction gives zeros, division 1 (NaN for 0 and infinity).
  Kelm<float> d = row({2, 0, inf_value, -3});
  d.div(d);
  EXPECT_EQ(d[0], 1.0f);
  EXPECT_TRUE(std::isnan(d[1]) && std::isnan(d[2]));
  EXPECT_EQ(d[3], 1.0f);
}

TEST(Pointwise, ValueRules) {
  const float pi = static_cast<float>(3.14159265358979323846);
  const struct { const char* op; float a, b, expected; } cases[] = {
    {"+=", 1.5f, 2.25f, 3.75f}, {"-=", 1, 3, -2}, {"mul", 3, -4, -12}, {"div", 1, 4, 0.25f},
    {"div", 1, 0, inf_value}, {"div", -1, 0, -inf_value}, {"div", 0, 0, nan_value},
    // Floored modulo: the sign of b; 0 gives NaN.
    {"%=", -1, 3, 2}, {"%=", 1, -3, -2}, {"%=", 5.5f, 2, 1.5f}, {"%=", 7, -3, -2}, {"%=", 4, 0, nan_value},
    {"pow", 2, 0.5f, static_cast<float>(std::sqrt(2.0))}, {"pow", -8, 1.0f / 3, nan_value}, {"pow", 3, 2, 9},
    // NaN on either side gives the operand value.
    {"max", 1, 2, 2}, {"max", 3, 2, 3}, {"max", nan_value, 2, 2}, {"max", 2, nan_value, nan_value},
    {"min", 1, 2, 1}, {"min", nan_value, 2, 2}, {"min", 2, nan_value, nan_value},
    {"atan2", 1, 0, static_cast<float>(std::atan2(1.0, 0.0))}, {"atan2", 0, -1, pi},
    // Comparisons; NaN gives 0 except for neq.
    {"eq", 2, 2, 1}, {"eq", 2, 3, 0}, {"eq", nan_value, nan_value, 0}, {"neq", 2, 3, 1}, {"neq", 2, 2, 0},
    {"neq", nan_value, nan_value, 1}, {"gt", 3, 2, 1}, {"gt", 2, 2, 0}, {"gt", nan_value, 2, 0},
    {"ge", 2, 2, 1}, {"ge", 1, 2, 0}, {"ge", 2, nan_value, 0}, {"lt", 1, 2, 1}, {"lt", 2, 2, 0},
    {"lt", nan_value, 2, 0}, {"le", 2, 2, 1}, {"le", 3, 2, 0}, {"le", nan_value, nan_value, 0},
    // Bit operations on unsigned 64-bit integers.
    {"&=", -1, 255, 255}, {"|=", 3, 4, 7}, {"^=", 2.9f, 1, 3}, {"&=", 6.9f, -2.5f, 6},
    {"|=", 16777216, 1, 16777216},                   // 16777217 rounds to the nearest float
    {"|=", -1e20f, 0, 9223372036854775808.0f},       // below -2^63: 2^63
    {"|=", 1e20f, 5, 5}, {"|=", nan_value, 5, 5},    // 2^64 and above, NaN: 0
    {"|=", -1, 0, 18446744073709551616.0f},          // 2^64 - 1, rounded
    // Shifts of signed 64-bit integers by a count modulo 64.
    {"<<=", 1, 64, 1}, {"<<=", 1, 40, 1099511627776.0f}, {"<<=", 1, 63, -9223372036854775808.0f},
    {"<<=", 3.7f, 1, 6}, {">>=", -8, 1, -4}, {">>=", 2.7f, 0.9f, 2}, {">>=", -1, 5, -1},
    {"<<=", nan_value, 1, 0},                        // NaN is -2^63, shifted out
    // Rotations of signed 32-bit integers; the right shift fills with the sign.
    {"rol", 1, 33, 2}, {"rol", 2.7f, 32, 2}, {"rol", -2.7f, 64, -2}, {"ror", 2.7f, -32, 2},
    {"ror", 1, 1, -2147483648.0f}, {"rol", -2, 1, -1}, {"ror", -2, 1, -1}, {"rol", 3, 0.5f, 3},
    {"rol", 0x40000000, 1, -2147483648.0f}, {"ror", 2, 1, 1}, {"rol", 5, nan_value, 5},
  };
  for (const auto& c : cases) {
    const float r = apply(c.op, c.a, c.b);
    EXPECT_TRUE(same_value(r, c.expected)) << c.op << " " << c.a << " " << c.b << " gives " << r;
  }
}

TEST(Pointwise, ExpressionOperands) {
  KelmList<float> list;
  // The column index added to each value.
  Kelm<float> a(3, 2, 1, 1, 1.0f);
  a += {"x", &list};
  EXPECT_EQ(values(a), (std::vector<float>{1, 2, 3, 1, 2, 3}));
  // The expression reads the target's values before the change.
  Kelm<float> b = row({1, 2, 3, 4});
  b += {"i[3-x]", &list};
  EXPECT_EQ(values(b), (std::vector<float>{5, 5, 5, 5}));
  Kelm<float> c = row({1, 2, 3, 4});
  c *= {"i[x]", &list};
  EXPECT_EQ(values(c), (std::vector<float>{1, 4, 9, 16}));
  // A list of values fills the operand cyclically.
  Kelm<float> d(5, 1, 1, 1, 10.0f);
  d -= {"1,2", &list};
  EXPECT_EQ(values(d), (std::vector<float>{9, 8, 9, 8, 9}));
  // The expression reads the images of the list.
  list.insert(row({2, 4}));
  Kelm<float> e = row({8, 8});
  e /= {"i[#0,x]", &list};
  EXPECT_EQ(values(e), (std::vector<float>{4, 2}));
  // Named forms and the other operator forms.
  Kelm<float> f = row({2, 3});
  f.pow("2", &list);
  EXPECT_EQ(values(f), (std::vector<float>{4, 9}));
  f.min("x+5", &list);
  EXPECT_EQ(values(f), (std::vector<float>{4, 6}));
  f.max("7", &list).operator_ge("x+6.5", &list);
  EXPECT_EQ(values(f), (std::vector<float>{1, 0}));
  f = row({12, 12});
  f %= {"5", &list};
  f <<= {"x", &list};
  f |= {"8", &list};
  f.rol("1", &list);
  EXPECT_EQ(values(f), (std::vector<float>{20, 24}));
}

TEST(Pointwise, ExpressionErrorsLeaveTheTargetUnchanged) {
  kelm_test::Message_capture quiet(0);
  KelmList<float> list;
  Kelm<float> a = row({1, 2});
  std::string message;
  try {
    a ^= {"x+foo", &list};
  } catch (const KelmArgumentException& e) {
    message = e.what();
  }
  EXPECT_EQ(message, "[nuxa_math_parser] Kelm<float>::operator^=(): Undefined variable 'foo' in expression 'x+foo'.");
  EXPECT_EQ(values(a), (std::vector<float>{1, 2}));
  message.clear();
  try {
    a.operator_neq("1,zz", &list);
  } catch (const KelmArgumentException& e) {
    message = e.what();
  }
  EXPECT_NE(message.find("Kelm<float>::operator_neq(): Invalid sequence of filling values '1,zz'."), std::string::npos)
      << message;
  EXPECT_EQ(values(a), (std::vector<float>{1, 2}));
  // An empty target is left alone, even by an invalid expression.
  Kelm<float> e;
  e += {"x+foo", &list};
  EXPECT_TRUE(e.is_empty());
}

TEST(Pointwise, ScalarProductCopies) {
  Kelm<float> parent = row({1, 2, 3, 4});
  const Kelm<float> view = parent.get_shared_points(1, 2);
  const Kelm<float> r = view * 2.5f;
  EXPECT_FALSE(r.is_shared);
  EXPECT_NE(r.data, view.data);
  EXPECT_EQ(values(r), (std::vector<float>{5, 7.5f}));
  EXPECT_EQ(values(parent), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_TRUE((Kelm<float>() * 2.0f).is_empty());
}

TEST(Pointwise, AdditionForOtherPixelTypes) {
  Kelm<int> a(3, 1, 1, 1, 2147483647);
  a += Kelm<int>(1, 1, 1, 1, 1);
  EXPECT_EQ(a[0], -2147483647 - 1);  // wraps around
  Kelm<unsigned char> b(2, 1, 1, 1, static_cast<unsigned char>(250));
  b += b;
  EXPECT_EQ(b[1], 244);
}
