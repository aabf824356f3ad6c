// Control flow: if(), the loops with break() and continue() at any depth,
// critical(), init() and end(), the abort request that ends loops and
// breakpoint(), the trace of debug(), and ext() through the interpreter's
// callback (here a stand-in).
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kelm/core/abort.h"
#include "kelm/math/math.h"
#include "helpers.h"

using namespace kelm_test;
typedef std::vector<double> V;

namespace {
const std::string head = "[nuxa_math_parser] Kelm<float>::eval(): ";
}

TEST(MathControlFlow, ConditionalsAndLoops) {
  const struct { const char* text; V values; } cases[] = {
    {"if(x,1,2)", {1}},                             {"if(x-2,1,2)", {2}},
    {"if(x-2,1)", {0}},                             {"if(x,[1,2],[3,4])", {1, 2}},
    {"if(x-2,[1,2])", {0, 0}},                      {"if(1,2,foo)", {2}},
    {"s=0;for(k=0,k<3,++k,s+=k);[s,k]", {3, 3}},   // the body runs before the step
    {"for(k=0,k<3,++k)", {3}},                      {"for(k=0,k<0,++k,k+1)", {NAN}},
    {"for(k=0,k<0,++k,[k,k])", {NAN, NAN}},         {"a=5;for(k=0,k<0,++k,a)", {5}},
    {"s=0;for(k=0,k<5,++k,k==2?continue();s+=k);s", {8}},  // the step still runs after continue()
    {"k=0;s=0;for(j=0,j<10,++j,s+=1;if(j==4,break(),0));[j,s]", {4, 5}},
    {"r=0;for(k=0,k<3,++k,for(j=0,j<3,++j,j==1?break();r+=1));[r,k]", {3, 3}},
    {"k=0;while(k<10,k+=1;k==5?break():0);k", {5}},
    {"k=0;s=0;while(k<5,k+=1;k==3?continue();s+=k);s", {12}},
    {"k=0;whiledo(k<3,k+=1)", {3}},                {"whiledo(0,x)", {2}},
    {"a=5;do(a+=1,a<3);a", {6}},                    {"a=3;dowhile(a-=1);a", {0}},
    {"a=1;dowhile(a+=1;a==2?continue():0;a+=10,a<30);a", {35}},
    {"a=1;critical(a=a+1);a", {2}},                 {"a=1;critical(a=a+1)", {2}},
    {"a=0;for(k=0,k<4,++k,critical(k==2?break();a+=1));[a,k]", {2, 2}},
    {"k=0;for(i=0,i<3,++i,k+=10);i", {3}},          // i can be a variable
    {"a=1;break();a=2", {1}},                       {"a=1;continue();a=2", {1}},
    {"init(a=4);a", {4}},                           {"init(a=x+1);a", {1}},
    {"init(n=0);n+=1;n", {1}},
  };
  for (const auto& c : cases) {
    const V got = evv(c.text, 2);
    ASSERT_EQ(got.size(), c.values.size()) << c.text;
    for (std::size_t k = 0; k < got.size(); ++k)
      if (std::isnan(c.values[k])) EXPECT_TRUE(std::isnan(got[k])) << c.text;
      else EXPECT_EQ(got[k], c.values[k]) << c.text;
  }
  // Variables keep their values from one evaluation to the next.
  Kelm<float> img;
  mparser mp("init(n=0);n+=1;for(k=0,k<n,++k,if(k==1,break()));k", "eval", img, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(mp.evaluate(0, 0, 0, 0), 1);
  EXPECT_EQ(mp.evaluate(0, 0, 0, 0), 1);
  EXPECT_EQ(mp.evaluate(0, 0, 0, 0), 1);
  EXPECT_EQ(mp.break_state, 0u);
}

TEST(MathControlFlow, RecordsOfTheConstructs) {
  Kelm<float> img;
  // init() and end() add nothing to the main code; an if() whose then-part is
  // an init() call has a then-block of length 0.
  mparser a("init(a=x+1);end(b=y*2);1", "eval", img, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(a.main_code.width, 0u);
  EXPECT_EQ(a.init_code.width, 1u);
  EXPECT_EQ(a.end_code.width, 1u);
  mparser b("if(x,init(c=1),y+1)", "eval", img, nullptr, nullptr, nullptr, false);
  ASSERT_EQ(b.main_code.width, 2u);
  EXPECT_EQ(mparser::routine_of(b.main_code[0].data[0]), mparser::mp_if);
  EXPECT_EQ(b.main_code[0].data[5], 0u);
  EXPECT_EQ(b.main_code[0].data[6], 1u);
  // A loop record comes before its blocks: init, cond, body, step.
  mparser c("s=0;for(k=x,k<y,k+=1,s+=k)", "eval", img, nullptr, nullptr, nullptr, false);
  ASSERT_EQ(c.main_code.width, 6u);  // s=0, the loop and its four blocks of one record
  const kelm_library::uint64* const f = c.main_code[1].data;
  EXPECT_EQ(mparser::routine_of(f[0]), mparser::mp_for);
  EXPECT_EQ(std::vector<kelm_library::uint64>(f + 4, f + 8), (std::vector<kelm_library::uint64>{1, 1, 1, 1}));
  // Errors.
  const struct { const char* text; std::string message; } cases[] = {
    {"if(x,[1,2],3)", "Function 'if()': Third argument has invalid type 'scalar' (should be 'vector2'), in expression "
                      "'if(x,[1,2],3)'."},
    {"if([x,y],1,2)", "Function 'if()': First argument has invalid type 'vector2' (should be 'scalar'), in "
                      "expression 'if([x,y],1,2)'."},
    {"if(x,)", "Function 'if()': Missing argument, in expression 'if(x,)'."},
    {"for(a=0,a<1)", "Function 'for()': Missing argument, in expression 'for(a=0,a<1)'."},
    {"for(a=0,[a,a],a+=1)", "Function 'for()': Second argument has invalid type 'vector2' (should be 'scalar'), in "
                            "expression 'for(a=0,[a,a],a+=1)'."},
    {"whiledo(x)", "Function 'whiledo()': Missing argument, in expression 'whiledo(x)'."},
    {"while([x],1)", "Function 'whiledo()': First argument has invalid type 'vector1' (should be 'scalar'), in "
                     "expression 'while([x],1)'."},
    {"do([x])", "Function 'dowhile()': Second argument has invalid type 'vector1' (should be 'scalar'), in "
                "expression 'do([x])'."},
    {"break(1)", "Unrecognized function call 'break(1)' in expression 'break(1)'."},
    {"continue(x)", "Unrecognized function call 'continue(x)' in expression 'continue(x)'."},
  };
  for (const auto& e : cases) EXPECT_EQ(error_of(e.text), head + e.message) << e.text;
}

TEST(MathControlFlow, EndCodeSeesTheLastPixel) {
  const Kelm<float> img(4, 3, 1, 2, 0.0f);
  Kelm<float> out(img, false);
  mparser mp("end(i(0,0,0,0)=x+10*y+100*c);init(i(1,0,0,0)=x+y+c+5);1", "eval", img, &out, nullptr, nullptr, false);
  EXPECT_EQ(out[1], 5);  // init() ran at (0,0,0,0) during construction
  mp.evaluate(1, 1, 0, 0);
  EXPECT_EQ(out[0], 0);
  mp.run_end_code();
  EXPECT_EQ(out[0], 3 + 10 * 2 + 100 * 1);
}

TEST(MathControlFlow, AbortEndsLoopsAndBreakpoints) {
  Abort_flag_scope scope;
  std::atomic<bool>& abort_request = Abort_flag_scope::request();
  const Kelm<float> img;
  // breakpoint() reads the flag.
  mparser bp("breakpoint()", "eval", img, nullptr, nullptr, nullptr, false);
  EXPECT_TRUE(std::isnan(bp.evaluate(0, 0, 0, 0)));
  // Loops that nothing inside could end (compiled before the request,
  // which would end a compilation too): an abort request ends them.
  std::vector<std::unique_ptr<mparser>> loops;
  for (const char* text : {"while(1,0)", "whiledo(x+1,1)", "do(0,1)", "for(a=0,1,0)", "for(a=0,a<1,a-=1,a)"})
    loops.emplace_back(new mparser(text, "eval", img, nullptr, nullptr, nullptr, false));
  abort_request = true;
  EXPECT_THROW(bp.evaluate(0, 0, 0, 0), kelm_library::KelmAbortException);
  for (const auto& mp : loops) EXPECT_THROW(mp->evaluate(0, 0, 0, 0), kelm_library::KelmAbortException);
  // The request arrives from another thread while the loop runs.
  abort_request = false;
  mparser endless("n=0;while(1,n+=1)", "eval", img, nullptr, nullptr, nullptr, false);
  std::thread canceller([&abort_request] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    abort_request = true;
  });
  EXPECT_THROW(endless.evaluate(0, 0, 0, 0), kelm_library::KelmAbortException);
  canceller.join();
}

TEST(MathControlFlow, DebugTrace) {
  std::FILE* const file = std::tmpfile();
  std::FILE* const saved = kelm_library::kelm::output();
  kelm_library::kelm::output(file);
  const Kelm<float> img;
  {
    mparser mp("debug(x+1)*debug(debug(y+2)*3+1)", "eval", img, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(mp.evaluate(2, 5, 0, 0), 66);
  }
  kelm_library::kelm::output(saved);
  std::rewind(file);
  std::string text;
  char buf[512];
  while (std::fgets(buf, sizeof(buf), file)) text += buf;
  std::fclose(file);
  std::vector<std::string> lines;
  for (std::size_t p = 0, q; p < text.size(); p = q + 1) {
    q = text.find('\n', p);
    if (q == std::string::npos) q = text.size();
    if (q > p) lines.push_back(text.substr(p, q - p));
  }
  ASSERT_EQ(lines.size(), 10u);
  for (const std::string& l : lines) EXPECT_EQ(l.substr(0, 21), "[nuxa_math_parser] 0x");
  // The text after "[thread #0]:" (addresses vary).
  const auto tail = [&](std::size_t k) { return lines[k].substr(lines[k].find("[thread #0]:") + 12); };
  const auto starts = [&](std::size_t k, const std::string& prefix) { return !tail(k).compare(0, prefix.size(), prefix); };
  const auto has = [&](std::size_t k, const std::string& part) { return tail(k).find(part) != std::string::npos; };
  EXPECT_TRUE(starts(0, " Start debugging expression 'x+1', code length 1 -> mem[34] (memsize: 96)"));
  EXPECT_TRUE(starts(1, "   Opcode 0x"));
  EXPECT_TRUE(has(1, ",34,30 ] -> mem[34] = 3"));
  EXPECT_TRUE(starts(2, " End debugging expression 'x+1' -> mem[34] = 3 (memsize: 96)"));
  // The nested trace is indented by 3 more; a block's records are reported
  // after they ran.
  EXPECT_TRUE(starts(3, " Start debugging expression 'debug(y+2)*3+1', code length 3 -> mem["));
  EXPECT_TRUE(starts(4, "   Start debugging expression 'y+2', code length 1 -> mem["));
  EXPECT_TRUE(starts(5, "      Opcode 0x"));
  EXPECT_TRUE(has(5, "] = 7"));
  EXPECT_TRUE(starts(6, "   End debugging expression 'y+2' -> mem["));
  EXPECT_TRUE(starts(7, "   Opcode 0x"));
  EXPECT_TRUE(has(7, "] = 7"));
  EXPECT_TRUE(starts(8, "   Opcode 0x"));
  EXPECT_TRUE(has(8, "] = 22"));
  EXPECT_TRUE(starts(9, " End debugging expression 'debug(y+2)*3+1' -> mem["));
  EXPECT_TRUE(has(9, "] = 22 (memsize: 96)"));
}

namespace {
std::vector<std::string> ext_lines;
double ext_stand_in(char* line, const KelmList<float>& images) {
  ext_lines.push_back(line);
  auto& list = const_cast<KelmList<float>&>(images);
  const std::string text(line);
  if (text == "grow")
    for (unsigned int k = 0; k < 40; ++k) list.insert(Kelm<float>(1, 1, 1, 1, 3.0f));
  if (text == "remove") list.remove(list.width - 1);
  if (text == "clear") list.assign();
  return text == "text" ? NAN : 7;
}
}  // namespace

TEST(MathControlFlow, ExtRunsCommandLines) {
  const Kelm<float> none;
  KelmList<float> list(1);
  // No interpreter: NaN.
  kelm_library::kelm::set_math_ext_callback(nullptr);
  EXPECT_TRUE(std::isnan(ev("ext('echo 1')")));
  kelm_library::kelm::set_math_ext_callback(ext_stand_in);
  ext_lines.clear();
  EXPECT_EQ(evi("ext('echo ',x,' ',[65,66,0,67]);ext()", none, 2, 0, 0, 0, nullptr, &list, &list), V{7});
  EXPECT_TRUE(std::isnan(evi("ext('text')", none)[0]));
  EXPECT_EQ(ext_lines, (std::vector<std::string>{"echo 2 AB", "", "text"}));
  EXPECT_EQ(evi("ext(1/3)", none)[0], 7);
  EXPECT_EQ(ext_lines.back(), "0.33333333333333331");
  // The command line may change the list whose last image the expression
  // reads and writes: the parser follows the image by position, or reads an
  // empty image when it is gone.
  const struct { const char* line; double value; } changes[] = {{"grow", 10 + 2 + 4}, {"remove", 4}, {"clear", 0}};
  for (const auto& c : changes) {
    KelmList<float> images(2);
    images[0] = image_of(2, 1, 1, 1, {4, 5});
    images[1] = image_of(2, 1, 1, 1, {9, 8});
    Kelm<float>& last = images[1];
    const std::string text = std::string("ext('") + c.line + "');i[0]=i[0]+1;i[0]+w()+i[#0,0]";
    EXPECT_EQ(last.eval(&last, text.c_str(), 0, 0, 0, 0, &images, &images), c.value) << c.line;
  }
  // A fill whose command line removes the image being filled stops there;
  // one that only moves it (the list grows) goes on in the moved image.
  for (const char* line : {"remove", "clear", "grow"}) {
    KelmList<float> images(2);
    images[0] = image_of(2, 1, 1, 1, {4, 5});
    images[1] = image_of(3, 2, 1, 1, {9});
    const float* const buffer = images[1].data;
    const std::string text = std::string("x==1&&y==0?ext('") + line + "');i+x+10*y";
    images[1].fill_from_expression(text.c_str(), true, true, &images, &images, "fill", nullptr);
    if (std::string(line) == "grow") {
      EXPECT_EQ(images.width, 42u);
      EXPECT_EQ(images[1].data, buffer);
      EXPECT_EQ(std::vector<float>(images[1].begin(), images[1].end()), (std::vector<float>{9, 10, 11, 19, 20, 21}));
    } else {
      EXPECT_EQ(images.width, std::string(line) == "remove" ? 1u : 0u) << line;
    }
  }
  // An error after the image being filled is gone: the error, and nothing
  // more is written (the text is not then read as a list of values).
  {
    KelmList<float> images(2);
    images[1] = image_of(3, 1, 1, 1, {9});
    kelm_library::kelm::Exception_mode_scope quiet(0);
    try {
      images[1].fill_from_expression("1;ext('remove');V=[1,2];V[x+5,1]", true, true, &images, &images, "fill",
                                     nullptr);
      ADD_FAILURE();
    } catch (const kelm_library::KelmArgumentException& e) {
      EXPECT_NE(std::string(e.what()).find("Out-of-bounds sub-vector request"), std::string::npos) << e.what();
    }
    EXPECT_EQ(images.width, 1u);
  }
  // A fill that reads another image (as the pointwise operators do) fails
  // when the command line takes that image away.
  {
    KelmList<float> images(2);
    images[1] = image_of(3, 1, 1, 1, {9});
    Kelm<float> operand(images[1], false);
    kelm_library::kelm::Exception_mode_scope quiet(0);
    try {
      operand.fill_from_expression("ext('remove');i+1", true, true, &images, &images, "add", &images[1]);
      ADD_FAILURE();
    } catch (const kelm_library::KelmArgumentException& e) {
      EXPECT_EQ(std::string(e.what()), "[nuxa_math_parser] Kelm<float>: Function 'ext()': Image read by the "
                                       "expression was removed or moved by the command line.");
    }
    EXPECT_EQ(images.width, 1u);
  }
  kelm_library::kelm::set_math_ext_callback(nullptr);
}
