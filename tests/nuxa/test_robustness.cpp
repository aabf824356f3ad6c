// Hostile command lines found by fuzzing: each fails with the interpreter's
// error or can be cancelled through the run's abort flag; none crashes or
// runs for minutes.
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "nuxa/nuxa.h"
#include "tests/nuxa/helpers.h"

using namespace kelm_library;

namespace {

// Runs line on one small image while another thread raises the abort flag
// shortly after the start, as a user cancelling would. True when the run
// ended by the abort (it ends quietly, leaving the images as they were).
bool is_cancelled(const char* line, nuxa::Images<float>& images) {
  std::unique_ptr<nuxa> nx(nuxa_test::bare());
  nx->verbosity = -1;
  nuxa::Texts names;
  names.insert(nuxa_test::make_text("a"));
  std::atomic<bool> abort_flag(false);
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    abort_flag = true;
  });
  nx->run(line, images, names, nullptr, &abort_flag);
  canceller.join();
  return nx->is_quit;
}

}  // namespace

TEST(Robustness, LongRunningItemsAreCancelled) {
  // Each item alone would run for minutes.
  for (const char* line : {"mandelbrot 0,0,1,1,2147483647", "boxfilter 2147483647,0,0,1"}) {
    nuxa::Images<float> images(1);
    images[0].assign(3, 2, 1, 1);
    for (float& v : images[0]) v = 0;
    EXPECT_TRUE(is_cancelled(line, images)) << line;
    EXPECT_EQ(images.width, 1u) << line;
  }
}

TEST(Robustness, EveryLoopFormEndsOnAbort) {
  // Endless loops of the language and of expressions, and long waits: each
  // run ends quietly once the flag is raised (a loop that missed it would
  // keep the test waiting for hours).
  for (const char* line : {"do while 1", "do x=1 while 1", "repeat inf done", "repeat inf,k x=1 done",
                           "for 1 done", "for 1 x=1 done", "eval \"whiledo(1,0)\"", "eval \"while(1,0)\"",
                           "eval \"dowhile(0,1)\"", "eval \"for(k=0,1,++k,0)\"", "u {whiledo(1,0)}",
                           "fill \"whiledo(1,0)\"", "wait 100000000", "wait -100000000", "local do while 1 endlocal",
                           // seconds of macro expansion in the compiler
                           "eval \"f(x)=x+f(((((((((((((((x+x)))))))))))))));f(1)\""}) {
    nuxa::Images<float> images(1);
    images[0] = nuxa::Image<float>(3, 2, 1, 1, 0.0f);
    EXPECT_TRUE(is_cancelled(line, images)) << line;
    EXPECT_EQ(images.width, 1u) << line;
  }
}

TEST(Robustness, CopiesBeyondTheMemoryFailAtOnce) {
  // 10^9 copies of a 3x2 image need some 80 GB (values, names and records),
  // 2^32 copies of a 4x4 image more than a list can hold (the count is no
  // longer cut at 2^31 - 1): both fail before the first copy with the
  // list's allocation error. Were they copied, the abort would end them.
  const struct {
    const char* line;
    const char* ending;
  } cases[] = {
      {"[0]x1000000000", "for 1000000000 images."},
      {"4,4 [0]x4294967295", "for 4294967296 images."},
      {"4,4 [0,1]x600000000", "for 1200000000 images."},
  };
  for (const auto& t : cases) {
    std::unique_ptr<nuxa> nx(nuxa_test::bare());
    nx->verbosity = -1;
    nuxa::Images<float> images(1);
    images[0] = nuxa::Image<float>(3, 2, 1, 1, 0.0f);
    nuxa::Texts names;
    names.insert(nuxa_test::make_text("a"));
    std::atomic<bool> abort_flag(false), done(false);
    std::thread canceller([&] {
      for (int k = 0; k < 200 && !done; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      abort_flag = true;
    });
    std::string error;
    try {
      nx->run(t.line, images, names, nullptr, &abort_flag);
    } catch (nuxa_exception& e) {
      error = e.what();
    }
    done = true;
    canceller.join();
    EXPECT_NE(error.find("KelmList<float>::insert(): Failed to allocate memory ("), std::string::npos)
        << t.line << ": " << error;
    EXPECT_EQ(error.size() - std::min(error.size(), std::strlen(t.ending)), error.rfind(t.ending)) << error;
  }
}

TEST(Robustness, SplitIntoManyPiecesKeepsNamesInLinearTime) {
  // 200000 pieces: placing each piece's name in front of the earlier ones
  // moved them all every time (some 10^10 record moves).
  std::unique_ptr<nuxa> nx(nuxa_test::bare());
  nx->verbosity = -1;
  nuxa::Images<float> images(2);
  images[0].assign(200000, 1, 1, 1);
  for (unsigned int k = 0; k < images[0].size(); ++k) images[0][k] = static_cast<float>(k);
  images[1].assign(1, 1, 1, 1);
  images[1][0] = -1;
  nuxa::Texts names;
  names.insert(nuxa_test::make_text("a"));
  names.insert(nuxa_test::make_text("b"));
  nx->run("split[0] x", images, names);
  ASSERT_EQ(images.width, 200001u);
  ASSERT_EQ(names.width, 200001u);
  EXPECT_EQ(nuxa_test::text(names[0]), "a");
  EXPECT_EQ(nuxa_test::text(names[1]), nuxa_test::text(names[199999]));
  EXPECT_EQ(nuxa_test::text(names[200000]), "b");
  EXPECT_EQ(images[199999][0], 199999.0f);
  EXPECT_EQ(images[200000][0], -1.0f);
}
