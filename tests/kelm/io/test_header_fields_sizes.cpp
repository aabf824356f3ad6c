// Headers whose sizes ask for gigabytes over a file of a few bytes: each
// reader refuses them before it allocates the image, with its message for
// data the file does not hold. Read in a child process whose address space
// is limited to 1 GiB, in which the library refuses any image larger than
// that: a reader that allocated first would fail with the allocation
// message instead.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kelm/core/list.h"
#include "tests/kelm/address_limit.h"
#include "tests/kelm/io/header_fields.h"
#include "tests/kelm/io/volume_helpers.h"

using namespace kelm_library;

namespace {

struct Huge_case {
  const char* reader;
  std::string name, bytes, text;  // text: the message after "(): "
  std::function<void(const std::string&)> read;
};

// The message of reading path, "" when none (not used where the test skips).
[[maybe_unused]] std::string message_of(const Huge_case& c, const std::string& path) {
  try {
    c.read(path);
  } catch (const std::exception& e) {
    const std::string m = e.what();
    const std::size_t at = m.find("(): ");
    return at == std::string::npos ? m : m.substr(at + 4);
  }
  return "";
}

TEST(HeaderFields, SizesBeyondTheFileAreRefusedBeforeAllocating) {
#ifdef KELM_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer's shadow memory needs an unlimited address space";
#else
  kelm_test::Scratch scratch;
  const auto less = [](const std::string& file) {
    return "File '" + file + "' holds less data than its header announces.";
  };
  const std::string pgm = scratch.file("huge.pgm"), pfm = scratch.file("huge.pfm"), nii = scratch.file("huge.nii"),
                    inr = scratch.file("huge.inr"), pan = scratch.file("huge.pan"), par = scratch.file("huge.par"),
                    rec = scratch.file("huge.rec"), kelm = scratch.file("huge.kelm");
  // 30000 x 30000 values: 3.6 GB of floats.
  kelm_test::Analyze_fields f;
  f.w = f.h = 30000;
  f.size = 352;
  f.offset = 352;
  std::string pandore = "PANDORE04" + std::string(3, '\0') + kelm_test::le32(5) + std::string(20, '\0');
  for (const std::uint32_t w : { 1U, 30000U, 30000U }) pandore += kelm_test::le32(w);
  kelm_test::write_bytes(rec, "\x01\x02");
  const std::vector<Huge_case> cases = {
    { "pnm", pgm, "P5\n30000 30000\n255\n\x01\x02", less(pgm),
      [](const std::string& p) { Kelm<float>().load_pnm(nullptr, p.c_str()); } },
    { "pfm", pfm, "Pf\n30000 30000\n-1\n\x01\x02\x03\x04", less(pfm),
      [](const std::string& p) { Kelm<float>().load_pfm(nullptr, p.c_str()); } },
    { "analyze", nii, kelm_test::analyze_header(f) + "\x01\x02", less(nii),
      [](const std::string& p) { Kelm<float>().load_analyze(nullptr, p.c_str()); } },
    { "inr", inr, "#INRIMAGE-4#{\nXDIM=30000\nYDIM=30000\nTYPE=unsigned fixed\nPIXSIZE=8 bits\nCPU=decm\n##}\n\x01",
      less(inr), [](const std::string& p) { Kelm<float>().load_inr(nullptr, p.c_str()); } },
    { "pandore", pan, pandore + "\x01\x02", less(pan),
      [](const std::string& p) { Kelm<float>().load_pandore(nullptr, p.c_str()); } },
    { "parrec", par, "1 0 0 0 0 0 0 8 0 30000 30000 0 1 1\n2 0 0 0 0 0 0 8 0 30000 30000 0 1 1\n",
      "File '" + rec + "' holds less data than file '" + par + "' announces.",
      [](const std::string& p) { KelmList<float>().load_parrec(p.c_str()); } },
    { "kelm", kelm, "1 float little_endian\n30000 30000 1 1 #3000000000\n\x78\x9c",
      "Truncated data for image 0 (30000,30000,1,1) in file '" + kelm + "'.",
      [](const std::string& p) { KelmList<float>().load_kelm(nullptr, p.c_str()); } },
  };
  for (const Huge_case& c : cases) kelm_test::write_bytes(c.name, c.bytes);
  kelm::Exception_mode_scope quiet(0);
  // Without the limit: the messages themselves.
  for (const Huge_case& c : cases) EXPECT_EQ(message_of(c, c.name), c.text) << c.reader;
  const int code = kelm_test::exit_code_within(1ULL << 30, [&] {
    for (std::size_t k = 0; k < cases.size(); ++k)
      if (message_of(cases[k], cases[k].name) != cases[k].text) return static_cast<int>(k + 1);
    return 0;
  });
  EXPECT_EQ(code, 0) << (code >= 1 && code <= static_cast<int>(cases.size()) ? cases[code - 1].reader : "the child")
                     << " allocated before it found the data missing";
#endif
}

}  // namespace
