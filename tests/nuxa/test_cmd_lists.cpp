// Image-list commands (keep, remove, move, reverse, name, shared) and the
// lifetime of views: a view made by `shared` or `pass` never outlives the
// buffer it borrows, whatever happens to its owner.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nuxa/commands/views.h"
#include "tests/nuxa/run_helper.h"

using nuxa_test::contains;
using nuxa_test::Run_result;
using nuxa_test::Runner;

namespace {

// Images of 1 x (l+1) holding l+1 in their first value, named a, b, c...
nuxa::Images<float> sized_images(unsigned int n) {
  nuxa::Images<float> images(n);
  for (unsigned int l = 0; l < n; ++l) images[l].assign(l + 1, 1, 1, 1).data[0] = static_cast<float>(l + 1);
  return images;
}
std::vector<std::string> abc(unsigned int n) {
  std::vector<std::string> v;
  for (unsigned int l = 0; l < n; ++l) v.push_back(std::string(1, static_cast<char>('a' + l)));
  return v;
}

// One image of 1x1x1xC holding 1, 2, ..., C.
nuxa::Images<float> channels(unsigned int c) {
  nuxa::Images<float> images(1);
  images[0].assign(1, 1, 1, c);
  for (unsigned int l = 0; l < c; ++l) images[0][l] = static_cast<float>(l + 1);
  return images;
}

// The float whose bytes are those of v in reverse order.
float byte_reversed(float v) {
  unsigned char b[4];
  std::memcpy(b, &v, 4);
  const unsigned char r[4] = {b[3], b[2], b[1], b[0]};
  float res;
  std::memcpy(&res, r, 4);
  return res;
}

struct List_case {
  const char* line;
  unsigned int count;
  std::vector<std::string> names;
  const char* console;  // expected part of the messages, or null
};

TEST(ListCommands, KeepRemoveMoveReverseName) {
  const List_case cases[] = {
      {"keep", 3, {"a", "b", "c"}, "Keep images [0,1,2] (3 images left)."},
      {"keep[2,0]", 2, {"a", "c"}, "Keep images [0,2] (2 images left)."},
      {"keep[]", 0, {}, "Keep image [] (0 images left)."},
      {"+keep[1]", 4, {"a", "b", "c", "b~"}, nullptr},
      {"remove", 0, {}, "Remove images [0,1,2] (0 images left)."},
      {"remove[1]", 2, {"a", "c"}, " (2 images left)."},
      {"+remove[0]", 5, {"a", "b", "c", "b", "c"}, nullptr},
      {"move[0] -1", 3, {"b", "a", "c"}, "Move image [0] to position 2."},
      {"move[0] 2", 3, {"b", "a", "c"}, nullptr},
      {"move[0] 3", 3, {"b", "c", "a"}, nullptr},
      {"move[2] 0", 3, {"c", "a", "b"}, nullptr},
      {"move[0,2] 1", 3, {"a", "c", "b"}, nullptr},
      {"+move[0] 2", 6, {"a", "b", "c", "b", "a", "c"}, nullptr},
      {"move[1] 50%", 3, {"a", "b", "c"}, "Move image [1] to position 2."},
      {"reverse[1]", 3, {"a", "b", "c"}, nullptr},
      {"reverse[0,2]", 3, {"c", "b", "a"}, nullptr},
      {"reverse", 3, {"c", "b", "a"}, "Reverse positions of images [0,1,2]."},
      {"+reverse[0,1]", 5, {"a", "b", "c", "b", "a"}, nullptr},
      {"name[0,1,2] x,y", 3, {"x", "y", "x"}, "Set names of images [0,1,2] to 'x,y'."},
      {"name[0] x,y", 3, {"x,y", "b", "c"}, "Set name of image [0] to 'x,y'."},
      {"name[0,1] a,,b", 3, {"a", "b", "c"}, nullptr},
      {"name[0,1] ,a", 3, {"a", "a", "c"}, nullptr},
      {"name[0,1] a,", 3, {"a", "", "c"}, nullptr},
      {"nm[0,1] \"p\\,q\",r", 3, {"p,q", "r", "c"}, nullptr},
  };
  Runner runner;
  for (const List_case& t : cases) {
    const Run_result r = runner.run(t.line, sized_images(3), abc(3));
    ASSERT_FALSE(r.is_error) << t.line << ": " << r.error;
    EXPECT_EQ(r.images.width, t.count) << t.line;
    EXPECT_EQ(r.names, t.names) << t.line;
    if (t.console) { EXPECT_TRUE(contains(r.console, t.console)) << t.line << "\n" << r.console; }
  }
  // Each image keeps its name: the values follow the names.
  const Run_result r = runner.run("move[0] 3", sized_images(3), abc(3));
  EXPECT_EQ(r.firsts(), (std::vector<float>{2, 3, 1}));
}

TEST(ListCommands, MoveErrorsAndConsumption) {
  Runner runner;
  Run_result r = runner.run("move[0] 4", sized_images(3), abc(3));
  EXPECT_TRUE(contains(r.error, "Command 'move': Invalid position '4' (not in range -3...2).")) << r.error;
  EXPECT_EQ(r.names, abc(3));
  r = runner.run("move[0] -4", sized_images(3), abc(3));
  EXPECT_TRUE(contains(r.error, "Invalid position '-4' (not in range -3...2).")) << r.error;
  r = runner.run("move[0] x", sized_images(3), abc(3));
  EXPECT_TRUE(contains(r.error, "Command 'move': Invalid argument 'x'.")) << r.error;
  // The position is consumed; the next item runs.
  r = runner.run("move[0] 1 u next", sized_images(2), abc(2));
  EXPECT_EQ(r.status, "next");
  // '+': views of the former list stay views of the same buffer, the moved
  // part owns copies.
  r = runner.run("shared[0] +move[1] 0", sized_images(1), abc(1));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.names, (std::vector<std::string>{"a", "a~", "a~", "a"}));
}

TEST(ListCommands, SharedViews) {
  Runner runner;
  // A one-channel view of channel 0, written through.
  Run_result r = runner.run("shared 0 endian[-1]", channels(3), {"img.png"});
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_EQ(r.names[1], "img~.png");
  EXPECT_EQ(r.images[1].spectrum, 1U);
  EXPECT_EQ(r.images[0][0], byte_reversed(1.0f));
  EXPECT_EQ(r.images[0][1], 2.0f);
  EXPECT_TRUE(contains(r.console, "Insert shared buffer from channel 0 of image [0].")) << r.console;
  // A view of an image of the list leaves the run as a view of it.
  EXPECT_TRUE(r.images[1].is_shared);
  EXPECT_EQ(r.images[1].data, r.images[0].data);
  // A nested run on the same images (a substitution) leaves the view alone.
  r = runner.run("shared 0 u ${u\\ x} endian[1]", channels(3), {"a"});
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.images[0][0], byte_reversed(1.0f));
  // Percentages of the axis size minus one.
  r = runner.run("shared 50%,100%", channels(5), {"a"});
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_EQ(r.images[1].spectrum, 3U);
  EXPECT_EQ(r.images[1][0], 3.0f);
  EXPECT_TRUE(contains(r.console, "Insert shared buffer from channels (50%->100%) of image [0].")) << r.console;
  // Rows, planes and points.
  nuxa::Images<float> grid(1);
  grid[0].assign(3, 4, 1, 1);
  for (unsigned int l = 0; l < 12; ++l) grid[0][l] = static_cast<float>(l);
  r = runner.run("shared 1,2,0,0 shared[0] 1,2,3,0,0", grid, {"g"});
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.images[1].width, 3U);
  EXPECT_EQ(r.images[1].height, 2U);
  EXPECT_EQ(r.images[1][0], 3.0f);
  EXPECT_EQ(r.images[2].width, 2U);
  EXPECT_EQ(r.images[2][0], 10.0f);
  EXPECT_TRUE(contains(r.console, "from lines (1->2,0,0) of image [0].")) << r.console;
  EXPECT_TRUE(contains(r.console, "from points (1->2,3,0,0) of image [0].")) << r.console;
  // Not a subset: views of the whole images, and the argument runs next.
  r = runner.run("shared foo", sized_images(2), abc(2));
  EXPECT_EQ(r.names, (std::vector<std::string>{"a", "b", "a~", "b~"}));
  EXPECT_TRUE(contains(r.error, "Unknown command or filename 'foo'")) << r.error;
  // A subset outside the image is the library's error.
  r = runner.run("shared 3", channels(3), {"a"});
  EXPECT_TRUE(contains(r.error, "Command 'shared': ")) << r.error;
  EXPECT_TRUE(contains(r.error, "get_shared_channels(): Invalid request of a shared-memory subset")) << r.error;
}

// Every line leaves no view registered and no kept buffer behind.
void expect_released() {
  EXPECT_EQ(nuxa_commands::registered_view_count(), 0U);
  EXPECT_EQ(nuxa_commands::kept_buffer_count(), 0U);
}

TEST(ListCommands, ViewsNeverOutliveTheirOwner) {
  Runner runner(
      "drop_owner : shared 0 rm[0]\n"
      "view_parent : pass[0] 1\n"
      "view_then_drop : pass[0] 1 pass[0] 1 rm[0]\n"
      "inner_rm : rm\n");
  struct View_case {
    const char* line;
    std::vector<float> firsts;
  };
  const View_case cases[] = {
      // The owner removed, kept without the view, replaced in place.
      {"shared 0 rm[0]", {1}},
      {"shared 0 keep[1]", {1}},
      {"shared 0 remove[0] endian", {byte_reversed(1.0f)}},
      {"shared 0 serialize[0] rm[0]", {1}},
      {"shared 0 shared[1] rm[0,1]", {1}},
      {"shared 0 move[0] 2 rm[1]", {1}},
      {"shared 0 resize[0] 4,4 rm[0]", {1}},
      {"shared 0 +move[1] 0 rm[3]", {1, 1, 1}},
      // The owner gone in a child list, the view in the parent's.
      {"shared 0 inner_rm[0]", {1}},
      // The owner gone in a line of parallel that ran after the one that
      // made the view.
      {"parallel \"shared 0\",\"rm[0]\"", {1}},
      // The owner gone inside a custom command whose results come back.
      {"drop_owner", {1}},
      {"drop_owner[0]", {1}},
      // Views of parent images returned from the child list.
      {"view_parent[]", {1, 1}},
      {"view_then_drop[]", {1, 1}},
  };
  for (const View_case& t : cases) {
    const Run_result r = runner.run(t.line, channels(2), {"a"});
    ASSERT_FALSE(r.is_error) << t.line << ": " << r.error;
    EXPECT_EQ(r.firsts(), t.firsts) << t.line;
    for (unsigned int l = 0; l < r.images.width; ++l) EXPECT_FALSE(r.images[l].is_shared) << t.line;
    expect_released();
  }
  // The view that covers its removed owner's whole buffer takes it over;
  // the other views of that buffer stay views of it.
  for (const char* line : {"repeat 3 shared[0] done rm[0]", "repeat 3 shared[0] done rm[0] u ok"}) {
    const Run_result r = runner.run(line, channels(2), {"a"});
    ASSERT_FALSE(r.is_error) << line << ": " << r.error;
    ASSERT_EQ(r.images.width, 3U) << line;
    EXPECT_FALSE(r.images[0].is_shared) << line;
    for (unsigned int l = 0; l < 3; ++l) {
      EXPECT_EQ(r.images[l].data, r.images[0].data) << line;
      EXPECT_EQ(r.images[l].size(), 2U) << line;
    }
    EXPECT_EQ(r.images[0][1], 2.0f) << line;
    expect_released();
  }
  // An orphan view becomes an image of its own at the end of the item that
  // removed its owner: it can then be replaced by an image of another size.
  const Run_result r = runner.run("shared 0 rm[0] serialize unserialize", channels(2), {"a"});
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.firsts(), (std::vector<float>{1}));
  expect_released();
}

TEST(ListCommands, ViewsOfTheListEndTheRunAsViews) {
  // 1000 views of one image end the run as views of it: none is copied, and
  // none stays registered.
  Runner runner;
  Run_result r = runner.run("repeat 1000 shared[0] done", channels(3), {"a"});
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 1001U);
  EXPECT_FALSE(r.images[0].is_shared);
  unsigned int views = 0;
  for (unsigned int l = 1; l < r.images.width; ++l)
    views += r.images[l].is_shared && r.images[l].data == r.images[0].data && r.images[l].size() == 3;
  EXPECT_EQ(views, 1000U);
  expect_released();
}

TEST(ListCommands, ALaterRunWatchesTheViewsAnEarlierOneLeft) {
  // The second run removes the owner of the view the first left: the view
  // takes the buffer over instead of pointing into freed memory.
  Runner runner;
  nuxa::Images<float> images = channels(2);
  nuxa::Texts names;
  names.insert(nuxa_test::make_text("a"));
  runner.interpreter().run("shared[0]", images, names);
  ASSERT_EQ(images.width, 2U);
  ASSERT_TRUE(images[1].is_shared);
  runner.interpreter().run("rm[0]", images, names);
  ASSERT_EQ(images.width, 1U);
  EXPECT_FALSE(images[0].is_shared);
  EXPECT_EQ(images[0][0], 1.0f);
  EXPECT_EQ(images[0][1], 2.0f);
  expect_released();
}

}  // namespace
