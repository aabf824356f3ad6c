// Paths of the resources folder and of the user command file: the order of
// the environment, the private temporary fallback, the creation of the
// folder, and the image-name forms (short form, copy mark).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/nuxa/helpers.h"

namespace {

const char* const variables[] = {"NUXA_PATH", "NUXA_GIMP_PATH", "XDG_CONFIG_HOME", "HOME", "TMP", "TEMP", "TMPDIR"};

// Clears the environment variables of the paths, and a scratch folder.
class Paths : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : variables) {
      const char* const value = std::getenv(v);
      saved.emplace_back(value ? value : "", value != nullptr);
      unsetenv(v);
    }
    char pattern[] = "/tmp/nuxa_paths_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override {
    for (std::size_t l = 0; l < saved.size(); ++l) {
      if (saved[l].second)
        setenv(variables[l], saved[l].first.c_str(), 1);
      else
        unsetenv(variables[l]);
    }
    ASSERT_EQ(remove_root(), 0);
  }
  // The fresh process of a death test makes a scratch folder of its own and
  // leaves through std::exit, past TearDown: it removes the folder itself.
  int remove_root() const { return std::system(("rm -rf '" + root + "'").c_str()); }
  static std::string rc(const char* custom = nullptr) {
    char path[1024];
    nuxa::compute_path_rc(custom, path);
    return path;
  }
  static std::string user(const char* custom = nullptr) {
    char path[1024];
    nuxa::compute_path_user(custom, path);
    return path;
  }
  std::string private_folder() const { return root + "/nuxa-" + std::to_string(getuid()); }
  std::vector<std::pair<std::string, bool>> saved;
  std::string root;
};

TEST_F(Paths, EnvironmentOrder) {
  EXPECT_EQ(rc(), "");
  EXPECT_EQ(user(), "");
  setenv("TMPDIR", root.c_str(), 1);
  EXPECT_EQ(rc(), private_folder() + "/");
  EXPECT_EQ(user(), private_folder() + "/.nuxa");
  setenv("HOME", root.c_str(), 1);
  EXPECT_EQ(rc(), root + "/nuxa/");  // no .config folder in HOME
  EXPECT_EQ(user(), root + "/.nuxa");
  ASSERT_EQ(mkdir((root + "/.config").c_str(), 0700), 0);
  EXPECT_EQ(rc(), root + "/.config/nuxa/");
  setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(rc(), "/xdg/nuxa/");
  EXPECT_EQ(user(), root + "/.nuxa");
  setenv("NUXA_GIMP_PATH", "/gimp", 1);
  EXPECT_EQ(rc(), "/gimp/nuxa/");
  EXPECT_EQ(user(), "/gimp/.nuxa");
  setenv("NUXA_PATH", "/tmp/x", 1);
  EXPECT_EQ(rc(), "/tmp/x/nuxa/");
  EXPECT_EQ(user(), "/tmp/x/.nuxa");
  // A preferred folder counts when it exists.
  EXPECT_EQ(rc(root.c_str()), root + "/nuxa/");
  EXPECT_EQ(user(root.c_str()), root + "/.nuxa");
  EXPECT_EQ(rc("/no/such/folder"), "/tmp/x/nuxa/");
  // An empty variable counts as not set.
  setenv("NUXA_PATH", "", 1);
  EXPECT_EQ(rc(), "/gimp/nuxa/");
}

TEST_F(Paths, PrivateTemporaryFolder) {
  setenv("TMP", root.c_str(), 1);
  setenv("TEMP", "/elsewhere", 1);
  EXPECT_EQ(rc(), private_folder() + "/");
  struct stat st;
  ASSERT_EQ(lstat(private_folder().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700U);
  // Open to others: refused.
  ASSERT_EQ(chmod(private_folder().c_str(), 0777), 0);
  EXPECT_EQ(rc(), "");
  EXPECT_EQ(user(), "");
  ASSERT_EQ(chmod(private_folder().c_str(), 0700), 0);
  EXPECT_EQ(rc(), private_folder() + "/");
}

TEST_F(Paths, TemporaryFolderBehindALinkIsRefused) {
  const std::string target = root + "/target";
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  ASSERT_EQ(symlink(target.c_str(), private_folder().c_str()), 0);
  setenv("TMP", root.c_str(), 1);
  EXPECT_EQ(rc(), "");
  EXPECT_EQ(user(), "");
  ASSERT_EQ(unlink(private_folder().c_str()), 0);
  // A file in its place is refused as well.
  std::ofstream(private_folder()) << "x";
  EXPECT_EQ(rc(), "");
}

TEST_F(Paths, TemporaryFolderOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the folder away";
  ASSERT_EQ(mkdir(private_folder().c_str(), 0700), 0);
  ASSERT_EQ(chown(private_folder().c_str(), getuid() + 1, getgid()), 0);
  setenv("TMP", root.c_str(), 1);
  EXPECT_EQ(rc(), "");
  EXPECT_EQ(user(), "");
}

// The cached forms are computed once per process: each check runs in a
// fresh process.
TEST_F(Paths, CreateNeverDeletesAFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string file = root + "/nuxa";
  std::ofstream(file) << "precious";
  setenv("NUXA_PATH", root.c_str(), 1);
  EXPECT_EXIT(
      {
        const bool created = nuxa::create_path_rc();
        std::ifstream in(file);
        std::string content;
        in >> content;
        const bool is_kept = !created && content == "precious";
        remove_root();
        std::exit(is_kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Paths, CreateMakesAPrivateFolderOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("NUXA_PATH", root.c_str(), 1);
  const std::string other = root + "/other";
  ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
  EXPECT_EXIT(
      {
        umask(0);
        const bool created = nuxa::create_path_rc();
        struct stat st;
        const bool is_private = !stat((root + "/nuxa").c_str(), &st) && (st.st_mode & 0777) == 0700;
        // Later calls keep the first path, whatever they prefer.
        const bool is_kept = std::string(nuxa::path_rc(other.c_str())) == root + "/nuxa/";
        const bool is_created_once = created && is_private && is_kept && nuxa::create_path_rc();
        remove_root();
        std::exit(is_created_once ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ImageNames, DisplayBasename) {
  EXPECT_STREQ(nuxa::display_basename("/a/b\\c.png"), "c.png");
  EXPECT_STREQ(nuxa::display_basename("[unnamed]"), "[unnamed]");
  EXPECT_STREQ(nuxa::display_basename("[a/b]"), "[a/b]");
  EXPECT_STREQ(nuxa::display_basename("[a/b."), "[a/b.");
  EXPECT_STREQ(nuxa::display_basename("[a/b"), "b");
  EXPECT_STREQ(nuxa::display_basename("plain"), "plain");
  EXPECT_STREQ(nuxa::display_basename("dir/"), "");
  EXPECT_EQ(nuxa::display_basename(nullptr), nullptr);
  const char* const path = "/x/y.z";
  EXPECT_EQ(nuxa::display_basename(path), path + 3);  // a pointer into the text
}

TEST(ImageNames, MarkCopy) {
  const struct {
    const char* name;
    const char* marked;
  } cases[] = {
      {"img.png", "img~.png"}, {".png", "~.png"},        {"foo", "foo~"},     {"foo.", "foo.~"},
      {"[image]", "[image~]"}, {"a.b.c", "a.b~.c"},      {"a~.c", "a~.c"},    {"foo~", "foo~"},
      {"[x~]", "[x~]"},        {"", ""},
  };
  for (const auto& c : cases) {
    const nuxa::Text name = nuxa_test::make_text(c.name);
    EXPECT_EQ(nuxa_test::text(name.get_mark_copy()), c.marked) << c.name;
    nuxa::Text in_place = name;
    in_place.mark_copy();
    EXPECT_EQ(nuxa_test::text(in_place), c.marked) << c.name;
  }
}

}  // namespace
