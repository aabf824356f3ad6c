// The cached commands of the outside programs: found on PATH or set by the
// user, never taken from the current folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "kelm/io/tool_paths.h"

using namespace kelm_library;

namespace {

struct Tool {
  const char* (*function)(const char*, bool);
  const char* command;
};

const std::vector<Tool>& tools() {
  static const std::vector<Tool> all = {
    { kelm::curl_path, "curl" },     { kelm::wget_path, "wget" },       { kelm::gunzip_path, "gunzip" },
    { kelm::gzip_path, "gzip" },     { kelm::imagemagick_path, "convert" }, { kelm::graphicsmagick_path, "gm" },
    { kelm::medcon_path, "medcon" }, { kelm::ffmpeg_path, "ffmpeg" },   { kelm::dcraw_path, "dcraw" },
  };
  return all;
}

class Tool_paths : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kelm_tools_XXXXXX";
    root_ = mkdtemp(tmpl);
    mkdir((root_ + "/work").c_str(), 0700);
    mkdir((root_ + "/bin").c_str(), 0700);
    mkdir((root_ + "/bin2").c_str(), 0700);
    const char* old = std::getenv("PATH");
    had_path_ = old != nullptr;
    if (old) old_path_ = old;
    ASSERT_NE(getcwd(cwd_, sizeof(cwd_)), nullptr);
  }
  void TearDown() override {
    if (chdir(cwd_)) ADD_FAILURE();
    if (had_path_) setenv("PATH", old_path_.c_str(), 1);
    else unsetenv("PATH");
    for (const Tool& t : tools()) t.function(nullptr, true);
    std::system(("rm -rf '" + root_ + "'").c_str());
  }
  void make_file(const std::string& path, mode_t mode) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("#!/bin/sh\nexit 0\n", f);
    std::fclose(f);
    chmod(path.c_str(), mode);
  }
  std::string root_, old_path_;
  bool had_path_ = false;
  char cwd_[4096];
};

}  // namespace

TEST_F(Tool_paths, PlantedFilesInCurrentFolderAreNeverChosen) {
  const std::string work = root_ + "/work";
  for (const char* name : { "magick", "convert", "gm", "medcon" }) make_file(work + "/" + name, 0755);
  ASSERT_EQ(chdir(work.c_str()), 0);
  // Empty and relative entries of PATH would name the current folder.
  make_file(root_ + "/bin/convert", 0755);
  make_file(root_ + "/bin/gm", 0644);  // not executable: skipped
  make_file(root_ + "/bin2/gm", 0755);
  setenv("PATH", ("::.:work:" + root_ + "/bin:" + root_ + "/bin2/").c_str(), 1);
  EXPECT_EQ(std::string(kelm::imagemagick_path(nullptr, true)), root_ + "/bin/convert");
  EXPECT_EQ(std::string(kelm::graphicsmagick_path(nullptr, true)), root_ + "/bin2/gm");
  EXPECT_STREQ(kelm::medcon_path(nullptr, true), "medcon");  // nowhere on PATH: the bare name

  // magick is preferred to convert when both are on PATH.
  make_file(root_ + "/bin2/magick", 0755);
  EXPECT_EQ(std::string(kelm::imagemagick_path(nullptr, true)), root_ + "/bin2/magick");
  // Cached: a later change of PATH is not seen without reinit.
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(std::string(kelm::imagemagick_path()), root_ + "/bin2/magick");
  EXPECT_STREQ(kelm::imagemagick_path(nullptr, true), "convert");
  // Without PATH, the system's default folders: medcon there when it is
  // installed, else the bare name.
  unsetenv("PATH");
  const std::string found = kelm::medcon_path(nullptr, true);
  EXPECT_TRUE(found == "medcon" || found == "/bin/medcon" || found == "/usr/bin/medcon") << found;
}

TEST_F(Tool_paths, UserPathIsStoredAndCut) {
  EXPECT_STREQ(kelm::medcon_path("./my medcon", false), "./my medcon");  // the user's choice, not tested
  EXPECT_STREQ(kelm::medcon_path(), "./my medcon");
  const std::string user(1500, 'u');
  EXPECT_EQ(std::string(kelm::graphicsmagick_path(user.c_str(), false)), user.substr(0, 1023));
  // Each program keeps its own text.
  EXPECT_STREQ(kelm::medcon_path(), "./my medcon");
}

TEST_F(Tool_paths, EveryProgramFromPathOnly) {
  const std::string work = root_ + "/work", bin = root_ + "/bin";
  for (const Tool& t : tools()) {
    make_file(work + "/" + t.command, 0755);
    make_file(bin + "/" + t.command, 0755);
  }
  ASSERT_EQ(chdir(work.c_str()), 0);
  setenv("PATH", (".::work:" + bin).c_str(), 1);
  for (const Tool& t : tools()) EXPECT_EQ(std::string(t.function(nullptr, true)), bin + "/" + t.command);
  setenv("PATH", ".::work", 1);
  for (const Tool& t : tools()) EXPECT_STREQ(t.function(nullptr, true), t.command);
}
