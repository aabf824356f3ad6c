// Filter command lines (verbosity prefix, command, transformed values) and
// the environment prefix.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_host.h"
#include "plugin/command_line.h"
#include "plugin/jobs.h"
#include "plugin/settings.h"
#include "plugin/state.h"

using namespace nuxa_gimp;

namespace {

// The length counts the closing null, so the data can be read back as a C string.
Kelm<char> text(const char* s) { return Kelm<char>(s, static_cast<unsigned int>(std::strlen(s) + 1), 1, 1, 1, false); }

// A catalogue of entry 0 and one filter "blur" (preview "blur_preview").
void one_filter(unsigned int nbparams) {
  plugin_test::reset_host();
  Plugin_state& s = state();
  s.filter_names.assign(2);
  s.filter_commands.assign(2);
  s.filter_preview_commands.assign(2);
  s.filter_commands[1] = text("blur");
  s.filter_preview_commands[1] = text("blur_preview");
  set_current_filter(1);
  set_filter_nbparams(1, nbparams);
}

std::string line(bool for_preview = false) {
  const Kelm<char> l = build_filter_command_line(for_preview);
  // A result without data gets a word of its own, to tell it from an empty line.
  return l.data ? std::string(l.data) : std::string("<none>");
}

}  // namespace

TEST(PluginCommandLine, PrefixCommandAndValues) {
  one_filter(2);
  set_filter_parameter(1, 0, "2");
  set_filter_parameter(1, 1, "\"abc\"");
  EXPECT_EQ(line(), "v -99 blur 2,\"abc\"");
  EXPECT_EQ(line(true), "v -99 blur_preview 2,\"abc\"");
  const struct {
    int raw;
    const char* prefix;
  } levels[] = {{0, "v -99 "}, {5, "v -99 "}, {6, "v 0 "}, {7, "v 0 "}, {8, "debug "}, {9, "debug "}};
  // A raw setting is 2 above its mode (EnvironmentPrefix stores 5 + 2 and reads 5). The prefix
  // changes at raw 6 and raw 8, and the values on both sides of each step are tried.
  for (const auto& l : levels) {
    set_verbosity_mode(l.raw);
    EXPECT_EQ(line(), std::string(l.prefix) + "blur 2,\"abc\"") << l.raw;
  }
}

TEST(PluginCommandLine, NoFilterNoParametersAndMissingValues) {
  one_filter(0);
  EXPECT_EQ(line(), "v -99 blur");
  set_current_filter(0);
  EXPECT_EQ(line(), "<none>");

  one_filter(3);
  set_filter_parameter(1, 0, "1");
  set_filter_parameter(1, 2, "3");
  // The missing value leaves its place empty between the commas, so that the third value stays
  // third.
  EXPECT_EQ(line(), "v -99 blur 1,,3");
  one_filter(1);
  // With one parameter but no value, the blank after the command remains; with no parameters, as
  // above, it is not written.
  EXPECT_EQ(line(), "v -99 blur ");

  one_filter(1);
  state().filter_commands[1].assign();  // an entry without a command
  EXPECT_EQ(line(), "<none>");
}

TEST(PluginCommandLine, QuotedValues) {
  // Quotes inside a value that both starts and ends with one become byte 28, while the outer pair
  // stays. A value with a quote at one end only, or a single quote character, is written as
  // stored.
  const struct {
    const char* stored;
    std::string written;
  } cases[] = {
      {"\"say \"hi\"\"", std::string("\"say \x1chi\x1c\"")},
      {"\"\"", "\"\""},
      {"\"open", "\"open"},
      {"a\"b\"", "a\"b\""},
      {"\"", "\""},
  };
  for (const auto& c : cases) EXPECT_EQ(command_line_value(c.stored), c.written) << c.stored;
}

TEST(PluginCommandLine, EnvironmentPrefix) {
  one_filter(0);
  state().preview_width = 320;
  state().preview_height = -1;
  interpreter_job job;
  build_environment_prefix(job);
  EXPECT_STREQ(job.environment.data,
               "v - _host=gimp_gtk _input_layers=1 _output_mode=0 _output_messages=0 _preview_mode=0 "
               "_preview_width=320 _preview_height=-1");
  // Settings are stored 2 above their mode; left unset, they gave 1 for the input layers and 0 for
  // the others. The same job is filled again, so the new text must replace the old.
  set_input_mode(2 + 2);
  set_output_mode(3 + 2);
  set_verbosity_mode(5 + 2);
  set_preview_mode(1 + 2);
  build_environment_prefix(job);
  EXPECT_STREQ(job.environment.data,
               "v - _host=gimp_gtk _input_layers=2 _output_mode=3 _output_messages=5 _preview_mode=1 "
               "_preview_width=320 _preview_height=-1");
}

TEST(PluginCommandLine, ShortenedTextsAndPrefixes) {
  std::string long_text;
  for (int l = 0; l < 300; ++l) long_text += static_cast<char>('a' + l % 26);
  const std::string s = shorten_text(long_text.c_str());
  EXPECT_EQ(s.size(), 240U);
  // A longer text keeps its first 118 and last 117 characters around the 5 of the mark: 118 + 5 +
  // 117 = 240.
  EXPECT_EQ(s, long_text.substr(0, 118) + "(...)" + long_text.substr(300 - 117));
  EXPECT_EQ(shorten_text(long_text.substr(0, 240).c_str()), long_text.substr(0, 240));
  EXPECT_STREQ(skip_verbosity_prefix("v -99 blur 2"), "blur 2");
  EXPECT_STREQ(skip_verbosity_prefix("v 0 blur"), "blur");
  EXPECT_STREQ(skip_verbosity_prefix("debug blur"), "blur");
  EXPECT_STREQ(skip_verbosity_prefix("blur"), "blur");
}
