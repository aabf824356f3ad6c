// Evaluation forms of Kelm<float>.
#include "kelm/math/eval_impl.h"

namespace kelm_library {
// Explicit instantiations emit the three eval forms for float in this one translation unit, so
// that callers seeing only the declarations can link to them; each signature has to match its
// member declaration exactly.
template double Kelm<float>::eval(Kelm<float>*, const char*, double, double, double, double,
                                  const KelmList<float>*, KelmList<float>*) const;
template void Kelm<float>::eval(Kelm<double>&, Kelm<float>*, const char*, double, double, double, double,
                                const KelmList<float>*, KelmList<float>*) const;
template Kelm<double> Kelm<float>::eval(Kelm<float>*, const char*, const Kelm<double>&, const KelmList<float>*,
                                        KelmList<float>*) const;
}  // namespace kelm_library
