// Test helpers for the native list format, serialized buffers and raw files:
// a private folder, whole-file reads and writes, streams over given bytes
// (seekable, or a pipe that cannot seek), and zlib inflation done here.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "kelm/core/list.h"

namespace kelm_test {

class Scratch {
 public:
  Scratch() {
    char tmpl[] = "/tmp/kelm_native_XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
  }
  ~Scratch() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string file(const char* name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("open " + path);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline std::string read_bytes(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  std::string res;
  int c;
  while ((c = std::fgetc(f)) != EOF) res += static_cast<char>(c);
  std::fclose(f);
  return res;
}

// A temporary stream holding bytes, positioned at its start.
inline std::FILE* stream_of(const std::string& bytes) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

// The read end of a pipe that holds bytes (at most 64 Kio) and then ends: a
// stream that can neither seek nor tell its length.
inline std::FILE* pipe_of(const std::string& bytes) {
  int fd[2];
  if (pipe(fd)) throw std::runtime_error("pipe");
  if (write(fd[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("pipe write");
  close(fd[1]);
  return fdopen(fd[0], "rb");
}

// A pipe fed by a thread with any number of bytes: the reader sees a stream
// that can neither seek nor tell its length.
class Pipe_feed {
 public:
  explicit Pipe_feed(std::string bytes) : bytes_(std::move(bytes)) {
    signal(SIGPIPE, SIG_IGN);  // a reader that stops early ends the feed
    int fd[2];
    if (pipe(fd)) throw std::runtime_error("pipe");
    const int out = fd[1];
    writer_ = std::thread([this, out] {
      std::size_t done = 0;
      while (done < bytes_.size()) {
        const ssize_t n = write(out, bytes_.data() + done, bytes_.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      close(out);
    });
    file_ = fdopen(fd[0], "rb");
  }
  ~Pipe_feed() {
    std::fclose(file_);
    writer_.join();
  }
  std::FILE* file() const { return file_; }

 private:
  std::string bytes_;
  std::thread writer_;
  std::FILE* file_;
};

// The bytes a list writes to a stream.
template<typename T> std::string saved_bytes(const kelm_library::KelmList<T>& list, bool is_compressed) {
  std::FILE* t = std::tmpfile();
  list.save_kelm(t, nullptr, is_compressed);
  const long n = std::ftell(t);
  std::rewind(t);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  if (n && std::fread(&bytes[0], 1, bytes.size(), t) != bytes.size()) bytes = "<short>";
  std::fclose(t);
  return bytes;
}

// Number of open file descriptors of the process.
inline unsigned int open_descriptors() {
  unsigned int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// zlib inflation of a stream whose inflated length is known.
inline std::string inflate(const std::string& stream, std::size_t length) {
  std::string res(length, '\0');
  uLongf len = length;
  if (uncompress(reinterpret_cast<Bytef*>(&res[0]), &len, reinterpret_cast<const Bytef*>(stream.data()),
                 stream.size()) != Z_OK || len != length)
    return "<inflate failed>";
  return res;
}

inline std::string deflate(const std::string& bytes) {
  uLongf len = compressBound(bytes.size());
  std::string res(len, '\0');
  compress(reinterpret_cast<Bytef*>(&res[0]), &len, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
  res.resize(len);
  return res;
}

// The bytes of n values in memory.
template<typename T> std::string bytes_of(const T* values, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(values), n * sizeof(T));
}

inline std::string bytes_of(const kelm_library::Kelm<unsigned char>& img) {
  return std::string(reinterpret_cast<const char*>(img.data), static_cast<std::size_t>(img.size()));
}

}  // namespace kelm_test
