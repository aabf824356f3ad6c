// Kelm<float>::fill_from_expression: a single number, a value list separated
// by ',' or ';', or a math expression through the installed filler.
#include "kelm/core/fill.h"

#include <atomic>
#include <cstring>
#include <string>

#include "kelm/core/abort.h"
#include "kelm/core/mutex.h"

namespace kelm_library {

namespace kelm {
namespace {
std::atomic<Expression_filler>& filler_slot() {
  static std::atomic<Expression_filler> filler(nullptr);
  return filler;
}
}  // namespace
void set_expression_filler(Expression_filler filler) { filler_slot().store(filler); }
Expression_filler expression_filler() { return filler_slot().load(); }
}  // namespace kelm

namespace {

// Reads the values of a list into img. Returns false at the first item that
// is not a number.
bool fill_value_list(Kelm<float>& img, const char* text, bool repeat_values) {
  char item[256] = {0};
  const uint64 siz = img.size();
  uint64 nb = 0;
  const char* nptr = text;
  float* const ptrd = img.data;
  for (; nb < siz && *nptr; ++nb) {
    char sep = 0;
    double val = 0;
    item[0] = 0;
    const int err = kelm::locked_sscanf(nptr, "%255[ \n\t0-9.eEinfa+-]%c", item, &sep);
    if (err < 1 || kelm::locked_sscanf(item, "%lf", &val) != 1 || (err > 1 && sep != ',' && sep != ';'))
      return false;
    nptr += std::strlen(item) + (err > 1 ? 1 : 0);
    ptrd[nb] = kelm::cast<float>(val);
  }
  if (repeat_values && nb && nb < siz)
    for (float *p = ptrd + nb, *const pe = ptrd + siz, *ps = ptrd; p < pe; ++p) *p = *ps++;
  return true;
}

}  // namespace

template<>
Kelm<float>& Kelm<float>::fill_from_expression(const char* expression, bool repeat_values, bool allow_expression,
                                               const KelmList<float>* list_inputs, KelmList<float>* list_outputs,
                                               const char* calling_function, const Kelm<float>* img_input) {
  if (is_empty() || !expression || !*expression) return *this;
  const char* const caller = calling_function ? calling_function : "fill";
  bool tried_expression = false;
  std::string expression_error;
  bool is_valid = true;
  {
    kelm::Exception_mode_scope quiet(0);
    double value = 0;
    char sep = 0;
    const int nb = allow_expression ? kelm::locked_sscanf(expression, "%lf %c", &value, &sep) : 0;
    if (nb == 1) {
      // A single number.
      const float fvalue = kelm::cast<float>(value);
      if (fvalue == 0) std::memset(static_cast<void*>(data), 0, static_cast<std::size_t>(size() * sizeof(float)));
      else for (float *p = data, *const pe = data + size(); p < pe; ++p) *p = fvalue;
      return *this;
    }
    const kelm::Expression_filler filler = kelm::expression_filler();
    if (allow_expression && !(nb == 2 && sep == ',') && filler) {
      tried_expression = true;
      try {
        filler(*this, expression, list_inputs, list_outputs, caller, img_input);
        is_valid = true;
        expression_error.clear();
      } catch (const KelmException& e) {
        expression_error = e.what();
        is_valid = false;
      }
    } else {
      is_valid = false;
    }
    if (!is_valid) is_valid = fill_value_list(*this, expression, repeat_values);
  }
  // The exception mode is restored here, before any error is raised.
  if (!is_valid) {
    if (tried_expression) throw KelmArgumentException("%s", expression_error.c_str());
    throw KelmArgumentException(KELM_INSTANCE "%s(): Invalid sequence of filling values '%s'.", KELM_INSTANCE_ARGS,
                                caller, expression);
  }
  kelm::test_abort();
  return *this;
}

template<>
Kelm<float>::Kelm(unsigned int size_x, unsigned int size_y, unsigned int size_z, unsigned int size_c,
                  const char* values, bool repeat_values)
    : Kelm(size_x, size_y, size_z, size_c) {
  if (data) fill_from_expression(values, repeat_values, true, nullptr, nullptr, "fill", nullptr);
}

}  // namespace kelm_library
