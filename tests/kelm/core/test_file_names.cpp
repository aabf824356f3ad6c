// Folder listing by kind and pattern, numbered file names and the decoding
// of backslash escapes.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/files.h"

using namespace kelm_library;

namespace {

std::vector<std::string> names_of(const KelmList<char>& list) {
  std::vector<std::string> res;
  for (unsigned int l = 0; l < list.width; ++l) {
    EXPECT_EQ(list[l].width, std::strlen(list[l].data) + 1);  // width counts the terminator
    res.push_back(list[l].data);
  }
  return res;
}

// Fixture folder:
//   A.png  b.png  c.txt  .hidden  sub/  d.png/  sock (a socket)  sub/e.png
class Listing : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kelm_list_XXXXXX";
    root_ = mkdtemp(tmpl);
    for (const char* name : { "A.png", "b.png", "c.txt", ".hidden" }) touch(name);
    mkdir((root_ + "/sub").c_str(), 0700);
    mkdir((root_ + "/d.png").c_str(), 0700);
    touch("sub/e.png");
    // A socket's file type shares the folder bit; it is not a folder.
    socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s/sock", root_.c_str());
    ASSERT_EQ(bind(socket_, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_NE(getcwd(cwd_, sizeof(cwd_)), nullptr);
  }
  void TearDown() override {
    if (chdir(cwd_)) ADD_FAILURE();
    close(socket_);
    std::system(("rm -rf '" + root_ + "'").c_str());
  }
  void touch(const char* name) { std::fclose(std::fopen((root_ + "/" + name).c_str(), "wb")); }

  std::string root_;
  int socket_ = -1;
  char cwd_[4096];
};

typedef std::vector<std::string> Names;

}  // namespace

TEST_F(Listing, ModesAndOrder) {
  const std::string dir = root_ + "/";  // a trailing '/' names the folder itself
  EXPECT_EQ(names_of(kelm::list_files(dir.c_str(), false, 0, false)),
            (Names{ ".hidden", "A.png", "b.png", "c.txt", "sock" }));
  EXPECT_EQ(names_of(kelm::list_files(dir.c_str(), false, 1, false)), (Names{ "d.png", "sub" }));
  EXPECT_EQ(names_of(kelm::list_files(root_.c_str(), true, 2, true)),
            (Names{ root_ + "/.hidden", root_ + "/A.png", root_ + "/b.png", root_ + "/c.txt", root_ + "/d.png",
                    root_ + "/sock", root_ + "/sub" }));
  EXPECT_EQ(kelm::list_files(dir.c_str(), false, 3, false).width, 0u);
  EXPECT_EQ(kelm::list_files((root_ + "/none").c_str(), false, 2, false).width, 0u);
}

TEST_F(Listing, Patterns) {
  // Doubled separators collapse; the pattern is matched against the full name.
  const std::string pattern = root_ + "//*.png";
  EXPECT_EQ(names_of(kelm::list_files(pattern.c_str(), true, 2, true)),
            (Names{ root_ + "/A.png", root_ + "/b.png", root_ + "/d.png" }));
  EXPECT_EQ(names_of(kelm::list_files(pattern.c_str(), true, 0, false)), (Names{ "A.png", "b.png" }));
  EXPECT_EQ(names_of(kelm::list_files((root_ + "/sub/*").c_str(), true, 2, false)), (Names{ "e.png" }));
  // Wildcards act in the last component only.
  EXPECT_EQ(kelm::list_files((root_ + "/s*/*.png").c_str(), true, 2, false).width, 0u);

  ASSERT_EQ(chdir(root_.c_str()), 0);
  EXPECT_EQ(names_of(kelm::list_files("*.png", true, 0, true)), (Names{ "A.png", "b.png" }));
  // No path: every entry of the current folder, hidden ones too.
  EXPECT_EQ(names_of(kelm::list_files(nullptr, false, 0, false)),
            (Names{ ".hidden", "A.png", "b.png", "c.txt", "sock" }));
  EXPECT_EQ(names_of(kelm::list_files("", false, 1, true)), (Names{ "d.png", "sub" }));
}

TEST(NumberedFilename, Table) {
  struct Case {
    const char* name;
    int number;
    unsigned int digits;
    const char* expected;
  } const cases[] = {
    { "image.png", 7, 3, "image_007.png" },
    { "archive.tar.gz", 7, 3, "archive.tar_007.gz" },
    { "noext", 7, 3, "noext_007" },
    { "dir.d/file", 7, 3, "dir.d/file_007" },  // the extension is in the last component only
    { "dir.d/file.png", 12, 3, "dir.d/file_012.png" },
    { "image.png", 0, 0, "image_.png" },
    { "trailing.", 7, 3, "trailing_007" },
    { "image.png", -5, 3, "image_-005.png" },
    { "a.b", 123456, 2, "a_123456.b" },
    { "/abs/path.x/y.z", 1, 6, "/abs/path.x/y_000001.z" },
  };
  for (const Case& c : cases) {
    char result[64];
    std::memset(result, 'X', sizeof(result));
    EXPECT_EQ(kelm::numbered_filename(c.name, c.number, c.digits, result), result);
    EXPECT_STREQ(result, c.expected);
  }
  char result[16] = "junk";
  EXPECT_EQ(kelm::numbered_filename(nullptr, 1, 1, result), nullptr);
  EXPECT_STREQ(result, "");
  // Names of 1024 characters or more are refused, never written past a buffer.
  const std::string long_name(1500, 'n');
  std::vector<char> big(4096, 'X');
  EXPECT_EQ(kelm::numbered_filename(long_name.c_str(), 1, 3, big.data()), big.data());
  EXPECT_STREQ(big.data(), "");
}

TEST(UnescapeCString, Table) {
  struct Case {
    const char* text;
    std::string expected;
  } const cases[] = {
    { "a\\tb", "a\tb" },
    { "\\101", "A" },
    { "\\x41z", "Az" },
    { "end\\", "end" },
    { "\\q", "q" },
    { "\\\"\\'\\?\\\\", "\"'?\\" },
    { "\\a\\b\\e\\f\\n\\r\\v", std::string("\a\b\x1b\f\n\r\v") },
    { "\\0101x", "Ax" },                     // all octal digits are consumed
    { "\\7777", std::string(1, '\xff') },    // low 8 bits of 07777
    { "\\x4142!", "B!" },                     // low 8 bits of 0x4142
    { "\\xg", "xg" },                         // no hex digit: the letter itself
    { "\\x", "x" },
    { "\\101\\xZ", "AxZ" },                   // not the previous numeric value
    { "ab\\0cd", "ab" },                      // code 0 ends the text
    { "plain", "plain" },
  };
  for (const Case& c : cases) {
    std::vector<char> text(c.text, c.text + std::strlen(c.text) + 1);
    kelm::unescape_c_string(text.data());
    EXPECT_EQ(std::string(text.data()), c.expected) << c.text;
  }
}
