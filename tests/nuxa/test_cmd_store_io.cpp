// command and uncommand; serialize, unserialize and endian; files and exec.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kelm/io/temporary.h"
#include "kelm/io/tool_paths.h"
#include "tests/nuxa/run_helper.h"

using nuxa_test::contains;
using nuxa_test::Run_result;
using nuxa_test::Runner;

namespace {

// A private folder for the files of a test, removed with it.
class Folder {
 public:
  Folder() {
    char pattern[] = "/tmp/nuxa_cmd_XXXXXX";
    const char* const p = mkdtemp(pattern);
    path_ = p ? p : "/tmp";
  }
  ~Folder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }
  std::string file(const char* name, const char* content) const {
    const std::string f = path_ + "/" + name;
    std::ofstream(f) << content;
    return f;
  }

 private:
  std::string path_;
};

std::string read_file(const std::string& name) {
  std::ifstream in(name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CommandCommand, DefinitionsFilesAndCounts) {
  Runner runner;
  Run_result r = runner.run("command \"tone : u one\" command \"tone : u ONE\" tone");
  EXPECT_EQ(r.status, "ONE");
  EXPECT_TRUE(contains(r.console, "Import custom commands from expression 'tone : u one' (1 new, total: 1).")) << r.console;
  EXPECT_TRUE(contains(r.console, "Import custom commands from expression 'tone : u ONE' (1 replaced, total: 1)."))
      << r.console;
  r = runner.run("command \"tone : u 1\ntwo : u 2\"");
  EXPECT_TRUE(contains(r.console, " (1 new, 1 replaced, total: 2).")) << r.console;

  Folder folder;
  const std::string file = folder.file("defs.nx", "tfoo : u foo\ntbar : u bar\n");
  r = runner.run(("command 0," + file + " tfoo").c_str());
  EXPECT_EQ(r.status, "foo");
  EXPECT_TRUE(contains(r.console, "Import commands from file '" + file + "' without debug info (2 new, total: 4)."))
      << r.console;
  EXPECT_EQ(runner.interpreter().command_files.width, 0U);
  r = runner.run(("command " + file).c_str());
  ASSERT_EQ(runner.interpreter().command_files.width, 1U);
  EXPECT_EQ(nuxa_test::text(runner.interpreter().command_files[0]), file);
  // A name that is no file and no address is read as definitions.
  r = runner.run("command no_such_file.nx");
  EXPECT_TRUE(contains(r.error, "Command 'command': Syntax error in expression 'no_such_file.nx'.")) << r.error;
}

TEST(CommandCommand, NetworkImportsAreHttpsOnlyAndRestoreTheState) {
  Runner runner;
  // Plain HTTP is refused for definitions; the state is as before.
  const Run_result r = runner.run("v 1 command http://example.invalid/defs.nx");
  EXPECT_TRUE(contains(r.error, "Command 'command': Unable to load custom command file "
                                "'http://example.invalid/defs.nx' from network."))
      << r.error;
  EXPECT_TRUE(contains(r.console, "Import commands from URL 'http://example.invalid/defs.nx'")) << r.console;
  EXPECT_EQ(runner.interpreter().verbosity, 1);
  EXPECT_FALSE(runner.interpreter().is_debug);
  const Run_result r2 = runner.run("command 0,HTTP://example.invalid/defs.nx");
  EXPECT_TRUE(contains(r2.console, "Import commands from URL 'HTTP://example.invalid/defs.nx' without debug info"))
      << r2.console;
  EXPECT_TRUE(r2.is_error);
}

// Entries of the private temporary folder of the process.
unsigned int temporary_entries() {
  unsigned int n = 0;
  if (DIR* const d = opendir(kelm_library::kelm::temporary_folder().c_str())) {
    while (const dirent* const e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) ++n;
    closedir(d);
  }
  return n;
}

// Downloads through a stand-in for curl that writes its arguments to a log
// and a prepared document to its output.
TEST(CommandCommand, NetworkImportThroughADownloader) {
  Folder folder;
  const std::string log = folder.path() + "/args", content = folder.path() + "/content";
  const std::string tool = folder.file("fake_curl", ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log + "'\ncat '" +
                                                     content + "'\n").c_str());
  chmod(tool.c_str(), 0700);
  folder.file("content", "netcmd : u fromnet\n");
  kelm_library::kelm::curl_path(tool.c_str());
  struct Reset_tool {
    ~Reset_tool() { kelm_library::kelm::curl_path(nullptr, true); }
  } reset_tool;
  const unsigned int entries = temporary_entries();
  Runner runner;
  Run_result r = runner.run("u before command https://example.invalid/defs.nx");
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.status, "before");
  EXPECT_TRUE(contains(r.console, "Import commands from URL 'https://example.invalid/defs.nx' (1 new, total: 1)."))
      << r.console;
  EXPECT_EQ(runner.run("netcmd").status, "fromnet");
  // HTTPS only, with the certificates checked.
  const std::string args = read_file(log);
  EXPECT_TRUE(contains(args, "--proto\n=https\n")) << args;
  EXPECT_TRUE(contains(args, "--proto-redir\n=https\n")) << args;
  EXPECT_FALSE(contains(args, "-k\n") || contains(args, "--insecure")) << args;
  EXPECT_EQ(temporary_entries(), entries);
  // Plain HTTP is refused before anything is fetched.
  std::remove(log.c_str());
  r = runner.run("command http://example.invalid/more.nx");
  EXPECT_TRUE(contains(r.error, "Command 'command': Unable to load custom command file "
                                "'http://example.invalid/more.nx' from network."))
      << r.error;
  EXPECT_NE(access(log.c_str(), F_OK), 0);
  // A document that is no definitions: the error, the state as before, and
  // no downloaded file left.
  folder.file("content", "not a definition\n");
  r = runner.run("v 1 debug command 0,https://example.invalid/bad.nx");
  EXPECT_TRUE(contains(r.error, "Unable to load custom command file 'https://example.invalid/bad.nx' from network."))
      << r.error;
  EXPECT_EQ(runner.interpreter().verbosity, 1);
  EXPECT_TRUE(runner.interpreter().is_debug);
  EXPECT_EQ(temporary_entries(), entries);
  EXPECT_EQ(runner.interpreter().command_count(), 1U);
}

TEST(CommandCommand, Uncommand) {
  Runner runner("ua : u a\nub : u b\n");
  Run_result r = runner.run("uncommand nothere");
  EXPECT_TRUE(contains(r.console, "Discard definition of custom command 'nothere' (0 found, 2 commands left).")) << r.console;
  r = runner.run("uncommand nothere,ua ub");
  EXPECT_TRUE(contains(r.console, "Discard definitions of custom commands 'nothere,ua' (1 found, 1 command left)."))
      << r.console;
  EXPECT_EQ(r.status, "b");
  EXPECT_EQ(runner.interpreter().command_count(), 1U);
  r = runner.run("uncommand * uncommand *");
  EXPECT_TRUE(contains(r.console, "Discard definitions of all custom commands (1 command).")) << r.console;
  EXPECT_TRUE(contains(r.console, "Discard definitions of all custom commands (0 command).")) << r.console;
  EXPECT_EQ(runner.interpreter().command_count(), 0U);
}

nuxa::Images<float> two_images() {
  nuxa::Images<float> images(2);
  images[0].assign(2, 1, 1, 3);
  for (unsigned int l = 0; l < 6; ++l) images[0][l] = 0.5f * static_cast<float>(l) - 1;
  images[1].assign(1, 2, 1, 1);
  images[1][0] = 300;
  images[1][1] = -7;
  return images;
}

bool same_values(const nuxa::Image<float>& a, const nuxa::Image<float>& b) {
  return a.width == b.width && a.height == b.height && a.depth == b.depth && a.spectrum == b.spectrum &&
         !std::memcmp(a.data, b.data, a.size() * sizeof(float));
}

TEST(Serialization, RoundTripsWithAndWithoutNames) {
  Runner runner;
  const nuxa::Images<float> source = two_images();
  struct Round_trip {
    const char* line;
    std::vector<std::string> names;
  };
  for (const Round_trip& t : {Round_trip{"serialize unserialize", {"a", "b"}},
                              Round_trip{"serialize double,0,1 unserialize", {"a", "b"}},
                              // Uncompressed floats are bytes like all others.
                              Round_trip{"serialize float,0,1 unserialize", {"a", "b"}},
                              Round_trip{"serialize float,0,0 unserialize", {"a", "a~"}},
                              Round_trip{"serialize double,1,0 unserialize", {"a", "a~"}}}) {
    const Run_result r = runner.run(t.line, source, {"a", "b"});
    ASSERT_FALSE(r.is_error) << t.line << ": " << r.error;
    ASSERT_EQ(r.images.width, 2U) << t.line;
    EXPECT_EQ(r.names, t.names) << t.line;
    EXPECT_TRUE(same_values(r.images[0], source[0])) << t.line;
    EXPECT_TRUE(same_values(r.images[1], source[1])) << t.line;
  }
  // One image holding the bytes: a column.
  Run_result r = runner.run("serialize uchar,0,0", source, {"a", "b"});
  ASSERT_EQ(r.images.width, 1U);
  EXPECT_EQ(r.images[0].width, 1U);
  EXPECT_EQ(r.names, (std::vector<std::string>{"a"}));
  EXPECT_TRUE(contains(r.console, "Serialize images [0,1] viewed as buffers of uchar values into a single "
                                  "uncompressed image."))
      << r.console;
  // Bytes: 300 and -7 do not survive, the other values do.
  r = runner.run("serialize uchar unserialize", source, {"a", "b"});
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_EQ(r.names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(r.images[1].height, 2U);
  r = runner.run("serialize \"unsigned char\"", source, {"a", "b"});
  EXPECT_TRUE(contains(r.console, "Serialize names images [0,1] viewed as buffers of unsigned char values into a "
                                  "single compressed image."))
      << r.console;
  // '+' appends, named after the first selected image.
  r = runner.run("+serialize[1] +unserialize[2]", source, {"a", "b"});
  EXPECT_EQ(r.names, (std::vector<std::string>{"a", "b", "b~", "b"}));
  // An invalid form: the defaults, and the argument runs next.
  r = runner.run("serialize char,2", source, {"a", "b"});
  EXPECT_TRUE(contains(r.console, "of float values into a single compressed image.")) << r.console;
  EXPECT_TRUE(contains(r.error, "Unknown command or filename 'char,2'")) << r.error;
  // Values that are no serialized list.
  r = runner.run("unserialize[1]", source, {"a", "b"});
  EXPECT_TRUE(contains(r.error, "Command 'unserialize': ")) << r.error;
  EXPECT_TRUE(contains(r.error, "get_unserialize(): ")) << r.error;
}

TEST(Serialization, Endian) {
  nuxa::Images<float> one(1);
  one[0].assign(1, 1, 1, 1);
  one[0][0] = 1.0f;
  const unsigned char reversed[4] = {0x3F, 0x80, 0, 0};  // the bytes of 1.0f, big end first
  float expected = 0;
  std::memcpy(&expected, reversed, 4);
  Runner runner;
  Run_result r = runner.run("endian", one);
  EXPECT_EQ(r.images[0][0], expected);
  EXPECT_TRUE(contains(r.console, "Invert data endianness of image [0].")) << r.console;
  // Twice gives the value back; a type word is consumed.
  r = runner.run("endian float endian +endian endian[0] uchar", one, {"x"});
  EXPECT_EQ(r.images[0][0], 1.0f);
  EXPECT_EQ(r.images[1][0], expected);
  EXPECT_EQ(r.names[1], "x~");
  EXPECT_TRUE(contains(r.console, "with assumed pixel type 'float'.")) << r.console;
  // Not a type word: the values are swapped as floats and the word runs next.
  r = runner.run("endian foo", one);
  EXPECT_EQ(r.images[0][0], expected);
  EXPECT_TRUE(contains(r.error, "Unknown command or filename 'foo'")) << r.error;
}

TEST(FilesAndExec, FilesProtectCommas) {
  Folder folder;
  folder.file("a,b.png", "");
  folder.file("c.png", "");
  folder.file("e.txt", "");
  mkdir((folder.path() + "/d.png").c_str(), 0700);
  const std::string& p = folder.path();
  Runner runner;
  Run_result r = runner.run(("files " + p + "/*.png").c_str());
  EXPECT_EQ(nuxa_test::show(r.status), nuxa_test::show(p + "/a\x1a" "b.png," + p + "/c.png," + p + "/d.png"));
  EXPECT_TRUE(contains(r.console, "Get list of files and folders from location '" + p + "/*.png'.")) << r.console;
  r = runner.run(("files 0," + p + "/*.png").c_str());
  EXPECT_EQ(nuxa_test::show(r.status), nuxa_test::show("a\x1a" "b.png,c.png"));
  r = runner.run(("files 1," + p + "/*").c_str());
  EXPECT_EQ(r.status, "d.png");
  r = runner.run(("files 0," + p + "/*.gif").c_str());
  EXPECT_EQ(r.status, "");
}

TEST(FilesAndExec, ExecStatusAndEscapes) {
  Runner runner;
  Run_result r = runner.run("exec 0,");
  EXPECT_EQ(r.status, "-1");
  EXPECT_TRUE(contains(r.console, "Command 'exec' returned error code '-1'.")) << r.console;
  r = runner.run("exec 0,true");
  EXPECT_EQ(r.status, "0");
  // The wait status, as system() gives it; the run goes on.
  r = runner.run("exec 0,\"exit 3\"");
  EXPECT_EQ(r.status, "768");
  EXPECT_TRUE(contains(r.console, "Command 'exec' returned error code '768' (exit status 3).")) << r.console;
  r = runner.run("exec 0,\"kill -9 \\$\\$\"");
  EXPECT_EQ(r.status, "9");
  EXPECT_TRUE(contains(r.console, "Command 'exec' returned error code '9' (killed by signal 9).")) << r.console;
  r = runner.run("exec \"exit 3\" u next");
  EXPECT_EQ(r.status, "next");
  // Backslash escapes are decoded: a tab separates the words.
  Folder folder;
  const std::string out = folder.path() + "/out.txt";
  // (Verbose mode: the quiet mode's own redirection would take the output.)
  r = runner.run(("exec 1,echo\\ta>" + out).c_str());
  EXPECT_EQ(r.status, "0");
  EXPECT_EQ(read_file(out), "a\n");
  EXPECT_TRUE(contains(r.console, "Execute external command 'echo\ta>" + out + "' in verbose mode.\n")) << r.console;
  r = runner.run("exec 0,echo\\tquiet");
  EXPECT_TRUE(contains(r.console, "Execute external command 'echo\tquiet' .")) << r.console;
}

// A run of line whose abort flag is raised ms milliseconds after its start,
// on another thread (as the dialog's Cancel does).
Run_result run_cancelled(const std::string& line, int ms) {
  Runner runner;
  std::atomic<bool> abort_flag(false);
  std::thread canceller([&abort_flag, ms] {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    abort_flag.store(true);
  });
  const Run_result r = runner.run(line.c_str(), {}, {}, &abort_flag);
  canceller.join();
  return r;
}

TEST(FilesAndExec, ExecEndsOnAbort) {
  Folder folder;
  const std::string mark = folder.path() + "/mark";
  const Run_result r = run_cancelled("exec 0,\"sleep 20; touch " + mark + "\" u after", 200);
  EXPECT_FALSE(r.is_error) << r.error;
  EXPECT_NE(r.status, "after");
  // The shell and its children were ended: the mark never appears.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(access(mark.c_str(), F_OK), 0);
}

// A program the shell started whose parent exited (an orphan) ends with
// the abort too, within a second, also when it left the shell's process
// group for a session of its own (as a daemon does).
TEST(FilesAndExec, ExecAbortEndsOrphans) {
  for (const char* start : {"sleep 60", "setsid sleep 60"}) {
    SCOPED_TRACE(start);
    Folder folder;
    const std::string pid_file = folder.path() + "/pid";
    const Run_result r =
        run_cancelled("exec 0,\"(" + std::string(start) + " & echo $! > " + pid_file + "); sleep 20\" u after", 300);
    const auto ended = std::chrono::steady_clock::now();
    EXPECT_NE(r.status, "after");
    int orphan = 0;
    std::ifstream(pid_file) >> orphan;
    ASSERT_GT(orphan, 0);
    bool is_gone = false;
    while (!is_gone && std::chrono::steady_clock::now() - ended < std::chrono::seconds(1)) {
      is_gone = kill(orphan, 0) != 0;
      if (!is_gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(is_gone) << "process " << orphan << " still runs";
    if (!is_gone) kill(orphan, SIGKILL);
  }
}

}  // namespace
