// The interface between the item loop and the built-in commands: the state
// of one call of the loop (Run_frame), the state of one item (Command, what
// every handler reads), the command tables that each family of commands
// contributes, and the helpers that handlers share for their arguments,
// messages and results.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "nuxa/nuxa.h"

namespace nuxa_commands {

typedef nuxa::Text Text;
typedef nuxa::Texts Texts;
typedef nuxa::Selection Selection;
typedef kelm_library::Kelm<float> Image;
typedef kelm_library::KelmList<float> Images;

struct Parallel_groups;
// Counts the call among the running calls of the thread (run_end.cpp).
unsigned int enter_run_frame();
class Command;
struct Run_frame;
// The normal ends of an item and of a call (run_end.cpp): views detached as
// nuxa/commands/views.h says, and an error that names the images no memory
// was left to keep.
void end_item(Command& command);
void end_run(nuxa& interpreter, Run_frame& frame);

// One call of the item loop: its item list and position, its lists and
// scope, and what it keeps between items.
struct Run_frame {
  const Texts& command_line;
  unsigned int& position;
  Images& images;
  Texts& image_names;
  Images& parent_images;
  Texts& parent_image_names;
  const unsigned int* scope_sizes;
  bool* is_noarg;                // set by `noarg` (may be null)
  const char* caller_arguments;  // argument text of the custom command whose body runs (may be null)
  const Selection* run_selection;
  // Debug position read ahead of the current item (no_position: none).
  unsigned int pending_debug_line, pending_debug_file;
  bool is_ended_by_endlocal;
  // For the end of the call (run_end.cpp): its depth among the running calls
  // of the thread, the exceptions in flight when it began, and the groups of
  // `parallel` it owns.
  unsigned int thread_depth = enter_run_frame();
  int exceptions_at_start = std::uncaught_exceptions();
  Parallel_groups* parallel_groups = nullptr;

  Run_frame(const Texts& items, unsigned int& pos, Images& imgs, Texts& names, Images& parent_imgs,
            Texts& parent_names, const unsigned int* sizes, bool* noarg, const char* arguments,
            const Selection* selection)
      : command_line(items), position(pos), images(imgs), image_names(names), parent_images(parent_imgs),
        parent_image_names(parent_names), scope_sizes(sizes), is_noarg(noarg), caller_arguments(arguments),
        run_selection(selection), pending_debug_line(nuxa::no_position), pending_debug_file(nuxa::no_position),
        is_ended_by_endlocal(false) {}
  // Destroys the `parallel` groups, detaches the views of the outermost run
  // on the images, and releases the script mutexes of a thread whose
  // outermost call ends by an error or an abort.
  ~Run_frame();
  Run_frame(const Run_frame&) = delete;
  Run_frame& operator=(const Run_frame&) = delete;

  // Takes a debug-information marker item (byte 1, "%x,%x") as the pending
  // debug position; false when it holds no line.
  bool read_marker(nuxa& interpreter, const char* item);
  // The pending debug position becomes the current one.
  void apply_pending(nuxa& interpreter);
  // The current debug position becomes the pending one (before a jump back).
  void keep_current(const nuxa& interpreter) {
    pending_debug_line = interpreter.debug_line;
    pending_debug_file = interpreter.debug_file;
  }
};

enum Prefix { prefix_none, prefix_minus, prefix_plus };

// One item being carried out.
class Command {
 public:
  Command(nuxa& nx, Run_frame& frame) : interpreter(nx), run(frame), images(frame.images), image_names(frame.image_names) {}
  // End of the item: views whose owner let its buffer go become own copies.
  ~Command();
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  nuxa& interpreter;
  Run_frame& run;
  Images& images;
  Texts& image_names;

  std::string item;            // the item after substitution, prefix included
  Prefix prefix = prefix_none;
  bool is_get = false;         // '+' (or "--") prefix: results are appended
  std::string rest;            // the item after the prefix
  std::string written_name;    // the command name as written (before short forms)
  std::string name;            // the command name the handler is found by
  std::string selection_text;
  bool has_selection = false;
  Selection selection;         // the images the command works on, in order
  Text new_name;               // `input` only: a label naming no image
  const char* raw_argument = "";
  unsigned int item_position = 0;      // index of the item in the item list
  unsigned int argument_position = 0;  // index of the raw argument
  bool is_leaving = false;             // the command ends the run
  bool is_implicit_input = false;      // `input` of an item that is no command
  bool is_file_input = false;          // `input` reads its argument as a file
  unsigned int verbose_message = 0;    // `verbose`: which message is due (set before the item's messages)

  // The raw argument after substitution, computed once (per dot-shortcut
  // setting), with the debug lines of argument substitution. A substitution
  // may run commands that change the image list: take references to images
  // only after it (the selection is checked against the list again).
  const char* argument(bool is_dot_shortcut = false);
  // Fails when a selected index is no longer inside the image list (only
  // for selections of images, unless is_image_selection).
  void check_selection(bool is_image_selection = false);
  // An item without selection text selects the first count images of its
  // list; their indices are written only when the command reads them
  // (settle_selection, before every handler but the whole-item ones, which
  // never do): flow commands, assignments and input items skip it, and
  // writing it for every item made N items on N images cost N^2.
  void select_first(unsigned int count);
  void settle_selection();
  void clear_selection();
  // Consumes the argument item: the run goes on after it.
  void consume();
  bool is_argument_consumed() const { return run.position > argument_position; }

  // Messages: on when the verbosity is at least 0 or in debug mode; very
  // verbose when it is above 0 or in debug mode.
  bool are_messages_on() const { return interpreter.verbosity >= 0 || interpreter.is_debug; }
  bool is_very_verbose() const { return interpreter.verbosity > 0 || interpreter.is_debug; }
  // The selection as shown after the word "image" (computed once).
  const char* label();
  // The command's message, with the image list and no scope selection.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // An error with the image list, no scope selection and no command name.
  [[noreturn]] void error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // "Command '%s': Invalid argument '%s'." with the command name and the
  // substituted argument, shortened for messages.
  [[noreturn]] void invalid_argument(const char* command_name = nullptr);
  // A text shortened for messages (80 characters at most), valid until the
  // next call.
  const char* shown(const char* text);
  // The name used in messages and argument debug lines.
  const char* command_name() const { return name.empty() ? item.c_str() : name.c_str(); }

  // Results (Part of every command that changes images):
  // the selected image at position l of the selection.
  Image& selected(unsigned int l) {
    settle_selection();
    return images[selection[l]];
  }
  unsigned int selected_count() const {
    return is_selection_pending_ ? pending_count_ : static_cast<unsigned int>(selection.size());
  }
  // Stores the result computed for the selected image at position l: in
  // place (moved into the slot), or with '+' appended at the end with the
  // source name marked as a copy.
  void store_result(unsigned int l, Image& result);
  // Runs operation on every selected image in selection order: in place, or
  // with '+' on a copy appended at the end.
  template<typename F> void for_each_selected(F operation) {
    for (unsigned int l = 0; l < selected_count(); ++l) {
      const unsigned int ind = selection[l];
      // An expression's ext() may have removed images meanwhile.
      if (ind >= images.width || ind >= image_names.width) continue;
      if (is_get) {
        Image copy(images[ind], false);
        operation(copy, l);
        append_image(copy, image_names[ind].get_mark_copy());
      } else {
        operation(images[ind], l);
      }
    }
  }
  // Appends an image (moved) and its name at the end of both lists.
  void append_image(Image& img, const Text& img_name);
  // Removes the selected images from position first to last of the selection.
  void remove_selected(unsigned int first, unsigned int last) {
    interpreter.remove_selected_images(images, image_names, selection, first, last);
  }

 private:
  Text substituted_[2];
  bool is_substituted_[2] = {false, false};
  Text label_;
  bool is_labelled_ = false;
  bool is_selection_pending_ = false;
  unsigned int pending_count_ = 0;
  char shown_[81] = {};
};

// A built-in command handler. It reads the Command, takes its argument when
// a form matches (consume), works on the selected images and returns; errors
// leave as nuxa_exception (Command::error) or library exceptions, which the
// item loop turns into "Command '%s': %s".
typedef void (*Handler)(Command& command);

// Recognition rules of a command beyond its name.
enum Command_flags : unsigned int {
  whole_item = 1,     // recognised only when the item (after its prefix) is the bare name
  without_plus = 2,   // recognised only without the '+' prefix
  fallback_only = 4,  // never matched by name; used by the item loop's fallbacks (`input`)
  no_image_change = 8,  // cannot change images: the item loop leaves results_shown as it is
};

struct Command_entry {
  const char* name;
  Handler handler;
  unsigned int flags;
};

// The commands of one family: a static table.
struct Command_family {
  const Command_entry* entries;
  unsigned int count;
};
#define NUXA_COMMAND_FAMILY(table) \
  Command_family { table, static_cast<unsigned int>(sizeof(table) / sizeof(*table)) }

// The handler registered under name (null when none); `input` (fallback) is
// found by find_input_handler.
const Command_entry* find_command_entry(const char* name);
Handler find_input_handler();
// Every registered entry, in registration order (for checks of the tables).
const std::vector<const Command_entry*>& registered_commands();

//--- Shared by the control-flow, local-environment and custom-command code ------
// Is the top call-stack entry a block of this kind ('i' if, 'd' do, 'r'
// repeat, 'f' for, 'l' local)?
bool is_block(const nuxa& interpreter, char kind);
// Pushes a block entry ("*if", ...), with "#line" when the debug line is known.
void push_block(nuxa& interpreter, const char* entry);
void pop_block(nuxa& interpreter);
// Item text without one leading '-'.
inline const char* without_minus(const char* item) { return *item == '-' ? item + 1 : item; }
// Grows a loop-state table (one row of `values` values per open block) so
// that it holds row.
void reserve_state_row(kelm_library::Kelm<unsigned int>& table, unsigned int row, unsigned int values);
// Removes call-stack entries above depth, closing the loop states of the
// blocks among them.
void truncate_call_stack(nuxa& interpreter, unsigned int depth, bool is_loop_state_kept = false);
// Moves (or with is_get copies) the selected images into child lists,
// marking the moved slots as in use; fails on a slot already in use.
void take_selected_images(Command& command, const char* command_name, Images& child_images, Texts& child_names,
                          bool is_name_marked);
// Puts child results back (Part of the custom-command call).
void put_back_images(Command& command, Images& child_images, Texts& child_names, bool is_name_marked);
// Is this slot marked as in use by a run that took its image?
inline bool is_in_use(const Image& img) { return (img.width || img.height) && !img.spectrum; }
// Calls the custom command at slot and position of the command store.
void call_custom_command(Command& command, unsigned int slot, unsigned int position);
// The `print` of the images at the end of a run whose host is "cli".
void print_all_images(Command& command);
// `v` and `verbose`: takes and applies the argument before the item's
// messages are decided (the message itself comes with the dispatch).
void take_verbose_argument(Command& command);
// A variable assignment item (single or multiple); false when the item is
// no assignment.
bool assign_variables(Command& command);

}  // namespace nuxa_commands
