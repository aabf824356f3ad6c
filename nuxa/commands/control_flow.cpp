// Conditionals and loops: if, elif, else, endif (fi), do and while, repeat
// and done, for, break and continue. Blocks are not parsed ahead: openers
// push a call-stack entry (and a row of loop state), closers check it, and
// skipping a block scans the items forward counting nested openers.
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "kelm/core/files.h"
#include "kelm/core/mutex.h"
#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

using namespace kelm_library;

namespace nuxa_commands {

// Runs blocks by moving the run position through a flat list of items. The second character of a
// stack entry ("*if", "*do", "*for", "*repeat") tells its kind, and closers compare it with the
// top of the stack. Open loops also own a row in do_states, for_states or repeat_states, counted
// by nb_do, nb_for and nb_repeat; entry and row have to come and go together, or a closer would
// read the row of another loop. Forward jumps use the skip functions, backward jumps use the
// position kept in the row.
void reserve_state_row(Kelm<unsigned int>& table, unsigned int row, unsigned int values) {
  if (row < table.height && table.width == values) return;
  // A table of another width counts as empty: its rows would be read with the wrong stride.
  unsigned int rows = table.width == values ? table.height : 0;
  if (row < rows) return;
  // Starts at 8 rows and doubles until the row fits: with 8 rows in place, asking for row 8 gives
  // 16.
  unsigned int new_rows = rows < 4 ? 8 : rows * 2;
  while (new_rows <= row) new_rows *= 2;
  Kelm<unsigned int> grown(values, new_rows, 1, 1, 0U);
  // Rows lie one after another, so a single copy keeps the open loops; the added rows stay at
  // zero.
  if (rows) std::memcpy(grown.data, table.data, sizeof(unsigned int) * values * rows);
  grown.move_to(table);
}

// Drops entries from the top until depth of them remain. Each loop entry dropped also gives up its
// row, unless is_loop_state_kept asks for the counters to stay as they are.
void truncate_call_stack(nuxa& nx, unsigned int depth, bool is_loop_state_kept) {
  while (nx.call_stack.width > depth) {
    const char* const e = nx.call_stack.back().data;
    if (!is_loop_state_kept && e[0] == '*') {
      // The counters are unsigned, so each is tested before it is lowered and cannot wrap below
      // zero.
      if (e[1] == 'd' && nx.nb_do) --nx.nb_do;
      else if (e[1] == 'f' && nx.nb_for) --nx.nb_for;
      else if (e[1] == 'r' && nx.nb_repeat) --nx.nb_repeat;
    }
    nx.call_stack.remove(nx.call_stack.width - 1);
  }
}

namespace {

}  // namespace

// Looks at the top entry alone, so an inner block left open makes the outer closer fail. Only two
// characters are compared, which lets entries with a line number, such as "*if#12", match as well.
bool is_block(const nuxa& nx, char kind) {
  if (!nx.call_stack.width) return false;
  const char* const e = nx.call_stack.back().data;
  return e[0] == '*' && e[1] == kind;
}

void push_block(nuxa& nx, const char* entry) {
  char text[64];
  if (nx.has_debug_info && nx.debug_line != nuxa::no_position)
    kelm::locked_snprintf(text, sizeof(text), "%s#%u", entry, nx.debug_line);
  else
    kelm::locked_snprintf(text, sizeof(text), "%s", entry);
  nx.call_stack.insert(Text(text, static_cast<unsigned int>(std::strlen(text)) + 1, 1, 1, 1, false));
}

void pop_block(nuxa& nx) {
  if (nx.call_stack.width) nx.call_stack.remove(nx.call_stack.width - 1);
}

namespace {

// The outcome of one test, with the words that very verbose messages need; shown stays empty while
// messages are off.
struct Condition {
  bool holds = false;
  bool is_file = false;
  std::string shown;
  const char* word() const { return is_file ? "file" : "condition"; }
  const char* verdict() const {
    return is_file ? (holds ? "exists" : "does not exist") : (holds ? "holds" : "does not hold");
  }
};

// The condition of if, elif, while and for: a number (true when not 0, NaN
// included), else the name of a file that can be read.
Condition evaluate_condition(Command& c) {
  Condition cond;
  const char* const arg = c.argument();
  float value = 0;
  // The number is tried first, so "0" is false even when a readable file has that name.
  if (scan(arg, "%f", &value)) {
    cond.holds = value != 0;
  } else {
    // Decoding works in place, hence on a copy: arg is still needed unchanged for the message
    // below.
    std::string file(arg);
    if (!file.empty()) nuxa::decode_escape_codes(&file[0]);
    cond.is_file = true;
    cond.holds = kelm::is_readable(file.c_str());
  }
  if (c.are_messages_on()) cond.shown = c.shown(arg);
  return cond;
}

bool is_item(const char* it, const char* word) { return !std::strcmp(without_minus(it), word); }

// A false if or elif: from the condition, up to the matching endif, or to
// an else or elif of the same depth.
void skip_if_branch(Command& c, unsigned int start) {
  nuxa& nx = c.interpreter;
  const Texts& items = c.run.command_line;
  unsigned int depth = 1;
  for (unsigned int p = start; p < items.width; ++p) {
    const char* const it = items[p].data;
    // An item that starts with character 1 is a debug marker. It is read even in a skipped part,
    // so that line tracking follows the jump.
    if (*it == 1) {
      c.run.read_marker(nx, it);
      continue;
    }
    if (is_item(it, "if")) {
      ++depth;
    } else if (is_item(it, "endif") || is_item(it, "fi")) {
      // Stops on the endif itself, so that endif_command runs and pops the entry. In "if 0 if 1
      // endif endif" the depth goes 1, 2, 1, 0, and the second endif is the one chosen.
      if (!--depth) {
        c.run.position = p;
        return;
      }
    } else if (depth == 1 && is_item(it, "else")) {
      // Goes past the else: running it would call else_command, which skips the very branch wanted
      // here.
      c.run.position = p + 1;
      return;
    } else if (depth == 1 && is_item(it, "elif")) {
      // Stops on the elif with the flag set, which tells elif_command to test its condition
      // instead of ending the branch.
      nx.check_elif = true;
      c.run.position = p;
      return;
    }
  }
  c.run.position = items.width;
}

// After a branch that ran: up to the matching endif (the position stays at
// the end of the list when there is none).
void skip_to_endif(Command& c, unsigned int start) {
  const Texts& items = c.run.command_line;
  unsigned int depth = 1;
  for (unsigned int p = start; p < items.width; ++p) {
    const char* const it = items[p].data;
    if (*it == 1) {
      c.run.read_marker(c.interpreter, it);
      continue;
    }
    if (is_item(it, "if")) {
      ++depth;
    } else if ((is_item(it, "endif") || is_item(it, "fi")) && !--depth) {
      // Left on the endif, which still has to pop the entry; any else or elif met on the way is
      // passed over.
      c.run.position = p;
      return;
    }
  }
  c.run.position = items.width;
}

// A loop that does not run: the position goes after its matching done.
void skip_loop(Command& c, unsigned int start, const char* opener) {
  const Texts& items = c.run.command_line;
  unsigned int depth = 1;
  for (unsigned int p = start; p < items.width; ++p) {
    const char* const it = items[p].data;
    if (*it == 1) {
      c.run.read_marker(c.interpreter, it);
      continue;
    }
    // Both openers are closed by done, so they share one depth; do is not counted because while
    // closes it.
    if (is_item(it, "repeat") || is_item(it, "for")) {
      ++depth;
    } else if (is_item(it, "done") && !--depth) {
      // The done is jumped over and never runs, so a caller that has an entry and a row for this
      // loop must drop them itself.
      c.run.position = p + 1;
      return;
    }
  }
  c.error("Command '%s': Missing associated 'done' command.", opener);
}

void if_command(Command& c) {
  nuxa& nx = c.interpreter;
  nx.check_elif = false;
  const Condition cond = evaluate_condition(c);
  // Pushed whatever the condition says, since both outcomes lead to an endif that expects the
  // entry.
  push_block(nx, "*if");
  if (c.is_very_verbose())
    c.print("Start 'if...endif' block -> %s '%s' %s.", cond.word(), cond.shown.c_str(), cond.verdict());
  if (cond.holds)
    c.consume();
  else
    skip_if_branch(c, c.argument_position);
}

// Reached when the branch before it has run, because a false branch jumps beyond the else. All
// that is left is to skip to the endif.
void else_command(Command& c) {
  nuxa& nx = c.interpreter;
  if (!is_block(nx, 'i'))
    c.error("Command '%s': Not associated to a 'if' command within the same scope.", c.name.c_str());
  nx.check_elif = false;
  if (c.is_very_verbose()) c.print("Reach 'else' block.");
  skip_to_endif(c, c.run.position);
}

// elif: a condition while an elif is examined after a false branch, else the
// end of a branch that ran.
void elif_command(Command& c) {
  nuxa& nx = c.interpreter;
  // Without the flag, a previous branch ran up to this elif, which then acts as an else; the error
  // text there uses c.name and so fits both commands.
  if (!nx.check_elif) {
    else_command(c);
    return;
  }
  // The flag serves one elif only. If this condition is false too, skip_if_branch sets it again
  // for the next one. No entry is pushed, as that of the if still stands.
  nx.check_elif = false;
  const Condition cond = evaluate_condition(c);
  if (c.is_very_verbose())
    c.print("Reach 'elif' block -> %s '%s' %s.", cond.word(), cond.shown.c_str(), cond.verdict());
  if (cond.holds)
    c.consume();
  else
    skip_if_branch(c, c.argument_position);
}

void endif_command(Command& c) {
  nuxa& nx = c.interpreter;
  if (!is_block(nx, 'i')) c.error("Command 'endif': Not associated to a 'if' command within the same scope.");
  if (c.is_very_verbose()) c.print("End 'if...endif' block.");
  nx.check_elif = false;
  pop_block(nx);
}

void do_command(Command& c) {
  nuxa& nx = c.interpreter;
  push_block(nx, "*do");
  if (c.is_very_verbose()) c.print("Start 'do...while' block.");
  reserve_state_row(nx.do_states, nx.nb_do, 1);
  // The position is already past the do item, so while returns to the first item of the body and
  // no second entry is pushed.
  nx.do_states[nx.nb_do] = c.run.position;
  ++nx.nb_do;
}

void while_command(Command& c) {
  nuxa& nx = c.interpreter;
  const Condition cond = evaluate_condition(c);
  if (!is_block(nx, 'd') || !nx.nb_do)
    c.error("Command 'while': Not associated to a 'do' command within the same scope.");
  if (c.is_very_verbose())
    c.print("Reach 'while' command -> %s '%s' %s.", cond.word(), cond.shown.c_str(), cond.verdict());
  // The condition is not consumed on the way back: the position is replaced, and the condition is
  // evaluated anew at the next pass.
  if (cond.holds) {
    c.run.position = nx.do_states[nx.nb_do - 1];
    c.run.keep_current(nx);
    return;
  }
  if (c.is_very_verbose()) c.print("End 'do...while' block.");
  // The last pass gives up row and entry together, then steps over the condition.
  --nx.nb_do;
  pop_block(nx);
  c.consume();
}

// The loop variable of a repeat row: its slot and index in that slot.
void set_loop_variable(nuxa& nx, unsigned int slot, unsigned int index, const char* value) {
  // A repeat without a variable has no_position as its slot, and ends here.
  if (slot >= 128) return;
  std::optional<kelm::Mutex_lock> guard;
  // Slot 127 holds the variables shared between threads; the optional lets the lock exist for that
  // slot alone.
  if (slot == 127) guard.emplace(kelm::mutex_shared_variables);
  Texts& values = *nx.variable_slots[slot];
  // The index dates from the start of the loop, so it is checked again in case the body has
  // shortened the list.
  if (index < values.width) values[index].assign(value, static_cast<unsigned int>(std::strlen(value)) + 1, 1, 1, 1);
}

void remove_loop_variable(nuxa& nx, unsigned int slot, unsigned int index) {
  if (slot >= 128) return;
  std::optional<kelm::Mutex_lock> guard;
  if (slot == 127) guard.emplace(kelm::mutex_shared_variables);
  Texts& values = *nx.variable_slots[slot];
  Texts& names = *nx.variable_name_slots[slot];
  // Values and names are parallel lists: the same index has to leave both, or later names would
  // point to wrong values.
  if (index < values.width && index < names.width) {
    values.remove(index);
    names.remove(index);
  }
}

void repeat_command(Command& c) {
  nuxa& nx = c.interpreter;
  const char* const arg = c.argument();
  float n = 0;
  char variable[256] = {};
  bool has_variable = false;
  if (!scan(arg, "%f", &n)) {
    // Accepts "3,i". The name is limited to 255 characters, which leaves room for the terminator,
    // and may not begin with a digit.
    if (!scan(arg, "%f,%255[a-zA-Z0-9_]", &n, variable) || (variable[0] >= '0' && variable[0] <= '9'))
      c.invalid_argument("repeat");
    has_variable = true;
  }
  // Counts of 2^32 and more (and +infinity) are held as 4294967295.
  const unsigned int count = std::isnan(n) || !(n > 0) ? 0U : kelm::cast_saturate<unsigned int>(std::floor(n + 0.5));
  // Counts are rounded to the nearest integer: 2.5 gives 3 and 0.4 gives 0. Negative numbers and
  // NaN give 0 as well.
  if (!count) {
    if (c.is_very_verbose()) {
      if (has_variable)
        c.print("Skip 'repeat...done' block with variable '%s' (0 iteration).", variable);
      else
        c.print("Skip 'repeat...done' block (0 iteration).");
    }
    // Nothing has been pushed yet, so jumping past the done leaves nothing to undo.
    skip_loop(c, c.argument_position, "repeat");
    return;
  }
  push_block(nx, "*repeat");
  if (c.is_very_verbose()) {
    if (has_variable)
      c.print("Start 'repeat...done' block with variable '%s' (%u iteration%s).", variable, count,
              count > 1 ? "s" : "");
    else
      c.print("Start 'repeat...done' block (%u iteration%s).", count, count > 1 ? "s" : "");
  }
  unsigned int slot = nuxa::no_position, index = nuxa::no_position;
  if (has_variable) {
    nx.assign_variable(variable, "0", 0, c.run.scope_sizes);
    slot = nuxa::variable_hash(variable);
    // Relies on assign_variable having just put the variable at the end of its slot.
    index = nx.variable_slots[slot]->width - 1;
  }
  reserve_state_row(nx.repeat_states, nx.nb_repeat, 5);
  // Taken after reserve_state_row, because growing the table replaces its buffer.
  unsigned int* const row = nx.repeat_states.data + 5 * nx.nb_repeat;
  // The row holds the argument's position, the passes left, the passes done, then the slot and
  // index of the variable.
  row[0] = c.argument_position;
  row[1] = count;
  row[2] = 0;
  row[3] = slot;
  row[4] = index;
  ++nx.nb_repeat;
  c.consume();
}

void done_command(Command& c) {
  nuxa& nx = c.interpreter;
  if (is_block(nx, 'r') && nx.nb_repeat) {
    unsigned int* const row = nx.repeat_states.data + 5 * (nx.nb_repeat - 1);
    // With "repeat 3", passes left and done go from (3, 0) to (2, 1), (1, 2) and (0, 3), so the
    // variable takes the values 0, 1 and 2 in the body.
    ++row[2];
    --row[1];
    if (!row[1]) {
      if (c.is_very_verbose()) c.print("End 'repeat...done' block.");
      remove_loop_variable(nx, row[3], row[4]);
      --nx.nb_repeat;
      pop_block(nx);
      return;
    }
    // Just after the argument of repeat: running the opener again would push a second entry and
    // restart the count.
    c.run.position = row[0] + 1;
    char value[16];
    kelm::locked_snprintf(value, sizeof(value), "%u", row[2]);
    set_loop_variable(nx, row[3], row[4], value);
    c.run.keep_current(nx);
    return;
  }
  if (is_block(nx, 'f') && nx.nb_for) {
    unsigned int* const row = nx.for_states.data + 2 * (nx.nb_for - 1);
    row[1] = 1;
    // Onto the `for` item itself, over the debug markers before its condition.
    unsigned int p = row[0] ? row[0] - 1 : 0;
    while (p && c.run.command_line[p].data[0] == 1) --p;
    // With for at item 4 and its condition at 5, this gives 4; with a marker between them, the
    // loop above steps back once more. Running the for again tests the condition again.
    c.run.position = p;
    c.run.keep_current(nx);
    return;
  }
  c.error("Command 'done': Not associated to a 'repeat' or 'for' command within the same scope.");
}

void for_command(Command& c) {
  nuxa& nx = c.interpreter;
  const Condition cond = evaluate_condition(c);
  // The same argument position in the innermost row means that done has sent the run back here, so
  // the loop is already open.
  const bool is_retest = nx.nb_for && nx.for_states.width == 2 &&
                         nx.for_states.data[2 * (nx.nb_for - 1)] == c.argument_position;
  if (c.is_very_verbose())
    c.print("%s %s -> %s '%s' %s.", is_retest ? "Reach" : cond.holds ? "Start" : "Skip",
            is_retest ? "'for' command" : "'for...done' block", cond.word(), cond.shown.c_str(), cond.verdict());
  if (cond.holds) {
    if (!is_retest) {
      push_block(nx, "*for");
      reserve_state_row(nx.for_states, nx.nb_for, 2);
      nx.for_states.data[2 * nx.nb_for] = c.argument_position;
      nx.for_states.data[2 * nx.nb_for + 1] = 0;
      ++nx.nb_for;
    }
    c.consume();
    return;
  }
  skip_loop(c, c.argument_position, "for");
  // The skip went past the done, so a loop that was open is closed here; on a first test nothing
  // was pushed.
  if (is_retest) {
    --nx.nb_for;
    pop_block(nx);
  }
}

void break_or_continue(Command& c, bool is_break) {
  nuxa& nx = c.interpreter;
  const char* const word = is_break ? "break" : "continue";
  const char* const shown_word = is_break ? "Break" : "Continue";
  unsigned int target = 0;
  char kind = 0;
  // Searches down from the top, passing over if entries. Any other entry that is no loop or local
  // ends the search, so a break cannot reach a loop outside the custom command that holds it.
  // Entry 0 is not examined.
  for (unsigned int k = nx.call_stack.width; k-- > 1;) {
    const char* const e = nx.call_stack[k].data;
    if (e[0] == '*' && e[1] == 'i') continue;
    if (e[0] == '*' && (e[1] == 'd' || e[1] == 'f' || e[1] == 'r' || e[1] == 'l')) {
      target = k;
      kind = e[1];
    }
    break;
  }
  if (!kind) {
    c.print("%s", shown_word);
    c.error("Command '%s': There are no loops or local environment to %s.", word, word);
  }
  const char* const block = kind == 'd' ? "'do...while' block" : kind == 'f' ? "'for...done' block"
                            : kind == 'r' ? "'repeat...done' block" : "local environment";
  c.print("%s %scurrent %s.", shown_word, is_break ? "" : kind == 'l' ? "to end of " : "to next iteration of ", block);

  const Texts& items = c.run.command_line;
  // The list width stands for "no closer found".
  unsigned int depth = 1, closer = items.width;
  for (unsigned int p = c.run.position; p < items.width; ++p) {
    const char* const it = items[p].data;
    if (*it == 1) {
      c.run.read_marker(nx, it);
      continue;
    }
    if (kind == 'd') {
      if (is_item(it, "do")) ++depth;
      else if (is_item(it, "while")) --depth;
    } else if (kind == 'l') {
      // A local can carry a "--", "-" or "+" prefix and a selection in brackets, so comparing
      // whole words as is_item does would miss some of them.
      const char* s = it;
      if (s[0] == '-' && s[1] == '-') s += 2;
      else if (s[0] == '+' || s[0] == '-') ++s;
      if (!std::strcmp(s, "local") || !std::strcmp(s, "l") || !std::strncmp(s, "local[", 6) || !std::strncmp(s, "l[", 2))
        ++depth;
      else if (is_item(it, "endlocal") || is_item(it, "endl"))
        --depth;
    } else {
      if (is_item(it, "repeat") || is_item(it, "for")) ++depth;
      else if (is_item(it, "done")) --depth;
    }
    if (!depth) {
      closer = p;
      break;
    }
  }
  if (closer == items.width) {
    const char* const opener = kind == 'd' ? "do" : kind == 'f' ? "for" : kind == 'r' ? "repeat" : "local";
    const char* const closing = kind == 'd' ? "while" : kind == 'l' ? "endlocal" : "done";
    c.error("Command '%s': Missing associated '%s' command.", opener, closing);
  }
  // The block's own entry stays and only those above it go, such as open ifs. The position is put
  // on the closer, which then runs and does its usual check, counting or test. Break from a local
  // environment takes this way too, so that endlocal still runs.
  if (!is_break || kind == 'l') {
    if (nx.call_stack.width > target + 1) nx.call_stack.remove(target + 1, nx.call_stack.width - 1);
    c.run.position = closer;
    return;
  }
  // A break jumps over the closer, so the entry of the block and its row have to be removed here.
  if (target < nx.call_stack.width) nx.call_stack.remove(target, nx.call_stack.width - 1);
  if (kind == 'd') {
    if (nx.nb_do) --nx.nb_do;
    // The condition of while is an item of its own and must be passed too: with while at 10, a
    // marker at 11 and the condition at 12, the run goes on at 13.
    unsigned int p = closer + 1;
    while (p < items.width && items[p].data[0] == 1) c.run.read_marker(nx, items[p++].data);
    c.run.position = p < items.width ? p + 1 : items.width;
  } else {
    if (kind == 'r' && nx.nb_repeat) --nx.nb_repeat;
    if (kind == 'f' && nx.nb_for) --nx.nb_for;
    c.run.position = closer + 1;
  }
}

void break_command(Command& c) { break_or_continue(c, true); }
void continue_command(Command& c) { break_or_continue(c, false); }

}  // namespace

Command_family control_flow_commands() {
  static const unsigned int flow = whole_item | no_image_change;
  // Since endif and fi share one function, the skip functions have to accept both words as well.
  static const Command_entry table[] = {
      {"if", &if_command, flow},          {"elif", &elif_command, flow},   {"else", &else_command, flow},
      {"endif", &endif_command, flow},    {"fi", &endif_command, flow},    {"do", &do_command, flow},
      {"while", &while_command, flow},    {"repeat", &repeat_command, flow}, {"done", &done_command, flow},
      {"for", &for_command, flow},        {"break", &break_command, flow}, {"continue", &continue_command, flow},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
