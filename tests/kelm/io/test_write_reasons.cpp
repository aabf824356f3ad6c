// Why a file could not be written, and the user's files kept: each failure
// of a writer names the file and gives the system's reason (a missing
// folder, a full device, a full temporary folder, a converter killed by a
// signal), whether the library writes the format itself or hands it to a
// converter; a file its owner made read-only is refused, as cp refuses it,
// and left as it was.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kelm/core/list.h"
#include "kelm/io/temporary.h"
#include "kelm/io/tool_paths.h"
#include "tests/kelm/address_limit.h"
#include "tests/kelm/io/program_helpers.h"
#include "tests/kelm/io/volume_helpers.h"

using namespace kelm_library;
using kelm_test::Scratch;

namespace {

// A picture whose PNG is far larger than a stream's buffer (noise does not
// compress), and a small one.
Kelm<float> noise(unsigned int w, unsigned int h) {
  Kelm<float> img(w, h, 1, 3);
  unsigned int state = 12345;
  for (std::uint64_t k = 0; k < img.size(); ++k) {
    state = state * 1103515245u + 12345u;
    img[k] = static_cast<float>(state >> 24);
  }
  return img;
}

// The whole message of the exception a save of img to name raises, or
// "<saved>".
std::string save_error(const Kelm<float>& img, const std::string& name) {
  kelm::Exception_mode_scope quiet(0);
  try {
    img.save(name.c_str());
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<saved>";
}

// Does text hold each of the parts?
::testing::AssertionResult holds(const std::string& text, const std::vector<std::string>& parts) {
  for (const std::string& p : parts)
    if (text.find(p) == std::string::npos) return ::testing::AssertionFailure() << "'" << p << "' not in: " << text;
  return ::testing::AssertionSuccess();
}

const bool has_convert = kelm_test::has_program("convert");

}  // namespace

// A folder that does not exist, and a device that is full (a name linked to
// /dev/full): the file's name and the system's reason, for the library's
// own writers and through a converter.
TEST(WriteReasons, MissingFolderAndFullDevice) {
  Scratch scratch;
  const Kelm<float> small = noise(4, 3), large = noise(1000, 1000);
  const std::string missing = "No such file or directory", full = "No space left on device";
  struct Case {
    const char* what;
    std::string name, reason;
    const Kelm<float>& img;
    bool needs_convert;
  };
  const std::vector<Case> cases = {
      {"png in a missing folder", scratch.file("none/x.png"), missing, small, false},
      {"native list in a missing folder", scratch.file("none/x.kelm"), missing, small, false},
      {"analyze pair in a missing folder", scratch.file("none/x.hdr"), missing, small, false},
      {"bmp in a missing folder", scratch.file("none/x.bmp"), missing, small, false},
      {"jpeg in a missing folder", scratch.file("none/x.jpg"), missing, small, true},
      {"large png on a full device", scratch.file("full.png"), full, large, false},
      {"small png on a full device", scratch.file("full2.png"), full, small, false},
      {"native list on a full device", scratch.file("full.kelm"), full, large, false},
      {"pnm on a full device", scratch.file("full.pnm"), full, small, false},
      {"jpeg on a full device", scratch.file("full.jpg"), full, small, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_convert && !has_convert) {
      std::printf("'convert' is not installed (Debian package imagemagick): '%s' not checked.\n", c.what);
      continue;
    }
    if (c.reason == full) {
      ASSERT_EQ(symlink("/dev/full", c.name.c_str()), 0);
    }
    EXPECT_TRUE(holds(save_error(c.img, c.name), {"'" + c.name + "'", "(" + c.reason + ")"}));
  }
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
}

// A converter that a signal ends: the signal is named.
TEST(WriteReasons, ConverterKilledBySignal) {
  Scratch scratch;
  const std::string fake = scratch.file("fake-convert");
  // It lists its formats, then kills itself at the conversion.
  kelm_test::write_bytes(fake, "#!/bin/sh\ncase \"$*\" in *'-list format'*) echo 'JPG* JPEG rw-'; exit 0;; esac\n"
                               "kill -9 $$\n");
  ASSERT_EQ(chmod(fake.c_str(), 0755), 0);
  kelm::imagemagick_path(fake.c_str());
  kelm::imagemagick_float_path(fake.c_str());
  kelm::graphicsmagick_path(scratch.file("no-gm").c_str());
  const std::string target = scratch.file("x.jpg");
  const std::string error = save_error(noise(4, 3), target);
  kelm_test::forget_tool_paths();
  EXPECT_TRUE(holds(error, {"'" + target + "'", "killed by signal 9"}));
  EXPECT_NE(access(target.c_str(), F_OK), 0);
}

namespace {

// Runs body as a user that is not root (root may write any file, and cp
// replaces a read-only file for root too): in a child process as nobody
// when this process is root, over a folder that nobody owns.
std::string as_plain_user(const std::string& folder, const std::function<std::string()>& body) {
  if (geteuid()) return body();
  return kelm_test::text_within(~0ULL, [&] {
    if (setgid(65534) || setuid(65534)) return std::string("<no plain user>");
    const std::string text = body();
    // The child's own private folder goes with it (it ends by _exit).
    kelm::remove_tree(kelm::temporary_folder().c_str());
    return text;
  });
}

}  // namespace

// A file its owner made read-only (mode 0444), in the owner's folder: every
// writer refuses it with the reason, and the file keeps its bytes and mode.
TEST(WriteReasons, ReadOnlyFileIsKept) {
  Scratch scratch;
  const std::vector<std::pair<const char*, bool>> names = {
      {"kept.png", false}, {"kept.kelm", false}, {"kept.hdr", false}, {"kept.pnm", false}, {"kept.jpg", true}};
  for (const auto& n : names) {
    const std::string path = scratch.file(n.first);
    kelm_test::write_bytes(path, "owner's bytes");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    if (!geteuid()) {
      ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
  }
  if (!geteuid()) {
    ASSERT_EQ(chown(scratch.path().c_str(), 65534, 65534), 0);
  }
  const std::string report = as_plain_user(scratch.path(), [&] {
    std::string text;
    for (const auto& n : names) {
      if (n.second && !has_convert) continue;
      const std::string path = scratch.file(n.first);
      const std::string error = save_error(noise(4, 3), path);
      if (!holds(error, {"'" + path + "'", "(Permission denied)"})) text += std::string(n.first) + ": " + error + "\n";
    }
    return text;
  });
  EXPECT_EQ(report, "");
  for (const auto& n : names) {
    SCOPED_TRACE(n.first);
    const std::string path = scratch.file(n.first);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(kelm_test::read_bytes(path), "owner's bytes");
  }
  EXPECT_EQ(kelm_test::files_in(scratch.path()).size(), names.size());
}

// A temporary folder that is full: the converters' intermediate file and a
// compressed file's inner one name the file and the reason. In a child
// process, on a small private file system (root), else with a bound on the
// size of the files the process writes.
TEST(WriteReasons, FullTemporaryFolder) {
  Scratch scratch;
  const std::string folder = scratch.file("tmp");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string report = kelm_test::text_within(~0ULL, [&] {
    std::string reason = "No space left on device";
    const bool is_mounted = !unshare(CLONE_NEWNS) && !mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) &&
                            !mount("none", folder.c_str(), "tmpfs", 0, "size=64k");
    if (!is_mounted) {
      struct rlimit limit = {65536, 65536};
      std::signal(SIGXFSZ, SIG_IGN);
      if (setrlimit(RLIMIT_FSIZE, &limit)) return std::string("<no bound>");
      reason = "File too large";
    }
    setenv("TMPDIR", folder.c_str(), 1);
    kelm::temporary_path(nullptr, true);
    std::string text;
    // The converter's input is named as it is; gzip's inner file by the
    // user's name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {scratch.file("x.jpg"), "'" + folder + "/kelm_"}, {scratch.file("x.pnm.gz"), "'" + scratch.file("x.pnm.gz") + "'"}};
    for (const auto& c : cases) {
      if (c.first.find(".jpg") != std::string::npos && !has_convert) continue;
      const std::string error = save_error(noise(300, 300), c.first);
      if (!holds(error, {c.second, "(" + reason + ")"})) text += c.first + ": " + error + "\n";
    }
    kelm::remove_tree(kelm::temporary_folder().c_str());
    return text;
  });
  EXPECT_EQ(report, "");
}
