// Item recognition: the prefix of an item, its command form, the name check
// against the built-in names and the command store, the selection written
// after the name, the short forms, and the error for an item that is
// nothing at all.
#pragma once

#include "nuxa/commands/command.h"

namespace nuxa_commands {

// What the name check found for an item with a command form.
struct Name_check {
  bool has_command_form = false;
  bool is_found_in_store = false;  // slot and position are valid
  unsigned int slot = 0, position = 0;
};

// Splits command.item into prefix and rest (sets prefix, is_get, rest).
void split_prefix(Command& command);
// Command form, name check and selection text (sets written_name, name,
// selection_text, has_selection); then parses the selection against the list
// the command indexes.
Name_check recognise(Command& command);
// Parses the selection text against the list the written name indexes
// (display windows, call-stack scopes, parent images, insertion places or
// images), or with is_image_list against the image list.
void parse_item_selection(Command& command, bool is_image_list);
// Does the item's selection index another list than the images?
bool is_special_selection(const Command& command);
// The short forms: rewrites name (and, for the forms that replace the item,
// rest and item).
void expand_shortcut(Command& command);
// Is name one of the names the interpreter knows as built-in?
bool is_builtin_name(const char* name);
// "Unknown command or filename '%s'", with a "did you mean" proposal.
[[noreturn]] void unknown_item_error(Command& command);

}  // namespace nuxa_commands
