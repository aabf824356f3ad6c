// Selections: parsing into indices, their errors, the text form of messages
// and the removal of selected images.
#include <gtest/gtest.h>

#include <memory>

#include "tests/nuxa/helpers.h"

using nuxa_test::make_text;

namespace {

// Checks how the interpreter turns selection text into indices, writes indices back as message
// text and removes the selected images. For each test the fixture builds a quiet interpreter and
// five labels. The parsing tests go through two helpers, one giving the indices and the other the
// error message, while the formatting and removal tests call the interpreter directly.
class Selections : public ::testing::Test {
 protected:
  void SetUp() override {
    interpreter.reset(nuxa_test::bare());
    interpreter->verbosity = -1;
    // The label a stands at positions 0 and 2, so one label can select several indices.
    const char* const labels[] = {"a", "b", "a", "c", "d"};
    for (const char* l : labels) names.insert(make_text(l));
  }
  // The count n is passed apart from the labels, so a test can parse against a size other than the
  // five names.
  std::vector<unsigned int> parse(const char* text, unsigned int n = 5, nuxa::Text* new_name = nullptr) {
    const nuxa::Selection s = interpreter->parse_selection(text, n, names, "cmd", true, new_name);
    return std::vector<unsigned int>(s.data, s.data + s.size());
  }
  std::string failure(const char* text, unsigned int n = 5, bool is_selection = true) {
    try {
      interpreter->parse_selection(text, n, names, "cmd", is_selection, nullptr);
    } catch (nuxa_exception& e) {
      return e.what();
    }
    // No expected message equals this text, so a selection that is wrongly accepted fails the
    // comparison.
    return "<no error>";
  }
  std::unique_ptr<nuxa> interpreter;
  nuxa::Texts names;
};

typedef std::vector<unsigned int> V;

TEST_F(Selections, Forms) {
  // With n = 5, 50% is 0.5 * 4 = 2. The step 2.5 rounds to 3, so 0-4:2.5 gives 0 and 3, the next
  // value 6 being past the end. Results are ascending without duplicates, whatever the order
  // written: c,a gives 0,2,3 and 4,-1 gives just 4.
  const struct {
    const char* text;
    V indices;
  } cases[] = {
      {"-1", {4}},          {"1-3", {1, 2, 3}},    {"3-1", {1, 2, 3}},   {"0-4:2", {0, 2, 4}},
      {"^0", {1, 2, 3, 4}}, {"50%", {2}},          {"0,0", {0}},         {"", {}},
      {"^", {0, 1, 2, 3, 4}}, {"a", {0, 2}},       {"c,a", {0, 2, 3}},   {"-5", {0}},
      {"4,-1", {4}},        {"1.4", {1}},          {"1.5", {2}},         {"0-100%", {0, 1, 2, 3, 4}},
      {"25%-75%", {1, 2, 3}}, {"50%-0", {0, 1, 2}}, {"0-50%", {0, 1, 2}}, {"-100%", {0}},
      {"-50%", {2}},        {"^1-3", {0, 4}},      {"^,", {0, 1, 2, 3, 4}}, {"1,", {1}},
      {"0-4:2.5", {0, 3}},  {"-3--1", {2, 3, 4}},  {"^-1", {0, 1, 2, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.indices) << c.text;
  // A null text selects everything, unlike the empty text in the table, which selects nothing.
  EXPECT_EQ(parse(nullptr), V({0, 1, 2, 3, 4}));
  EXPECT_EQ(parse(nullptr, 0), V());
  EXPECT_EQ(parse("", 0), V());
}

TEST_F(Selections, Errors) {
  EXPECT_EQ(failure("5"), "*** Error in ./ *** Command 'cmd': Invalid selection [5] (contains indice '5', not in range "
                          "-5...4).");
  EXPECT_EQ(failure("-6"), "*** Error in ./ *** Command 'cmd': Invalid selection [-6] (contains indice '-6', not in "
                           "range -5...4).");
  EXPECT_EQ(failure("1:0"), "*** Error in ./ *** Command 'cmd': Invalid selection [1:0] (syntax error after colon "
                            "':').");
  EXPECT_EQ(failure("0-4:x"), "*** Error in ./ *** Command 'cmd': Invalid selection [0-4:x] (syntax error after "
                              "colon ':').");
  // A step that rounds to 0 would never end.
  EXPECT_EQ(failure("0-4:0.3"), "*** Error in ./ *** Command 'cmd': Invalid selection [0-4:0.3] (syntax error after "
                                "colon ':').");
  EXPECT_EQ(failure("a b"), "*** Error in ./ *** Command 'cmd': Invalid selection [a b].");
  EXPECT_EQ(failure("zz"), "*** Error in ./ *** Command 'cmd': Invalid selection [zz] (undefined label 'zz').");
  // Passing false for is_selection changes the wording from a bracketed selection to a quoted
  // subset.
  EXPECT_EQ(failure("zz", 5, false), "*** Error in ./ *** Command 'cmd': Invalid subset 'zz' (undefined label "
                                     "'zz').");
  EXPECT_EQ(failure("0", 0), "*** Error in ./ *** Command 'cmd': Invalid selection [0] (no data available).");
  EXPECT_EQ(failure("1-2", 0), "*** Error in ./ *** Command 'cmd': Invalid selection [1-2] (no data available).");
  // The text is read as a number, not as a label, so it fails the range check instead of the label
  // lookup.
  EXPECT_EQ(failure("nan"), "*** Error in ./ *** Command 'cmd': Invalid selection [nan] (contains indice "
                            "'-2147483648', not in range -5...4).");
}

TEST_F(Selections, NewNameForAnUnknownLabel) {
  nuxa::Text new_name;
  // Given somewhere to store a name, an unknown label is no error: it yields the last index, 6 - 1
  // = 5, and the label is handed back.
  EXPECT_EQ(parse("fresh", 6, &new_name), V({5}));
  EXPECT_STREQ(new_name.data, "fresh");
}

TEST_F(Selections, Format) {
  nuxa::Text out;
  // The same output text serves every call, so each call must replace what the previous one left.
  auto format = [&](const V& v, unsigned int mode) {
    nuxa::Selection s;
    if (!v.empty()) {
      s.assign(1, static_cast<unsigned int>(v.size()), 1, 1);
      for (std::size_t l = 0; l < v.size(); ++l) s[static_cast<unsigned int>(l)] = v[l];
    }
    interpreter->format_selection(s, names, mode, out);
    EXPECT_EQ(out.width, 256U);
    return std::string(out.data);
  };
  // The result continues a noun in a message, hence the leading space or the plural s. Seven
  // indices are still listed in full; ten keep three at each end.
  EXPECT_EQ(format({}, 1), " []");
  EXPECT_EQ(format({2}, 1), " [2]");
  EXPECT_EQ(format({0, 1, 5}, 1), "s [0,1,5]");
  EXPECT_EQ(format({0, 1, 2, 3, 4, 5, 6}, 1), "s [0,1,2,3,4,5,6]");
  EXPECT_EQ(format({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1), "s [0,1,2,(...),7,8,9]");
  EXPECT_EQ(format({3}, 0), " 3");
  EXPECT_EQ(format({0, 2}, 0), "s 0,2");
  // Mode 2 prints names, so the labels are replaced by paths. Folders are cut at either kind of
  // slash, but a bracketed name stays whole.
  names.assign();
  const char* const long_names[] = {"/dir/one.png", "C:\\x\\two.png", "[bracket/name]", "four", "five"};
  for (const char* l : long_names) names.insert(make_text(l));
  EXPECT_EQ(format({}, 2), "");
  EXPECT_EQ(format({0, 1, 2}, 2), "one.png, two.png, [bracket/name]");
  EXPECT_EQ(format({0, 1, 2, 3}, 2), "one.png, two.png, [bracket/name], four");
  EXPECT_EQ(format({0, 1, 2, 3, 4}, 2), "one.png, (...), five");
}

TEST_F(Selections, RemoveSelectedImages) {
  nuxa::Images<float> images;
  nuxa::Texts image_names;
  for (int l = 0; l < 6; ++l) {
    // Value and name both record the original position, which shows which images survive and that
    // the two lists stay in step.
    images.insert(nuxa::Image<float>(1, 1, 1, 1, static_cast<float>(l)));
    image_names.insert(make_text(std::to_string(l).c_str()));
  }
  nuxa::Selection s(1, 4, 1, 1);
  s[0] = 0;
  s[1] = 2;
  s[2] = 3;
  s[3] = 5;
  // The indices refer to positions before the call: taking 0, 2, 3 and 5 out of six leaves 1 and
  // 4.
  interpreter->remove_selected_images(images, image_names, s, 0, 3);
  ASSERT_EQ(images.width, 2U);
  EXPECT_EQ(images[0][0], 1.0f);
  EXPECT_EQ(images[1][0], 4.0f);
  EXPECT_EQ(nuxa_test::texts(image_names), std::vector<std::string>({"1", "4"}));
  // Only entries first to last of the selection are removed.
  s.assign(1, 2, 1, 1);
  s[0] = 0;
  s[1] = 1;
  // Only entry 1 is used, so the image at position 0 stays although the selection lists it.
  interpreter->remove_selected_images(images, image_names, s, 1, 1);
  EXPECT_EQ(nuxa_test::texts(image_names), std::vector<std::string>({"1"}));
  s.assign(1, 1, 1, 1);
  s[0] = 0;
  interpreter->remove_selected_images(images, image_names, s, 0, 0);
  EXPECT_EQ(images.width, 0U);
  EXPECT_EQ(image_names.width, 0U);
}

}  // namespace
