// Text members of Kelm<float>, with float and unsigned char colours.
#include "kelm/draw/text_impl.h"

#define KELM_TEXT(tc)                                                                                             \
  template Kelm<float>& Kelm<float>::draw_text(int, int, const char*, const tc*, const tc*, float,                \
                                               const KelmList<unsigned char>&, bool);                             \
  template Kelm<float>& Kelm<float>::draw_text(int, int, const char*, const tc*, const tc*, float, unsigned int, \
                                               ...);                                                              \
  template Kelm<float>& Kelm<float>::draw_text(int, int, const char*, const tc*, int, float, unsigned int, ...);

namespace kelm_library {
KELM_TEXT(float)
KELM_TEXT(unsigned char)
template Kelm<float>& Kelm<float>::draw_text_colored(int, int, const char*, const float*, int, float, unsigned int,
                                                     unsigned int);
}  // namespace kelm_library
