// Opcode routines of the conditional, the short-circuit operators, the loops,
// break() and continue(), critical(), breakpoint(), debug() and ext(). Each
// control routine runs the blocks of records that follow its own record and
// leaves the run position on the last record it consumed (or just before the
// break marker after a break() or continue() inside a block that is no loop).
#include <cstring>
#include <string>

#include "kelm/core/abort.h"
#include "kelm/core/convert.h"
#include "kelm/core/mutex.h"
#include "kelm/math/math.h"
#include "kelm/math/parser.h"

namespace kelm_library {

// Executes structured control flow over a flat sequence of opcode records: a routine reads block
// lengths from its own record, turns them into ranges behind the run position and hands these to
// run_block(). The caller steps the position by one after a routine returns, as the loop in
// mp_debug() shows, so routines stop one record early. A break() or continue() travels through two
// shared fields: break_state tells which of them is pending, and a run_position at the marker ends
// the blocks on the way out. Conditionals pass the marker on, while loops consume it and restore
// the outer break_state.
typedef Kelm<float>::_kelm_math_parser mparser;

double mparser::mp_if(mparser& mp) {
  const uint64* const rec = mp.current_record.data;
  const double v = mp.slot_values.data[rec[2]];
  const unsigned int q = mp.run_position;
  // With q = 10, rec[5] = 3 and rec[6] = 2 the then block is 11 to 13, the else block 14 to 15 and
  // else_end is 16. The position is left at 15, and the caller's step reaches 16.
  const unsigned int then_beg = q + 1, else_beg = then_beg + static_cast<unsigned int>(rec[5]),
                     else_end = else_beg + static_cast<unsigned int>(rec[6]);
  const bool is_true = v != 0;  // NaN included
  if (is_true) mp.run_block(then_beg, else_beg);
  else mp.run_block(else_beg, else_end);
  // A pending break has to reach the enclosing loop, so the position is set one short of the
  // marker and the caller's increment restores it. Using else_end - 1 here would resume execution
  // behind the conditional.
  mp.run_position = mp.run_position == break_marker ? break_marker - 1 : else_end - 1;
  double* const mem = mp.slot_values.data;
  const uint64 s = is_true ? rec[3] : rec[4], n = rec[7];
  // rec[7] is the element count, 0 for a scalar. Elements lie behind the vector's own slot, and
  // memmove() permits the branch value and the result to overlap.
  if (n) std::memmove(mem + rec[1] + 1, mem + s + 1, static_cast<std::size_t>(n) * sizeof(double));
  return mem[s];
}

// Runs the rec[4] records of the right operand if the left slot is zero, and gives 1 or 0 rather
// than an operand's value. NaN differs from 0 and so counts as true.
double mparser::mp_logical_or(mparser& mp) {
  const uint64* const rec = mp.current_record.data;
  const unsigned int q = mp.run_position, length = static_cast<unsigned int>(rec[4]);
  if (mp.slot_values.data[rec[2]] != 0) {
    // This is the last record of the right operand: with q = 5 and length = 3, records 6 to 8 are
    // skipped and execution goes on at 9.
    mp.run_position = q + length;
    return 1;
  }
  mp.run_block(q + 1, q + 1 + length);
  mp.run_position = mp.run_position == break_marker ? break_marker - 1 : q + length;
  return mp.slot_values.data[rec[3]] != 0 ? 1 : 0;
}

// Counterpart of mp_logical_or(): here a zero on the left settles the result, and a nonzero or NaN
// left value requires the right operand.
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

namespace {

using kelm::math_detail::nan_value;

// Loop state: the break state saved on entry and restored on every way out,
// exceptions included.
struct Loop_scope {
  mparser& mp;
  const unsigned int saved;
  // Clears the state so that the loop's tests see its own breaks, and keeps the outer value so
  // that a break() in an inner loop does not end the outer one too.
  explicit Loop_scope(mparser& p) : mp(p), saved(p.break_state) { p.break_state = 0; }
  ~Loop_scope() { mp.break_state = saved; }
  Loop_scope(const Loop_scope&) = delete;
  Loop_scope& operator=(const Loop_scope&) = delete;
};

// Resets the result (its elements for a vector) to NaN and the condition
// slot to 0 when the record's flags ask for it.
void reset_slots(mparser& mp, uint64 R, uint64 N, uint64 Q, uint64 reset_result, uint64 reset_condition) {
  double* const mem = mp.slot_values.data;
  if (reset_result) {
    // N = 0 means a scalar, whose value is in slot R itself; the elements of a vector occupy R + 1
    // to R + N.
    if (N)
      for (uint64 k = 1; k <= N; ++k) mem[R + k] = nan_value();
    else
      mem[R] = nan_value();
  }
  if (reset_condition) mem[Q] = 0;
}

// A loop ends on the interpreter's abort request: a condition that never
// becomes false must not hang the run.
inline void poll_abort(const mparser& mp) {
  // Relaxed order is enough, since no other data is read on the strength of the flag; seeing it
  // late costs further passes at worst.
  if (mp.abort_flag->load(std::memory_order_relaxed)) throw KelmAbortException();
}

// Text of a record entry list from entry 1 on, for debug().
std::string entries_text(const Kelm<uint64>& rec) {
  std::string res;
  // Holds a comma, the 20 digits of the largest 64-bit value and the terminating 0, which makes 22
  // characters.
  char buf[32];
  for (unsigned int k = 1; k < rec.height; ++k) {
    kelm::locked_snprintf(buf, sizeof(buf), "%s%llu", k > 1 ? "," : "", static_cast<unsigned long long>(rec.data[k]));
    res += buf;
  }
  return res;
}

}  // namespace

double mparser::mp_for(mparser& mp) {
  const uint64* const rec = mp.current_record.data;
  const uint64 R = rec[1], N = rec[2], Q = rec[3];
  const unsigned int q = mp.run_position;
  // The blocks follow in the order init, condition, body, step. With q = 20 and lengths 1, 2, 3, 1
  // they begin at 21, 22, 24 and 27, and b_end is 28.
  const unsigned int b_init = q + 1, b_cond = b_init + static_cast<unsigned int>(rec[4]),
                     b_body = b_cond + static_cast<unsigned int>(rec[5]),
                     b_step = b_body + static_cast<unsigned int>(rec[6]),
                     b_end = b_step + static_cast<unsigned int>(rec[7]);
  reset_slots(mp, R, N, Q, rec[8], rec[9]);
  {
    Loop_scope scope(mp);
    mp.run_block(b_init, b_cond);
    // A break() or a continue() in the init block skips the whole loop.
    if (!mp.break_state) {
      const double* const mem = mp.slot_values.data;
      double v;
      do {
        if (b_cond < b_body) {
          mp.run_block(b_cond, b_body);
          if (mp.break_state == 1) break;
        }
        // Read before the body runs. The pass ends by testing this copy, so a write to slot Q by
        // the body or the step block does not change the current decision.
        v = mem[Q];
        if (!mp.break_state && v != 0) {
          mp.run_block(b_body, b_step);
          if (mp.break_state == 1) break;
          // After a continue() in the body the step block must still run, or the loop would not
          // advance.
          mp.break_state = 0;
          mp.run_block(b_step, b_end);
          if (mp.break_state == 1) break;
          mp.break_state = 0;
        }
        poll_abort(mp);
      } while (v != 0);
    }
  }
  // Overwrites the marker that a break() may have left, so the jump ends here and does not reach
  // the blocks around the loop.
  mp.run_position = b_end - 1;
  return mp.slot_values.data[R];
}

double mparser::mp_whiledo(mparser& mp) {
  const uint64* const rec = mp.current_record.data;
  const uint64 R = rec[1], Q = rec[2], N = rec[5];
  const unsigned int q = mp.run_position;
  const unsigned int b_cond = q + 1, b_body = b_cond + static_cast<unsigned int>(rec[3]),
                     b_end = b_body + static_cast<unsigned int>(rec[4]);
  reset_slots(mp, R, N, Q, rec[6], rec[7]);
  {
    Loop_scope scope(mp);
    // Fetched once for the whole loop, which relies on the slot storage staying in place while the
    // blocks run.
    const double* const mem = mp.slot_values.data;
    double v;
    do {
      bool is_skipped = false;
      mp.run_block(b_cond, b_body);
      if (mp.break_state == 1) break;
      // A continue() in the condition block drops the body of this pass, yet slot Q still decides
      // whether another pass follows.
      if (mp.break_state == 2) {
        mp.break_state = 0;
        is_skipped = true;
      }
      v = mem[Q];
      if (v != 0 && !is_skipped) {
        mp.run_block(b_body, b_end);
        if (mp.break_state == 1) break;
        mp.break_state = 0;
      }
      poll_abort(mp);
    } while (v != 0);
  }
  mp.run_position = b_end - 1;
  return mp.slot_values.data[R];
}

double mparser::mp_dowhile(mparser& mp) {
  const uint64* const rec = mp.current_record.data;
  const uint64 R = rec[1], Q = rec[2], N = rec[5];
  const unsigned int q = mp.run_position;
  const unsigned int b_body = q + 1, b_cond = b_body + static_cast<unsigned int>(rec[3]),
                     b_end = b_cond + static_cast<unsigned int>(rec[4]);
  reset_slots(mp, R, N, Q, rec[6], rec[7]);
  {
    Loop_scope scope(mp);
    const double* const mem = mp.slot_values.data;
    double v;
    do {
      mp.run_block(b_body, b_cond);
      if (mp.break_state == 1) break;
      // A continue() in the body leads on to the condition, so the loop can still end normally.
      mp.break_state = 0;
      mp.run_block(b_cond, b_end);
      if (mp.break_state == 1) break;
      mp.break_state = 0;
      v = mem[Q];
      poll_abort(mp);
    } while (v != 0);
  }
  mp.run_position = b_end - 1;
  return mp.slot_values.data[R];
}

double mparser::mp_critical(mparser& mp) {
  const uint64* const rec = mp.current_record.data;
  // The block is the rec[2] records behind this one; they run once, and slot rec[1] then holds the
  // value to return.
  const unsigned int q = mp.run_position, end = q + 1 + static_cast<unsigned int>(rec[2]);
  mp.run_block(q + 1, end);
  mp.run_position = mp.run_position == break_marker ? break_marker - 1 : end - 1;
  return mp.slot_values.data[rec[1]];
}

double mparser::mp_break(mparser& mp) {
  mp.break_state = 1;
  // One below the marker because the caller increments the position after the return. State 1 ends
  // the loop, while the 2 set by mp_continue() ends just the current pass.
  mp.run_position = break_marker - 1;
  return nan_value();
}

double mparser::mp_continue(mparser& mp) {
  mp.break_state = 2;
  mp.run_position = break_marker - 1;
  return nan_value();
}

double mparser::mp_breakpoint(mparser&) {
  if (kelm::abort_flag().load()) throw KelmAbortException();
  return nan_value();
}

double mparser::mp_debug(mparser& mp) {
  const uint64* const rec = mp.current_record.data;
  const uint64 r = rec[1], height = rec[2];
  const unsigned int L = static_cast<unsigned int>(rec[3]);
  std::string text;
  for (uint64 k = 4; k + 1 < height; ++k) text.push_back(static_cast<char>(rec[k]));
  // The 59 characters kept and the 5 of the mark add up to 64.
  if (text.size() > 64) text = text.substr(0, 59) + "(...)";
  std::FILE* const out = kelm::output();
  const void* const self = static_cast<const void*>(&mp);
  std::fprintf(out,
               "\n[nuxa_math_parser] %p[thread #%u]:%*cStart debugging expression '%s', code length %u -> mem[%u] "
               "(memsize: %u)",
               self, 0U, static_cast<int>(mp.trace_indent), ' ', text.c_str(), L, static_cast<unsigned int>(r),
               mp.slot_values.width);
  std::fflush(out);
  mp.trace_indent += 3;
  const unsigned int q = mp.run_position, end = q + 1 + L;
  // Steps through the block here instead of in run_block() so that a line can be written after
  // each routine returns. A control routine moves the position past its own blocks, so this loop
  // does not visit them again; a break() moves it to the marker and ends the loop.
  for (mp.run_position = q + 1; mp.run_position < end; ++mp.run_position) {
    const unsigned int at = mp.run_position;
    const Kelm<uint64>& record = mp.running_code[at];
    mp.current_record.data = record.data;
    const double value = routine_of(record.data[0])(mp);
    // Goes through the record reference because nested records may have replaced current_record
    // during the call.
    mp.slot_values.data[record.data[1]] = value;
    std::fprintf(out, "\n[nuxa_math_parser] %p[thread #%u]:%*cOpcode %p = [ %p,%s ] -> mem[%u] = %g", self, 0U,
                 static_cast<int>(mp.trace_indent), ' ', static_cast<const void*>(record.data),
                 reinterpret_cast<const void*>(static_cast<std::uintptr_t>(record.data[0])),
                 entries_text(record).c_str(), static_cast<unsigned int>(record.data[1]), value);
    std::fflush(out);
  }
  mp.trace_indent -= 3;
  std::fprintf(out,
               "\n[nuxa_math_parser] %p[thread #%u]:%*cEnd debugging expression '%s' -> mem[%u] = %g (memsize: %u)",
               self, 0U, static_cast<int>(mp.trace_indent), ' ', text.c_str(), static_cast<unsigned int>(r),
               mp.slot_values.data[r], mp.slot_values.width);
  std::fflush(out);
  mp.run_position = mp.run_position == break_marker ? break_marker - 1 : end - 1;
  return mp.slot_values.data[r];
}

namespace {

// Position of img in list, or -1.
long index_in(const KelmList<float>& list, const Kelm<float>* img) {
  for (unsigned int k = 0; k < list.width; ++k)
    if (list.data + k == img) return static_cast<long>(k);
  return -1;
}

}  // namespace

double mparser::mp_ext(mparser& mp) {
  const uint64* const rec = mp.current_record.data;
  const uint64 height = rec[2];
  const double* const mem = mp.slot_values.data;
  std::string line;
  char buf[32];
  // Entries from 3 on are pairs of slot and element count. A count of 0 marks a number, other
  // counts a string that ends early at a 0 character.
  for (uint64 k = 3; k + 1 < height; k += 2) {
    const uint64 slot = rec[k], n = rec[k + 1];
    if (n) {
      for (uint64 l = 1; l <= n; ++l) {
        const char c = kelm::cast<char>(mem[slot + l]);
        if (!c) break;
        line.push_back(c);
      }
    } else {
      // 17 significant digits reproduce a double exactly; the longest form, such as
      // -1.2345678901234567e-308, has 24 characters and fits buf.
      kelm::locked_snprintf(buf, sizeof(buf), "%.17g", mem[slot]);
      line += buf;
    }
  }
  // The command line may remove or replace images of the list: images of the
  // list that the parser reads or writes are found again by position, or
  // become the empty image.
  KelmList<float>& list = mp.output_list;
  // Positions are taken before the command runs, because afterwards the list may hold its images
  // at other addresses and the old pointers would match nothing.
  const long in_at = index_in(list, mp.input_image), out_at = index_in(list, mp.output_image);
  const long in_at_input = in_at < 0 ? index_in(mp.input_list, mp.input_image) : -1;
  const double res = kelm::run_math_ext(&line[0], list);
  // Static because mp.input_image may keep pointing to it after this call.
  static const Kelm<float> no_input;
  // An image once at position 2 of a list that now holds 2 images fails the test 2 < 2 and becomes
  // the empty image.
  if (in_at >= 0) mp.input_image = in_at < static_cast<long>(list.width) ? list.data + in_at : &no_input;
  else if (in_at_input >= 0)
    mp.input_image = in_at_input < static_cast<long>(mp.input_list.width) ? mp.input_list.data + in_at_input : &no_input;
  if (out_at >= 0) mp.output_image = out_at < static_cast<long>(list.width) ? list.data + out_at : &Kelm<float>::empty();
  return res;
}

}  // namespace kelm_library
