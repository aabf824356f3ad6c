// The compare-exchange networks of the medians of 3, 5, 7, 9 and 13 values
// and the order they share with the selection: NaN after every other value,
// so that the order stays a strict weak one. Shared by the medians of
// kelm/ops and the median filter of kelm/filters.
#pragma once

namespace kelm_library {
namespace kelm {
namespace median_detail {

// a before b: a < b, or a is a number and b is NaN.
template<typename T> inline bool precedes(const T a, const T b) { return a < b || (a == a && b != b); }
template<typename T> inline T lower(const T a, const T b) { return precedes(b, a) ? b : a; }
template<typename T> inline T upper(const T a, const T b) { return precedes(b, a) ? a : b; }
// The compare-exchange (i,j): p[i] gets the lower value, p[j] the upper one.
template<typename T> inline void sort2(T& a, T& b) {
  const T l = lower(a, b), u = upper(a, b);
  a = l;
  b = u;
}

template<typename T> inline T median_of_3(const T a, const T b, const T c) {
  return upper(lower(upper(a, b), c), lower(a, b));
}

template<typename T> inline T median_of_5(const T* v) {
  T p0 = v[0], p1 = v[1], p2 = v[2], p3 = v[3], p4 = v[4];
  sort2(p0, p1);
  sort2(p3, p4);
  p3 = upper(p0, p3);
  p1 = lower(p1, p4);
  sort2(p1, p2);
  p2 = lower(p2, p3);
  return upper(p1, p2);
}

template<typename T> inline T median_of_7(const T* v) {
  T p0 = v[0], p1 = v[1], p2 = v[2], p3 = v[3], p4 = v[4], p5 = v[5], p6 = v[6];
  sort2(p0, p5);
  sort2(p0, p3);
  sort2(p1, p6);
  sort2(p2, p4);
  sort2(p2, p6);
  sort2(p3, p5);
  p1 = upper(p0, p1);
  p3 = upper(p2, p3);
  p4 = lower(p4, p5);
  p3 = lower(p3, p6);
  sort2(p1, p4);
  p3 = upper(p1, p3);
  return lower(p3, p4);
}

template<typename T> inline T median_of_9(T p0, T p1, T p2, T p3, T p4, T p5, T p6, T p7, T p8) {
  sort2(p1, p2);
  sort2(p4, p5);
  sort2(p7, p8);
  sort2(p0, p1);
  sort2(p3, p4);
  sort2(p6, p7);
  sort2(p1, p2);
  sort2(p4, p5);
  sort2(p7, p8);
  p3 = upper(p0, p3);
  p5 = lower(p5, p8);
  sort2(p4, p7);
  p6 = upper(p3, p6);
  p4 = upper(p1, p4);
  p2 = lower(p2, p5);
  p4 = lower(p4, p7);
  sort2(p4, p2);
  p4 = upper(p6, p4);
  return lower(p4, p2);
}

template<typename T>
inline T median_of_13(T p0, T p1, T p2, T p3, T p4, T p5, T p6, T p7, T p8, T p9, T p10, T p11, T p12) {
  sort2(p1, p7);
  sort2(p0, p12);
  sort2(p3, p4);
  sort2(p2, p6);
  sort2(p9, p11);
  sort2(p5, p8);
  sort2(p2, p3);
  sort2(p0, p1);
  sort2(p7, p12);
  sort2(p8, p11);
  sort2(p4, p6);
  sort2(p3, p7);
  sort2(p6, p12);
  sort2(p10, p11);
  sort2(p5, p9);
  sort2(p1, p4);
  sort2(p4, p9);
  sort2(p6, p10);
  sort2(p7, p8);
  p11 = lower(p11, p12);
  sort2(p5, p6);
  sort2(p0, p2);
  sort2(p1, p7);
  sort2(p3, p4);
  p10 = lower(p10, p11);
  p8 = lower(p8, p9);
  sort2(p2, p6);
  p5 = upper(p0, p5);
  p8 = lower(p8, p10);
  p3 = upper(p1, p3);
  p5 = upper(p2, p5);
  sort2(p6, p8);
  sort2(p4, p7);
  sort2(p4, p6);
  p5 = upper(p3, p5);
  p7 = lower(p7, p8);
  p6 = lower(p6, p7);
  p5 = upper(p4, p5);
  return upper(p5, p6);
}

}  // namespace median_detail
}  // namespace kelm
}  // namespace kelm_library
