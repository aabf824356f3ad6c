// Kelm<float>::fill_from_expression: every value of a float image from one
// number, from a math expression evaluated per pixel (or per pixel vector),
// or from a list of values separated by ',' or ';'.
#include <cstring>
#include <string>

#include "kelm/core/abort.h"
#include "kelm/core/mutex.h"
#include "kelm/math/parser.h"

namespace kelm_library {

namespace {

typedef Kelm<float>::_kelm_math_parser mparser;

// Reads the values of a list into img in memory order. False when the text
// is no value list: an empty token, a token that is no number, another
// separator than ',' or ';', or a final separator that no value follows
// while the image is not full.
bool fill_value_list(Kelm<float>& img, const char* text, bool repeat_values) {
  const uint64 siz = img.size();
  uint64 nb = 0;
  const char* nptr = text;
  float* const ptrd = img.data;
  bool ends_with_separator = false;
  while (nb < siz && *nptr) {
    char item[256] = {0};
    char sep = 0;
    double value = 0;
    const int err = kelm::locked_sscanf(nptr, "%255[ \n\t0-9.eEinfa+-]%c", item, &sep);
    if (err < 1 || kelm::locked_sscanf(item, "%lf", &value) != 1 || (err > 1 && sep != ',' && sep != ';'))
      return false;
    ptrd[nb++] = kelm::cast<float>(value);
    nptr += std::strlen(item) + (err > 1 ? 1 : 0);
    ends_with_separator = err > 1;
  }
  if (nb < siz && ends_with_separator) return false;
  if (repeat_values && nb && nb < siz)
    for (float *p = ptrd + nb, *const pe = ptrd + siz, *ps = ptrd; p < pe; ++p) *p = *ps++;
  return true;
}

// Does the main code call the interpreter (ext())? Its command line may
// remove or replace images of the list, the image being filled included.
bool calls_interpreter(const mparser& mp) {
  for (unsigned int k = 0; k < mp.main_code.width; ++k)
    if (mparser::routine_of(mp.main_code.data[k].data[0]) == mparser::mp_ext) return true;
  return false;
}

// Evaluates the expression into every value of img; is_compiled tells
// whether an exception came from the compiler or from the code running.
void fill_expression(Kelm<float>& img, const char* expression, const KelmList<float>* list_inputs,
                     KelmList<float>* list_outputs, const char* caller, const Kelm<float>* img_input,
                     const std::atomic<bool>& abort, bool& is_compiled) {
  const char prefix = *expression;
  const bool has_prefix = prefix == '*' || prefix == ':' || prefix == '<' || prefix == '>';
  const bool is_backward = prefix == '<';
  Kelm<float> input(img_input ? *img_input : img, true);
  mparser mp(has_prefix ? expression + 1 : expression, caller, input, &img, list_inputs, list_outputs, true);
  is_compiled = true;
  // Without a prefix asking otherwise, an expression that reads the image
  // reads the values as they were before the fill.
  if (!img_input && prefix != ':' && prefix != '<' && prefix != '>' && mp.reads_input) {
    Kelm<float> copy(img, false);
    input.assign();
    copy.move_to(input);
  }
  const unsigned int W = img.width, H = img.height, D = img.depth, S = img.spectrum;
  float* const data = img.data;
  // With ext(), the images are followed through the parser, which finds them
  // again by position after each command line: reads go to the image itself
  // rather than to a view of it, and the fill stops as soon as the image
  // being filled is gone or has another buffer (it fails when the image
  // given to read from is gone or moved).
  const bool may_change_images = calls_interpreter(mp);
  if (may_change_images && mp.input_image == &input && !input.is_empty() && input.is_shared)
    mp.input_image = img_input ? img_input : &img;
  const Kelm<float>* const followed_input = mp.input_image;
  const auto is_target_gone = [&]() {
    // The caller goes on with the image it gave to read from: it must still
    // be where it was.
    if (img_input && followed_input == img_input && mp.input_image != img_input)
      throw KelmArgumentException("[nuxa_math_parser] Kelm<float>: Function 'ext()': Image read by the expression "
                                  "was removed or moved by the command line.");
    const Kelm<float>& t = *mp.output_image;
    return t.data != data || t.width != W || t.height != H || t.depth != D || t.spectrum != S;
  };
  double* const mem = mp.slot_values.data;
  const Kelm<uint64>* const code = mp.main_code.data;
  const unsigned int code_end = mp.run_end;
  const double* const result = mp.result;
  const auto run = [&]() {
    mp.running_code = code;
    mp.run_block(0, code_end);
    return !may_change_images || !is_target_gone();
  };
  // The values; a fill whose image is gone stops.
  [&]() {
    if (mp.result_size && !may_change_images && mp.fill_rows(img, is_backward, abort)) {
      // Done by rows.
    } else if (mp.result_size) {
      const unsigned int N = mp.result_size, K = S < N ? S : N;
      Kelm<double> values(N, 1, 1, 1);
      const uint64 whd = static_cast<uint64>(W) * H * D;
      for (unsigned int zi = 0; zi < D; ++zi)
        for (unsigned int yi = 0; yi < H; ++yi) {
          if (abort.load(std::memory_order_relaxed)) throw KelmAbortException();
          const unsigned int z = is_backward ? D - 1 - zi : zi, y = is_backward ? H - 1 - yi : yi;
          for (unsigned int xi = 0; xi < W; ++xi) {
            const unsigned int x = is_backward ? W - 1 - xi : xi;
            mem[30] = x; mem[31] = y; mem[32] = z; mem[33] = 0;
            if (!run()) return;
            std::memcpy(values.data, result + 1, N * sizeof(double));
            float* ptrd = data + x + static_cast<uint64>(W) * (y + static_cast<uint64>(H) * z);
            for (unsigned int k = 0; k < K; ++k, ptrd += whd) *ptrd = static_cast<float>(values.data[k]);
          }
        }
    } else if (!may_change_images && mp.fill_rows(img, is_backward, abort)) {
      // Done by rows.
    } else if (is_backward) {
      float* ptrd = data + img.size() - 1;
      // Unsigned countdowns: sizes go up to 2^32 - 1.
      for (unsigned int c = S; c-- > 0;)
        for (unsigned int z = D; z-- > 0;)
          for (unsigned int y = H; y-- > 0;) {
            if (abort.load(std::memory_order_relaxed)) throw KelmAbortException();
            for (unsigned int x = W; x-- > 0;) {
              mem[30] = x; mem[31] = y; mem[32] = z; mem[33] = c;
              if (!run()) return;
              *ptrd-- = static_cast<float>(*result);
            }
          }
    } else {
      float* ptrd = data;
      for (unsigned int c = 0; c < S; ++c)
        for (unsigned int z = 0; z < D; ++z)
          for (unsigned int y = 0; y < H; ++y) {
            if (abort.load(std::memory_order_relaxed)) throw KelmAbortException();
            for (unsigned int x = 0; x < W; ++x) {
              mem[30] = x; mem[31] = y; mem[32] = z; mem[33] = c;
              if (!run()) return;
              *ptrd++ = static_cast<float>(*result);
            }
          }
    }
  }();
  mp.run_end_code();
}

}  // namespace

template<>
Kelm<float>& Kelm<float>::fill_from_expression(const char* expression, bool repeat_values, bool allow_expression,
                                               const KelmList<float>* list_inputs, KelmList<float>* list_outputs,
                                               const char* calling_function, const Kelm<float>* img_input) {
  if (is_empty() || !expression || !*expression) return *this;
  const char* const caller = calling_function ? calling_function : "fill";
  std::string expression_error;
  bool has_error = false, is_valid = true;
  const std::atomic<bool>& abort = kelm::abort_flag();
  {
    kelm::Exception_mode_scope quiet(0);
    bool is_done = false;
    if (allow_expression) {
      double value = 0;
      char sep = 0;
      const int nb = kelm::locked_sscanf(expression, "%lf %c", &value, &sep);
      if (nb == 1) {
        const float fvalue = kelm::cast<float>(value);
        for (float *p = data, *const pe = data + size(); p < pe; ++p) *p = fvalue;
        is_done = true;
      } else if (!(nb == 2 && sep == ',')) {
        bool is_compiled = false;
        try {
          fill_expression(*this, expression, list_inputs, list_outputs, caller, img_input, abort, is_compiled);
          is_done = true;
        } catch (const KelmException& e) {
          expression_error = e.what();
          has_error = true;
          // An expression that failed while running is no list of values; its
          // code may also have removed this image (ext()), which is then
          // left alone.
          if (is_compiled) {
            is_done = true;
            is_valid = false;
          }
        }
      }
    }
    if (!is_done) is_valid = fill_value_list(*this, expression, repeat_values);
  }
  // The exception mode is restored here, before any error is raised.
  if (!is_valid) {
    if (has_error) throw KelmArgumentException("%s", expression_error.c_str());
    throw KelmArgumentException(KELM_INSTANCE "%s(): Invalid sequence of filling values '%s'.", KELM_INSTANCE_ARGS,
                                caller, expression);
  }
  if (abort.load()) throw KelmAbortException();
  return *this;
}

}  // namespace kelm_library
