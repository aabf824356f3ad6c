// The 3D object checker: a vertex image, primitives, colours (float or byte)
// and opacities (a list or one image of plain values), with its quick check
// (sizes and counts) and full check (every primitive and colour).
#pragma once

#include "kelm/core/types.h"

namespace kelm_library {
namespace kelm {
namespace object3d_detail {

// Bodies of the three Kelm<float>::is_valid_object3d members; message is
// null or 1024 characters.
bool check_object3d(const Kelm<float>& vertices, const KelmList<unsigned int>& primitives,
                    const KelmList<float>& colors, const KelmList<float>& opacities, bool full_check,
                    char* message);
bool check_object3d(const Kelm<float>& vertices, const KelmList<unsigned int>& primitives,
                    const KelmList<unsigned char>& colors, const KelmList<float>& opacities, bool full_check,
                    char* message);
bool check_object3d(const Kelm<float>& vertices, const KelmList<unsigned int>& primitives,
                    const KelmList<float>& colors, const Kelm<float>& opacities, bool full_check, char* message);

}  // namespace object3d_detail
}  // namespace kelm
}  // namespace kelm_library
