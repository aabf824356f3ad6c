// File functions of the library: opening with "-" for the standard streams,
// bounded reads and writes, closing that spares the standard streams, the
// temporary folder, random file names, folder listing, numbered file names
// and the decoding of backslash escapes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "kelm/core/list.h"

namespace kelm_library {
namespace kelm {

// Opens path with mode; "-" (or "-.ext") is the standard input for a mode
// starting with 'r', else the standard output. Never returns null: a file
// that cannot be opened raises KelmIOException with the system's reason.
std::FILE* fopen(const char* path, const char* mode);

// Raises the error of a file that cannot be opened: "kelm::fopen(): Failed
// to open file '<path>' with mode '<mode>' (<the system's reason>)."
[[noreturn]] void raise_open_failure(const char* path, const char* mode, int error);

// Raises the error of a close that failed with code: "kelm::fclose(): Error
// code <code> returned during file closing, for file 'name' (<reason>)."
// (", for file 'name'" only with a name, the reason only with one).
[[noreturn]] void raise_close_failure(int code, const std::string& name, int error);

// Closes a file opened by kelm::fopen; the standard streams stay open.
// A failed close raises KelmIOException: buffered data may have been lost.
int fclose(std::FILE* file);

// The name by which the messages of the file functions call a stream: the
// one given to name_stream (kelm::fopen gives its path) while the stream
// still shows the same file, else what the system shows for its descriptor
// (a device, a pipe); empty when nothing is known. forget_stream drops the
// name before a stream is closed.
void name_stream(std::FILE* file, const char* name);
void forget_stream(std::FILE* file);
std::string stream_name(std::FILE* file);

// " 'name' (reason)" for messages: the name when not empty, the text of
// the system's error number when not 0.
std::string file_reason(const std::string& name, int error);

// Reads up to n values in blocks of at most 63 Mio; a short read warns and
// returns the count read.
template<typename T> std::size_t fread(T* buffer, std::size_t n, std::FILE* file);

// Writes n values in blocks of at most 63 Mio; a short write raises
// KelmIOException.
template<typename T> std::size_t fwrite(const T* buffer, std::size_t n, std::FILE* file);

// Makes filename an empty file; an open file given instead is left alone.
void fempty(std::FILE* file, const char* filename);

// The folder for temporary files, without a trailing separator: the one the
// user set (the empty text is the current folder), else the first of
// TMPDIR, TMP (TEMP when TMP is not set), /tmp and /var/tmp where a file
// can be made; none raises KelmIOException naming each folder tried and
// its reason. The text is shared by all threads and later calls overwrite
// it: callers copy it at once.
const char* temporary_path(const char* user_path = nullptr, bool reinit_path = false);

// A fresh name of 8 characters from 0-9, a-z and A-Z. The text belongs to the
// calling thread and is overwritten by its next call.
const char* filenamerand();

// Can the path be opened for reading?
bool is_readable(const char* path);

// Entries of a folder, or those of its folder that match a wildcard pattern:
// mode 0 all but folders, 1 folders only, 2 all; sorted byte-wise.
KelmList<char> list_files(const char* path, bool is_pattern = true, unsigned int mode = 2,
                          bool include_path = false);

// Byte-wise comparison of two Kelm<char> texts, for qsort.
int _sort_files(const void* a, const void* b);

// Writes filename with "_" and the number (at least digits digits) inserted
// before the extension of its last path component into result, which must
// hold strlen(filename) + max(digits, 11) + 3 characters. Returns result
// (the empty text for a name of 1024 characters or more), or null for a null
// filename.
char* numbered_filename(const char* filename, int number, unsigned int digits, char* result);

// Decodes the backslash escapes of text in place.
void unescape_c_string(char* text);

}  // namespace kelm
}  // namespace kelm_library
