// Vector forms of the value conversions between pixel types that the
// processor does lane by lane with kelm::cast's results: floating values
// to 8-, 16- and 32-bit integers (the low bits of the truncation to 32
// bits), small integers to floating values, float to double and back.
// Defined in convert_vectors.cpp; the converting members of Kelm<T> call
// them through kelm::image_detail::convert_values.
#pragma once

#include <cstdint>

namespace kelm_library {
namespace kelm {
namespace convert_vectors {

// n values to the low bytes (1, 2 or 4) of their truncation toward zero to
// a signed 32-bit integer, NaN, infinities and values outside the range
// giving the most negative one.
void to_low_bits(const float* src, std::uint64_t n, void* dst, unsigned int bytes);
void to_low_bits(const double* src, std::uint64_t n, void* dst, unsigned int bytes);

// n integers of 1, 2 or 4 bytes (signed or not; 4 bytes signed only) to
// floats or doubles (exact, or rounded to nearest for 4-byte integers into
// floats).
void integers_to(const void* src, unsigned int bytes, bool is_signed, std::uint64_t n, float* dst);
void integers_to(const void* src, unsigned int bytes, bool is_signed, std::uint64_t n, double* dst);

// float to double (exact) and double to float (rounded to nearest).
void widen(const float* src, std::uint64_t n, double* dst);
void narrow(const double* src, std::uint64_t n, float* dst);

}  // namespace convert_vectors
}  // namespace kelm
}  // namespace kelm_library
