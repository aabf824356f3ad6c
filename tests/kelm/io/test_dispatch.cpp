// Saving and loading by file name: the writer each name reaches, numbered
// names, lists split over files or the standard output, formats still to
// come, the reader chosen by extension, then content, then the catch-all,
// failures that leave the image and the old file as they were, quiet
// fall-through that never touches the process-wide exception mode, and
// downloads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/files.h"
#include "kelm/core/list.h"
#include "kelm/io/ftype.h"
#include "kelm/io/process.h"
#include "kelm/io/temporary.h"
#include "tests/kelm/io/native_helpers.h"
#include "tests/kelm/io/program_helpers.h"

using namespace kelm_library;
using kelm_test::read_bytes;
using kelm_test::Scratch;
using kelm_test::write_bytes;

namespace {

Kelm<float> small_rgb() {
  Kelm<float> img(3, 2, 1, 3);
  for (unsigned int i = 0; i < img.size(); ++i) img[i] = static_cast<float>(10 * i);
  return img;
}

std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const KelmException& e) {
    const std::string m = e.what();
    const std::size_t at = m.find("(): ");
    return at == std::string::npos ? m : m.substr(at + 4);
  }
  return "(no exception)";
}

bool exists(const std::string& path) {
  struct stat st;
  return !lstat(path.c_str(), &st);
}

unsigned int entries_of(const std::string& folder) { return kelm::list_files((folder + "/*").c_str()).width; }

TEST(SaveByName, TheExtensionChoosesTheWriter) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const Kelm<float> img = small_rgb();
  struct Case {
    const char* name;
    std::string begins;  // the first bytes of the file
  } cases[] = {
      {"a.PNG", "\x89PNG"}, {"a.bmp", "BM"},       {"a.ppm", "P6\n3 2\n"}, {"a.pnm", "P6"},  {"a.pgm", "P6"},
      {"a.pfm", "PF\n3 2\n1.0\n"}, {"a.pnk", "P9\n3 2\n"}, {"a.asc", "3 2 1 3\n0 10 20 \n"},
      {"a.txt", "0,10,20\n30,40,50\n"}, {"a.C", "/* Define image 'a' of size 3x2x1x3 and type 'float' */"},
      {"a.rgb", std::string("\x00\x3c\x78", 3)}, {"a.rgba", std::string("\x00\x3c\x78\xff", 4)},
      {"a", "1 float little_endian\n3 2 1 3\n"}, {"a.", "1 float little_endian\n3 2 1 3\n"},
      {"a.kelmz", "1 float little_endian\n3 2 1 3 #"}, {"a.raw", std::string("\x00\x00\x00\x00\x00\x00\x20\x41", 8)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string name = scratch.file(k.name);
    img.save(name.c_str());
    EXPECT_EQ(read_bytes(name).substr(0, k.begins.size()), k.begins);
  }
  // Every pixel type but bool has the same table.
  Kelm<short>(2, 2, 1, 1, 7).save(scratch.file("s.bmp").c_str());
  EXPECT_EQ(read_bytes(scratch.file("s.bmp")).substr(0, 2), "BM");
}

TEST(SaveByName, NumberedNamesAndLists) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const Kelm<float> img = small_rgb();
  img.save(scratch.file("frame.png").c_str(), 7, 6);
  EXPECT_TRUE(exists(scratch.file("frame_000007.png")));
  const std::string long_name = scratch.file((std::string(1100, 'n') + ".png").c_str());
  EXPECT_EQ(message_of([&] { img.save(long_name.c_str(), 1, 6); }),
            "File name '" + long_name + "' is too long to be numbered.");

  KelmList<float> three(3);
  for (unsigned int l = 0; l < 3; ++l) three[l] = Kelm<float>(2, 1, 1, 1, static_cast<float>(l));
  three.save(scratch.file("out.png").c_str());
  EXPECT_FALSE(exists(scratch.file("out.png")));
  for (const char* n : {"out_000000.png", "out_000001.png", "out_000002.png"}) EXPECT_TRUE(exists(scratch.file(n)));
  three.save(scratch.file("num.png").c_str(), 4, 2);
  EXPECT_TRUE(exists(scratch.file("num_04_000002.png")));
  KelmList<float>(1, 1, 1, 1, 1, {5}).save(scratch.file("one.png").c_str());
  EXPECT_TRUE(exists(scratch.file("one.png")));
  KelmList<float>().save(scratch.file("none.png").c_str());
  EXPECT_FALSE(exists(scratch.file("none.png")));
  three.save(scratch.file("all.kelm").c_str());  // a list format takes the whole list
  KelmList<float> back;
  back.load(scratch.file("all.kelm").c_str());
  EXPECT_EQ(back.width, 3u);
}

TEST(SaveByName, ListsOnTheStandardOutput) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string captured = scratch.file("stdout");
  KelmList<float> three(3);
  for (unsigned int l = 0; l < 3; ++l) three[l] = Kelm<float>(1, 1, 1, 1, static_cast<float>(l + 1));
  std::fflush(stdout);
  const int saved = dup(fileno(stdout));
  ASSERT_TRUE(std::freopen(captured.c_str(), "wb", stdout));
  three.save("-.pgm", 5, 6);  // standard output is never numbered
  KelmList<float>(1, 1, 1, 1, 1, {9}).save("-.pgm");
  std::fflush(stdout);
  dup2(saved, fileno(stdout));
  close(saved);
  const std::string one = "P5\n1 1\n255\n";
  EXPECT_EQ(read_bytes(captured), one + "\x01\xff" + one + "\x02\xff" + one + "\x03\xff" + one + "\x09");
}

TEST(SaveByName, AFailedWriteLeavesTheOldFile) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string name = scratch.file("keep.png");
  write_bytes(name, "old content");
  ASSERT_EQ(chmod(name.c_str(), 0640), 0);
  // A bit depth that PNG does not have fails once the file is opened.
  EXPECT_THROW(small_rgb().save_png(nullptr, name.c_str(), 3), KelmIOException);
  EXPECT_EQ(read_bytes(name), "old content");
  EXPECT_EQ(entries_of(scratch.path()), 1u);  // no temporary file is left
  // A complete write replaces it, with its permissions; through a link, the
  // file linked to is replaced and the link stays.
  small_rgb().save(name.c_str());
  EXPECT_EQ(read_bytes(name).substr(1, 3), "PNG");
  struct stat st;
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  const std::string link = scratch.file("link.bmp");
  ASSERT_EQ(symlink(name.c_str(), link.c_str()), 0);
  small_rgb().save(link.c_str());
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_bytes(name).substr(0, 2), "BM");
  // A device is written as it stands.
  EXPECT_NO_THROW(small_rgb().save("/dev/null"));
}

TEST(LoadByName, ExtensionThenContentThenCatchAll) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const Kelm<float> img = small_rgb();
  img.save(scratch.file("real.png").c_str());
  const std::string png = read_bytes(scratch.file("real.png"));
  // PNG bytes under other names: the named reader fails, the content decides.
  for (const char* n : {"fake.bmp", "fake.dat", "noextension", "dir.old/photo"}) {
    SCOPED_TRACE(n);
    if (std::string(n).find('/') != std::string::npos) mkdir(scratch.file("dir.old").c_str(), 0700);
    write_bytes(scratch.file(n), png);
    Kelm<float> back;
    back.load(scratch.file(n).c_str());
    EXPECT_EQ(back.spectrum, 3u);
    EXPECT_EQ(back(2, 1, 0, 2), 170.0f);
  }
  // A native list under a name of no row: the catch-all reads it.
  img.save(scratch.file("list.kelm").c_str());
  write_bytes(scratch.file("list.dat"), read_bytes(scratch.file("list.kelm")));
  Kelm<float> back;
  back.load(scratch.file("list.dat").c_str());
  EXPECT_EQ(back.size(), img.size());
  // Failures name the file and leave the image as it was.
  write_bytes(scratch.file("garbage.xyz"), "nothing of any format");
  write_bytes(scratch.file("pages.tif"), std::string("II*\0 some tiff", 14));
  write_bytes(scratch.file("pages.bin"), std::string("MM\0* some tiff", 14));
  const std::string missing = scratch.file("missing.png"), garbage = scratch.file("garbage.xyz");
  struct Case {
    std::string name, message;  // a message that does not end with '.' is the beginning of the message
  };
  std::vector<Case> cases = {
      {missing, "Failed to open file '" + missing + "'."},
      {scratch.file("missing"), "Failed to open file '" + scratch.file("missing") + "'."},
      {garbage, "Failed to recognize format of file '" + garbage + "'."},
  };
  // A damaged TIFF, by name or by content: the converter's own reason.
  const bool has_converter = kelm_test::has_program("convert") || kelm_test::has_program("gm");
  for (const char* name : {"pages.tif", "pages.bin"}) {
    const std::string file = scratch.file(name);
    cases.push_back({file, has_converter ? "Failed to load file '" + file + "' with external command '"
                                         : "Failed to load file '" + file + "': external commands"});
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const auto expect_message = [&](const std::string& message) {
      if (k.message.back() == '.') {
        EXPECT_EQ(message, k.message);
      } else {
        EXPECT_EQ(message.substr(0, k.message.size()), k.message) << message;
        EXPECT_NE(message.find("TIFF"), std::string::npos) << message;
      }
    };
    Kelm<float> kept(1, 1, 1, 1, 42);
    expect_message(message_of([&] { kept.load(k.name.c_str()); }));
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], 42);
    KelmList<float> list(2);
    expect_message(message_of([&] { list.load(k.name.c_str()); }));
    EXPECT_EQ(list.width, 2u);
  }
  // A folder: the detection's argument exception reaches the caller.
  EXPECT_THROW(back.load(scratch.path().c_str()), KelmArgumentException);
  // A list loader gives single-image formats as a list of one.
  KelmList<float> list;
  list.load(scratch.file("real.png").c_str());
  ASSERT_EQ(list.width, 1u);
  EXPECT_EQ(list[0].spectrum, 3u);
}

TEST(LoadByName, QuietFallThroughAndTheExceptionMode) {
  Scratch scratch;
  small_rgb().save(scratch.file("real.png").c_str());
  write_bytes(scratch.file("fake.bmp"), read_bytes(scratch.file("real.png")));
  kelm::Exception_mode_scope loud(1);
  testing::internal::CaptureStderr();
  Kelm<float> img;
  img.load(scratch.file("fake.bmp").c_str());  // the BMP reader fails, silently
  EXPECT_THROW(img.load(scratch.file("nothing.xyz").c_str()), KelmIOException);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed.find("load_bmp"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Kelm<float>::load(): Failed to open file"), std::string::npos) << printed;
  EXPECT_EQ(kelm::exception_mode(), 1u);

  // A quiet section of one thread silences that thread only.
  std::mutex m;
  std::condition_variable cv;
  bool is_quiet = false, is_done = false;
  std::thread quiet_thread([&] {
    kelm::Quiet_scope quiet;
    std::unique_lock<std::mutex> lock(m);
    is_quiet = true;
    cv.notify_all();
    cv.wait(lock, [&] { return is_done; });
  });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return is_quiet; });
  }
  testing::internal::CaptureStderr();
  KelmIOException announced("announced while another thread is quiet");
  const std::string other = testing::internal::GetCapturedStderr();
  {
    std::lock_guard<std::mutex> lock(m);
    is_done = true;
  }
  cv.notify_all();
  quiet_thread.join();
  EXPECT_NE(other.find("announced while another thread is quiet"), std::string::npos);
}

TEST(LoadByName, Downloads) {
  Scratch scratch;
  small_rgb().save(scratch.file("photo.png").c_str());
  // A local web server over the scratch folder.
  kelm::Command python("python3");
  python.add("-u").add("-c").add(
      "import http.server,functools,sys\n"
      "h=functools.partial(http.server.SimpleHTTPRequestHandler,directory=sys.argv[1])\n"
      "h.log_message=lambda *a:None\n"
      "s=http.server.HTTPServer(('127.0.0.1',0),h)\n"
      "print(s.server_address[1])\n"
      "s.serve_forever()\n").add(scratch.path());
  kelm::Command_pipe server(python);
  char line[64] = {};
  if (!server.stream() || !std::fgets(line, sizeof(line), server.stream())) GTEST_SKIP() << "no python3 web server";
  const std::string url = std::string("HTTP://127.0.0.1:") + std::strtok(line, "\n") + "/photo.png";
  const std::string temporary = kelm::temporary_folder();
  const unsigned int before = entries_of(temporary);
  kelm::Exception_mode_scope quiet(0);
  Kelm<float> img;
  img.load(url.c_str());
  EXPECT_EQ(img.spectrum, 3u);
  KelmList<float> list;
  list.load(url.c_str());
  EXPECT_EQ(list.width, 1u);
  EXPECT_THROW(img.load((url.substr(0, url.size() - 9) + "missing.png").c_str()), KelmIOException);
  EXPECT_EQ(entries_of(temporary), before);  // the downloaded copies are gone
}

}  // namespace
