// `command` and `uncommand`: custom-command definitions added to the
// command store from a file, an HTTPS address or the argument itself, and
// removed by name or all at once.
#include <cstdio>
#include <cstring>
#include <string>

#include "kelm/core/mutex.h"
#include "kelm/io/download.h"
#include "nuxa/commands/arguments.h"
#include "nuxa/commands/command_files.h"
#include "nuxa/commands/families.h"
#include "nuxa/commands/texts.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

// Only s is folded to lower case, so prefix has to be written in lower case. A shorter s stops at
// its terminating zero, which differs from the prefix character, so nothing past its end is read.
bool starts_with_nocase(const char* s, const char* prefix) {
  for (; *prefix; ++s, ++prefix) {
    const char a = *s >= 'A' && *s <= 'Z' ? static_cast<char>(*s - 'A' + 'a') : *s;
    if (a != *prefix) return false;
  }
  return true;
}

// Removes a downloaded file on every way out.
struct Removed_file {
  const char* name;
  ~Removed_file() {
    if (*name) std::remove(name);
  }
};

// Imports the definitions at an HTTPS address; false when the download or
// the import fails. The downloaded file is removed in every case.
bool import_from_network(nuxa& nx, const char* url, bool with_debug_info, unsigned int& count_new,
                         unsigned int& count_replaced) {
  char local[1024] = {};
  kelm::Download_options options;
  options.is_https_only = true;  // definitions are code: no plain HTTP
  try {
    kelm::load_network(url, local, 0, false, nullptr, &options);
  } catch (KelmException&) {
    return false;
  }
  // Built only after the download succeeded. It borrows local, which is declared earlier and so
  // outlives it; an empty name removes nothing.
  const Removed_file removed = {local};
  bool is_ok = false;
  if (std::FILE* const file = std::fopen(local, "rb")) {
    try {
      const Quiet_import quiet(nx);
      nx.import_commands(file, with_debug_info ? url : nullptr, &count_new, &count_replaced);
      is_ok = true;
    } catch (KelmException&) {
    } catch (nuxa_exception&) {
    }
    // Runs after a caught import exception as well, and closes the file before the destructor of
    // removed deletes it.
    std::fclose(file);
  }
  return is_ok;
}

void command_command(Command& c) {
  nuxa& nx = c.interpreter;
  const char* const arg = c.argument();
  std::string text(arg);
  // Decoding works in place and leaves the size of text as it was, so the result is read through
  // c_str() up to its terminating zero.
  if (!text.empty()) nuxa::decode_escape_codes(&text[0]);
  const char* shown = c.are_messages_on() ? c.shown(arg) : "";
  bool with_debug_info = true;
  const char* rest = text.c_str();
  // An optional leading flag: "0,defs" gives with_debug_info false and rest "defs", while "defs"
  // alone keeps the default of true.
  if ((rest[0] == '0' || rest[0] == '1') && rest[1] == ',') {
    with_debug_info = rest[0] == '1';
    rest += 2;
    // shown is the empty string when messages are off, so the skip is limited to its length.
    shown += std::strlen(shown) >= 2 ? 2 : std::strlen(shown);
  }
  const char* const suffix = with_debug_info ? "" : " without debug info";
  unsigned int count_new = 0, count_replaced = 0;
  // The order decides the meaning: a name that opens as a file wins over a URL, and whatever is
  // neither is taken as definitions. An empty argument skips fopen and ends in the last branch.
  if (std::FILE* const file = *rest ? std::fopen(rest, "rb") : nullptr) {
    c.print("Import commands from file '%s'%s", shown, suffix);
    try {
      nx.import_commands(file, with_debug_info ? rest : nullptr, &count_new, &count_replaced);
    } catch (...) {
      // The import may throw; the file is closed here before the exception goes on to the caller.
      std::fclose(file);
      throw;
    }
    std::fclose(file);
  } else if (starts_with_nocase(rest, "http://") || starts_with_nocase(rest, "https://")) {
    c.print("Import commands from URL '%s'%s", shown, suffix);
    if (!import_from_network(nx, rest, with_debug_info, count_new, count_replaced))
      c.error("Command 'command': Unable to load custom command file '%s' from network.", shown);
  } else {
    c.print("Import custom commands from expression '%s'", shown);
    // The text itself has no source name to record, so null is passed whatever the flag says.
    nx.import_commands(rest, nullptr, &count_new, &count_replaced);
  }
  print_import_counts(c, count_new, count_replaced);
  c.consume();
}

void uncommand_command(Command& c) {
  nuxa& nx = c.interpreter;
  const char* const arg = c.argument();
  if (!std::strcmp(arg, "*")) {
    // Held over the count and the clearing, so that other holders of this mutex never see the
    // three lists of a slot disagree.
    kelm::Mutex_lock lock(kelm::mutex_command_store);
    const unsigned int count = nx.command_count();
    for (unsigned int l = 0; l < 128; ++l) {
      nx.commands[l].assign();
      nx.command_names[l].assign();
      nx.command_has_arguments[l].assign();
    }
    c.print("Discard definitions of all custom commands (%u command%s).", count, count > 1 ? "s" : "");
    lock.unlock();
    c.consume();
    return;
  }
  kelm::Mutex_lock lock(kelm::mutex_command_store);
  Texts pieces = split_text(arg, ',');
  const char* const s = pieces.width > 1 ? "s" : "";
  c.print("Discard definition%s of custom command%s '%s'", s, s, c.are_messages_on() ? c.shown(arg) : "");
  unsigned int found = 0;
  for (unsigned int l = 0; l < pieces.width; ++l) {
    // Decodes in the piece's own buffer, not in the argument, which is still needed unchanged for
    // messages. split_text gives each piece its terminating zero.
    const char* const name = nuxa::decode_escape_codes(pieces[l].data);
    unsigned int slot = 0, position = 0;
    if (!*name || !nx.find_command(name, slot, position)) continue;
    // The three lists of a slot are parallel: one position describes one command, so an entry has
    // to leave all of them together.
    nx.command_names[slot].remove(position);
    nx.commands[slot].remove(position);
    nx.command_has_arguments[slot].remove(position);
    ++found;
  }
  if (c.are_messages_on()) {
    // Taken while the command store is still locked: the order is store first, console second, and
    // code that needs both must keep it to avoid a deadlock.
    kelm::Mutex_lock console(kelm::mutex_console);
    const unsigned int left = nx.command_count();
    std::fprintf(kelm::output(), " (%u found, %u command%s left).", found, left, left > 1 ? "s" : "");
    std::fflush(kelm::output());
  }
  lock.unlock();
  c.consume();
}

}  // namespace

Command_family store_commands() {
  static const Command_entry table[] = {
      {"command", &command_command, whole_item | no_image_change},
      {"uncommand", &uncommand_command, whole_item | no_image_change},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
