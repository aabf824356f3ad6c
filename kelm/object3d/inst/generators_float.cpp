// Object generators of Kelm<float> over images: elevations, isolines,
// isosurfaces, spheres, appended objects (the formula forms are instantiated
// with the math engine, kelm/math/inst/generators_expression_float.cpp).
#include "kelm/object3d/generators_impl.h"

namespace kelm_library {
// Forces the compiler to emit the generators for float images, so other units can link to them
// without including the definitions. Some members work on an image's own values, while others are
// templates over the type of the field they sample. For those, the functor in each signature fixes
// the instance, so a new field type needs its own line.
typedef KelmList<unsigned int> Prims;
template Kelm<float> Kelm<float>::get_elevation3d(Prims&, KelmList<float>&, const Kelm<float>&) const;
template Kelm<float> Kelm<float>::elevation3d(Prims&, const pixel_functor2d&, float, float, float, float, int, int);
template Kelm<float> Kelm<float>::get_isoline3d(Prims&, float, int, int) const;
template Kelm<float> Kelm<float>::isoline3d(Prims&, const pixel_functor2d&, float, float, float, float, float, int,
                                            int);
// The field type is deduced from this argument, so the pixel_functor2d instance does not serve
// linear_pixel_functor2d; isosurfaces repeat the pairing in three dimensions.
template Kelm<float> Kelm<float>::isoline3d(Prims&, const linear_pixel_functor2d&, float, float, float, float, float,
                                            int, int);
template Kelm<float> Kelm<float>::get_isosurface3d(Prims&, float, int, int, int) const;
template Kelm<float> Kelm<float>::isosurface3d(Prims&, const pixel_functor3d&, float, float, float, float, float,
                                               float, float, int, int, int);
template Kelm<float> Kelm<float>::isosurface3d(Prims&, const linear_pixel_functor3d&, float, float, float, float,
                                               float, float, float, int, int, int);
template Kelm<float> Kelm<float>::sphere3d(Prims&, float, unsigned int);
template Kelm<float>& Kelm<float>::append_object3d(Prims&, const Kelm<float>&, const Prims&);
}  // namespace kelm_library
