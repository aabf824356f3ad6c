// Compilation of the constructs that control code: the conditional c?a:b and
// if(), the loops for(), whiledo() and dowhile(), break(), continue(),
// breakpoint(), critical(), init() and end(), and the two functions that
// run code of their own: debug() and ext(). Each control record is inserted
// before the blocks of records it runs, holding their lengths.
#include <cstring>
#include <string>

#include "kelm/math/compile_text.h"
#include "kelm/math/parser.h"

namespace kelm_library {

// Compiles constructs whose records decide which other records run, and when. The general pattern
// is to note the width of target_code, compile the parts so that their records lie one after the
// other, then insert a control record in front with the length of each block. The order of
// compiling therefore fixes the order of the blocks, which can differ from the order in the text.
// init() and end() instead redirect their records into separate lists. Both forms of the
// conditional meet in compile_if_parts().
typedef Kelm<float>::_kelm_math_parser mparser;

using namespace kelm::compile_text;

// Expects p at the '?'. Only a colon at the level of the whole expression separates the branches:
// in "a?(b?c:d):e" the inner colon has level 1 and is passed over, so the else part is "e".
// Without a colon the then part reaches se and there is no else part.
unsigned int mparser::compile_conditional(char* ss, char* p, char* se, unsigned int depth, bool is_critical,
                                          char saved_char) {
  message_label = "Operator '?:'";
  message_position = ss;
  const unsigned int lvl = level_at(ss);
  char* colon = nullptr;
  for (char* q = p + 1; q < se; ++q)
    if (*q == ':' && level_at(q) == lvl) {
      colon = q;
      break;
    }
  return compile_if_parts(ss, se, ss, p, p + 1, colon ? colon : se, colon ? colon + 1 : nullptr, se, depth,
                          is_critical, saved_char);
}

// Yields a slot with the value of the branch taken. Both branches must have the same shape, either
// scalar or vectors of equal size.
unsigned int mparser::compile_if_parts(char* ss, char* se, char* cond_s, char* cond_e, char* then_s, char* then_e,
                                       char* else_s, char* else_e, unsigned int depth, bool is_critical,
                                       char saved_char) {
  const unsigned int cond = compile(cond_s, cond_e, depth + 1, nullptr, is_critical);
  check_type(cond, 1, 1, 0, ss, se, saved_char);
  // With a condition known now, only the chosen branch is compiled and no control record is made.
  // A missing else part gives slot 0, the constant 0.
  if (is_constant(cond)) {
    if (slot_values.data[cond] != 0) return compile(then_s, then_e, depth + 1, nullptr, is_critical);
    return else_s ? compile(else_s, else_e, depth + 1, nullptr, is_critical) : 0;
  }
  const unsigned int p2 = target_code.width;
  const unsigned int then_slot = compile(then_s, then_e, depth + 1, nullptr, is_critical);
  const unsigned int p3 = target_code.width;
  const unsigned int n = size_of(then_slot);
  unsigned int else_slot;
  if (else_s) else_slot = compile(else_s, else_e, depth + 1, nullptr, is_critical);
  else else_slot = n ? new_vector_slot(n, 0.0) : 0;
  check_type(else_slot, 3, n ? 2 : 1, n, ss, se, saved_char);
  // The result has its own slot, because a branch may yield a constant or a variable that must not
  // be overwritten.
  const unsigned int res = n ? new_vector_slot(n) : new_scalar_slot();
  // The lengths are worked out before the insertion, so they leave out the new record. With p2 =
  // 2, p3 = 5 and a final width of 7, the blocks have 3 and 2 records and the control record goes
  // in at 2.
  emit_record({routine_word(mp_if), res, cond, then_slot, else_slot, p3 - p2, target_code.width - p3, n}, p2);
  return res;
}

// Recognises a call by its leading text and compiles it, returning the slot of its value. The
// range must end at the closing parenthesis of the call.
unsigned int mparser::compile_control_function(char* ss, char* se, unsigned int depth, unsigned int* p_ref,
                                               bool is_critical, char saved_char) {
  // The name has the level of its parenthesis and the arguments lie one deeper, so commas of
  // nested calls have a higher level and do not split them.
  const unsigned int arg_level = level_at(ss) + 1;
  char* const end = se - 1;  // the closing parenthesis
  // Is there nothing but blanks between the parentheses?
  const auto is_empty_call = [&](char* inner) {
    for (char* q = inner; q < end; ++q)
      if (!is_blank(*q)) return false;
    return true;
  };
  const auto set_label = [&](const char* label) {
    message_label = label;
    message_position = ss;
  };
  // An argument range, or an empty one at the closing parenthesis (reported
  // as a missing argument when compiled).
  const auto piece = [&](const std::vector<Range>& pieces, std::size_t k) {
    return k < pieces.size() ? pieces[k] : Range{end, end};
  };
  // Reset flags of the loops: the slot was made for the loop and is no
  // constant.
  const auto is_new = [&](unsigned int slot, unsigned int m) { return slot >= m && !is_constant(slot) ? 1 : 0; };

  switch (*ss) {
    case 'b':
      // With anything between the parentheses this does not match, and the method ends with ~0U.
      if (starts_with(ss, se, "break(") && is_empty_call(ss + 6)) {
        emit_record({routine_word(mp_break), nan_slot});
        return nan_slot;
      }
      if (starts_with(ss, se, "breakpoint(") && is_empty_call(ss + 11)) {
        set_label("Function 'breakpoint()'");
        emit_record({routine_word(mp_breakpoint), nan_slot});
        return nan_slot;
      }
      break;
    case 'c':
      if (starts_with(ss, se, "continue(") && is_empty_call(ss + 9)) {
        emit_record({routine_word(mp_continue), nan_slot});
        return nan_slot;
      }
      if (starts_with(ss, se, "critical(")) {
        set_label("Function 'critical()'");
        const unsigned int p1 = target_code.width;
        // Passing true makes the whole argument compile as critical, including nested calls that
        // hand the flag on.
        const unsigned int res = compile(ss + 9, end, depth + 1, p_ref, true);
        emit_record({routine_word(mp_critical), res, target_code.width - p1}, p1);
        return res;
      }
      break;
    case 'd':
      if (starts_with(ss, se, "debug(")) {
        set_label("Function 'debug()'");
        char *ts = ss + 6, *te = end;
        trim(ts, te);
        const std::string text(ts, te);
        const unsigned int p1 = target_code.width;
        const unsigned int res = compile(ss + 6, end, depth + 1, p_ref, is_critical);
        // Four leading words, one word for each character and a closing 0: the text "x+1" gives a
        // height of 8.
        const unsigned int height = 4 + static_cast<unsigned int>(text.size()) + 1;
        uint64* const rec = new_record(height, p1);
        rec[0] = routine_word(mp_debug);
        rec[1] = res;
        rec[2] = height;
        // The record is already inserted here, unlike in the other branches, so it must be taken
        // off the count. With p1 = 2 and a width of 8, the block has 5 records.
        rec[3] = target_code.width - p1 - 1;
        for (std::size_t k = 0; k < text.size(); ++k)
          rec[4 + k] = static_cast<uint64>(static_cast<std::int64_t>(text[k]));
        rec[height - 1] = 0;
        return res;
      }
      if (starts_with(ss, se, "dowhile(") || starts_with(ss, se, "do(")) {
        set_label("Function 'dowhile()'");
        char* const inner = ss[2] == '(' ? ss + 3 : ss + 8;
        const std::vector<Range> args = split_arguments(inner, end, arg_level, 2);
        // Both marks are read before the body is compiled: p1 is where the control record goes,
        // and slots from m on were made by the loop.
        const unsigned int p1 = target_code.width, m = first_free_slot;
        const unsigned int res = compile(args[0].s, args[0].e, depth + 1, nullptr, is_critical);
        const unsigned int p2 = target_code.width;
        const unsigned int cond =
            args.size() > 1 ? compile(args[1].s, args[1].e, depth + 1, nullptr, is_critical) : res;
        check_type(cond, 2, 1, 0, ss, se, saved_char);
        emit_record({routine_word(mp_dowhile), res, cond, p2 - p1, target_code.width - p2, size_of(res),
                     static_cast<uint64>(is_new(res, m)), static_cast<uint64>(is_new(cond, m))},
                    p1);
        return res;
      }
      break;
    case 'e':
      if (starts_with(ss, se, "end(")) {
        set_label("Function 'end()'");
        // The swap makes compile() add its records to the list of end(), and the second swap
        // restores the main code. Records of an earlier end() come in with the swap, so several
        // calls share one list.
        swap_lists(target_code, end_code);
        compile(ss + 4, end, depth + 1, p_ref, true);
        swap_lists(target_code, end_code);
        // The end() records have not run when the main code does, so the call has no value to
        // offer there.
        return nan_slot;
      }
      if (starts_with(ss, se, "ext(")) {
        set_label("Function 'ext()'");
        // The words are gathered first because compiling an argument can add records of its own,
        // which must come before the record of the call.
        std::vector<uint64> words;
        if (!is_empty_call(ss + 4))
          for (const Range& a : split_arguments(ss + 4, end, arg_level)) {
            const unsigned int slot = compile(a.s, a.e, depth + 1, nullptr, is_critical);
            words.push_back(slot);
            words.push_back(size_of(slot));
          }
        const unsigned int res = new_scalar_slot();
        // Each argument takes two words, its slot and its size. A scalar and a vector of 3 give
        // the sizes 0 and 3 and a height of 3 + 4 = 7.
        const unsigned int height = 3 + static_cast<unsigned int>(words.size());
        uint64* const rec = new_record(height);
        rec[0] = routine_word(mp_ext);
        rec[1] = res;
        rec[2] = height;
        for (std::size_t k = 0; k < words.size(); ++k) rec[3 + k] = words[k];
        return res;
      }
      break;
    case 'f':
      if (starts_with(ss, se, "for(")) {
        set_label("Function 'for()'");
        const std::vector<Range> args = split_arguments(ss + 4, end, arg_level, 4);
        const unsigned int p1 = target_code.width;
        compile(piece(args, 0).s, piece(args, 0).e, depth + 1, nullptr, is_critical);
        const unsigned int p2 = target_code.width;
        const unsigned int cond = compile(piece(args, 1).s, piece(args, 1).e, depth + 1, nullptr, is_critical);
        const unsigned int p3 = target_code.width, m = first_free_slot;
        unsigned int res, p4;
        if (args.size() > 3) {
          // With four arguments the last is the body and the third the step. The body is compiled
          // first so that its records precede those of the step, in the order they run.
          res = compile(args[3].s, args[3].e, depth + 1, nullptr, is_critical);
          p4 = target_code.width;
          compile(args[2].s, args[2].e, depth + 1, nullptr, is_critical);
        } else {
          res = compile(piece(args, 2).s, piece(args, 2).e, depth + 1, nullptr, is_critical);
          // With three arguments the third is the body, and the step block gets length 0.
          p4 = target_code.width;
        }
        check_type(cond, 2, 1, 0, ss, se, saved_char);
        // The four blocks are start, condition, body and step. With p1 = 4, p2 = 5, p3 = 7, p4 =
        // 10 and a width of 11, their lengths are 1, 2, 3 and 1.
        emit_record({routine_word(mp_for), res, size_of(res), cond, p2 - p1, p3 - p2, p4 - p3,
                     target_code.width - p4, static_cast<uint64>(is_new(res, m)),
                     static_cast<uint64>(is_new(cond, m))},
                    p1);
        return res;
      }
      break;
    case 'i':
      if (starts_with(ss, se, "if(")) {
        set_label("Function 'if()'");
        const std::vector<Range> args = split_arguments(ss + 3, end, arg_level, 3);
        const Range c = piece(args, 0), t = piece(args, 1);
        return compile_if_parts(ss, se, c.s, c.e, t.s, t.e, args.size() > 2 ? args[2].s : nullptr,
                                args.size() > 2 ? args[2].e : nullptr, depth, is_critical, saved_char);
      }
      if (starts_with(ss, se, "init(")) {
        set_label("Function 'init()'");
        swap_lists(target_code, init_code);
        // These records go to init_code, which the constructor runs once. Unlike for end(), the
        // slot is returned, as its value is there before the main code runs.
        const unsigned int res = compile(ss + 5, end, depth + 1, p_ref, true);
        swap_lists(target_code, init_code);
        return res;
      }
      break;
    case 'w':
      if (starts_with(ss, se, "whiledo(") || starts_with(ss, se, "while(")) {
        set_label("Function 'whiledo()'");
        // The character at position 5 tells "while(" from "whiledo(", whose arguments start at 6
        // and 8.
        char* const inner = ss[5] == '(' ? ss + 6 : ss + 8;
        const std::vector<Range> args = split_arguments(inner, end, arg_level, 2);
        const unsigned int p1 = target_code.width;
        // The condition is compiled first, so its block comes before the body, the reverse of
        // dowhile().
        const unsigned int cond = compile(args[0].s, args[0].e, depth + 1, nullptr, is_critical);
        const unsigned int p2 = target_code.width, m = first_free_slot;
        const unsigned int res = compile(piece(args, 1).s, piece(args, 1).e, depth + 1, nullptr, is_critical);
        check_type(cond, 1, 1, 0, ss, se, saved_char);
        emit_record({routine_word(mp_whiledo), res, cond, p2 - p1, target_code.width - p2, size_of(res),
                     static_cast<uint64>(is_new(res, m)), static_cast<uint64>(is_new(cond, m))},
                    p1);
        return res;
      }
      break;
    default: break;
  }
  // Tells the caller that no control function matched; 0 could not serve, being a valid slot.
  return ~0U;
}

}  // namespace kelm_library
