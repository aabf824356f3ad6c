// Members of Kelm<T> for the two-operand pointwise operators (declarations
// only; included inside the class body by kelm/core/image_family_members.h).
// Defined in kelm/ops/arithmetic_impl.h, compare_impl.h and bitwise_impl.h;
// instances for float (the image-form addition for every pixel type).
//
// Every operator takes an image operand, repeated cyclically when shorter
// and copied first when it shares memory with this image, or a math
// expression that fills a copy of this image first. The operators written as
// C++ operators take their expression as one braced operand, as in
// img += {"x*y", &images}; the named ones take the two arguments.

  // A math expression and the image list it may read and write.
  struct expression_operand {
    const char* expression;
    KelmList<T>* images;
  };

  // a + b, a - b.
  Kelm<T>& operator+=(const Kelm<T>& img);
  Kelm<T>& operator+=(const expression_operand& operand);
  Kelm<T>& operator-=(const Kelm<T>& img);
  Kelm<T>& operator-=(const expression_operand& operand);
  // a * b and a / b; with an image, operator*= and operator/= are the matrix
  // product and division, so the image forms have these names.
  Kelm<T>& mul(const Kelm<T>& img);
  Kelm<T>& operator*=(const expression_operand& operand);
  Kelm<T>& div(const Kelm<T>& img);
  Kelm<T>& operator/=(const expression_operand& operand);
  // Floored modulo a - floor(a/b)*b in double: the sign of b.
  Kelm<T>& operator%=(const Kelm<T>& img);
  Kelm<T>& operator%=(const expression_operand& operand);
  // a to the power b in double.
  Kelm<T>& pow(const Kelm<T>& img);
  Kelm<T>& pow(const char* expression, KelmList<T>* images);
  // a if a > b (a < b for min), else b: a NaN on either side gives b.
  Kelm<T>& max(const Kelm<T>& img);
  Kelm<T>& max(const char* expression, KelmList<T>* images);
  Kelm<T>& min(const Kelm<T>& img);
  Kelm<T>& min(const char* expression, KelmList<T>* images);
  // atan2(a, b) in double, a the ordinate.
  Kelm<T>& atan2(const Kelm<T>& img);
  // A copy (never shared) with every value multiplied by value.
  Kelm<T> operator*(float value) const;

  // 1 or 0 from the comparison of a with b (NaN: 0, 1 for operator_neq).
  Kelm<T>& operator_eq(const Kelm<T>& img);
  Kelm<T>& operator_eq(const char* expression, KelmList<T>* images);
  Kelm<T>& operator_neq(const Kelm<T>& img);
  Kelm<T>& operator_neq(const char* expression, KelmList<T>* images);
  Kelm<T>& operator_gt(const Kelm<T>& img);
  Kelm<T>& operator_gt(const char* expression, KelmList<T>* images);
  Kelm<T>& operator_ge(const Kelm<T>& img);
  Kelm<T>& operator_ge(const char* expression, KelmList<T>* images);
  Kelm<T>& operator_lt(const Kelm<T>& img);
  Kelm<T>& operator_lt(const char* expression, KelmList<T>* images);
  Kelm<T>& operator_le(const Kelm<T>& img);
  Kelm<T>& operator_le(const char* expression, KelmList<T>* images);

  // AND, OR, exclusive OR of the values as unsigned 64-bit integers.
  Kelm<T>& operator&=(const Kelm<T>& img);
  Kelm<T>& operator&=(const expression_operand& operand);
  Kelm<T>& operator|=(const Kelm<T>& img);
  Kelm<T>& operator|=(const expression_operand& operand);
  Kelm<T>& operator^=(const Kelm<T>& img);
  Kelm<T>& operator^=(const expression_operand& operand);
  // a as a signed 64-bit integer shifted by b (modulo 64); the right shift
  // fills with the sign bit.
  Kelm<T>& operator<<=(const Kelm<T>& img);
  Kelm<T>& operator<<=(const expression_operand& operand);
  Kelm<T>& operator>>=(const Kelm<T>& img);
  Kelm<T>& operator>>=(const expression_operand& operand);
  // a as a signed 32-bit integer v, k = b modulo 32: (v << k) | (v >> (32-k))
  // for rol, (v >> k) | (v << (32-k)) for ror, right shifts filling with the
  // sign bit (so rol of -2 by 1 is -1); k = 0 gives v.
  Kelm<T>& rol(const Kelm<T>& img);
  Kelm<T>& rol(const char* expression, KelmList<T>* images);
  Kelm<T>& ror(const Kelm<T>& img);
  Kelm<T>& ror(const char* expression, KelmList<T>* images);
