// Row evaluation of fills: when the main code of an expression only computes
// values from the current position, fixed slots and images it does not write
// (arithmetic, compound assignments, comparisons, conditionals, scalar and
// variadic functions, choices, pixel reads of one value or of all channels,
// vector literals, their elements and fixed sub-vectors, a vector result of
// scalars), each record is applied to a run of pixels at once, with the
// formulas and reading functions of the routines themselves.
#include <algorithm>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/math/formulas.h"
#include "kelm/math/parser.h"

namespace kelm_library {

typedef Kelm<float>::_kelm_math_parser mparser;

namespace {

namespace F = kelm::formulas;

typedef void (*Kernel)(double* o, const double* a, const double* b, const double* c, unsigned int n);

// Pixels of a row evaluated together.
const unsigned int run_length = 256;

// A lane written by an operation is either one of its operands or disjoint
// from them: the loops carry no dependency. Full runs have a fixed count.
#if defined(__GNUC__) && !defined(__clang__)
#define KELM_NO_LOOP_DEPENDENCY _Pragma("GCC ivdep")
#else
#define KELM_NO_LOOP_DEPENDENCY
#endif
#define KELM_LANE_LOOP(expr)                                                       \
  if (n == run_length) {                                                           \
    KELM_NO_LOOP_DEPENDENCY for (unsigned int i = 0; i < run_length; ++i) o[i] = expr; \
  } else {                                                                         \
    KELM_NO_LOOP_DEPENDENCY for (unsigned int i = 0; i < n; ++i) o[i] = expr;          \
  }

template<double (*f)(double)> void k1(double* o, const double* a, const double*, const double*, unsigned int n) {
  KELM_LANE_LOOP(f(a[i]))
}
template<double (*f)(double, double)>
void k2(double* o, const double* a, const double* b, const double*, unsigned int n) {
  KELM_LANE_LOOP(f(a[i], b[i]))
}
template<double (*f)(double, double, double)>
void k3(double* o, const double* a, const double* b, const double* c, unsigned int n) {
  KELM_LANE_LOOP(f(a[i], b[i], c[i]))
}
// Conditional (both parts computed: the code has no side effects) and the
// short-circuit operators.
void k_if(double* o, const double* cond, const double* a, const double* b, unsigned int n) {
  KELM_LANE_LOOP(cond[i] != 0 ? a[i] : b[i])
}
void k_or(double* o, const double* a, const double* b, const double*, unsigned int n) {
  KELM_LANE_LOOP(a[i] != 0 ? 1 : b[i] != 0 ? 1 : 0)
}
void k_and(double* o, const double* a, const double* b, const double*, unsigned int n) {
  KELM_LANE_LOOP(a[i] == 0 ? 0 : b[i] != 0 ? 1 : 0)
}
// Steps of the variadic minimum, maximum and sum: the running value a and
// the next argument b, as the routines take them.
void k_min_step(double* o, const double* a, const double* b, const double*, unsigned int n) {
  KELM_LANE_LOOP(b[i] < a[i] ? b[i] : a[i])
}
void k_max_step(double* o, const double* a, const double* b, const double*, unsigned int n) {
  KELM_LANE_LOOP(b[i] > a[i] ? b[i] : a[i])
}
void k_sum_step(double* o, const double* a, const double* b, const double*, unsigned int n) {
  KELM_LANE_LOOP(a[i] + b[i])
}
#undef KELM_LANE_LOOP
#undef KELM_NO_LOOP_DEPENDENCY

struct Kernel_entry {
  mparser::mp_func routine;
  Kernel kernel;
  unsigned int arity;
};

const Kernel_entry kernels[] = {
  {mparser::mp_add, k2<F::add>, 2}, {mparser::mp_sub, k2<F::sub>, 2}, {mparser::mp_mul, k2<F::mul>, 2},
  {mparser::mp_div, k2<F::div>, 2}, {mparser::mp_modulo, k2<F::modulo>, 2}, {mparser::mp_pow, k2<F::power>, 2},
  {mparser::mp_sqr, k1<F::sqr>, 1}, {mparser::mp_pow3, k1<F::pow3>, 1}, {mparser::mp_pow4, k1<F::pow4>, 1},
  {mparser::mp_sqrt, k1<F::square_root>, 1}, {mparser::mp_pow0_25, k1<F::pow0_25>, 1},
  {mparser::mp_increment, k1<F::increment>, 1}, {mparser::mp_decrement, k1<F::decrement>, 1},
  {mparser::mp_minus, k1<F::minus>, 1}, {mparser::mp_linear_add, k3<F::linear_add>, 3},
  {mparser::mp_linear_sub_left, k3<F::linear_sub_left>, 3},
  {mparser::mp_linear_sub_right, k3<F::linear_sub_right>, 3}, {mparser::mp_mul2, k3<F::mul2>, 3},
  {mparser::mp_eq, k2<F::eq>, 2}, {mparser::mp_neq, k2<F::neq>, 2}, {mparser::mp_lt, k2<F::lt>, 2},
  {mparser::mp_gt, k2<F::gt>, 2}, {mparser::mp_lte, k2<F::lte>, 2}, {mparser::mp_gte, k2<F::gte>, 2},
  {mparser::mp_logical_not, k1<F::logical_not>, 1}, {mparser::mp_bool, k1<F::to_bool>, 1},
  {mparser::mp_bitwise_and, k2<F::bitwise_and>, 2}, {mparser::mp_bitwise_or, k2<F::bitwise_or>, 2},
  {mparser::mp_bitwise_xor, k2<F::bitwise_xor>, 2}, {mparser::mp_bitwise_not, k1<F::bitwise_not>, 1},
  {mparser::mp_bitwise_left_shift, k2<F::left_shift>, 2}, {mparser::mp_bitwise_right_shift, k2<F::right_shift>, 2},
  {mparser::mp_copy, k1<F::copy>, 1}, {mparser::mp_abs, k1<F::absolute>, 1}, {mparser::mp_sign, k1<F::sign>, 1},
  {mparser::mp_floor, k1<F::floor_of>, 1}, {mparser::mp_ceil, k1<F::ceil_of>, 1},
  {mparser::mp_int, k1<F::integer>, 1}, {mparser::mp_exp, k1<F::exponential>, 1},
  {mparser::mp_log, k1<F::logarithm>, 1}, {mparser::mp_log10, k1<F::logarithm10>, 1},
  {mparser::mp_log2, k1<F::logarithm2>, 1}, {mparser::mp_cbrt, k1<F::cube_root>, 1},
  {mparser::mp_sin, k1<F::sine>, 1}, {mparser::mp_cos, k1<F::cosine>, 1}, {mparser::mp_tan, k1<F::tangent>, 1},
  {mparser::mp_asin, k1<F::arc_sine>, 1}, {mparser::mp_acos, k1<F::arc_cosine>, 1},
  {mparser::mp_atan, k1<F::arc_tangent>, 1}, {mparser::mp_sinh, k1<F::hyperbolic_sine>, 1},
  {mparser::mp_cosh, k1<F::hyperbolic_cosine>, 1}, {mparser::mp_tanh, k1<F::hyperbolic_tangent>, 1},
  {mparser::mp_atan2, k2<F::arc_tangent2>, 2}, {mparser::mp_sinc, k1<F::sinc>, 1},
  {mparser::mp_gauss, k2<F::gauss>, 2}, {mparser::mp_cut, k3<F::cut>, 3}, {mparser::mp_round, k3<F::round_step>, 3}, {mparser::mp_isnan, k1<F::is_nan>, 1},
  {mparser::mp_isinf, k1<F::is_inf>, 1}, {mparser::mp_isint, k1<F::is_int>, 1},
  {mparser::mp_isbool, k1<F::is_bool>, 1}, {mparser::mp_lowercase, k1<F::lowercase>, 1},
  {mparser::mp_uppercase, k1<F::uppercase>, 1},
};

const Kernel_entry* kernel_of(mparser::mp_func f) {
  for (const Kernel_entry& e : kernels)
    if (e.routine == f) return &e;
  return nullptr;
}

// The compound assignments and the increments: the target (entry 1) is the
// first operand and the result, the operand (entry 2, none for arity 1) the
// second.
const Kernel_entry self_kernels[] = {
  {mparser::mp_self_add, k2<F::add>, 2}, {mparser::mp_self_sub, k2<F::sub>, 2},
  {mparser::mp_self_mul, k2<F::mul>, 2}, {mparser::mp_self_div, k2<F::div>, 2},
  {mparser::mp_self_modulo, k2<F::modulo>, 2}, {mparser::mp_self_pow, k2<F::power>, 2},
  {mparser::mp_self_bitwise_and, k2<F::bitwise_and>, 2}, {mparser::mp_self_bitwise_or, k2<F::bitwise_or>, 2},
  {mparser::mp_self_bitwise_left_shift, k2<F::left_shift>, 2},
  {mparser::mp_self_bitwise_right_shift, k2<F::right_shift>, 2},
  {mparser::mp_self_increment, k1<F::increment>, 1}, {mparser::mp_self_decrement, k1<F::decrement>, 1},
};

const Kernel_entry* self_kernel_of(mparser::mp_func f) {
  for (const Kernel_entry& e : self_kernels)
    if (e.routine == f) return &e;
  return nullptr;
}

// The reads of all channels of a pixel into the elements of a vector:
// position of the element count in the record, and record length.
struct Vector_read {
  mparser::mp_func routine;
  unsigned int count_at;
  bool is_list, is_offset, is_relative;
};

const Vector_read vector_reads[] = {
  {mparser::mp_Ioff, 4, false, true, false},       {mparser::mp_Joff, 4, false, true, true},
  {mparser::mp_list_Ioff, 5, true, true, false},   {mparser::mp_list_Joff, 5, true, true, true},
  {mparser::mp_Ixyz, 7, false, false, false},      {mparser::mp_Jxyz, 7, false, false, true},
  {mparser::mp_list_Ixyz, 8, true, false, false},  {mparser::mp_list_Jxyz, 8, true, false, true},
};

const Vector_read* vector_read_of(mparser::mp_func f) {
  for (const Vector_read& e : vector_reads)
    if (e.routine == f) return &e;
  return nullptr;
}

// The main code as operations on lanes: one lane (a run of values, one per
// pixel of the run) per slot that the code reads or writes.
class Row_program {
 public:
  struct Op {
    Kernel kernel;
    unsigned int out, a, b, c;
    // A pixel read (kernel null, reader set): the image and the lanes of
    // its arguments in the order of the record.
    mparser::mp_func reader = nullptr;
    const Kelm<float>* image = nullptr;
    unsigned int args[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // An element of a vector at a computed index (reader mp_vector_off):
    // the lanes of the elements.
    std::vector<unsigned int> elements = {};
    // A read of all channels of a pixel (reader one of vector_reads): the
    // lanes of the elements it writes are elements.
    const Vector_read* vector_read = nullptr;
    // A read at the pixel's own x and y (and a fixed or the pixel's own z
    // and c, a fixed interpolation): a run reads a run of one row.
    bool is_row = false;
    // The choice before the blocks of a conditional (kernel and reader
    // null, then_end set): the ops of the then block run up to then_end,
    // those of the else block up to else_end. A run whose condition lane is
    // all true or all false skips the block it does not need (whose lanes
    // only the select after the blocks reads).
    std::size_t then_end = 0, else_end = 0;
  };
  std::vector<Op> ops;
  std::vector<unsigned int> lane_slots;  // the slot of each lane
  int x_lane = -1, y_lane = -1, z_lane = -1, c_lane = -1;
  unsigned int result_lane = 0;
  std::vector<unsigned int> result_lanes;  // of a vector result

  // False when the code does something else than computing from the
  // position and fixed slots.
  bool build(const mparser& mp, const Kelm<float>& output) {
    output_ = &output;
    const unsigned int n_slots = mp.slot_values.width;
    lane_of_.assign(n_slots, -1);
    is_written_.assign(n_slots, false);
    will_be_written_.assign(n_slots, false);
    write_depth_.assign(n_slots, 0);
    for (unsigned int q = 0; q < mp.run_end; ++q) {
      const Kelm<uint64>& rec = mp.main_code.data[q];
      const uint64 r = rec.data[1];
      if (r >= n_slots) return false;
      will_be_written_[r] = true;
      // A vector literal or copy writes its elements too.
      const mparser::mp_func f = mparser::routine_of(rec.data[0]);
      uint64 n_elements = 0;
      if ((f == mparser::mp_vector_init && rec.height >= 4) || (f == mparser::mp_vector_copy && rec.height == 4) ||
          (f == mparser::mp_vector_arg && rec.height >= 5))
        n_elements = rec.data[3];
      else if (f == mparser::mp_vector_crop && rec.height == 6)
        n_elements = rec.data[5];
      else if (f == mparser::mp_if && rec.height == 8)
        n_elements = rec.data[7];
      else if (const Vector_read* const v = vector_read_of(f))
        n_elements = rec.height == v->count_at + 1 ? rec.data[v->count_at] : n_slots;
      if (n_elements) {
        if (n_elements >= n_slots - r) return false;
        for (uint64 j = 1; j <= n_elements; ++j) will_be_written_[r + j] = true;
      }
    }
    if (!build_block(mp, 0, mp.run_end, 0)) return false;
    const long res = mp.result - mp.slot_values.data;
    int lane;
    // A vector result: the lanes of its elements.
    for (unsigned int k = 1; k <= mp.result_size; ++k) {
      if (!resolve(static_cast<unsigned int>(res + k), lane, 0)) return false;
      result_lanes.push_back(static_cast<unsigned int>(lane));
    }
    if (mp.result_size) return true;
    if (!resolve(static_cast<unsigned int>(res), lane, 0)) return false;
    result_lane = static_cast<unsigned int>(lane);
    return true;
  }

 private:
  const Kelm<float>* output_ = nullptr;
  std::vector<int> lane_of_;
  std::vector<bool> is_written_, will_be_written_;
  // Block depth of the last write of each slot; conditional_write once the
  // block that wrote it has ended (the slot was then written for some pixels
  // only, which only the operation governing the block may read).
  std::vector<unsigned int> write_depth_;
  std::vector<unsigned int> written_;  // slots written, in order
  static constexpr unsigned int conditional_write = ~0U;

  unsigned int new_lane(unsigned int slot) {
    lane_of_[slot] = static_cast<int>(lane_slots.size());
    lane_slots.push_back(slot);
    return static_cast<unsigned int>(lane_of_[slot]);
  }

  // Lane read for a slot operand at a block depth (governed: read by the
  // operation of the block that wrote it).
  bool resolve(unsigned int slot, int& lane, unsigned int depth, bool is_governed = false) {
    if (slot >= lane_of_.size()) return false;
    if (is_written_[slot]) {
      if (write_depth_[slot] > depth + (is_governed ? 1 : 0)) return false;
      lane = lane_of_[slot];
      return true;
    }
    // A slot that the code writes later would carry a value from one pixel
    // to the next.
    if (will_be_written_[slot]) return false;
    if (lane_of_[slot] < 0) {
      const int l = static_cast<int>(new_lane(slot));
      if (slot == 30) x_lane = l;
      else if (slot == 31) y_lane = l;
      else if (slot == 32) z_lane = l;
      else if (slot == 33) c_lane = l;
    }
    lane = lane_of_[slot];
    return true;
  }

  unsigned int output_lane(unsigned int slot, unsigned int depth) {
    is_written_[slot] = true;
    write_depth_[slot] = depth;
    written_.push_back(slot);
    return lane_of_[slot] >= 0 ? static_cast<unsigned int>(lane_of_[slot]) : new_lane(slot);
  }

  // After the operation governing blocks, the slots written inside them are
  // conditional.
  void end_blocks(std::size_t mark, unsigned int depth) {
    for (std::size_t k = mark; k < written_.size(); ++k)
      if (write_depth_[written_[k]] > depth) write_depth_[written_[k]] = conditional_write;
  }

  // A read of the input image or of a list image named by a fixed slot,
  // whose values the fill does not write: what i, i(...), j(...), i#k and
  // i(#k,...) read at each pixel does not depend on the order of the pixels.
  // The argument lanes: x, y, z, c (i); x, y, z, c, interpolation, boundary
  // (i(...)); for j(...) the offsets, interpolation, boundary, then x, y, z,
  // c.
  bool build_read(const mparser& mp, const Kelm<uint64>& rec, mparser::mp_func f, unsigned int depth) {
    const uint64* const w = rec.data;
    const bool is_list = f == mparser::mp_list_ixyzc || f == mparser::mp_list_jxyzc;
    const bool is_relative = f == mparser::mp_jxyzc || f == mparser::mp_list_jxyzc;
    const unsigned int first = is_list ? 3 : 2, n_args = f == mparser::mp_i ? 0 : 6;
    if (rec.height != first + n_args) return false;
    Op op{nullptr, 0, 0, 0, 0};
    op.reader = f;
    if (is_list) {
      const uint64 slot = w[2];
      if (slot >= lane_of_.size() || will_be_written_[slot]) return false;
      op.image = kelm::math_detail::list_image(mp, mp.slot_values.data[slot]);
    } else {
      op.image = mp.input_image;
    }
    // i reads the value that the fill is about to write at the same place:
    // it may read the image being filled itself, not a part of it.
    const Kelm<float>& out = *output_;
    const bool is_filled_image = op.image && op.image->data == out.data && op.image->width == out.width &&
                                 op.image->height == out.height && op.image->depth == out.depth &&
                                 op.image->spectrum == out.spectrum;
    if (op.image && op.image->is_overlapped(out) && !(f == mparser::mp_i && is_filled_image)) return false;
    int lane = 0;
    unsigned int k = 0;
    for (; k < n_args; ++k) {
      if (!resolve(static_cast<unsigned int>(w[first + k]), lane, depth)) return false;
      op.args[k] = static_cast<unsigned int>(lane);
    }
    if (f == mparser::mp_i || is_relative)
      for (unsigned int a = 30; a < 34; ++a, ++k) {
        if (!resolve(a, lane, depth)) return false;
        op.args[k] = static_cast<unsigned int>(lane);
      }
    if (!is_relative) {
      const auto is_fixed = [&](unsigned int l) { return !is_written_[lane_slots[l]]; };
      op.is_row = static_cast<int>(op.args[0]) == x_lane && static_cast<int>(op.args[1]) == y_lane &&
                  (static_cast<int>(op.args[2]) == z_lane || is_fixed(op.args[2])) &&
                  (static_cast<int>(op.args[3]) == c_lane || is_fixed(op.args[3])) &&
                  (f == mparser::mp_i || is_fixed(op.args[4]));
    }
    op.out = output_lane(static_cast<unsigned int>(w[1]), depth);
    ops.push_back(op);
    return true;
  }

  // The record's own slot of a vector operation holds NaN.
  bool nan_into(unsigned int slot, unsigned int depth) {
    int nan_lane = 0;
    if (!resolve(29, nan_lane, depth)) return false;
    ops.push_back({k1<F::copy>, output_lane(slot, depth), static_cast<unsigned int>(nan_lane),
                   static_cast<unsigned int>(nan_lane), static_cast<unsigned int>(nan_lane)});
    return true;
  }

  // arg(k,a,b,...): [routine, result, length, p, selector, choices...]. The
  // scalar form chooses among the selector and the values (a position
  // outside gives 0); the vector form, element by element, among the vectors
  // (positions from 1, zeros elsewhere).
  bool build_arg(const Kelm<uint64>& rec, mparser::mp_func f, unsigned int depth) {
    const uint64* const w = rec.data;
    const bool is_vector = f == mparser::mp_vector_arg;
    if (rec.height < 5 || w[2] != rec.height || (w[3] != 0) == !is_vector) return false;
    const uint64 R = w[1], p = is_vector ? w[3] : 1;
    int sel = 0;
    if (!resolve(static_cast<unsigned int>(w[4]), sel, depth)) return false;
    std::vector<Op> elements;
    for (uint64 j = 1; j <= p; ++j) {
      Op op{nullptr, 0, 0, 0, 0};
      op.reader = f;
      op.args[0] = static_cast<unsigned int>(sel);
      for (unsigned int k = is_vector ? 5 : 4; k < rec.height; ++k) {
        int lane = 0;
        if ((is_vector && w[k] + p >= lane_of_.size()) ||
            !resolve(static_cast<unsigned int>(is_vector ? w[k] + j : w[k]), lane, depth))
          return false;
        op.elements.push_back(static_cast<unsigned int>(lane));
      }
      elements.push_back(op);
    }
    for (uint64 j = 1; j <= p; ++j) {
      elements[j - 1].out = output_lane(static_cast<unsigned int>(is_vector ? R + j : R), depth);
      ops.push_back(elements[j - 1]);
    }
    return !is_vector || nan_into(static_cast<unsigned int>(R), depth);
  }

  // I, J[offset], I(x,y,z) and the like, of the input image or of a list
  // image named by a fixed slot that the fill does not write: the element
  // lanes from the channels of the pixel. The arguments: offset, boundary
  // (the offset forms), x, y, z, interpolation, boundary (the others), then
  // the lanes of x, y, z for the relative forms and the offset forms.
  bool build_vector_read(const mparser& mp, const Kelm<uint64>& rec, const Vector_read& v, unsigned int depth) {
    const uint64* const w = rec.data;
    if (rec.height != v.count_at + 1) return false;
    const uint64 R = w[1], N = w[v.count_at];
    if (!N || N > 4096) return false;
    Op op{nullptr, 0, 0, 0, 0};
    op.reader = v.routine;
    op.vector_read = &v;
    const unsigned int first = v.is_list ? 3 : 2, n_args = v.is_offset ? 2 : 5;
    if (v.is_list) {
      const uint64 slot = w[2];
      if (slot >= lane_of_.size() || will_be_written_[slot]) return false;
      op.image = kelm::math_detail::list_image(mp, mp.slot_values.data[slot]);
    } else {
      op.image = mp.input_image;
    }
    // No read of the image being filled (the pixels of a run are written
    // after the run), nor of channels that the image has not (the elements
    // beyond keep what they held).
    if (op.image && (op.image->is_overlapped(*output_) || (!op.image->is_empty() && N > op.image->spectrum)))
      return false;
    int lane = 0;
    unsigned int k = 0;
    for (; k < n_args; ++k) {
      if (!resolve(static_cast<unsigned int>(w[first + k]), lane, depth)) return false;
      op.args[k] = static_cast<unsigned int>(lane);
    }
    if (v.is_offset || v.is_relative)
      for (unsigned int a = 30; a < 33; ++a, ++k) {
        if (!resolve(a, lane, depth)) return false;
        op.args[k] = static_cast<unsigned int>(lane);
      }
    const auto is_fixed = [&](unsigned int l) { return !is_written_[lane_slots[l]]; };
    // A run reads a run of consecutive pixels: at a fixed offset from the
    // pixel's own, or at the pixel's own x and y (a fixed or the pixel's own
    // z, a fixed interpolation).
    if (v.is_offset)
      op.is_row = v.is_relative && is_fixed(op.args[0]) && static_cast<int>(op.args[2]) == x_lane &&
                  static_cast<int>(op.args[3]) == y_lane && static_cast<int>(op.args[4]) == z_lane;
    else
      op.is_row = !v.is_relative && static_cast<int>(op.args[0]) == x_lane &&
                  static_cast<int>(op.args[1]) == y_lane &&
                  (static_cast<int>(op.args[2]) == z_lane || is_fixed(op.args[2])) && is_fixed(op.args[3]);
    for (uint64 j = 1; j <= N; ++j) op.elements.push_back(output_lane(static_cast<unsigned int>(R + j), depth));
    ops.push_back(op);
    return nan_into(static_cast<unsigned int>(R), depth);
  }

  bool build_block(const mparser& mp, unsigned int first, unsigned int last, unsigned int depth) {
    for (unsigned int q = first; q < last; ++q) {
      const Kelm<uint64>& rec = mp.main_code.data[q];
      const uint64* const w = rec.data;
      const mparser::mp_func f = mparser::routine_of(w[0]);
      int a = 0, b = 0, c = 0;
      if (f == mparser::mp_if) {
        // A vector conditional also chooses the n elements of its result.
        const uint64 n = rec.height == 8 ? w[7] : 0;
        if (rec.height != 8 || n > 4096) return false;
        const unsigned int blocks = static_cast<unsigned int>(w[5] + w[6]);
        if (q + blocks >= last || !resolve(static_cast<unsigned int>(w[2]), c, depth)) return false;
        const std::size_t mark = written_.size(), choice = ops.size();
        ops.push_back({nullptr, 0, static_cast<unsigned int>(c), 0, 0});
        const unsigned int then_length = static_cast<unsigned int>(w[5]);
        if (!build_block(mp, q + 1, q + 1 + then_length, depth + 1)) return false;
        ops[choice].then_end = ops.size();
        if (!build_block(mp, q + 1 + then_length, q + 1 + blocks, depth + 1)) return false;
        ops[choice].else_end = ops.size();
        if (!resolve(static_cast<unsigned int>(w[3]), a, depth, true) ||
            !resolve(static_cast<unsigned int>(w[4]), b, depth, true))
          return false;
        // The elements (each apart from the result's, or the result's own).
        const uint64 R = w[1];
        std::vector<std::pair<int, int>> elements;
        for (const uint64 s : {w[3], w[4]})
          if (n && s != R && (s + n >= lane_of_.size() || (R < s + n && s < R + n))) return false;
        for (uint64 j = 1; j <= n; ++j) {
          int ea = 0, eb = 0;
          if (!resolve(static_cast<unsigned int>(w[3] + j), ea, depth, true) ||
              !resolve(static_cast<unsigned int>(w[4] + j), eb, depth, true))
            return false;
          elements.emplace_back(ea, eb);
        }
        end_blocks(mark, depth);
        ops.push_back({nullptr, output_lane(static_cast<unsigned int>(w[1]), depth), static_cast<unsigned int>(c),
                       static_cast<unsigned int>(a), static_cast<unsigned int>(b)});
        for (uint64 j = 1; j <= n; ++j)
          ops.push_back({k_if, output_lane(static_cast<unsigned int>(R + j), depth), static_cast<unsigned int>(c),
                         static_cast<unsigned int>(elements[j - 1].first),
                         static_cast<unsigned int>(elements[j - 1].second)});
        q += blocks;
        continue;
      }
      if (f == mparser::mp_logical_or || f == mparser::mp_logical_and) {
        if (rec.height != 5) return false;
        const unsigned int length = static_cast<unsigned int>(w[4]);
        if (q + length >= last || !resolve(static_cast<unsigned int>(w[2]), a, depth)) return false;
        const std::size_t mark = written_.size();
        if (!build_block(mp, q + 1, q + 1 + length, depth + 1)) return false;
        if (!resolve(static_cast<unsigned int>(w[3]), b, depth, true)) return false;
        end_blocks(mark, depth);
        ops.push_back({f == mparser::mp_logical_or ? k_or : k_and, output_lane(static_cast<unsigned int>(w[1]), depth),
                       static_cast<unsigned int>(a), static_cast<unsigned int>(b), static_cast<unsigned int>(b)});
        q += length;
        continue;
      }
      if (f == mparser::mp_i || f == mparser::mp_ixyzc || f == mparser::mp_jxyzc || f == mparser::mp_list_ixyzc ||
          f == mparser::mp_list_jxyzc) {
        if (!build_read(mp, rec, f, depth)) return false;
        continue;
      }
      if (f == mparser::mp_vector_init) {
        // [a,b,...]: element j the value j of the list, cycled (none: 0); the
        // record's own slot NaN.
        const uint64 R = w[1], L = w[2], n = w[3];
        if (L != rec.height || L < 4) return false;
        for (uint64 k = 4; k < L; ++k)
          if (w[k] > R && w[k] <= R + n) return false;
        for (uint64 j = 1; j <= n; ++j) {
          int src = 0;
          if (!resolve(L == 4 ? 0 : static_cast<unsigned int>(w[4 + (j - 1) % (L - 4)]), src, depth)) return false;
          ops.push_back({k1<F::copy>, output_lane(static_cast<unsigned int>(R + j), depth), static_cast<unsigned int>(src),
                         static_cast<unsigned int>(src), static_cast<unsigned int>(src)});
        }
        int nan_lane = 0;
        if (!resolve(29, nan_lane, depth)) return false;
        ops.push_back({k1<F::copy>, output_lane(static_cast<unsigned int>(R), depth), static_cast<unsigned int>(nan_lane),
                       static_cast<unsigned int>(nan_lane), static_cast<unsigned int>(nan_lane)});
        continue;
      }
      if (f == mparser::mp_vector_copy) {
        // V = U: the elements of U into those of V (apart from each other),
        // the record's own slot NaN.
        const uint64 R = w[1], P = w[2], n = w[3];
        if (rec.height != 4 || P + n >= lane_of_.size() || (P < R + n && R < P + n)) return false;
        for (uint64 j = 1; j <= n + 1; ++j) {
          int src = 0;
          if (!resolve(j <= n ? static_cast<unsigned int>(P + j) : 29, src, depth)) return false;
          ops.push_back({k1<F::copy>, output_lane(static_cast<unsigned int>(j <= n ? R + j : R), depth),
                         static_cast<unsigned int>(src), static_cast<unsigned int>(src), static_cast<unsigned int>(src)});
        }
        continue;
      }
      if (f == mparser::mp_vector_crop) {
        // V[start,length] at a fixed start inside V: copies of its elements
        // (apart from the result's), the record's own slot NaN.
        const uint64 R = w[1], V = w[2], n = w[3], L = w[5];
        if (rec.height != 6 || w[4] >= lane_of_.size() || will_be_written_[w[4]] || V + n >= lane_of_.size())
          return false;
        const std::int64_t s = kelm::math_detail::int64_of(mp.slot_values.data[w[4]]);
        if (s < 0 || static_cast<uint64>(s) > n || L > n - static_cast<uint64>(s) ||
            (R < V + s + L && V + s < R + L))
          return false;
        for (uint64 j = 1; j <= L; ++j) {
          int src = 0;
          if (!resolve(static_cast<unsigned int>(V + s + j), src, depth)) return false;
          ops.push_back({k1<F::copy>, output_lane(static_cast<unsigned int>(R + j), depth),
                         static_cast<unsigned int>(src), static_cast<unsigned int>(src), static_cast<unsigned int>(src)});
        }
        if (!nan_into(static_cast<unsigned int>(R), depth)) return false;
        continue;
      }
      if (f == mparser::mp_vector_off) {
        // V[k]: the element at trunc(k), NaN outside the vector.
        const uint64 V = w[2], n = w[3];
        if (rec.height != 5 || n > 4096 || V + n >= lane_of_.size()) return false;
        Op op{nullptr, 0, 0, 0, 0};
        op.reader = f;
        int lane = 0;
        for (uint64 j = 1; j <= n; ++j) {
          if (!resolve(static_cast<unsigned int>(V + j), lane, depth)) return false;
          op.elements.push_back(static_cast<unsigned int>(lane));
        }
        if (!resolve(static_cast<unsigned int>(w[4]), lane, depth)) return false;
        op.args[0] = static_cast<unsigned int>(lane);
        op.out = output_lane(static_cast<unsigned int>(w[1]), depth);
        ops.push_back(op);
        continue;
      }
      if (f == mparser::mp_min || f == mparser::mp_max || f == mparser::mp_sum) {
        // Entry 2 is the record length, the values follow; the running value
        // is kept in the result lane.
        const unsigned int L = static_cast<unsigned int>(w[2]);
        if (L != rec.height || L < 4) return false;
        int first_lane = 0, next = 0;
        for (unsigned int k = 3; k < L; ++k)
          if (w[k] == w[1]) return false;
        if (!resolve(static_cast<unsigned int>(w[3]), first_lane, depth)) return false;
        std::vector<int> rest;
        for (unsigned int k = 4; k < L; ++k) {
          if (!resolve(static_cast<unsigned int>(w[k]), next, depth)) return false;
          rest.push_back(next);
        }
        const Kernel step = f == mparser::mp_min ? k_min_step : f == mparser::mp_max ? k_max_step : k_sum_step;
        const unsigned int out = output_lane(static_cast<unsigned int>(w[1]), depth);
        ops.push_back({k1<F::copy>, out, static_cast<unsigned int>(first_lane), static_cast<unsigned int>(first_lane),
                       static_cast<unsigned int>(first_lane)});
        for (const int b : rest)
          ops.push_back({step, out, out, static_cast<unsigned int>(b), static_cast<unsigned int>(b)});
        continue;
      }
      if (f == mparser::mp_arg || f == mparser::mp_vector_arg) {
        if (!build_arg(rec, f, depth)) return false;
        continue;
      }
      if (const Vector_read* const v = vector_read_of(f)) {
        if (!build_vector_read(mp, rec, *v, depth)) return false;
        continue;
      }
      if (const Kernel_entry* const e = self_kernel_of(f)) {
        // The target must hold this pixel's value already.
        if (rec.height != 1 + e->arity) return false;
        int lanes[2] = {0, 0};
        for (unsigned int k = 0; k < e->arity; ++k)
          if (!resolve(static_cast<unsigned int>(w[1 + k]), lanes[k], depth)) return false;
        if (e->arity == 1) lanes[1] = lanes[0];
        ops.push_back({e->kernel, output_lane(static_cast<unsigned int>(w[1]), depth),
                       static_cast<unsigned int>(lanes[0]), static_cast<unsigned int>(lanes[1]),
                       static_cast<unsigned int>(lanes[1])});
        continue;
      }
      const Kernel_entry* const e = kernel_of(f);
      if (!e || rec.height != 2 + e->arity) return false;
      int lanes[3] = {0, 0, 0};
      for (unsigned int k = 0; k < e->arity; ++k)
        if (!resolve(static_cast<unsigned int>(w[2 + k]), lanes[k], depth)) return false;
      for (unsigned int k = e->arity; k < 3; ++k) lanes[k] = lanes[0];
      ops.push_back({e->kernel, output_lane(static_cast<unsigned int>(w[1]), depth), static_cast<unsigned int>(lanes[0]),
                     static_cast<unsigned int>(lanes[1]), static_cast<unsigned int>(lanes[2])});
    }
    return true;
  }
};

// value_at, with the nearest read of a position inside the image (which
// every boundary code reads as it is) done here.
inline double read_at(const Kelm<float>& img, double x, double y, double z, double c, double interpolation,
                      double boundary) {
  using kelm::math_detail::int32_of;
  if (!int32_of(interpolation)) {
    const std::int32_t X = int32_of(x), Y = int32_of(y), Z = int32_of(z), C = int32_of(c);
    if (X >= 0 && Y >= 0 && Z >= 0 && C >= 0 && static_cast<std::uint32_t>(X) < img.width &&
        static_cast<std::uint32_t>(Y) < img.height && static_cast<std::uint32_t>(Z) < img.depth &&
        static_cast<std::uint32_t>(C) < img.spectrum)
      return img(static_cast<unsigned int>(X), static_cast<unsigned int>(Y), static_cast<unsigned int>(Z),
                 static_cast<unsigned int>(C));
  }
  return kelm::math_detail::value_at(img, x, y, z, c, interpolation, boundary);
}

// All channels of a pixel for the n pixels of a run, by the reading
// functions of the routines, the runs of a row copied where they lie inside
// the image.
template<typename Lane>
void read_vector_lanes(const Row_program::Op& op, const Lane& lane, unsigned int n) {
  using kelm::math_detail::int32_of;
  using kelm::math_detail::int64_of;
  const Vector_read& v = *op.vector_read;
  const std::size_t N = op.elements.size();
  const double* a[8];
  for (unsigned int k = 0; k < 8; ++k) a[k] = lane(static_cast<int>(op.args[k]));
  std::vector<double*> out(N);
  for (std::size_t k = 0; k < N; ++k) out[k] = lane(static_cast<int>(op.elements[k]));
  static const Kelm<float> no_image;
  const Kelm<float>& img = op.image ? *op.image : no_image;
  const uint64 whd = static_cast<uint64>(img.width) * img.height * img.depth;
  // Offset of the pixel's own (x, y, z), as the routines take it.
  const auto own_offset = [&](unsigned int i) {
    const uint64 x = static_cast<uint64>(static_cast<std::int64_t>(int32_of(a[2][i]))),
                 y = static_cast<uint64>(static_cast<std::int64_t>(int32_of(a[3][i]))),
                 z = static_cast<uint64>(static_cast<std::int64_t>(int32_of(a[4][i])));
    return static_cast<uint64>(int64_of(a[0][i])) + (x + img.width * (y + img.height * z));
  };
  unsigned int i = 0;
  if (op.is_row && img.data && whd) {
    if (v.is_offset) {
      const uint64 o = own_offset(0);
      if (static_cast<std::int64_t>(o) >= 0 && o < whd && n <= whd - o) {
        for (std::size_t k = 0; k < N; ++k) {
          const float* const p = img.data + o + k * whd;
          for (unsigned int j = 0; j < n; ++j) out[k][j] = p[j];
        }
        return;
      }
    } else if (!int32_of(a[3][0])) {
      const std::int32_t X0 = int32_of(a[0][0]), Y = int32_of(a[1][0]), Z = int32_of(a[2][0]);
      if (X0 >= 0 && Y >= 0 && Z >= 0 && static_cast<std::uint32_t>(Y) < img.height &&
          static_cast<std::uint32_t>(Z) < img.depth && static_cast<std::uint32_t>(X0) < img.width) {
        const unsigned int inside = std::min(n, img.width - static_cast<unsigned int>(X0));
        const float* const row = img.data + img.offset(static_cast<unsigned int>(X0), static_cast<unsigned int>(Y),
                                                       static_cast<unsigned int>(Z));
        for (std::size_t k = 0; k < N; ++k) {
          const float* const p = row + k * whd;
          for (unsigned int j = 0; j < inside; ++j) out[k][j] = p[j];
        }
        i = inside;
      }
    }
  }
  std::vector<double> values(N + 1);
  for (; i < n; ++i) {
    if (!v.is_offset && img.data) {
      // A nearest read inside the image, as every boundary code reads it.
      const double x = v.is_relative ? a[5][i] + a[0][i] : a[0][i], y = v.is_relative ? a[6][i] + a[1][i] : a[1][i],
                   z = v.is_relative ? a[7][i] + a[2][i] : a[2][i];
      const std::int32_t X = int32_of(x), Y = int32_of(y), Z = int32_of(z);
      if (!int32_of(a[3][i]) && X >= 0 && Y >= 0 && Z >= 0 && static_cast<std::uint32_t>(X) < img.width &&
          static_cast<std::uint32_t>(Y) < img.height && static_cast<std::uint32_t>(Z) < img.depth) {
        const float* const p = img.data + img.offset(static_cast<unsigned int>(X), static_cast<unsigned int>(Y),
                                                     static_cast<unsigned int>(Z));
        for (std::size_t k = 0; k < N; ++k) out[k][i] = p[k * whd];
        continue;
      }
    }
    if (v.is_offset) {
      const std::int64_t o = v.is_relative ? static_cast<std::int64_t>(own_offset(i)) : int64_of(a[0][i]);
      kelm::math_detail::pixel_at_offset(img, values.data(), N, o, int64_of(a[1][i]));
    } else if (v.is_relative) {
      kelm::math_detail::pixel_at(img, values.data(), N, a[5][i] + a[0][i], a[6][i] + a[1][i], a[7][i] + a[2][i],
                                  a[3][i], a[4][i]);
    } else {
      kelm::math_detail::pixel_at(img, values.data(), N, a[0][i], a[1][i], a[2][i], a[3][i], a[4][i]);
    }
    for (std::size_t k = 0; k < N; ++k) out[k][i] = values[k + 1];
  }
}

// The values of a pixel read for the n pixels of a run, by the reading
// functions of the routines.
template<typename Lane>
void read_lanes(const Row_program::Op& op, const Lane& lane, unsigned int n) {
  const auto value_at = read_at;
  double* const o = lane(static_cast<int>(op.out));
  const double* a[10];
  for (unsigned int k = 0; k < 10; ++k) a[k] = lane(static_cast<int>(op.args[k]));
  const Kelm<float>* const img = op.image;
  if (op.reader == mparser::mp_arg || op.reader == mparser::mp_vector_arg) {
    // Positions from 0 (the selector) for the scalar form, from 1 for the
    // vector form; negative ones count from the end.
    const bool is_vector = op.reader == mparser::mp_vector_arg;
    const std::int64_t N = static_cast<std::int64_t>(op.elements.size());
    for (unsigned int i = 0; i < n; ++i) {
      std::int64_t k = kelm::math_detail::int32_of(a[0][i]);
      if (is_vector) {
        if (k < 0) k += N + 1;
        --k;
      } else if (k < 0) {
        k += N;
      }
      o[i] = k >= 0 && k < N ? lane(static_cast<int>(op.elements[static_cast<std::size_t>(k)]))[i] : 0;
    }
    return;
  }
  if (op.vector_read) {
    read_vector_lanes(op, lane, n);
    return;
  }
  if (op.reader == mparser::mp_vector_off) {
    const std::size_t N = op.elements.size();
    for (unsigned int i = 0; i < n; ++i) {
      const std::int32_t k = kelm::math_detail::int32_of(a[0][i]);
      o[i] = k >= 0 && static_cast<std::size_t>(k) < N ? lane(static_cast<int>(op.elements[static_cast<std::size_t>(k)]))[i]
                                                       : kelm::math_detail::nan_value();
    }
    return;
  }
  if (img && op.is_row && (op.reader == mparser::mp_i || !kelm::math_detail::int32_of(a[4][0]))) {
    // The same y, z and c across the run, x the run's own: the values of a
    // row as they are where they lie inside the image (every boundary code
    // reads them so), the reading function elsewhere.
    using kelm::math_detail::int32_of;
    const std::int32_t X0 = int32_of(a[0][0]), Y = int32_of(a[1][0]), Z = int32_of(a[2][0]), C = int32_of(a[3][0]);
    if (img->data && X0 >= 0 && Y >= 0 && Z >= 0 && C >= 0 && static_cast<std::uint32_t>(Y) < img->height &&
        static_cast<std::uint32_t>(Z) < img->depth && static_cast<std::uint32_t>(C) < img->spectrum) {
      const float* const row = img->data + img->offset(0, static_cast<unsigned int>(Y), static_cast<unsigned int>(Z),
                                                       static_cast<unsigned int>(C));
      const unsigned int inside =
          static_cast<std::uint32_t>(X0) >= img->width ? 0 : std::min(n, img->width - static_cast<unsigned int>(X0));
      for (unsigned int i = 0; i < inside; ++i) o[i] = row[static_cast<unsigned int>(X0) + i];
      for (unsigned int i = inside; i < n; ++i)
        o[i] = op.reader == mparser::mp_i ? 0 : value_at(*img, a[0][i], a[1][i], a[2][i], a[3][i], a[4][i], a[5][i]);
      return;
    }
  }
  if (op.reader == mparser::mp_i) {
    for (unsigned int i = 0; i < n; ++i) o[i] = kelm::math_detail::value_at_pixel(*img, a[0][i], a[1][i], a[2][i], a[3][i]);
  } else if (!img) {
    for (unsigned int i = 0; i < n; ++i) o[i] = 0;
  } else if (op.reader == mparser::mp_jxyzc || op.reader == mparser::mp_list_jxyzc) {
    for (unsigned int i = 0; i < n; ++i)
      o[i] = value_at(*img, a[6][i] + a[0][i], a[7][i] + a[1][i], a[8][i] + a[2][i], a[9][i] + a[3][i], a[4][i], a[5][i]);
  } else {
    for (unsigned int i = 0; i < n; ++i) o[i] = value_at(*img, a[0][i], a[1][i], a[2][i], a[3][i], a[4][i], a[5][i]);
  }
}

}  // namespace

bool mparser::fill_rows(Kelm<float>& img, bool is_backward, const std::atomic<bool>& abort) {
  if (img.is_empty()) return false;
  Row_program program;
  // Very long code would need lanes beyond a few MiB: evaluated point by point.
  if (!program.build(*this, img) || program.lane_slots.size() > 4096) return false;

  const unsigned int W = img.width, H = img.height, D = img.depth, S = img.spectrum;
  const unsigned int run = W < run_length ? W : run_length;
  const unsigned int n_lanes = static_cast<unsigned int>(program.lane_slots.size());
  Kelm<double> lanes(run, n_lanes ? n_lanes : 1, 1, 1);
  double* const L = lanes.data;
  const auto lane = [&](int l) { return L + static_cast<std::size_t>(l) * run; };
  // Lanes of fixed slots hold their value throughout.
  for (unsigned int l = 0; l < n_lanes; ++l) {
    const double v = slot_values.data[program.lane_slots[l]];
    for (unsigned int i = 0; i < run; ++i) lane(static_cast<int>(l))[i] = v;
  }
  const auto set_lane = [&](int l, double v) {
    if (l < 0) return;
    double* const p = lane(l);
    for (unsigned int i = 0; i < run; ++i) p[i] = v;
  };
  const double* const res = lane(static_cast<int>(program.result_lane));
  const std::size_t n_ops = program.ops.size();
  std::vector<std::pair<std::size_t, std::size_t>> skips;
  // A vector result is evaluated once per pixel (c = 0) into its first
  // channels.
  const unsigned int N = result_size, K = N ? (S < N ? S : N) : 1, passes = N ? 1 : S;
  for (unsigned int ci = 0; ci < passes; ++ci)
    for (unsigned int zi = 0; zi < D; ++zi)
      for (unsigned int yi = 0; yi < H; ++yi) {
        if (abort.load(std::memory_order_relaxed)) throw KelmAbortException();
        const unsigned int c = N ? 0 : is_backward ? S - 1 - ci : ci, z = is_backward ? D - 1 - zi : zi,
                           y = is_backward ? H - 1 - yi : yi;
        set_lane(program.y_lane, y);
        set_lane(program.z_lane, z);
        set_lane(program.c_lane, c);
        float* const row = img.data + img.offset(0, y, z, c);
        for (unsigned int x0 = 0; x0 < W; x0 += run) {
          const unsigned int n = W - x0 < run ? W - x0 : run;
          if (program.x_lane >= 0) {
            double* const p = lane(program.x_lane);
            for (unsigned int i = 0; i < n; ++i) p[i] = x0 + i;
          }
          // The else blocks to skip, innermost last: (first op, end).
          skips.clear();
          for (std::size_t o = 0; o < n_ops; ++o) {
            if (!skips.empty() && o == skips.back().first) {
              o = skips.back().second - 1;
              skips.pop_back();
              continue;
            }
            const Row_program::Op& op = program.ops[o];
            if (op.kernel) op.kernel(lane(op.out), lane(op.a), lane(op.b), lane(op.c), n);
            else if (op.reader) read_lanes(op, lane, n);
            else if (op.then_end) {
              const double* const cond = lane(op.a);
              unsigned int n_true = 0;
              for (unsigned int i = 0; i < n; ++i) n_true += cond[i] != 0 ? 1 : 0;  // NaN is true
              if (n_true == n) {
                if (op.then_end < op.else_end) skips.emplace_back(op.then_end, op.else_end);
              }
              else if (!n_true) o = op.then_end - 1;
            } else {
              k_if(lane(op.out), lane(op.a), lane(op.b), lane(op.c), n);
            }
          }
          if (!N) {
            for (unsigned int i = 0; i < n; ++i) row[x0 + i] = static_cast<float>(res[i]);
            continue;
          }
          for (unsigned int k = 0; k < K; ++k) {
            const double* const v = lane(static_cast<int>(program.result_lanes[k]));
            float* const out = img.data + img.offset(0, y, z, k);
            for (unsigned int i = 0; i < n; ++i) out[x0 + i] = static_cast<float>(v[i]);
          }
        }
      }
  // The slot memory as an evaluation at the last point of the fill leaves it.
  if (is_backward) evaluate(0, 0, 0, 0);
  else evaluate(W - 1.0, H - 1.0, D - 1.0, N ? 0.0 : S - 1.0);
  return true;
}

}  // namespace kelm_library
