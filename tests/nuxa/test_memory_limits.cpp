// Commands that build containers from counts in their arguments, run in a
// child process whose address space is limited: each fails as a command
// error (in the library's form where the size is known), with the status
// set and the images as they were; `local ... onfail` catches it and the
// run goes on after it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "tests/kelm/address_limit.h"
#include "tests/nuxa/run_helper.h"

using namespace nuxa_test;

namespace {

// Bytes the child may map: well below every request of the table, well
// above what an interpreter needs.
const unsigned long long address_space_limit = 1ULL << 30;

// What a run gave, as sent back by the child.
struct Limited_run {
  std::string error, status;
  unsigned int image_count = 0;
  bool are_values_zero = true;     // every value of every image is 0
  std::string caught_error;        // the error of "local LINE onfail endlocal 1,1,1,1,7"
  bool went_on = false;            // ... and that line's last image is the 1x1 of value 7
  std::string failure;             // what went wrong in the child itself
};

// Runs the line, then the line inside a local environment with an onfail
// section, in a child process limited to address_space_limit bytes.
Limited_run run_limited(const std::string& line) {
  Limited_run res;
  int fds[2];
  if (pipe(fds)) {
    res.failure = "no pipe";
    return res;
  }
  const pid_t child = fork();
  if (child < 0) {
    res.failure = "no child";
    return res;
  }
  if (!child) {
    close(fds[0]);
    struct rlimit limit;
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = address_space_limit;
    if (setrlimit(RLIMIT_AS, &limit)) _exit(2);
    std::string report;
    {
      Runner runner;
      const Run_result r = runner.run(line.c_str());
      bool zero = true;
      for (unsigned int l = 0; l < r.images.width; ++l)
        for (const float v : r.images[l]) zero = zero && v == 0;
      const Run_result caught = runner.run(("local " + line + " onfail endlocal 1,1,1,1,7").c_str());
      const bool went_on = caught.images.width && caught.images.back().size() == 1 && caught.images.back()[0] == 7;
      report = r.error + '\0' + r.status + '\0' + std::to_string(r.images.width) + '\0' + (zero ? "1" : "0") + '\0' +
               caught.error + '\0' + (went_on ? "1" : "0");
    }
    kelm_test::write_all(fds[1], report);
    close(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  const std::string report = kelm_test::read_all(fds[0]);
  close(fds[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status)) {
    res.failure = "the child ended with status " + std::to_string(status);
    return res;
  }
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (std::size_t at; (at = report.find('\0', from)) != std::string::npos; from = at + 1)
    fields.push_back(report.substr(from, at - from));
  fields.push_back(report.substr(from));
  if (fields.size() != 6) {
    res.failure = "a report of " + std::to_string(fields.size()) + " fields";
    return res;
  }
  res.error = fields[0];
  res.status = fields[1];
  res.image_count = static_cast<unsigned int>(std::stoul(fields[2]));
  res.are_values_zero = fields[3] == "1";
  res.caught_error = fields[4];
  res.went_on = fields[5] == "1";
  return res;
}

}  // namespace

TEST(MemoryLimits, AllocationsFromArgumentCountsAreCommandErrors) {
#ifdef KELM_ADDRESS_SANITIZER
  GTEST_SKIP() << "address-space limits do not combine with the sanitizer's shadow memory";
#else
  // The sizes worked by hand: 10^9 floats are 4e9 bytes, 3.7 Gio; 30000^2
  // floats 3.4 Gio; 4 x 10^9 doubles 29.8 Gio; the (N,3) points of 10^9
  // steps 11.2 Gio. A sphere of 13 levels has 20 * 4^13 triangles: a list
  // of 2^31 records of 32 bytes (64 Gio) and 1342177280 buffers of 12 bytes
  // (15 Gio). A polygon of 10^9 vertices cannot be written in an argument
  // of 21 characters. The copy of 10^9 values onto themselves fills a
  // standard container of the math engine: the size is not known.
  const struct {
    const char* line;
    unsigned int images;  // left after the failure
    std::string error;    // the beginning of the error text, then its end
    std::string ending;
  } cases[] = {
      {"isoline3d 'x',0,-1,-1,1,1,1e9,3", 0, "*** Error in ./ *** Command 'isoline3d': [instance(0,0,0,0,(nil),non-shared)] "
                                            "nuxa<float>::Kelm(): Failed to allocate memory (",
       "(3.7 Gio) for image (1000000000,1,1,1)."},
      {"isosurface3d 'x',0,-1,-1,-1,1,1,1,30000,30000,3", 0,
       "*** Error in ./ *** Command 'isosurface3d': [instance(0,0,0,0,(nil),non-shared)] nuxa<float>::assign(): Failed "
       "to allocate memory (",
       "(3.4 Gio) for image (30000,30000,1,1)."},
      {"sphere3d 1,13", 0,
       "*** Error in ./ *** Command 'sphere3d': [instance(0,0,(nil))] KelmList<unsigned int>::assign(): Failed to "
       "allocate memory (",
       "(79.0 Gio) for 1342177280 images."},
      {"streamline3d 'x',5,5,0,1e9,1", 0, "*** Error in ./ *** Command 'streamline3d': [instance(0,0,0,0,(nil),",
       "Failed to allocate memory (11.2 Gio) for image (1000000000,3,1,1)."},
      {"10,10 polygon 1000000000,0,0,1,1,2,2", 1, "*** Error in ./ *** Command 'polygon': Invalid argument '",
       "1000000000,0,0,1,1,2,2'."},
      {"10,10 graph 'x',1e9", 1, "*** Error in ./ *** Command 'graph': [instance(0,0,0,0,(nil),non-shared)] "
                                 "nuxa<double>::Kelm(): Failed to allocate memory (",
       "(29.8 Gio) for image (4,1000000000,1,1)."},
      {"10,10 text abc,0,0,100000", 1, "*** Error in ./ *** Command 'text': [instance(0,0,0,0,(nil),non-shared)] ",
       ",100000,1,1)."},
      {"10,10 [0]x1000000000", 1,
       "*** Error in ./ *** Command 'input': [instance(0,0,(nil))] KelmList<float>::insert(): Failed to allocate "
       "memory (",
       " for 1000000000 images."},
      {"eval \"V=vector(4);copy(V[0],V[0],1e9,0,0)\"", 0, "*** Error in ./ *** Command 'eval': ",
       "Failed to allocate memory."},
      {"10,10 u {V=vector(4);copy(V[0],V[0],1e9,0,0)}", 1,
       "*** Error in ./ *** Item substitution '{V=vector(4);copy(V[0],V[0],1e9,0,0)}': ", "Failed to allocate memory."},
  };
  for (const auto& t : cases) {
    const Limited_run r = run_limited(t.line);
    ASSERT_EQ(r.failure, "") << t.line;
    EXPECT_EQ(r.error.rfind(t.error, 0), 0U) << t.line << ": " << r.error;
    EXPECT_EQ(r.error.size() - std::min(r.error.size(), t.ending.size()), r.error.rfind(t.ending))
        << t.line << ": " << r.error;
    EXPECT_EQ(r.status, r.error) << t.line;
    EXPECT_EQ(r.image_count, t.images) << t.line;
    EXPECT_TRUE(r.are_values_zero) << t.line;
    EXPECT_EQ(r.caught_error, "") << t.line;
    EXPECT_TRUE(r.went_on) << t.line;
  }
#endif
}
