// The generators of Kelm<float> over formulas: elevations, isolines and
// isosurfaces of a compiled expression of x, y (and z).
#include "kelm/math/math.h"
#include "kelm/object3d/generators_impl.h"

namespace kelm_library {
typedef KelmList<unsigned int> Prims;
template Kelm<float> Kelm<float>::elevation3d(Prims&, const math_expression_functor2d&, float, float, float, float,
                                              int, int);
template Kelm<float> Kelm<float>::isoline3d(Prims&, const math_expression_functor2d&, float, float, float, float,
                                            float, int, int);
template Kelm<float> Kelm<float>::isosurface3d(Prims&, const math_expression_functor3d&, float, float, float, float,
                                               float, float, float, int, int, int);
}  // namespace kelm_library
