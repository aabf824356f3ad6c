// The stream helpers of the file formats: the remaining length, reading into
// a growing buffer, and the text scanner.
#include "kelm/io/formats/format_detail.h"

#include <locale.h>
#include <stdlib.h>

#include "kelm/core/files.h"
#include "kelm/io/native_detail.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace detail {

namespace {

// Look-ahead kept in front of the scanner's position: a number of the text
// formats is never longer.
const std::size_t look_ahead = 4096;
const std::size_t block = 1 << 16;

locale_t c_locale() {
  static const locale_t loc = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

std::int64_t remaining_bytes(std::FILE* file) { return native_detail::remaining_bytes(file); }

uint64 read_growing(std::FILE* file, uint64 n, std::vector<unsigned char>& bytes) {
  bytes.clear();
  uint64 done = 0;
  while (done < n) {
    const uint64 len = n - done < block ? n - done : block;
    bytes.resize(static_cast<std::size_t>(done + len));
    const std::size_t got = std::fread(bytes.data() + done, 1, static_cast<std::size_t>(len), file);
    done += got;
    if (got < len) break;
  }
  bytes.resize(static_cast<std::size_t>(done));
  return done;
}

Text_scanner::Text_scanner(std::FILE* file) : file_(file), buffer_(block + look_ahead + 1), pos_(0), end_(0),
                                              is_eof_(false) {
  buffer_[0] = 0;
}

void Text_scanner::fill() {
  if (is_eof_) return;
  if (pos_) {
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  while (!is_eof_ && end_ < buffer_.size() - 1) {
    const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - 1 - end_, file_);
    end_ += got;
    if (!got) is_eof_ = true;
  }
  buffer_[end_] = 0;
}

int Text_scanner::peek() {
  if (pos_ >= end_) fill();
  return pos_ < end_ ? static_cast<unsigned char>(buffer_[pos_]) : -1;
}

bool Text_scanner::read_number(double& value) {
  if (end_ - pos_ < look_ahead) fill();
  const char* const start = buffer_.data() + pos_;
  char* stop = nullptr;
  const double v = strtod_l(start, &stop, c_locale());
  // strtod skips white space before it finds no number: that is consumed.
  if (stop == start) {
    while (pos_ < end_ && (buffer_[pos_] == ' ' || (buffer_[pos_] >= '\t' && buffer_[pos_] <= '\r'))) {
      ++pos_;
      if (pos_ == end_) fill();
    }
    return false;
  }
  pos_ += static_cast<std::size_t>(stop - start);
  value = v;
  return true;
}

}  // namespace detail
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
