// Members of Kelm<T> for the math expression engine (declarations only;
// included inside the class body by kelm/core/image_family_members.h). The
// engine serves float images: the parser class is defined for Kelm<float>
// in kelm/math/parser.h, the evaluation forms in kelm/math/eval_impl.h.

  // A compiled math expression (kelm/math/parser.h). The elaborated type
  // declares the class kelm_library::_kelm_math_parser in the enclosing
  // namespace (it serves float images) and names it inside every Kelm<T>.
  typedef struct _kelm_math_parser _kelm_math_parser;

  // Value of the expression at (x,y,z,c) over this image as input image.
  double eval(Kelm<T>* img_output, const char* expression, double x = 0, double y = 0, double z = 0, double c = 0,
              const KelmList<T>* list_inputs = nullptr, KelmList<T>* list_outputs = nullptr) const;
  // Same, the result as a column: the N values of a vector result, or the
  // scalar value.
  void eval(Kelm<double>& output, Kelm<T>* img_output, const char* expression, double x = 0, double y = 0,
            double z = 0, double c = 0, const KelmList<T>* list_inputs = nullptr,
            KelmList<T>* list_outputs = nullptr) const;
  // One scalar value per (x,y,z,c) quadruple of points.
  Kelm<double> eval(Kelm<T>* img_output, const char* expression, const Kelm<double>& points,
                    const KelmList<T>* list_inputs = nullptr, KelmList<T>* list_outputs = nullptr) const;
