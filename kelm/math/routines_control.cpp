// Opcode routines of the conditional and of the short-circuit operators:
// each runs the block of records that follows its own record and leaves the
// run position on the last record it consumed (or just before the break
// marker after a break() or continue() inside the block).
#include <cstring>

#include "kelm/math/parser.h"

namespace kelm_library {

typedef Kelm<float>::_kelm_math_parser mparser;

double mparser::mp_if(mparser& mp) {
  const uint64* const rec = mp.current_record.data;
  const double v = mp.slot_values.data[rec[2]];
  const unsigned int q = mp.run_position;
  const unsigned int then_beg = q + 1, else_beg = then_beg + static_cast<unsigned int>(rec[5]),
                     else_end = else_beg + static_cast<unsigned int>(rec[6]);
  const bool is_true = v != 0;  // NaN included
  if (is_true) mp.run_block(then_beg, else_beg);
  else mp.run_block(else_beg, else_end);
  mp.run_position = mp.run_position == break_marker ? break_marker - 1 : else_end - 1;
  double* const mem = mp.slot_values.data;
  const uint64 s = is_true ? rec[3] : rec[4], n = rec[7];
  if (n) std::memmove(mem + rec[1] + 1, mem + s + 1, static_cast<std::size_t>(n) * sizeof(double));
  return mem[s];
}

double mparser::mp_logical_or(mparser& mp) {
  const uint64* const rec = mp.current_record.data;
  const unsigned int q = mp.run_position, length = static_cast<unsigned int>(rec[4]);
  if (mp.slot_values.data[rec[2]] != 0) {
    mp.run_position = q + length;
    return 1;
  }
  mp.run_block(q + 1, q + 1 + length);
  mp.run_position = mp.run_position == break_marker ? break_marker - 1 : q + length;
  return mp.slot_values.data[rec[3]] != 0 ? 1 : 0;
}

double mparser::mp_logical_and(mparser& mp) {
  const uint64* const rec = mp.current_record.data;
  const unsigned int q = mp.run_position, length = static_cast<unsigned int>(rec[4]);
  if (mp.slot_values.data[rec[2]] == 0) {
    mp.run_position = q + length;
    return 0;
  }
  mp.run_block(q + 1, q + 1 + length);
  mp.run_position = mp.run_position == break_marker ? break_marker - 1 : q + length;
  return mp.slot_values.data[rec[3]] != 0 ? 1 : 0;
}

}  // namespace kelm_library
