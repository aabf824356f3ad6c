// Conversions between a 3D object (vertex image, primitives, colours,
// opacities) and its Kelm3d buffer, both ways. These are the bodies of the
// Kelm<float> conversion members (object3d_members.h); they throw the
// members' exceptions.
#pragma once

#include "kelm/core/types.h"

namespace kelm_library {
namespace kelm {
namespace object3d_detail {

// The object checked (quick or full check), then encoded into a new buffer.
Kelm<float> encode_object3d(const Kelm<float>& vertices, const KelmList<unsigned int>& primitives,
                            const KelmList<float>& colors, const KelmList<float>& opacities, bool full_check);
Kelm<float> encode_object3d(const Kelm<float>& vertices, const KelmList<unsigned int>& primitives,
                            const KelmList<unsigned char>& colors, const KelmList<float>& opacities,
                            bool full_check);
Kelm<float> encode_object3d(const Kelm<float>& vertices, const KelmList<unsigned int>& primitives,
                            const KelmList<float>& colors, const Kelm<float>& opacities, bool full_check);

// The buffer checked (quick or full check; a quick-checked buffer is still
// walked so that nothing outside it is read and every vertex index is below
// V), then decoded: returns the vertex image and replaces the three lists,
// which stay as they were when the buffer is refused. With is_colour_view,
// the colour images (textures) are views of the buffer's values, valid while
// the buffer is; nothing may write through them.
Kelm<float> decode_Kelm3d(const Kelm<float>& buffer, KelmList<unsigned int>& primitives, KelmList<float>& colors,
                          KelmList<float>& opacities, bool full_check, bool is_colour_view = false);
Kelm<float> decode_Kelm3d(const Kelm<float>& buffer, KelmList<unsigned int>& primitives,
                          KelmList<unsigned char>& colors, KelmList<float>& opacities, bool full_check);

}  // namespace object3d_detail
}  // namespace kelm
}  // namespace kelm_library
