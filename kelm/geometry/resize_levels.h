// The widest vector forms that the float resize passes may use: 2 AVX-512,
// 1 AVX2, 0 the baseline. The processor decides; a lower cap can be set, so
// that every form can be checked on one machine.
#pragma once

namespace kelm_library {
namespace kelm {

// Sets the cap (values above what the processor has change nothing) and
// returns the previous one. The initial cap is 2.
int resize_vector_level_cap(int level);
// The cap in force.
int resize_vector_level_cap();

}  // namespace kelm
}  // namespace kelm_library
