// The median networks of 25 and 49 values offered alone.
#include "kelm/filters/median_filter.h"

#include "kelm/filters/median_selection.h"

namespace kelm_library {
namespace kelm {

float median_of_25(const float* const values) { return median_selection::select_median<25>(values); }
double median_of_25(const double* const values) { return median_selection::select_median<25>(values); }
float median_of_49(const float* const values) { return median_selection::select_median<49>(values); }
double median_of_49(const double* const values) { return median_selection::select_median<49>(values); }

}  // namespace kelm
}  // namespace kelm_library
