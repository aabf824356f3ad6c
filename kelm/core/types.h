// Pixel types of the image library and the names that messages give them.
// Every other header of the library starts from this one: it opens the two
// namespaces (classes in kelm_library, free functions in kelm_library::kelm).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelm_library {

typedef std::uint64_t uint64;
typedef std::int64_t int64;

template<typename T> struct Kelm;
template<typename T> struct KelmList;

namespace kelm {

// Name of a pixel type in messages ("unsigned char", "unsigned int64", ...).
// A type without a name of its own reports "unknown" and its size in bits.
template<typename T> struct type {
  static const char* string() {
    static const char* const s[] = {
      "unknown",   "unknown8",   "unknown16",  "unknown24",  "unknown32",  "unknown40",
      "unknown48", "unknown56",  "unknown64",  "unknown72",  "unknown80",  "unknown88",
      "unknown96", "unknown104", "unknown112", "unknown120", "unknown128" };
    return s[sizeof(T) <= 16 ? sizeof(T) : 0];
  }
};
template<> struct type<bool> { static const char* string() { return "bool"; } };
template<> struct type<unsigned char> { static const char* string() { return "unsigned char"; } };
template<> struct type<char> { static const char* string() { return "char"; } };
template<> struct type<signed char> { static const char* string() { return "char"; } };
template<> struct type<unsigned short> { static const char* string() { return "unsigned short"; } };
template<> struct type<short> { static const char* string() { return "short"; } };
template<> struct type<unsigned int> { static const char* string() { return "unsigned int"; } };
template<> struct type<int> { static const char* string() { return "int"; } };
template<> struct type<uint64> { static const char* string() { return "unsigned int64"; } };
template<> struct type<int64> { static const char* string() { return "int64"; } };
template<> struct type<float> { static const char* string() { return "float"; } };
template<> struct type<double> { static const char* string() { return "double"; } };
template<typename T> struct type<T*> { static const char* string() { return "unknown64"; } };

// "non-" for an owning image, nothing for a shared one: the "%sshared" slot of
// the instance prefix of every image message.
inline const char* shared_word(bool is_shared) { return is_shared ? "" : "non-"; }

// Does nothing: marks values that are set and then not read.
template<typename A> inline void ignore_value(const A&) {}
template<typename A, typename B> inline void ignore_value(const A&, const B&) {}

}  // namespace kelm

// The eleven pixel types, for the instantiation units and the table-driven tests.
#define KELM_FOR_EACH_PIXEL_TYPE(X) \
  X(bool) X(unsigned char) X(char) X(unsigned short) X(short) X(unsigned int) X(int) \
  X(kelm_library::uint64) X(kelm_library::int64) X(float) X(double)

}  // namespace kelm_library
