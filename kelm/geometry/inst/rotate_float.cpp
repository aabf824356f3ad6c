// Rotation members of Kelm<float>, and the rotation matrix of Kelm<double>.
#include "kelm/geometry/rotate_impl.h"

namespace kelm_library {
// Instantiates the rotation overloads for float, told apart by their count of float arguments:
// one, three, four or seven. Each of these comes as a const copying form and as an in-place form
// returning a reference.
template Kelm<float> Kelm<float>::get_rotate(float, unsigned int, unsigned int) const;
template Kelm<float>& Kelm<float>::rotate(float, unsigned int, unsigned int);
template Kelm<float> Kelm<float>::get_rotate(float, float, float, unsigned int, unsigned int) const;
template Kelm<float>& Kelm<float>::rotate(float, float, float, unsigned int, unsigned int);
template Kelm<float> Kelm<float>::get_rotate(float, float, float, float, unsigned int, unsigned int) const;
template Kelm<float>& Kelm<float>::rotate(float, float, float, float, unsigned int, unsigned int);
template Kelm<float> Kelm<float>::get_rotate(float, float, float, float, float, float, float, unsigned int,
                                             unsigned int) const;
template Kelm<float>& Kelm<float>::rotate(float, float, float, float, float, float, float, unsigned int, unsigned int);
// The parameters stay float for the double instance below as well; only the element type of the
// result changes.
template Kelm<float> Kelm<float>::rotation_matrix(float, float, float, float, bool);
template Kelm<double> Kelm<double>::rotation_matrix(float, float, float, float, bool);
// Both _rotate forms are const and return nothing, so their result goes through the non-const
// image reference.
template void Kelm<float>::_rotate(Kelm<float>&, unsigned int, unsigned int, float, float, float, float, float) const;
template void Kelm<float>::_rotate(Kelm<float>&, const Kelm<float>&, unsigned int, unsigned int, float, float, float,
                                   float, float, float) const;
}  // namespace kelm_library
