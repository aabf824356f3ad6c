// Stored settings: combo positions and their defaults, the catalogue bound
// of the current filter, texts, the language code, the message stream, the
// dialog settings file and the age rule of the weekly update.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fake_host.h"
#include "kelm/core/exception.h"
#include "plugin/settings.h"
#include "plugin/state.h"

using namespace nuxa_gimp;
using plugin_test::reset_host;

namespace {

void make_catalogue(unsigned int n) {
  state().filter_names.assign(n);
  state().filter_commands.assign(n);
}

}  // namespace

TEST(PluginSettings, ComboPositionsReadAsModes) {
  struct Case {
    int (*get)(bool);
    void (*set)(int);
    int default_value;
  };
  const Case cases[] = {{get_input_mode, set_input_mode, 1},
                        {get_output_mode, set_output_mode, 0},
                        {get_preview_mode, set_preview_mode, 0},
                        {get_preview_size, set_preview_size, 0},
                        {get_verbosity_mode, set_verbosity_mode, 0}};
  for (const Case& c : cases) {
    reset_host();
    EXPECT_EQ(c.get(true), c.default_value);  // never stored
    EXPECT_EQ(c.get(false), 0);
    for (const int raw : {0, 1}) {
      c.set(raw);
      EXPECT_EQ(c.get(true), c.default_value) << raw;
      EXPECT_EQ(c.get(false), raw);
    }
    c.set(7);
    EXPECT_EQ(c.get(true), 5);
  }
}

TEST(PluginSettings, FlagsAndTexts) {
  reset_host();
  EXPECT_TRUE(get_net_update());
  EXPECT_FALSE(get_tree_mode());
  EXPECT_FALSE(get_preview_side());
  set_net_update(false);
  set_tree_mode(true);
  EXPECT_FALSE(get_net_update());
  EXPECT_TRUE(get_tree_mode());

  EXPECT_STREQ(get_filter_parameter(3, 0).data, "");
  set_filter_parameter(3, 1, "\"text\"");
  EXPECT_STREQ(get_filter_parameter(3, 1).data, "\"text\"");
  // A text a script stored without its terminating zero still reads as one.
  plugin_test::store_bytes("nuxa_filter3_parameter2", "abc");
  EXPECT_STREQ(get_filter_parameter(3, 2).data, "abc");
  EXPECT_STREQ(stored_locale().data, "");
}

TEST(PluginSettings, CurrentFilterIsBoundedByTheCatalogue) {
  reset_host();
  make_catalogue(4);
  set_current_filter(3);
  EXPECT_EQ(get_current_filter(), 3U);
  make_catalogue(3);  // the definitions shrank
  EXPECT_EQ(get_current_filter(), 0U);
  set_current_filter(5);
  EXPECT_EQ(get_stored_int("nuxa_current_filter", -1), 0);
}

TEST(PluginSettings, DamagedParameterCountsReadAsNone) {
  // A count that a script or a damaged store left: a filter of billions of
  // parameters made a command line that never ended.
  reset_host();
  const struct {
    int stored;
    unsigned int read;
  } cases[] = {{3, 3}, {0, 0}, {65535, 65535}, {65536, 0}, {-1, 0}, {2000000000, 0}};
  for (const auto& c : cases) {
    set_stored_int("nuxa_filter1_nbparams", c.stored);
    EXPECT_EQ(get_filter_nbparams(1), c.read) << c.stored;
  }
}

TEST(PluginSettings, ResetClearsStoredParametersUpToTheFirstEmptyOne) {
  reset_host();
  make_catalogue(3);
  set_filter_parameter(1, 0, "a");
  set_filter_parameter(1, 1, "b");
  set_filter_parameter(1, 3, "kept");  // behind an empty value
  set_filter_parameter(2, 0, "c");
  reset_filter_parameters();
  EXPECT_STREQ(get_filter_parameter(1, 0).data, "");
  EXPECT_STREQ(get_filter_parameter(1, 1).data, "");
  EXPECT_STREQ(get_filter_parameter(1, 3).data, "kept");
  EXPECT_STREQ(get_filter_parameter(2, 0).data, "");
}

TEST(PluginSettings, LocaleCodes) {
  struct Case {
    const char* candidate;
    const char* lang;
    const char* expected;
  };
  const Case cases[] = {
      {"fr_FR.UTF-8", nullptr, "fr"},
      {"DE", nullptr, "de"},
      {"LC_CTYPE=en_US.UTF-8;LC_NUMERIC=C", "it_IT", "it"},  // composite texts are refused
      {"lc_all", "es", "es"},
      {"C", "pt_BR", "pt"},                                    // too short
      {nullptr, "x", "en"},                                    // LANG of one character skipped
  };
  const char* const others[] = {"LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_TIME", "LC_NAME"};
  for (const char* const name : others) unsetenv(name);
  for (const Case& c : cases) {
    if (c.lang) setenv("LANG", c.lang, 1);
    else unsetenv("LANG");
    EXPECT_STREQ(locale_code(c.candidate).data, c.expected) << (c.candidate ? c.candidate : "(null)");
  }
  setenv("LANG", "x", 1);
  setenv("LC_TIME", "ja_JP", 1);
  EXPECT_STREQ(locale_code(nullptr).data, "ja");
  unsetenv("LC_TIME");

  reset_host();
  plugin_test::set_language_setting("ru");
  detect_locale();
  EXPECT_STREQ(stored_locale().data, "ru");
}

TEST(PluginSettings, LogFileFollowsTheVerbosity) {
  reset_host();
  plugin_test::remove_resource("gui_log");
  const std::string log = plugin_test::resources_path() + "gui_log";
  set_verbosity_mode(3 + 2);  // verbose, log file
  std::FILE* const first = select_log_output();
  ASSERT_EQ(first, state().log_file);
  ASSERT_NE(first, nullptr);
  std::fputs("one\n", first);
  set_verbosity_mode(2 + 2);  // console
  EXPECT_EQ(select_log_output(), stdout);
  EXPECT_EQ(state().log_file, nullptr);
  set_verbosity_mode(3 + 2);
  std::FILE* const again = select_log_output();
  std::fputs("two\n", again);
  set_verbosity_mode(0);
  select_log_output();
  std::FILE* const file = std::fopen(log.c_str(), "r");
  ASSERT_NE(file, nullptr);
  char text[64] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof(text) - 1, file), 8U);
  std::fclose(file);
  EXPECT_STREQ(text, "one\ntwo\n");  // appended, not replaced
  kelm_library::kelm::output(stderr);
}

TEST(PluginSettings, DialogParamsRoundTripAndDamagedFiles) {
  reset_host();
  plugin_test::remove_resource("gui_dialog_params");
  set_input_mode(4);
  set_output_mode(5);
  set_preview_mode(3);
  set_preview_size(2);
  set_preview_side(true);
  set_verbosity_mode(9);
  set_tree_mode(true);
  set_net_update(false);
  save_dialog_params();
  reset_host();
  load_dialog_params();
  EXPECT_EQ(get_input_mode(false), 4);
  EXPECT_EQ(get_output_mode(false), 5);
  EXPECT_EQ(get_preview_mode(false), 3);
  EXPECT_EQ(get_preview_size(false), 2);
  EXPECT_TRUE(get_preview_side());
  EXPECT_EQ(get_verbosity_mode(false), 9);
  EXPECT_TRUE(get_tree_mode());
  EXPECT_FALSE(get_net_update());

  // A file of fewer than eight values is ignored, as a missing one.
  const kelm_library::Kelm<unsigned int> short_file(1, 3, 1, 1, 7U);
  short_file.save_kelm((plugin_test::resources_path() + "gui_dialog_params").c_str(), true);
  reset_host();
  load_dialog_params();
  EXPECT_EQ(get_input_mode(false), 0);
  EXPECT_TRUE(get_net_update());
  plugin_test::remove_resource("gui_dialog_params");
  load_dialog_params();
  EXPECT_EQ(get_input_mode(false), 0);

  // A file that cannot be read or written leaves the library's message mode
  // as it was.
  const kelm_library::kelm::Exception_mode_scope loud(1);
  load_dialog_params();
  EXPECT_EQ(kelm_library::kelm::exception_mode(), 1U);
  const std::string blocked = plugin_test::resources_path() + "gui_dialog_params";
  ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);  // a folder in the file's place
  save_dialog_params();
  EXPECT_EQ(kelm_library::kelm::exception_mode(), 1U);
  rmdir(blocked.c_str());
}

TEST(PluginSettings, WeeklyUpdateAge) {
  const std::time_t now = 1700000000;
  const std::time_t day = 24 * 3600;
  EXPECT_TRUE(update_is_due(now, false, 0));            // no lock file
  EXPECT_FALSE(update_is_due(now, true, now));
  EXPECT_FALSE(update_is_due(now, true, now - 6 * day - 3600));
  EXPECT_TRUE(update_is_due(now, true, now - 7 * day));
  EXPECT_TRUE(update_is_due(now, true, now - 40 * day));  // same day of an earlier month
  EXPECT_TRUE(update_is_due(now, true, now + 3600));      // dated in the future
}
