// Fourier transform members of Kelm<float> and KelmList<float>.
#include "kelm/ops/fft_impl.h"

namespace kelm_library {
template void Kelm<float>::FFT(Kelm<float>&, Kelm<float>&, char, bool);
template void Kelm<float>::FFT(Kelm<float>&, Kelm<float>&, bool);
template KelmList<float>& KelmList<float>::FFT(char, bool);
template KelmList<float>& KelmList<float>::FFT(bool);
}  // namespace kelm_library
