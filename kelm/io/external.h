// What the readers and writers through outside programs share: the
// extensions that name their temporary files, the copy of an input file in
// the private folder that a program reads instead of the user's name, the
// output of a program put in its target's place only when the program
// succeeded, a program's PNM output read, and the ends of the failure
// messages that name a program. The pieces of each format's programs are in
// its file (kelm/io/formats/other_converters.h, gzip_program.h,
// video_ffmpeg.h, gif_frames.h). No name reaches a program through a shell.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "kelm/io/process.h"
#include "kelm/io/temporary.h"

namespace kelm_library {
namespace kelm {
namespace external {

// A stream that the library opened on a file of its own (or one it only
// looks at), closed with the object.
struct File_closer {
  std::FILE* f;
  ~File_closer() {
    if (f) std::fclose(f);
  }
};

// The last path component of filename (the text after its last '/').
const char* last_component(const char* filename);
// Is c an ASCII letter or digit?
bool is_alnum(char c);

// The extension of the last path component of filename (the text after its
// last '.') when it is 1 to 15 ASCII letters and digits, else the empty
// text. Only such an extension goes into a temporary name, which therefore
// never points outside the private folder.
std::string safe_extension(const char* filename);
// "." and the safe extension, or the empty text.
std::string safe_suffix(const char* filename);

// The extension and the body of the last path component of filename: the
// text after its last '.', and the whole name less '.' and that text (the
// whole name when the component holds no '.').
std::string component_extension(const char* filename);
std::string component_body(const char* filename);

// Is path a file that a program has written: a regular file of one byte or
// more?
bool has_output(const char* path);

// Copies the file source into target, through a temporary file beside the
// target renamed over it once complete ("-" and "-.ext": the standard
// output). Raises the KelmIOException of the writing.
void publish(const char* source, const char* target);

// publish() for the output of a program; true, for the callers' conditions.
// A target that cannot be written raises the KelmIOException of the
// writing, with the target's name and the system's reason: the program did
// its part.
bool publish_result(const char* output, const char* target);
// The same for an output that is no longer needed: renamed over the target
// (absent, or a regular file that may be written) when both are on one file
// system, with the target's mode (a new file's for a new target), else
// copied.
bool move_result(const char* output, const char* target);

// Raises the KelmIOException of kelm::fopen when filename cannot be opened
// for reading ("-" and "-.ext" are the standard input, which is always
// there).
void check_readable(const char* filename);

// A converter's view of an input file: a symbolic link to it (or, when no
// link can be made, and for the standard input, a copy) in the private
// folder, named by 8 random characters and suffix. A converter that is
// handed this name reads the file, whatever prefixes, brackets or '@' the
// user's name holds. Removed with the object.
class Staged_input {
 public:
  Staged_input(const char* filename, const char* suffix);
  const char* name() const { return file_.name(); }

 private:
  Temporary_file file_;
};

// Runs command, its standard output written to the file output (created or
// cut to length 0); true when the program ran, ended with status 0 and wrote
// one byte or more. Its reason (Program_report::reason) goes to reason.
bool run_into(const Command& command, const char* output, std::string& reason);

// Reads the first image that command writes on its standard output as PNM
// (binary or text, 8 or 16 bits) into img; the rest of the output is read
// and dropped. True when an image was read and the program ended with
// status 0; img is changed only then. The program's reason
// (Program_report::reason) goes to reason when that is given.
bool read_pnm_output(const Command& command, Kelm<float>& img, std::string* reason = nullptr);

// The lines of a program's messages that hold more than white space, each
// as last_line gives it.
std::vector<std::string> text_lines(const std::string& text);
// The same, each line once, at most count of them.
std::vector<std::string> message_lines(const std::string& text, std::size_t count);

// How the message of a failure through a program ends, after "Failed to
// save file '%s'" (or load): ": external command 'X' is not installed
// (Debian package Y)." when program cannot be started, " with external
// command 'X': <reason>" (a final '.' added when it has none) when the
// program said why, else " with external command 'X'.". label is the name
// messages give the program, package the Debian package that brings it.
std::string program_failure(const Command& program, const char* label, const char* package,
                            const std::string& reason);

// reason with every occurrence of private (a name of the private folder)
// replaced by shown.
std::string with_name(std::string reason, const std::string& private_name, const char* shown);

// Does the file output begin with the signature of the format that target's
// extension names (true for a format without one)?
bool has_format_of(const char* output, const char* target);

// The name of frame n (counted from 1) of a sequence in folder:
// "<folder>/frame_%06u.<extension>".
std::string frame_name(const char* folder, unsigned int n, const char* extension);

}  // namespace external
}  // namespace kelm
}  // namespace kelm_library
