// Hostile command lines found by fuzzing: each fails with the interpreter's
// error or can be cancelled through the run's abort flag; none crashes or
// runs for minutes.
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "nuxa/nuxa.h"
#include "tests/kelm/io/program_helpers.h"
#include "tests/nuxa/file_helpers.h"
#include "tests/nuxa/helpers.h"

using namespace kelm_library;

namespace {

// How soon a run of the library's own loops ends after Cancel: within a
// second, as a user sees it in the release build. The sanitizers' checks slow
// every loop several times over (and their suite runs beside the other
// tests), so their build allows three.
#if defined(__SANITIZE_ADDRESS__)
const double loop_latency = 3.0;
#else
const double loop_latency = 1.0;
#endif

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

// What a run cancelled 0.3 s after its start, on a thread of its own as the
// plug-in runs it, came to: whether it had ended before the flag, its
// error, whether it ended by the abort, the seconds from the flag to its end
// and the images it left. A setup line, when given, runs first on the same
// thread and images, before the clock starts.
struct Cancelled_run {
  bool was_done_before = false, is_quit = false;
  std::string error;
  double latency = 0;
  unsigned int images = 0;
};

Cancelled_run cancel_on_a_thread(const char* line, const char* setup = nullptr) {
  using Clock = std::chrono::steady_clock;
  std::unique_ptr<nuxa> nx(nuxa_test::bare());
  nx->verbosity = -1;
  nuxa::Images<float> images;
  nuxa::Texts names;
  std::atomic<bool> abort_flag(false), is_set_up(false), is_done(false);
  Clock::time_point end;
  Cancelled_run r;
  std::thread run([&] {
    try {
      if (setup) nx->run(setup, images, names, nullptr, &abort_flag);
      is_set_up = true;
      nx->run(line, images, names, nullptr, &abort_flag);
    } catch (nuxa_exception& e) {
      r.error = e.what();
    }
    end = Clock::now();
    is_set_up = is_done = true;
  });
  while (!is_set_up) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  r.was_done_before = is_done;
  const Clock::time_point raised = Clock::now();
  abort_flag = true;
  run.join();
  r.is_quit = nx->is_quit;
  r.latency = std::chrono::duration<double>(end - raised).count();
  r.images = images.width;
  return r;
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

TEST(Robustness, LongLibraryLoopsEndSoonAfterCancel) {
  // Each line runs for seconds in one call of the library (4 to 16 s here
  // when the loop does not read the flag). The run goes on a thread of its
  // own, as the plug-in runs it; the flag is raised 0.3 s after the start
  // and the run must end within a second of it.
  const char* const lines[] = {
      "300,300 noise 1 median 101",                             // median of a large window
      "150,150 noise 1 denoise 3,10,5,1000",                    // patch denoising, large lookup
      "400,400 noise 1 +noise 1 patchmatch[0] [1],31,31,1,10",  // 2D patch matching
      "16,16 noise 1 smooth 60,0.7,0.3,0.6,1.1,1e-30",          // curves of some 2^24 tiny steps
      "100,100 [0]x1000 mse",                                   // 500000 comparisons
      "1000,1000,1,1,\"x||y\" inpaint [0]",                     // one known pixel: 1000 passes
      "33554432,1 fft",                                         // one line of 2^25 values
      "1,33554432 fft",                                         // the same along y
  };
  for (const char* line : lines) {
    const Cancelled_run r = cancel_on_a_thread(line);
    EXPECT_FALSE(r.was_done_before) << line << ": ended before the flag was raised";
    EXPECT_EQ(r.error, "") << line;
    EXPECT_TRUE(r.is_quit) << line;
    EXPECT_LT(r.latency, loop_latency) << line;
  }
}

TEST(Robustness, LibraryOperationsOnLargePicturesEndSoonAfterCancel) {
  // A 24-megapixel picture (6000 x 4000, three channels) made first; each
  // operation then runs for 1.5 to 11 s in one call of the library when its
  // loops do not read the flag (the filters of the script library build on
  // them: palettes, bilateral and skin smoothing, shock sharpening, film
  // grain, rotations, distance maps...). The flag is raised 0.3 s into the
  // operation, which must end within a second of it.
  const char* const picture = "6000,4000,1,3,\"(x*y)%255+c*30\"";
  const char* const operations[] = {
      "256,1,1,3,\"(x*7+c*40)%255\" index[0] [1],1,1",  // nearest colours with error diffusion
      "bilateral 5,10",                                  // the bilateral grid
      "sharpen 100,1",                                   // shock filter: a tensor decomposed per pixel
      "eigen",                                           // the same, kept as a field
      "noise 10",                                        // 72 million normal draws
      "sort",                                            // quicksort of all values
      "rotate 30,2",                                     // cubic reads into a larger canvas
      "warp[0] [0],1,2",                                 // cubic reads at displaced positions
      "distance 0",                                      // lines of the distance transform
      "watershed[0] [0]",                                // the flood of every pixel
  };
  for (const char* line : operations) {
    SCOPED_TRACE(line);
    const Cancelled_run r = cancel_on_a_thread(line, picture);
    EXPECT_FALSE(r.was_done_before) << "ended before the flag was raised";
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.is_quit);
    EXPECT_LT(r.latency, loop_latency);
    std::printf("  %s: %.3f s from the abort to the end of the run\n", line, r.latency);
  }
}

TEST(Robustness, OutsideProgramsEndSoonAfterCancel) {
  // Files whose program runs for seconds: gzip writes 512 MiB (some 3 s),
  // the converter splits 20000 frames (a minute). The flag is raised 0.3 s
  // after the start of the run, on the thread that runs the dialog, and the
  // run ends within a second of it, its program ended.
  nuxa_test::Temp_folder folder("nuxa_cancel");
  const std::string bomb = folder.file("bomb.png.gz"), frames = folder.file("frames.gif");
  nuxa_test::write_file(bomb, kelm_test::gzip_of_zeros(std::size_t(512) << 20));
  nuxa_test::write_file(frames, kelm_test::gif_of_dots(20000, 1, 1));
  const struct {
    std::string line;
    const char* program;
  } cases[] = {{"i " + bomb, "gzip"}, {"i " + frames, "convert"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.line);
    if (!kelm_test::has_program(k.program)) continue;
    const Cancelled_run r = cancel_on_a_thread(k.line.c_str());
    EXPECT_FALSE(r.was_done_before) << "ended before the flag was raised";
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.is_quit);
    EXPECT_EQ(r.images, 0u);
    EXPECT_LT(r.latency, 1.0);
    std::printf("  %s: %.3f s from the abort to the end of the run\n", k.program, r.latency);
  }
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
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
