// Why an outside program failed, for every path of the library that runs
// one: stand-in programs on PATH that print an error and exit 3, exit 3
// saying nothing, or kill themselves with signal 9; each failure names the
// program and gives its own line, its exit status or the signal. A stand-in
// that sleeps while the run's abort flag is raised ends the run with the
// quiet abort, not an error.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kelm/core/abort.h"
#include "kelm/core/exception.h"
#include "kelm/core/list.h"
#include "kelm/io/download.h"
#include "tests/kelm/io/native_helpers.h"
#include "tests/kelm/io/program_helpers.h"

using namespace kelm_library;
using kelm_test::Scratch;

namespace {

// What every stand-in does once the row's own lines let it through.
struct Behaviour {
  const char* label;
  const char* script;
  const char* reason;  // as the message gives it; null: the abort
  bool is_killed;
};
const Behaviour behaviours[] = {
    {"says why and exits 3", "echo 'fake: broken input' >&2; exit 3", "fake: broken input", false},
    {"exits 3 saying nothing", "exit 3", "exit status 3", false},
    {"kills itself", "kill -9 $$", "killed by signal 9", true},
    {"sleeps through an abort", "exec /bin/sleep 30", nullptr, false},
};

// The programs that the library finds on PATH (GraphicsMagick and
// ImageMagick's build for floats left out: each path has one converter).
const char* const programs[] = {"convert", "ffmpeg", "dcraw", "medcon", "gzip", "curl", "wget"};

std::atomic<bool> raised_flag(false);
std::atomic<bool>* raised_reader() { return &raised_flag; }

// While it lives, PATH names the folder of the stand-ins alone.
class Stand_ins {
 public:
  Stand_ins(const Scratch& scratch, const std::string& prelude, const char* script) {
    const char* const old = std::getenv("PATH");
    old_ = old ? old : "";
    for (const char* name : programs) {
      const std::string file = scratch.file(name);
      kelm_test::write_bytes(file, "#!/bin/sh\n" + prelude + "\n" + script + "\n");
      chmod(file.c_str(), 0755);
    }
    setenv("PATH", scratch.path().c_str(), 1);
    kelm_test::forget_tool_paths();
  }
  ~Stand_ins() {
    setenv("PATH", old_.c_str(), 1);
    kelm_test::forget_tool_paths();
  }

 private:
  std::string old_;
};

// One path of the library through a program: the shell lines each stand-in
// runs first (answers to the questions that come before the failing step),
// what the library is asked, and the text its error holds for a reason
// ("<done>" where the library goes on without the program).
struct Row {
  const char* label;
  std::string prelude;
  std::function<void(const Scratch&)> run;
  std::function<std::string(const Scratch&, const std::string& reason, bool is_killed)> expected;
};

// " with external command 'X': <reason>." after "Failed to <verb> file '<name>'".
std::function<std::string(const Scratch&, const std::string&, bool)> failure(const char* verb, const char* name,
                                                                             const char* program) {
  return [=](const Scratch& s, const std::string& reason, bool) {
    return std::string("Failed to ") + verb + " file '" + s.file(name) + "' with external command '" + program +
           "': " + reason + ".";
  };
}

Kelm<float> picture() { return kelm_test::smooth_picture(8, 6); }

// A DICOM file of 2 x 2 grey samples of 16 bits, explicit little endian,
// written out by hand: the preamble, then each element in hexadecimal.
std::string small_dicom() {
  const char* const elements =
      "02000000554c04001c000000"                                  // meta group length 28
      "0200100055491400312e322e3834302e31303030382e312e322e3100"  // transfer syntax
      "28000200555302000100"                                      // 1 sample per pixel
      "2800040043530c004d4f4e4f4348524f4d453220"                  // MONOCHROME2
      "28001000555302000200" "28001100555302000200"               // 2 rows, 2 columns
      "28000001555302001000" "28000101555302001000"               // 16 bits allocated, stored
      "28000201555302000f00" "28000301555302000000"               // high bit 15, unsigned
      "e07f10004f570000080000000102030405060708";                 // 8 bytes of pixel data
  std::string res = std::string(128, '\0') + "DICM";
  for (const char* p = elements; p[0] && p[1]; p += 2)
    res += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
  return res;
}

KelmList<float> two_frames() {
  KelmList<float> frames;
  frames.insert(picture());
  frames.insert(picture());
  return frames;
}

std::vector<Row> rows() {
  const auto file_of = [](const Scratch& s, const char* name, const std::string& bytes) {
    kelm_test::write_bytes(s.file(name), bytes);
    return s.file(name);
  };
  const std::string download_url = "http://127.0.0.1:9/x.png";
  // ffmpeg's decoding: a PAM frame of 1 x 1 where the last word names it
  // ("file:<folder>/frame_%06d.pam").
  const std::string write_frame =
      "for a; do o=${a#file:}; done; "
      "printf 'P7\\nWIDTH 1\\nHEIGHT 1\\nDEPTH 3\\nMAXVAL 255\\nTUPLTYPE RGB\\nENDHDR\\n\\001\\002\\003' > "
      "\"$(printf \"$o\" 1)\"";
  const std::string matroska = "\x1a\x45\xdf\xa3";
  // What ffmpeg prints of a VP9 stream with alpha.
  const std::string alpha_stream = "echo '  Stream #0:0: Video: vp9 (Profile 0), yuv420p, 2x2' >&2; "
                                   "echo '      alpha_mode      : 1' >&2";
  return {
      {"converter writes", "", [](const Scratch& s) { picture().save_other(s.file("x.webp").c_str()); },
       failure("save", "x.webp", "magick/convert")},
      {"converter reads", "",
       [=](const Scratch& s) { Kelm<float>().load_other(file_of(s, "x.webp", "RIFF....WEBP").c_str()); },
       failure("load", "x.webp", "magick/convert")},
      {"converter writes a GIF animation", "",
       [](const Scratch& s) { two_frames().save_gif_external(s.file("a.gif").c_str(), 5); },
       failure("save", "a.gif", "magick/convert")},
      {"converter splits GIF frames", "",
       [=](const Scratch& s) {
         KelmList<float>().load_gif_external(file_of(s, "a.gif", kelm_test::gif_of_dots(2, 2, 2)).c_str());
       },
       failure("load", "a.gif", "magick/convert")},
      {"ffmpeg describes its encoder", "",
       [](const Scratch& s) { two_frames().save_ffmpeg_external(s.file("v.avi").c_str()); },
       failure("save", "v.avi", "ffmpeg")},
      {"ffmpeg encodes", "case \"$*\" in *'-h encoder='*) exit 0;; esac",
       [](const Scratch& s) { two_frames().save_ffmpeg_external(s.file("v.avi").c_str()); },
       failure("save", "v.avi", "ffmpeg")},
      {"ffmpeg decodes", "",
       [=](const Scratch& s) { KelmList<float>().load_ffmpeg_external(file_of(s, "v.avi", "RIFF").c_str()); },
       failure("open", "v.avi", "ffmpeg")},
      // A Matroska file is described first (for the alpha of VP8 and VP9,
      // which one decoder keeps): ffmpeg's failure there is not the end of
      // the file (it fails when given no output), its crash is; the
      // decoding (which writes a frame here) would lose the alpha.
      {"ffmpeg describes a Matroska file", "case \"$*\" in *'-vf '*) " + write_frame + "; exit 0;; esac",
       [=](const Scratch& s) { KelmList<float>().load_ffmpeg_external(file_of(s, "v.mkv", matroska).c_str()); },
       [=](const Scratch& s, const std::string& reason, bool is_killed) {
         return is_killed ? failure("open", "v.mkv", "ffmpeg")(s, reason, true) : std::string("<done>");
       }},
      {"ffmpeg describes its decoder",
       "case \"$*\" in *'-h decoder='*) ;; *'-vf '*) " + write_frame + "; exit 0;; *) " + alpha_stream +
           "; exit 1;; esac",
       [=](const Scratch& s) { KelmList<float>().load_ffmpeg_external(file_of(s, "v.mkv", matroska).c_str()); },
       failure("open", "v.mkv", "ffmpeg")},
      {"dcraw reads", "",
       [=](const Scratch& s) { Kelm<float>().load_dcraw_external(file_of(s, "x.nef", "raw").c_str()); },
       failure("load", "x.nef", "dcraw")},
      {"medcon reads", "",
       [=](const Scratch& s) {
         Kelm<float>().load_medcon_external(file_of(s, "x.dcm", small_dicom()).c_str());
       },
       failure("load", "x.dcm", "medcon")},
      {"medcon writes", "", [](const Scratch& s) { picture().save_medcon_external(s.file("x.dcm").c_str()); },
       failure("save", "x.dcm", "medcon")},
      {"gzip compresses", "", [](const Scratch& s) { picture().save_gzip_external(s.file("x.png.gz").c_str()); },
       failure("save", "x.png.gz", "gzip")},
      {"gunzip decompresses", "",
       [=](const Scratch& s) { Kelm<float>().load_gzip_external(file_of(s, "x.png.gz", "packed").c_str()); },
       failure("load", "x.png.gz", "gunzip")},
      {"curl, then wget, download", "",
       [=](const Scratch&) {
         char local[256];
         kelm::load_network(download_url.c_str(), local);
       },
       [=](const Scratch&, const std::string& reason, bool) {
         return "Failed to load file '" + download_url + "' with external commands 'wget' or 'curl' (curl: " +
                reason + "; wget: " + reason + ").";
       }},
      // What wget fetched goes through gunzip: data it refuses stays as it
      // came, a gunzip killed is a failure.
      {"gunzip after wget", "case \"$0\" in */wget) echo plain; exit 0;; esac",
       [=](const Scratch&) {
         char local[256];
         kelm::load_network(download_url.c_str(), local);
         std::remove(local);
       },
       [=](const Scratch&, const std::string& reason, bool is_killed) {
         return is_killed ? "Failed to load file '" + download_url +
                                "' with external commands 'wget' or 'curl' (curl: " + reason + "; gunzip: " + reason +
                                ")."
                          : std::string("<done>");
       }},
  };
}

// The message of what run raised ("<done>" when it returned, "<aborted>"
// for the abort).
std::string outcome(const std::function<void(const Scratch&)>& run, const Scratch& scratch) {
  kelm::Exception_mode_scope quiet(0);
  try {
    run(scratch);
  } catch (const KelmAbortException&) {
    return "<aborted>";
  } catch (const KelmException& e) {
    return e.what();
  }
  return "<done>";
}

}  // namespace

TEST(ProgramReasons, EveryProgramSaysWhyItFailed) {
  using Clock = std::chrono::steady_clock;
  kelm::set_abort_flag_reader(raised_reader);
  for (const Row& row : rows())
    for (const Behaviour& b : behaviours) {
      SCOPED_TRACE(std::string(row.label) + ", a stand-in that " + b.label);
      const Scratch scratch, tools;
      const Stand_ins stand_ins(tools, row.prelude, b.script);
      raised_flag = false;
      std::thread raiser;
      if (!b.reason)
        raiser = std::thread([] {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          raised_flag = true;
        });
      const Clock::time_point start = Clock::now();
      const std::string message = outcome(row.run, scratch);
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      if (raiser.joinable()) raiser.join();
      raised_flag = false;
      if (!b.reason) {
        EXPECT_EQ(message, "<aborted>");
        EXPECT_LT(seconds, 2.0);
        continue;
      }
      const std::string expected = row.expected(scratch, b.reason, b.is_killed);
      if (expected == "<done>") EXPECT_EQ(message, expected);
      else EXPECT_NE(message.find(expected), std::string::npos) << message << "\nwants: " << expected;
      // No private name of ours in what the user reads.
      EXPECT_EQ(message.find(kelm::temporary_folder()), std::string::npos) << message;
    }
  kelm::set_abort_flag_reader(nullptr);
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
}
