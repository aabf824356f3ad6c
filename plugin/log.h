// The plug-in's log lines on the message stream ("\n[nuxa_gimp]./%s/ %s\n"
// and the fixed texts of the same form), each flushed at once.
#pragma once

namespace nuxa_gimp {

// Writes "\n[nuxa_gimp]./<section>/ <text>\n" and flushes the stream.
void log_line(const char* section, const char* text);
// Writes a formatted text of any length and flushes the stream.
void log_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace nuxa_gimp
