// Download of URLs through curl, else wget. The programs write the document
// to their standard output; it is copied into an exclusive temporary file
// here, up to a size limit, and kept only when the program ends with status 0.
// What wget fetched is given to gunzip, since wget does not decompress.
#include "kelm/io/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "kelm/core/exception.h"
#include "kelm/io/process.h"
#include "kelm/io/temporary.h"
#include "kelm/io/tool_paths.h"

namespace kelm_library {
namespace kelm {

namespace {

const char* const message_no_file =
    "kelm::load_network(): Failed to load file '%s' with external commands 'wget' or 'curl'.";
const char* const message_empty = "kelm::load_network(): Failed to load URL '%s' with external commands 'wget' or 'curl'.";

// Longest local name, terminating zero included.
const std::size_t local_name_size = 256;

// Redirections followed at most.
const char* const max_redirections = "10";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Does text begin with prefix (lower case), ignoring the case of A to Z?
bool starts_with_nocase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (lower(*text) != *prefix) return false;
  return true;
}

// The extension of the local file: the URL from its last '.', dot included;
// none when it is longer than 15 characters or names a cgi script; the
// characters that file systems refuse become '_'.
std::string local_extension(const char* url) {
  const char* const dot = std::strrchr(url, '.');
  if (!dot || !dot[1]) return std::string();
  std::string extension(dot);
  if (extension.size() > 15) return std::string();
  if (extension.size() >= 4 && lower(extension[1]) == 'c' && lower(extension[2]) == 'g' && lower(extension[3]) == 'i')
    return std::string();
  for (char& c : extension)
    if (std::strchr("\"*/:<>?|\\", c)) c = '_';
  return extension;
}

enum Fetch_result { fetched, failed, too_large };

bool write_all(int fd, const char* buffer, std::size_t n) {
  while (n) {
    const ssize_t written = ::write(fd, buffer, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    buffer += written;
    n -= static_cast<std::size_t>(written);
  }
  return true;
}

// Runs command and copies its standard output into the file path (which
// exists); size receives the byte count. The file keeps the output only when
// the program ended with status 0 within max_size bytes; otherwise the
// program, when still running, is killed, and the file is not to be used.
Fetch_result fetch(const Command& command, const char* path, uint64 max_size, uint64& size) {
  size = 0;
  const int fd = ::open(path, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return failed;
  Command_pipe pipe(command);
  bool is_ok = pipe.stream() != nullptr, is_too_large = false;
  static const std::size_t chunk = 65536;
  char* const buffer = new char[chunk];
  while (is_ok) {
    const std::size_t n = std::fread(buffer, 1, chunk, pipe.stream());
    if (!n) {
      is_ok = !std::ferror(pipe.stream());
      break;
    }
    if (n > max_size - size) {
      is_too_large = true;
      break;
    }
    size += n;
    is_ok = write_all(fd, buffer, n);
  }
  delete[] buffer;
  if (::close(fd)) is_ok = false;
  const int status = is_ok && !is_too_large ? pipe.close() : pipe.kill();
  if (is_ok && !is_too_large && status == 0) return fetched;
  size = 0;
  return is_too_large ? too_large : failed;
}

}  // namespace

char* load_network(const char* url, char* filename_local, unsigned int timeout, bool try_fallback, const char* referer,
                   const Download_options* options) {
  if (!url) throw KelmArgumentException("kelm::load_network(): Specified URL is (null).");
  if (!filename_local) throw KelmArgumentException("kelm::load_network(): Specified destination string is (null).");
  const Download_options opt = options ? *options : Download_options();
  const std::string extension = local_extension(url);
  *filename_local = 0;

  // Only web documents: other schemes (file, ftp, ...) and text that a
  // program could take for an option never reach curl or wget.
  const bool is_allowed = starts_with_nocase(url, "https://") || (!opt.is_https_only && starts_with_nocase(url, "http://"));
  if (!is_allowed) throw KelmIOException(message_no_file, url);

  Temporary_file local(extension.c_str());
  if (std::strlen(local.name()) >= local_name_size) throw KelmIOException(message_no_file, url);
  const char* const protocols = opt.is_https_only ? "=https" : "=https,http";
  const std::string seconds = std::to_string(timeout);
  uint64 size = 0;

  // curl decompresses what the server compressed for the transfer.
  Command curl(curl_path());
  if (referer) curl.add("-e").add(referer);
  if (timeout) curl.add("-m").add(seconds);
  curl.add("-f").add("--silent").add("--compressed").add("--proto").add(protocols).add("--proto-redir").add(protocols);
  // --globoff: brackets and braces of the URL are not curl patterns that
  // would fetch several documents.
  curl.add("-L").add("--max-redirs").add(max_redirections).add("--globoff");
  if (opt.ca_file) curl.add("--cacert").add_file(opt.ca_file);
  curl.add(url);
  Fetch_result result = fetch(curl, local.name(), opt.max_size, size);

  if (result == failed) {
    // wget follows no redirection for HTTPS-only documents: it cannot be held
    // to HTTPS once redirected.
    Command wget(wget_path());
    if (referer) wget.add(std::string("--referer=") + referer);
    if (timeout) wget.add("-T").add(seconds);
    wget.add("-q").add("--no-cache");
    if (opt.is_https_only) wget.add("--https-only").add("--max-redirect=0");
    else wget.add(std::string("--max-redirect=") + max_redirections);
    if (opt.ca_file) wget.add(std::string("--ca-certificate=") + opt.ca_file);
    wget.add("-O").add("-").add(url);
    result = fetch(wget, local.name(), opt.max_size, size);
    if (result == failed) throw KelmIOException(message_no_file, url);
    if (result == fetched) {
      // Data that gunzip accepts is replaced by its decompressed form; other
      // data stays as fetched.
      Temporary_file plain(extension.c_str());
      // gzip itself, not Debian's gunzip script (which looks gzip up on PATH).
      Command gunzip(gzip_path());
      gunzip.add("-d").add("-c").add("--quiet").add_file(local.name());
      uint64 plain_size = 0;
      const Fetch_result decompressed = fetch(gunzip, plain.name(), opt.max_size, plain_size);
      if (decompressed == too_large) result = too_large;
      else if (decompressed == fetched && !std::rename(plain.name(), local.name())) {
        plain.release();
        size = plain_size;
      }
    }
  }
  if (result != fetched || !size) throw KelmIOException(message_empty, url);

  std::memcpy(filename_local, local.name(), std::strlen(local.name()) + 1);
  local.release();
  return filename_local;
}

}  // namespace kelm
}  // namespace kelm_library
