// Parameter values handed back through the status text, and the plain text
// of markup names.
#include <gtest/gtest.h>

#include <string>

#include "fake_host.h"
#include "plugin/markup.h"
#include "plugin/settings.h"
#include "plugin/status_values.h"

using namespace nuxa_gimp;

namespace {

// "{...}" with the interpreter's codes for the braces.
std::string coded(const std::string& text) {
  std::string s = text;
  for (char& c : s) {
    if (c == '{') c = 24;
    else if (c == '}') c = 25;
    else if (c == '$') c = 23;
  }
  return s;
}

}  // namespace

TEST(PluginStatusValues, OneValuePerParameter) {
  plugin_test::reset_host();
  set_filter_nbparams(4, 3);
  set_filter_parameter(4, 1, "b");
  EXPECT_TRUE(store_status_parameters(4, coded("{a}{b}{$x}").c_str()));
  EXPECT_STREQ(get_filter_parameter(4, 0).data, "a");
  EXPECT_STREQ(get_filter_parameter(4, 1).data, "b");
  EXPECT_STREQ(get_filter_parameter(4, 2).data, "$x");  // codes decoded
  EXPECT_FALSE(store_status_parameters(4, coded("{a}{b}{$x}").c_str()));  // nothing changed

  EXPECT_FALSE(store_status_parameters(4, coded("{1}{2}").c_str()));  // two values for three parameters
  EXPECT_STREQ(get_filter_parameter(4, 0).data, "a");
  EXPECT_FALSE(store_status_parameters(4, "{1}{2}{3}"));  // plain braces are no status values
  EXPECT_FALSE(store_status_parameters(4, coded("{}").c_str()));
  EXPECT_FALSE(store_status_parameters(4, nullptr));
  set_filter_nbparams(5, 1);
  EXPECT_TRUE(store_status_parameters(5, coded("{7}").c_str()));
  EXPECT_STREQ(get_filter_parameter(5, 0).data, "7");
}

TEST(PluginMarkup, PlainText) {
  EXPECT_EQ(strip_markup("<b>Testing</b>"), "Testing");
  EXPECT_EQ(strip_markup("Patterns &amp; <i>tiles</i>"), "Patterns & tiles");
  EXPECT_EQ(strip_markup("a < b"), "a < b");  // not markup: as it is
  EXPECT_EQ(strip_markup(nullptr), "");
}
