// Operators: every operator compiled and run once, folds that agree with the
// routines, the simplifications and peepholes that shorten the code, the
// powers, bitwise and modulo values, element-wise and complex forms.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "kelm/core/mutex.h"
#include "helpers.h"

using namespace kelm_test;
// P::mp_func is the type of the routines a compiled record points to. The tables below store the
// expected routine by address, so a test can check which routine was chosen as well as the value
// it returns.
typedef mparser P;

namespace {
const double nan_v = std::numeric_limits<double>::quiet_NaN();
const double inf_v = std::numeric_limits<double>::infinity();

// Any two NaNs count as the same, but 0 and -0 differ because memcmp sees the sign bit. The fold
// test uses this to find pairs that would be one and the same constant.
bool same_bits(double a, double b) { return (std::isnan(a) && std::isnan(b)) || !std::memcmp(&a, &b, sizeof a); }
// Equal values; constant slots hold -0 as 0, so the sign of a folded zero is lost.
bool same_value(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// The 17 significant digits let each finite double survive the trip through text, so the folded
// expression starts from exactly the number given to the routine. NaN and infinities are spelled
// as the names the language knows. Callers add parentheses so that a leading minus cannot merge
// with the operator before it.
std::string literal(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  kelm_library::kelm::locked_snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

struct Compiled {
  // Must stay declared before mp: members are constructed in declaration order, and the parser's
  // constructor is handed this image.
  Kelm<float> img;
  mparser mp;
  explicit Compiled(const char* text) : mp(text, "eval", img, nullptr, nullptr, nullptr, false) {}
};
}  // namespace

// The operands are variables, so nothing can be folded. Comparing with a one-element list proves
// that each text compiles to exactly one record, which leaves no room for an extra copy or
// conversion. Some values pin down semantics: 12|3.7 truncates to 12|3 = 15, -7%3 is 2 rather than
// -1, and the postfix form 25% is a division giving 0.25.
TEST(MathOperators, EveryOperatorOnce) {
  const struct { const char* text; double x, y, value; P::mp_func routine; } cases[] = {
    {"x|y", 12, 3.7, 15, P::mp_bitwise_or},        {"x&y", 12, 5, 4, P::mp_bitwise_and},
    {"x!=y", 2, 3, 1, P::mp_neq},                  {"x==y", 2, 2, 1, P::mp_eq},
    {"x<=y", 3, 3, 1, P::mp_lte},                  {"x>=y", 2, 3, 0, P::mp_gte},
    {"x<y", 2, 3, 1, P::mp_lt},                    {"x>y", 2, 3, 0, P::mp_gt},
    {"x<<y", 3, 2, 12, P::mp_bitwise_left_shift},  {"x>>y", -8, 1, -4, P::mp_bitwise_right_shift},
    {"x+y", 2, 3, 5, P::mp_add},                   {"x-y", 2, 3, -1, P::mp_sub},
    {"x**y", 2, 3, 6, P::mp_mul},                  {"x//y", 3, 2, 1.5, P::mp_div},
    {"x*y", 2, 3, 6, P::mp_mul},                   {"x/y", 3, 2, 1.5, P::mp_div},
    {"x%y", -7, 3, 2, P::mp_modulo},               {"x^y", 2, 10, 1024, P::mp_pow},
    {"-x", 2, 0, -2, P::mp_minus},                 {"!x", 2, 0, 0, P::mp_logical_not},
    {"!!x", 2, 0, 1, P::mp_bool},                  {"~x", 0, 0, 4294967295.0, P::mp_bitwise_not},
    {"x%", 25, 0, 0.25, P::mp_div},                {"+x-y", 5, 3, 2, P::mp_sub},
  };
  for (const auto& c : cases) {
    Compiled k(c.text);
    EXPECT_EQ(routines(k.mp), (std::vector<P::mp_func>{c.routine})) << c.text;
    EXPECT_EQ(k.mp.evaluate(c.x, c.y, 0, 0), c.value) << c.text;
  }
}

// Computes each operation twice, once from literals while compiling and once from x and y at run
// time, and requires equal results. An operator whose fold and routine are changed separately
// fails here.
TEST(MathOperators, FoldsEqualTheRoutines) {
  const double values[] = {-7.5, -3, 2.5, 3, 7, 4, 0.25, 1e300, -1e300, 3e19, inf_v, -inf_v, nan_v};
  const char* const ops[] = {"|", "&", "!=", "==", "<=", ">=", "<", ">", "<<", ">>", "+", "-",
                             "**", "//", "*", "/", "%", "^"};
  unsigned int count = 0;
  for (const char* op : ops)
    for (const double a : values)
      for (const double b : values) {
        // Drops the 13 pairs of a value with itself, leaving 156 of 169 for each operator.
        if (same_bits(a, b)) continue;  // the same slot on both sides is simplified, not folded
        const std::string folded = "(" + literal(a) + ")" + op + "(" + literal(b) + ")";
        const std::string run = std::string("x") + op + "y";
        Compiled f(folded.c_str()), r(run.c_str());
        // A width of 0 means the whole expression became a constant, so the result can be read
        // below without calling evaluate.
        ASSERT_EQ(f.mp.main_code.width, 0u) << folded;
        const double fv = *f.mp.result, rv = r.mp.evaluate(a, b, 0, 0);
        EXPECT_TRUE(same_value(fv, rv)) << folded << ": " << fv << " vs " << rv;
        ++count;
      }
  for (const char* op : {"-", "!", "!!", "~"})
    for (const double a : values) {
      const std::string folded = std::string(op) + "(" + literal(a) + ")";
      const std::string run = std::string(op) + "x";
      Compiled f(folded.c_str()), r(run.c_str());
      ASSERT_EQ(f.mp.main_code.width, 0u) << folded;
      EXPECT_TRUE(same_value(*f.mp.result, r.mp.evaluate(a, 0, 0, 0))) << folded;
    }
  // With 18 binary operators and 156 pairs each, 2808 comparisons are expected. The bound catches
  // a skip condition that silently drops too many; the unary loop is not counted.
  EXPECT_GT(count, 2500u);
}

// Slot 30 holds x, while slots 0 and 1 hold the constants of the same value. Checking the slot and
// not only the value shows that the result is the operand itself, with no copy made. A slot of -1
// marks the vector cases, where ^^ needs its own record and the neutral operation after it must
// add none.
TEST(MathOperators, SimplificationsEmitNothing) {
  const struct { const char* text; long slot; } cases[] = {
    {"x+0", 30}, {"0+x", 30}, {"x*1", 30}, {"1*x", 30}, {"x^1", 30}, {"x-0", 30}, {"x/1", 30}, {"x|0", 30},
    {"0|x", 30}, {"x<<0", 30}, {"x>>0", 30}, {"x**1", 30}, {"x//1", 30}, {"x^^1", 30},
    {"x*0", 0}, {"0*x", 0}, {"x^0", 1}, {"0/x", 0}, {"0**x", 0}, {"0//x", 0}, {"x&0", 0}, {"0&x", 0},
    {"0<<x", 0}, {"0>>x", 0}, {"x==x", 1}, {"x!=x", 0}, {"x<=x", 1}, {"x>=x", 1}, {"x<x", 0}, {"x>x", 0},
    {"+x", 30}, {"(x^^2)+0", -1}, {"(x^^2)<<0", -1},
  };
  for (const auto& c : cases) {
    Compiled k(c.text);
    // The result pointer lies inside the slot memory, so its distance from the start is the slot
    // number.
    const long slot = static_cast<long>(k.mp.result - k.mp.slot_values.data);
    if (c.slot >= 0) {
      EXPECT_EQ(k.mp.main_code.width, 0u) << c.text;
      EXPECT_EQ(slot, c.slot) << c.text;
    } else {
      EXPECT_EQ(k.mp.main_code.width, 1u) << c.text;  // only the ^^ record
    }
  }
  // Folded to 0 even when x is NaN or infinite at run time; 0/0 itself folds to NaN.
  EXPECT_EQ(ev("x*0", nan_v), 0);
  EXPECT_EQ(ev("0/x", 0), 0);
  EXPECT_TRUE(std::isnan(ev("0/0")));
  // Both sides are the same slot, so the answer is settled without looking at the value. With NaN
  // in two different variables, x==y gives 0, as the next but one test checks.
  EXPECT_EQ(ev("x==x", nan_v), 1);
  EXPECT_EQ(ev("x!=x", nan_v), 0);
}

// Run with x=2, y=3, z=5. A product feeding an addition, subtraction or another product is merged
// into one record: z-x*y becomes a single routine giving 5-6 = -1. The order of the checks shows
// in 0*(x*y), which is merged into a double product and still runs, while 0*x is reduced to the
// constant.
TEST(MathOperators, PeepholesAndChosenRoutines) {
  const struct { const char* text; P::mp_func routine; double value; } cases[] = {
    {"x*y+z", P::mp_linear_add, 2 * 3 + 5},       {"z+x*y", P::mp_linear_add, 11},
    {"z-x*y", P::mp_linear_sub_right, 5 - 6},     {"x*y-z", P::mp_linear_sub_left, 1},
    {"x*y*z", P::mp_mul2, 30},                    {"z*(x*y)", P::mp_mul2, 30},
    {"x*y+1", P::mp_linear_add, 7},               {"0*(x*y)", P::mp_mul2, 0},
    {"x+1", P::mp_increment, 3},                  {"1+x", P::mp_increment, 3},
    {"x-1", P::mp_decrement, 1},                  {"0-x", P::mp_minus, -2},
    {"x^2", P::mp_sqr, 4},                        {"x^3", P::mp_pow3, 8},
    {"x^4", P::mp_pow4, 16},                      {"x^0.5", P::mp_sqrt, std::sqrt(2.0)},
    {"x^0.25", P::mp_pow0_25, std::sqrt(std::sqrt(2.0))}, {"x^5", P::mp_pow, 32},
  };
  for (const auto& c : cases) {
    Compiled k(c.text);
    EXPECT_EQ(routines(k.mp), (std::vector<P::mp_func>{c.routine})) << c.text;
    EXPECT_EQ(k.mp.evaluate(2, 3, 5, 0), c.value) << c.text;
  }
  // A chain of temporaries uses one slot.
  Compiled chain("x/y/z/x");
  EXPECT_EQ(chain.mp.main_code.width, 3u);
  // Word 1 of a record is its destination slot. The first and third divisions write to the same
  // one, so a temporary is reused once its value has been consumed.
  EXPECT_EQ(chain.mp.main_code[0].data[1], chain.mp.main_code[2].data[1]);
  EXPECT_EQ(chain.mp.evaluate(2, 4, 5, 0), 2.0 / 4 / 5 / 2);
}

// Operands are truncated toward zero to integers, so -5.9&-1 is -5. Shift counts wrap at 64, which
// makes 1<<65 equal 1<<1, and right shifts keep the sign. The ~ operator works on 32 bits:
// 4294967296 has its low 32 bits clear and gives 4294967295. A modulo takes the sign of its
// divisor: 7%-3 is 7-9 = -2. Unary minus binds tighter than %, so -x%3 with x=1 is (-1)%3 = 2.
TEST(MathOperators, BitwiseAndModuloValues) {
  const struct { const char* text; double x, value; } cases[] = {
    {"~0", 0, 4294967295.0}, {"~-1", 0, 0},    {"~x", -1, 0},       {"~x", 4294967296.0, 4294967295.0},
    {"1<<64", 0, 1},         {"1<<65", 0, 2},  {"x<<65", 1, 2},     {"-1>>1", 0, -1},
    {"-8>>1", 0, -4},        {"x>>63", -5, -1}, {"5.9|0.5", 0, 5},  {"x|0.5", 5.9, 5},
    {"-5.9&x", -1, -5},      {"x|1", nan_v, -9223372036854775807.0}, {"7%3", 0, 1},
    {"-7%3", 0, 2},          {"7%-3", 0, -2},  {"x%3", -7, 2},      {"x%-3", 7, -2},
    {"x%0.5", 1.75, 0.25},   {"-x%3", 1, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(ev(c.text, c.x), c.value) << c.text;
  EXPECT_TRUE(std::isnan(ev("5%0")));
  EXPECT_TRUE(std::isnan(ev("x%0", 5)));
  // Unlike std::fmod, which would return 5 here, an infinite divisor gives NaN.
  EXPECT_TRUE(std::isnan(ev("x%y", 5, inf_v)));
  EXPECT_EQ(ev("x<<y", -1, 63), -9223372036854775808.0);
  // Comparisons with NaN.
  EXPECT_EQ(ev("x==y", nan_v, nan_v), 0);
  EXPECT_EQ(ev("x!=y", nan_v, nan_v), 1);
  EXPECT_EQ(ev("x<1", nan_v), 0);
  EXPECT_EQ(ev("x>=1", nan_v), 0);
  // NaN counts as true, so its negation is 0 and the double negation below is 1.
  EXPECT_EQ(ev("!x", nan_v), 0);
  EXPECT_EQ(ev("!!x", nan_v), 1);
}

TEST(MathOperators, VectorAndComplexForms) {
  // The complex power gives vectors; element-wise operators apply to them.
  EXPECT_EQ(evv("x^^2", 3), (std::vector<double>{9, 0}));
  // The scalar is added to both elements, [9,0] to [10,1]; a complex addition would have left the
  // second one at 0.
  EXPECT_EQ(evv("(x^^2)+1", 3), (std::vector<double>{10, 1}));
  EXPECT_EQ(evv("(x^^2)*y", 3, 2), (std::vector<double>{18, 0}));
  EXPECT_EQ(evv("y-(x^^2)", 3, 2), (std::vector<double>{-7, 2}));
  // The -0.0 only documents the sign: vectors compare with ==, for which 0 and -0 are equal.
  EXPECT_EQ(evv("0-(x^^2)", 3), (std::vector<double>{-9, -0.0}));
  EXPECT_EQ(evv("-(x^^2)", 3), (std::vector<double>{-9, -0.0}));
  EXPECT_EQ(evv("(x^^2)<(y^^2)", 3, 4), (std::vector<double>{1, 0}));
  EXPECT_EQ(evv("(x^^2)%", 3), (std::vector<double>{0.09, 0}));
  // Unlike <, which gives one result per element, == and != reduce two vectors to a single value.
  EXPECT_EQ(evv("(x^^2)==(x^^2)", 3), (std::vector<double>{1}));
  EXPECT_EQ(evv("(x^^2)==(y^^2)", 3, 2), (std::vector<double>{0}));
  EXPECT_EQ(evv("(x^^2)!=(y^^2)", 3, 2), (std::vector<double>{1}));
  EXPECT_EQ(evv("(x^^1^^2)==9", 3), (std::vector<double>{0}));  // 9 == [9,0]: not every element
  // The difference is [0,0], and a scalar equals a vector when it equals each element.
  EXPECT_EQ(evv("0==(x^^0)-(x^^0)", 3), (std::vector<double>{1}));
  // Complex arithmetic (values worked by hand).
  const auto near = [](const std::vector<double>& v, double re, double im) {
    // The size is tested first, so a result of another length fails without its elements being
    // read.
    return v.size() == 2 && std::fabs(v[0] - re) < 1e-12 && std::fabs(v[1] - im) < 1e-12;
  };
  EXPECT_TRUE(near(evv("(-1)^^0.5"), 0, 1));
  EXPECT_TRUE(near(evv("4^^0.5"), 2, 0));
  EXPECT_TRUE(near(evv("0^^0"), 1, 0));
  EXPECT_TRUE(near(evv("0^^2"), 0, 0));
  EXPECT_TRUE(near(evv("((-1)^^0.5)**((-1)^^0.5)"), -1, 0));              // i*i
  EXPECT_TRUE(near(evv("((-4)^^0.5)//((-1)^^0.5)"), 2, 0));               // 2i/i
  EXPECT_TRUE(near(evv("2//((-1)^^0.5)"), 0, -2));                        // 2/i
  EXPECT_TRUE(near(evv("((-4)^^0.5)//2"), 0, 1));
  EXPECT_TRUE(near(evv("((-1)^^0.5)^^2"), -1, 0));
  // 2^i is exp(i*ln 2), hence the cosine and sine of ln 2. On the next line i is exp(i*pi/2), so
  // i^i is exp(-pi/2), about 0.208 and real.
  EXPECT_TRUE(near(evv("2^^((-1)^^0.5)"), std::cos(std::log(2.0)), std::sin(std::log(2.0))));  // 2^i
  EXPECT_TRUE(near(evv("((-1)^^0.5)^^((-1)^^0.5)"), std::exp(-3.141592653589793 / 2), 0));               // i^i
  EXPECT_TRUE(near(evv("3**((-1)^^0.5)"), 0, 3));
  // An empty message means that the expression compiled without error; the values are not checked
  // here.
  EXPECT_EQ(error_of("(x^^2)**(x^^2)+1"), "");
  EXPECT_EQ(error_of("(x^^2)+(1^^2^^2)"), "");
}

TEST(MathOperators, RoutinesOnHandBuiltRecords) {
  // Matrix product and complex routines read and write vector elements.
  Reopened r;
  double* m = r->slot_values.data;
  const unsigned int A = r->new_vector_slot(4), B = r->new_vector_slot(2), R = r->new_vector_slot(2);
  // Reserving slots can grow the memory and move it, so the pointer is fetched again after each
  // group of reservations. A vector's elements start one past its slot, which is why the indexes
  // begin at A + 1.
  m = r->slot_values.data;
  m[A + 1] = 1; m[A + 2] = 2; m[A + 3] = 3; m[A + 4] = 4; m[B + 1] = 5; m[B + 2] = 6;
  // After the destination and the two operands come the sizes: a 2x2 matrix stored row by row
  // times a 2x1 column. The products are 1*5+2*6 = 17 and 3*5+4*6 = 39.
  kelm_library::uint64 rec[7] = {P::routine_word(P::mp_matrix_mul), R, A, B, 2, 2, 1};
  r->current_record.data = rec;
  P::mp_matrix_mul(r.mp);
  EXPECT_EQ(m[R + 1], 17);
  EXPECT_EQ(m[R + 2], 39);
  // [1,2]**[3,4] = [-5,10]; [1,2]//[1,2] = [1,0].
  const unsigned int U = r->new_vector_slot(2), V = r->new_vector_slot(2);
  m = r->slot_values.data;
  m[U + 1] = 1; m[U + 2] = 2; m[V + 1] = 3; m[V + 2] = 4;
  // The routine is called directly, so nothing dispatches through word 0 and it can stay 0.
  kelm_library::uint64 mul[4] = {0, R, U, V};
  r->current_record.data = mul;
  P::mp_complex_mul(r.mp);
  EXPECT_EQ(m[R + 1], -5);
  EXPECT_EQ(m[R + 2], 10);
  kelm_library::uint64 div[4] = {0, R, U, U};
  r->current_record.data = div;
  P::mp_complex_div_vv(r.mp);
  EXPECT_EQ(m[R + 1], 1);
  EXPECT_EQ(m[R + 2], 0);
  // Equality of vectors: all elements, optionally without letter case.
  m[V + 1] = 65; m[V + 2] = 98; m[U + 1] = 97; m[U + 2] = 98;
  // Each operand is followed by its size, then come the number of elements to compare and the case
  // flag. The count of 11 exceeds both sizes of 2, and the vectors still compare equal because 65
  // and 97 are the same letter in two cases.
  kelm_library::uint64 eq[8] = {0, 40, U, 2, V, 2, 11, 0};
  r->current_record.data = eq;
  EXPECT_EQ(P::mp_vector_eq(r.mp), 1);
  // The record is edited in place, since current_record still points at it. With case respected,
  // 65 and 97 differ.
  eq[7] = 1;
  EXPECT_EQ(P::mp_vector_eq(r.mp), 0);
  eq[6] = 0;  // n = 0 compares nothing
  EXPECT_EQ(P::mp_vector_eq(r.mp), 1);
}
