// Fractal members of Kelm<float>.
#include "kelm/draw/fractals_impl.h"

namespace kelm_library {
// Instantiates the Mandelbrot members and the plasma for float from the templates in the included
// header; each parameter list must match its declaration exactly, or the instantiation will not
// compile.
template Kelm<float>& Kelm<float>::draw_mandelbrot(int, int, int, int, const Kelm<float>&, float, double, double,
                                                   double, double, unsigned int, bool, bool, double, double);
template Kelm<float> Kelm<float>::get_draw_mandelbrot(const Kelm<float>&, float, double, double, double, double,
                                                      unsigned int, bool, bool, double, double) const;
template Kelm<float>& Kelm<float>::draw_plasma(float, float, unsigned int);
}  // namespace kelm_library
