// Printing functions: the lines of print(), prints() and echo() on the
// message stream, the abridging of long vectors, image printing, display()
// (no display here), and mutex slot 6 left free after errors.
#include <cstdio>
#include <string>
#include <vector>

#include "helpers.h"

using namespace kelm_test;

namespace {

// Captures the message stream while it lives.
struct Capture {
  std::FILE* file;
  std::FILE* saved;
  Capture() : file(std::tmpfile()), saved(kelm_library::kelm::output()) { kelm_library::kelm::output(file); }
  ~Capture() {
    kelm_library::kelm::output(saved);
    std::fclose(file);
  }
  std::string text() {
    std::fflush(file);
    std::string res;
    std::rewind(file);
    int c;
    while ((c = std::fgetc(file)) != EOF) res.push_back(static_cast<char>(c));
    return res;
  }
};

}  // namespace

TEST(MathFnPrint, ScalarsAndVectors) {
  {
    Capture out;
    EXPECT_EQ(ev("print(1+2)"), 3);
    EXPECT_EQ(out.text(), "\n[nuxa_math_parser] 1+2 = 3");
  }
  {
    Capture out;
    EXPECT_EQ(ev("prints( 65 )"), 65);
    EXPECT_EQ(out.text(), "\n[nuxa_math_parser] 65 = 65 = 'A'");
  }
  {
    Capture out;
    EXPECT_EQ(ev("print(x,x*2)", 4), 8);
    EXPECT_EQ(out.text(), "\n[nuxa_math_parser] x = 4\n[nuxa_math_parser] x*2 = 8");
  }
  {
    Capture out;
    evv("prints('hello')");
    EXPECT_EQ(out.text(), "\n[nuxa_math_parser] 'hello' = [ 104,101,108,108,111 ] = 'hello' (size: 5)");
  }
  {
    // 200 values: the first 64, "...," and the last 64; the text cut to 64.
    std::string literal = "[";
    for (int k = 0; k < 200; ++k) literal += (k ? "," : "") + std::to_string(k);
    literal += "]";
    Capture out;
    evv(("print(" + literal + ")").c_str());
    std::string expected = "\n[nuxa_math_parser] " + literal.substr(0, 59) + "(...) = [ ";
    for (int k = 0; k < 64; ++k) expected += std::to_string(k) + ",";
    expected += "...,";
    for (int k = 136; k < 200; ++k) expected += std::to_string(k) + (k < 199 ? "," : "");
    expected += " ] (size: 200)";
    EXPECT_EQ(out.text(), expected);
  }
  {
    // 128 values are written in full.
    Capture out;
    evv("print(vector128(1))");
    const std::string text = out.text();
    EXPECT_EQ(text.find("..."), std::string::npos);
    EXPECT_NE(text.find("(size: 128)"), std::string::npos);
  }
  {
    Capture out;
    ev("echo('ab',3)");
    ev("echo()");
    ev("echo('x=',1.5)");
    EXPECT_EQ(out.text(), "\nab3\n\nx=1.5");
  }
}

TEST(MathFnPrint, ImagesDisplayAndTheFormatSlot) {
  kelm_library::kelm::Exception_mode_scope quiet(0);
  KelmList<float> list;
  list.insert(image_of(2, 2, 1, 1, {1, 2, 3, 4}));
  const Kelm<float> none;
  {
    Capture out;
    evi("print(#-1)", none, 0, 0, 0, 0, nullptr, &list, &list);
    const std::string text = out.text();
    EXPECT_EQ(text.substr(0, 1), "\n");
    EXPECT_NE(text.find("[ Image #0 ]"), std::string::npos);
  }
  EXPECT_NE(error_of("print(#0)").find("Function 'print()': Invalid call with an empty image list"),
            std::string::npos);
  {
    // display(V) prints V first, then fails for want of a display.
    Capture out;
    EXPECT_THROW(evv("display([1,2,3],2,2)"), kelm_library::KelmDisplayException);
    EXPECT_EQ(out.text().find("\n[nuxa_math_parser] [1,2,3] = [ 1,2,3 ] (size: 3)\n"), 0U);
  }
  EXPECT_THROW(ev("display()"), kelm_library::KelmDisplayException);
  EXPECT_THROW(evi("display(#0)", none, 0, 0, 0, 0, nullptr, &list, &list), kelm_library::KelmDisplayException);
  EXPECT_NE(error_of("display([1,2],[1])").find("Function 'display()': Second argument"), std::string::npos);
  // After errors raised by these routines the format slot is free again:
  // printing takes it and formatted output still works.
  Kelm<float>& target = list[0];
  EXPECT_THROW(target.fill_from_expression("resize(#0,4)", true, true, &list, &list, "fill", nullptr),
               kelm_library::KelmArgumentException);
  {
    Capture out;
    EXPECT_EQ(ev("print(5);vtos(5)[0]"), 53);
    EXPECT_EQ(out.text(), "\n[nuxa_math_parser] 5 = 5");
  }
}
