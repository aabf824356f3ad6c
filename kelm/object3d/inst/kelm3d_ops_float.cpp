// Kelm3d operation members of Kelm<float>: transforms, colouring, merging,
// splitting, primitive conversion and texture mapping.
#include "kelm/object3d/kelm3d_ops_impl.h"

namespace kelm_library {
// Emits the float versions of the members that edit, merge, split and texture a Kelm3d buffer,
// whose template definitions come from the included header. Each signature must match its class
// declaration exactly, constness included, or the line does not compile. The pairs with and
// without the get_ prefix are separate members and need separate lines.
template Kelm<float>& Kelm<float>::shift_Kelm3d(float, float, float);
template Kelm<float>& Kelm<float>::scale_Kelm3d(float, float, float);
template Kelm<float>& Kelm<float>::rotate_Kelm3d(const Kelm<float>&);
template Kelm<float>& Kelm<float>::reverse_Kelm3d();
template Kelm<float>& Kelm<float>::color_Kelm3d(float, float, float, float, bool, bool);
template Kelm<float> Kelm<float>::append_Kelm3d(const KelmList<float>&);
template KelmList<float> Kelm<float>::get_split_Kelm3d() const;
template Kelm<float>& Kelm<float>::convert_primitives_Kelm3d(unsigned int);
template const Kelm<float>& Kelm<float>::texturize_object3d(KelmList<unsigned int>&, KelmList<float>&,
                                                            const Kelm<float>&, const Kelm<float>&) const;
template Kelm<float> Kelm<float>::get_texturize_Kelm3d(const Kelm<float>&, const Kelm<float>&) const;
template Kelm<float>& Kelm<float>::texturize_Kelm3d(const Kelm<float>&, const Kelm<float>&);
}  // namespace kelm_library
