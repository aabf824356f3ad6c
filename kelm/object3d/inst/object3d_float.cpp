// 3D object members of Kelm<float>: checkers and conversions.
#include "kelm/object3d/object3d_impl.h"

namespace kelm_library {
// Emits the float members that check a 3D object and convert it between separate lists and a
// single Kelm3d buffer. The vertex image is the object the members are called on, while
// primitives, colours and opacities travel as arguments. Overloads differ in colour type, float or
// unsigned char, and in how opacities are given, so each combination in use has its own line.
typedef KelmList<unsigned int> Prims;
// The buffer operations call this with false for the quick check and with true for the full one,
// passing a 1024-character array that receives the reason for a refusal.
template bool Kelm<float>::is_valid_Kelm3d(bool, char*) const;
template bool Kelm<float>::is_valid_object3d(const Prims&, const KelmList<float>&, const KelmList<float>&, bool,
                                             char*) const;
template bool Kelm<float>::is_valid_object3d(const Prims&, const KelmList<unsigned char>&, const KelmList<float>&,
                                             bool, char*) const;
// Opacities may also come as one image instead of a list; the lines here pair that form with float
// colours.
template bool Kelm<float>::is_valid_object3d(const Prims&, const KelmList<float>&, const Kelm<float>&, bool,
                                             char*) const;
template Kelm<float> Kelm<float>::get_object3dtoKelm3d(const Prims&, const KelmList<float>&,
                                                       const KelmList<float>&, bool) const;
template Kelm<float> Kelm<float>::get_object3dtoKelm3d(const Prims&, const KelmList<float>&, bool) const;
template Kelm<float> Kelm<float>::get_object3dtoKelm3d(const Prims&, const KelmList<unsigned char>&,
                                                       const KelmList<float>&, bool) const;
template Kelm<float> Kelm<float>::get_object3dtoKelm3d(const Prims&, const KelmList<unsigned char>&, bool) const;
template Kelm<float> Kelm<float>::get_object3dtoKelm3d(const Prims&, bool) const;
template Kelm<float> Kelm<float>::get_object3dtoKelm3d(const Prims&, const KelmList<float>&, const Kelm<float>&,
                                                       bool) const;
template Kelm<float>& Kelm<float>::object3dtoKelm3d(const Prims&, const KelmList<float>&, bool);
template Kelm<float>& Kelm<float>::object3dtoKelm3d(const Prims&, const KelmList<unsigned char>&, bool);
template Kelm<float>& Kelm<float>::object3dtoKelm3d(const Prims&, bool);
template Kelm<float>& Kelm<float>::object3dtoKelm3d(const Prims&, const KelmList<float>&, const KelmList<float>&,
                                                    bool);
template Kelm<float>& Kelm<float>::object3dtoKelm3d(const Prims&, const KelmList<float>&, const Kelm<float>&,
                                                    bool);
// The reverse direction fills its lists through non-const references, and opacities come back as a
// float list whichever colour type is chosen.
template Kelm<float> Kelm<float>::get_Kelm3dtoobject3d(Prims&, KelmList<float>&, KelmList<float>&, bool) const;
template Kelm<float> Kelm<float>::get_Kelm3dtoobject3d(Prims&, KelmList<unsigned char>&, KelmList<float>&,
                                                       bool) const;
template Kelm<float>& Kelm<float>::Kelm3dtoobject3d(Prims&, KelmList<float>&, KelmList<float>&, bool);
template Kelm<float>& Kelm<float>::Kelm3dtoobject3d(Prims&, KelmList<unsigned char>&, KelmList<float>&, bool);
}  // namespace kelm_library
