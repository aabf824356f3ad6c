// gzip and gunzip as the gzip-compressed formats run them: a file
// compressed into its place, a file decompressed under a bound, and the
// names of the files inside and beside a compressed target.
#pragma once

#include <string>

#include "kelm/core/types.h"

namespace kelm_library {
namespace kelm {
namespace external {

// The most bytes that a file can hold for the library to load it: what the
// memory check of the readers lets through (kelm::fits_in_memory).
uint64 loadable_bytes();

// How a decompression ended.
enum class Decompression {
  done,
  failed,     // gzip could not run or failed (its last error line in reason)
  too_large,  // the output grew past the bound: gzip was stopped there
};

// Decompresses filename with gzip -d (the gunzip of the messages) into
// output, gzip stopped once it wrote more than bound bytes.
Decompression gunzip_file(const char* filename, const char* output, uint64 bound, std::string& reason);

// The names of a gzip-compressed target and of the files its writer makes
// in a private folder. The file inside is named as the target's last
// component less ".gz", its inner extension kept (".kelm" added when it has
// none), or "image" and that extension when the component cannot name a
// file; each other file that the writer makes beside it (the data file of
// an Analyze pair, numbered files) is compressed into the target's folder,
// under its own name with the base of the target and ".gz".
struct Gzip_names {
  std::string inner;        // the name in the folder
  std::string base;         // the inner name less its extension
  std::string folder;       // the target's folder ("" or ending in '/')
  std::string target_base;  // the target less ".gz" and the inner extension
  std::string gz;           // the ".gz" of the target as written, or empty
};
Gzip_names gzip_names(const char* target);

// Compresses every file of folder into its place (inner into target, each
// other into the target's folder), all compressed before any is put in
// place; false, with no target written, when gzip could not run or failed
// (its reason in reason, the target named in it).
bool gzip_folder(const char* folder, const Gzip_names& names, const char* target, std::string& reason);

// The compressed companion of a pair file named inner_extension ("hdr" and
// "img", in any case): the target's base, the other extension and ".gz";
// the empty text for any other file.
std::string gzip_companion(const Gzip_names& names, std::string& companion_inner);

}  // namespace external
}  // namespace kelm
}  // namespace kelm_library
