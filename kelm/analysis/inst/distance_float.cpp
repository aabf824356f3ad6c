// Distance transform members of Kelm<float>.
#include "kelm/analysis/distance_impl.h"

namespace kelm_library {
// Emits the float distance transforms and their helpers here, so that units seeing only the
// declarations can link against them.
template Kelm<float>& Kelm<float>::distance(const float&, unsigned int);
template Kelm<float>& Kelm<float>::separable_distance(distance_callback, distance_callback);
// The six helpers share one signature, two int64 values and a pointer to read-only int64 data.
template int64 Kelm<float>::_distance_dist_cdt(int64, int64, const int64*);
template int64 Kelm<float>::_distance_sep_cdt(int64, int64, const int64*);
template int64 Kelm<float>::_distance_dist_mdt(int64, int64, const int64*);
template int64 Kelm<float>::_distance_sep_mdt(int64, int64, const int64*);
template int64 Kelm<float>::_distance_dist_edt(int64, int64, const int64*);
template int64 Kelm<float>::_distance_sep_edt(int64, int64, const int64*);
}  // namespace kelm_library
