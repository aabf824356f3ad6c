// libFuzzer target for the math expression engine: any text either compiles
// and evaluates to values, or fails with the library's exception; never a
// crash, a hang or a sanitizer report. Each input is evaluated once (vector
// form) and used to fill a small multi-channel image, with an image list.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "kelm/core/list.h"

using namespace kelm_library;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  kelm::Exception_mode_scope quiet(0);
  KelmList<float> list(2);
  list[0].assign(3, 2, 1, 1);
  for (unsigned int k = 0; k < 6; ++k) list[0][k] = static_cast<float>(k) - 2.5f;
  Kelm<float> img(4, 3, 1, 2);
  for (unsigned int k = 0; k < img.size(); ++k) img[k] = static_cast<float>(k % 7);
  try {
    Kelm<double> out;
    img.eval(out, nullptr, text.c_str(), 1, 2, 0, 1, &list, &list);
  } catch (const KelmException&) {
  }
  try {
    Kelm<float> target(img, false);
    target.fill_from_expression(text.c_str(), true, true, &list, &list, "fill", nullptr);
  } catch (const KelmException&) {
  }
  return 0;
}
