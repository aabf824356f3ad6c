// Font members of KelmList<unsigned char>.
#include "kelm/draw/fonts_impl.h"

namespace kelm_library {
template const KelmList<unsigned char>& KelmList<unsigned char>::font(unsigned int, bool);
template KelmList<unsigned char> KelmList<unsigned char>::get_crop_font_glyphs() const;
template KelmList<unsigned char>& KelmList<unsigned char>::crop_font();
}  // namespace kelm_library
