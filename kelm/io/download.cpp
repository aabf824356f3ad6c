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
#include "kelm/io/external.h"
#include "kelm/io/process.h"
#include "kelm/io/temporary.h"
#include "kelm/io/tool_paths.h"

namespace kelm_library {
namespace kelm {

namespace {

const char* const message_no_file =
    "kelm::load_network(): Failed to load file '%s' with external commands 'wget' or 'curl'.";
const char* const message_empty = "kelm::load_network(): Failed to load URL '%s' with external commands 'wget' or 'curl'.";
// The same as message_no_file, with the reasons of the programs that ran.
const char* const message_failed =
    "kelm::load_network(): Failed to load file '%s' with external commands 'wget' or 'curl' (%s; %s).";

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
// What it said and how it ended go to report.
Fetch_result fetch(const Command& command, const char* path, uint64 max_size, uint64& size, Program_report& report) {
  size = 0;
  report = Program_report();
  const int fd = ::open(path, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return failed;
  Command_pipe pipe(command, true);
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
  report = pipe.report();
  if (is_ok && !is_too_large && status == 0) return fetched;
  size = 0;
  return is_too_large ? too_large : failed;
}

// curl's reason: its last line that it begins with its name (advice may
// follow it, such as where to read of certificates), without the name:
// "(22) The requested URL returned error: 404"; else its last line.
std::string curl_reason(const std::string& errors) {
  std::string res;
  for (const std::string& line : external::text_lines(errors))
    if (!line.compare(0, 6, "curl: ")) res = line.substr(6);
  return res.empty() ? last_line(errors) : res;
}

// wget's reason: its last line that says ERROR (advice may follow it, such
// as how to connect insecurely), without the time before it, else its last
// line.
std::string wget_reason(const std::string& errors) {
  std::string res;
  for (const std::string& line : external::text_lines(errors))
    if (line.find("ERROR") != std::string::npos) res = line;
  if (res.empty()) return last_line(errors);
  // "2024-05-01 12:00:00 ERROR 404: Not Found."
  const std::size_t at = res.find("ERROR");
  if (at == 20 && res[4] == '-' && res[13] == ':') res.erase(0, at);
  return res;
}

// "<name>: <why it failed>" for the failure message: its reason without a
// final '.', or that it is missing.
std::string program_said(const char* name, const Command& program, const std::string& reason) {
  std::string res = std::string(name) + ": ";
  if (!program.is_available()) return res + "not installed";
  if (reason.empty()) return res + "failed";
  return res + (reason.back() == '.' ? reason.substr(0, reason.size() - 1) : reason);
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
  // --show-error: its reason, which --silent alone keeps back.
  curl.add("-f").add("--silent").add("--show-error").add("--compressed");
  curl.add("--proto").add(protocols).add("--proto-redir").add(protocols);
  // --globoff: brackets and braces of the URL are not curl patterns that
  // would fetch several documents.
  curl.add("-L").add("--max-redirs").add(max_redirections).add("--globoff");
  if (opt.ca_file) curl.add("--cacert").add_file(opt.ca_file);
  curl.add(url);
  Program_report report;
  Fetch_result result = fetch(curl, local.name(), opt.max_size, size, report);

  if (result == failed) {
    // wget follows no redirection for HTTPS-only documents: it cannot be held
    // to HTTPS once redirected.
    Command wget(wget_path());
    if (referer) wget.add(std::string("--referer=") + referer);
    if (timeout) wget.add("-T").add(seconds);
    // -nv: its errors only, and one line for a document fetched.
    wget.add("-nv").add("--no-cache");
    if (opt.is_https_only) wget.add("--https-only").add("--max-redirect=0");
    else wget.add(std::string("--max-redirect=") + max_redirections);
    if (opt.ca_file) wget.add(std::string("--ca-certificate=") + opt.ca_file);
    wget.add("-O").add("-").add(url);
    const std::string curl_said = program_said("curl", curl, report.reason(curl_reason));
    result = fetch(wget, local.name(), opt.max_size, size, report);
    if (result == failed)
      throw KelmIOException(message_failed, url, curl_said.c_str(),
                            program_said("wget", wget, report.reason(wget_reason)).c_str());
    if (result == fetched) {
      // Data that gunzip accepts is replaced by its decompressed form; other
      // data stays as fetched.
      Temporary_file plain(extension.c_str());
      // gzip itself, not Debian's gunzip script (which looks gzip up on PATH).
      Command gunzip(gzip_path());
      gunzip.add("-d").add("-c").add("--quiet").add_file(local.name());
      uint64 plain_size = 0;
      const Fetch_result decompressed = fetch(gunzip, plain.name(), opt.max_size, plain_size, report);
      // Data that is not gzip is refused with a status; a signal is a failure.
      if (decompressed == failed && report.is_killed())
        throw KelmIOException(message_failed, url, curl_said.c_str(),
                              program_said("gunzip", gunzip, report.reason()).c_str());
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
