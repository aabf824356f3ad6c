// The Python peers of the TIFF tests: whether tifffile and PIL are
// installed (a test without them skips and says so), and the values they
// read from files: tifffile for TIFF (PIL for the compressions it cannot
// undo alone, LZW), PIL for the other formats.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kelm/io/program_helpers.h"

namespace kelm_test {

inline bool has_tiff_peers() { return has_python_modules("tifffile, PIL, numpy"); }

#define KELM_NEEDS_TIFF_PEERS()                                                                                  \
  do {                                                                                                           \
    if (!kelm_test::has_tiff_peers())                                                                            \
      GTEST_SKIP() << "tifffile or PIL is not installed (python3-tifffile, python3-pil): test not run.";         \
  } while (0)

// What a peer reads from a file: its sample type, sizes and values (rows,
// then pixels, then channels).
struct Peer_values {
  std::string dtype;
  unsigned int w = 0, h = 0, c = 0;
  std::vector<double> values;
  double at(unsigned int x, unsigned int y, unsigned int k) const {
    return values[(static_cast<std::size_t>(y) * w + x) * c + k];
  }
};

// The files as the peers read them, in order (fewer when the program
// fails); scratch: a file for the program's output.
inline std::vector<Peer_values> peer_values(const std::vector<std::string>& files, const std::string& scratch) {
  const std::string program = R"(
import sys
import numpy as np, tifffile
from PIL import Image
for name in sys.argv[1:]:
    try:
        a = tifffile.imread(name) if name.endswith('.tif') else None
        if a is not None and tifffile.TiffFile(name).pages[0].planarconfig == 2:
            a = np.moveaxis(a, 0, -1)  # planes apart: channels first
    except ValueError:  # LZW without imagecodecs
        a = None
    a = np.asarray(Image.open(name)) if a is None else a
    h, w = a.shape[:2]
    c = a.shape[2] if a.ndim == 3 else 1
    print(a.dtype, w, h, c, ' '.join(repr(float(v)) for v in a.ravel()))
)";
  std::vector<Peer_values> res;
  const std::string text = python_output(program, files, scratch);
  if (text == "<failed>") return res;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    Peer_values p;
    in >> p.dtype >> p.w >> p.h >> p.c;
    for (double v; in >> v;) p.values.push_back(v);
    if (p.values.size() != static_cast<std::size_t>(p.w) * p.h * p.c) break;
    res.push_back(p);
  }
  return res;
}

}  // namespace kelm_test
