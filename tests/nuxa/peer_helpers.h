// Python peers of the file tests (Debian's /usr/bin/python3, not another
// Python on PATH): a program's standard output, and the values PIL reads
// from a file. A test whose peer is absent skips and says so
// (KELM_NEEDS_PIL).
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kelm/io/program_helpers.h"
#include "tests/nuxa/file_helpers.h"

namespace nuxa_test {

using kelm_test::python_output;

// The values PIL reads from a file: its mode, then every value of every
// pixel in row order, one band after another in each pixel (the colours of
// a palette file).
inline std::vector<double> pil_values(const std::string& file, const std::string& out, std::string* mode = nullptr) {
  const std::string text = python_output(
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "im = im.convert('RGB') if im.mode == 'P' else im\n"
      "print(im.mode)\n"
      "print(' '.join(str(v) for p in im.getdata() for v in (p if isinstance(p, tuple) else (p,))))\n",
      {file}, out);
  std::istringstream in(text);
  std::string m;
  in >> m;
  if (mode) *mode = m;
  std::vector<double> values;
  double v;
  while (in >> v) values.push_back(v);
  return values;
}

}  // namespace nuxa_test
