// The preview's size rules (duplicate of a small image, outputs of each
// preview mode, fitting), the zoom each filter starts at, and the one-job
// rule when a preview computation is entered again from the events
// processed while the first one polls.
#include <gtest/gtest.h>

#include <pthread.h>

#include <string>

#include "fake_host.h"
#include "plugin/definitions.h"
#include "plugin/jobs.h"
#include "plugin/preview_rules.h"
#include "plugin/state.h"

using namespace nuxa_gimp;

TEST(PreviewRules, PreviewSizes) {
  const int expected[] = {133, 133, 133, 213, 293, 373};
  for (int raw = 0; raw < 6; ++raw) EXPECT_EQ(preview_size_pixels(raw), expected[raw]) << raw;
}

TEST(PreviewRules, SmallImagesGetAnEnlargedDuplicate) {
  int w = 0, h = 0;
  double zoom = 0;
  ASSERT_TRUE(preview_duplicate_size(100, 50, 293, false, w, h, zoom));
  EXPECT_EQ(w, 293);
  EXPECT_EQ(h, 146);
  EXPECT_DOUBLE_EQ(zoom, 2.93);
  ASSERT_TRUE(preview_duplicate_size(1, 200, 213, false, w, h, zoom));
  EXPECT_EQ(w, 1);  // at least one pixel
  EXPECT_EQ(h, 213);
  EXPECT_FALSE(preview_duplicate_size(100, 50, 293, true, w, h, zoom));  // a selection
  EXPECT_FALSE(preview_duplicate_size(293, 10, 293, false, w, h, zoom));
  EXPECT_DOUBLE_EQ(zoom, 1);
}

TEST(PreviewRules, OutputsOfEachMode) {
  struct Case {
    int mode;
    unsigned int count, first, last;
  } cases[] = {{0, 3, 0, 1}, {1, 3, 1, 2}, {3, 3, 3, 3}, {4, 3, 0, 2}, {5, 3, 0, 3},
               {6, 3, 0, 3}, {7, 3, 0, 3}, {9, 5, 0, 5}, {0, 0, 0, 0}, {2, 1, 2, 2}};
  for (const Case& c : cases) {
    unsigned int first = 99, last = 99;
    preview_outputs(c.mode, c.count, first, last);
    EXPECT_EQ(first, c.first) << "mode " << c.mode << " of " << c.count;
    EXPECT_EQ(last, c.last) << "mode " << c.mode << " of " << c.count;
  }
}

TEST(PreviewRules, ResultsKeepTheirAspect) {
  int w = 0, h = 0;
  preview_fitted_size(400, 100, 200, 200, w, h);  // twice as wide: halved, bands above and below
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 50);
  preview_fitted_size(10, 10, 213, 160, w, h);
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 160);
}

TEST(PreviewRules, EachFilterStartsAtItsOwnZoom) {
  // Filters chosen one after the other, with a one-to-one factor of 3.5:
  // one exact at 1:1 (ratio 0), then one without ratio (the whole image,
  // not the crop the filter before it left), one of ratio 2, and back.
  const struct {
    double ratio, zoom;
  } filters[] = {{0, 3.5}, {-1, 1}, {2, 2}, {0, 3.5}, {0.5, 0.5}, {-1, 1}};
  for (const auto& f : filters) EXPECT_EQ(preview_start_zoom(f.ratio, 3.5), f.zoom) << f.ratio;
}

TEST(PreviewRules, LibraryFiltersStartAtTheirOwnZoom) {
  // The built-in library's Cartoon is declared with the preview rule (0),
  // Twirl with none.
  plugin_test::reset_host();
  read_filter_definitions(false, true);
  const Plugin_state& s = state();
  auto start_zoom = [&](const char* name) {
    for (unsigned int f = 1; f < s.catalogue_size(); ++f)
      if (s.filter_names[f].data && std::string(s.filter_names[f].data) == name)
        return preview_start_zoom(s.preview_ratios[f][0], 4.0);
    ADD_FAILURE() << "no filter " << name;
    return 0.0;
  };
  EXPECT_EQ(start_zoom("Cartoon"), 4.0);
  EXPECT_EQ(start_zoom("Twirl"), 1.0);
  EXPECT_EQ(start_zoom("Cartoon"), 4.0);
  plugin_test::reset_host();
}

namespace {

// A command line that runs for seconds, checking the abort flag between items.
const std::string& long_command() {
  static const std::string command = [] {
    std::string c;
    for (int l = 0; l < 200000; ++l) c += "a=1 ";
    return c + "status done";
  }();
  return command;
}

void prepare(interpreter_job& job, const char* command) {
  job.command = command;
  job.environment.assign("v -", 4, 1, 1, 1);
}

interpreter_job* first_job = nullptr;
interpreter_job* second_job = nullptr;
bool entered = false, first_stopped_while_second_ran = true, second_polled = false;

// While the second computation polls, the first one's worker must be gone.
void second_poll(interpreter_job&) {
  second_polled = true;
  if (pthread_mutex_trylock(&first_job->running_lock)) first_stopped_while_second_ran = false;
  else pthread_mutex_unlock(&first_job->running_lock);
}

// The events processed by the first computation ask for a new preview.
void first_poll(interpreter_job&) {
  if (entered) return;
  entered = true;
  run_job_on_worker(*second_job, second_poll);
}

}  // namespace

TEST(PreviewJobs, ReenteredPreviewLeavesOneJobRunning) {
  plugin_test::reset_host();
  interpreter_job first, second;
  prepare(first, long_command().c_str());
  prepare(second, long_command().c_str());
  first_job = &first;
  second_job = &second;
  EXPECT_TRUE(run_job_on_worker(first, first_poll));  // the first one was stopped
  EXPECT_TRUE(entered);
  EXPECT_TRUE(second_polled);
  EXPECT_TRUE(first_stopped_while_second_ran);
  EXPECT_EQ(first.status.data, nullptr);
  ASSERT_TRUE(second.status.data);  // the second one ran to its end
  EXPECT_STREQ(second.status.data, "done");
  EXPECT_EQ(state().running_job, nullptr);
}
