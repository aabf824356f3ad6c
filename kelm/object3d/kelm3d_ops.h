// Operations on Kelm3d buffers: vertex transforms, orientation reversal,
// colouring, merging and splitting (kelm3d_ops.cpp), primitive conversion
// (primitive_conversion.cpp) and texture mapping (texture_mapping.cpp).
// These are the bodies of the Kelm<float> members of kelm3d_ops_members.h;
// they throw the members' exceptions.
#pragma once

#include "kelm/core/types.h"

namespace kelm_library {
namespace kelm {
namespace object3d_detail {

// Throws "<method>(): image instance is not a Kelm3d (%s)." when the buffer
// fails the quick check, or, with is_walked, when its sections do not fit
// the buffer or name vertices it does not hold (the reason is then the full
// check's). Buffers from scripts and files are hostile: every operation that
// walks past the vertices asks for the walk.
void refuse_Kelm3d(const Kelm<float>& buffer, const char* method, bool is_walked);

void shift_Kelm3d(Kelm<float>& buffer, float tx, float ty, float tz);
void scale_Kelm3d(Kelm<float>& buffer, float sx, float sy, float sz);
void rotate_Kelm3d(Kelm<float>& buffer, const Kelm<float>& rot);
void reverse_Kelm3d(Kelm<float>& buffer);
void color_Kelm3d(Kelm<float>& buffer, float red, float green, float blue, float opacity, bool set_colors,
                  bool set_opacities);
Kelm<float> append_Kelm3d(const KelmList<float>& objects);
KelmList<float> split_Kelm3d(const Kelm<float>& buffer);
void convert_primitives_Kelm3d(Kelm<float>& buffer, unsigned int mode);

void texturize_object3d(const Kelm<float>& vertices, KelmList<unsigned int>& primitives, KelmList<float>& colors,
                        const Kelm<float>& texture, const Kelm<float>& coords);
Kelm<float> texturize_Kelm3d(const Kelm<float>& buffer, const Kelm<float>& texture, const Kelm<float>& coords);

}  // namespace object3d_detail
}  // namespace kelm
}  // namespace kelm_library
