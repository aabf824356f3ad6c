// libFuzzer target for the native list file readers: any bytes either read
// as a list or fail with the library's exception; never a crash, a read past
// the data, uninitialised values or an allocation the bytes cannot back.
// Each input is read by the full reader from a seekable memory stream and
// from a stream that can neither seek nor tell its length, and by the
// partial reader with a range and a box taken from the input's last bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kelm/core/list.h"

using namespace kelm_library;

namespace {

template<typename T> unsigned int checksum(const KelmList<T>& list) {
  unsigned int sum = 0;
  for (unsigned int l = 0; l < list.width; ++l)
    for (std::uint64_t k = 0; k < list[l].size(); ++k) {
      unsigned char b[sizeof(T)];
      std::memcpy(b, list[l].data + k, sizeof(T));
      for (unsigned char c : b) sum = sum * 31 + c;
    }
  return sum;
}

volatile unsigned int sink;

// A read-only stream over a buffer without a seek function.
struct Cursor {
  const std::uint8_t* data;
  std::size_t size, pos;
};

ssize_t cursor_read(void* cookie, char* buf, std::size_t n) {
  Cursor* c = static_cast<Cursor*>(cookie);
  const std::size_t k = n < c->size - c->pos ? n : c->size - c->pos;
  std::memcpy(buf, c->data + c->pos, k);
  c->pos += k;
  return static_cast<ssize_t>(k);
}

template<typename T> void read_full(std::FILE* f) {
  if (!f) return;
  try {
    KelmList<T> list;
    list.load_kelm(f, nullptr);
    sink = checksum(list);
  } catch (const KelmException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!size) return 0;
  kelm::Exception_mode_scope quiet(0);
  void* const bytes = const_cast<std::uint8_t*>(data);
  if (std::FILE* f = fmemopen(bytes, size, "rb")) {
    read_full<float>(f);
    std::rewind(f);
    read_full<unsigned char>(f);
    std::fclose(f);
  }
  Cursor cursor = { data, size, 0 };
  cookie_io_functions_t io = { cursor_read, nullptr, nullptr, nullptr };
  if (std::FILE* f = fopencookie(&cursor, "rb", io)) {
    read_full<char>(f);
    std::fclose(f);
  }
  // Range and box from the last bytes: small indices, or ~0U.
  unsigned int a[10];
  for (unsigned int k = 0; k < 10; ++k) {
    const std::uint8_t v = size > k ? data[size - 1 - k] : 0;
    a[k] = v >= 0xF0 ? ~0U : v & 7;
  }
  if (std::FILE* f = fmemopen(bytes, size, "rb")) {
    try {
      KelmList<float> list;
      list.load_kelm(f, nullptr, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
      sink = checksum(list);
    } catch (const KelmException&) {
    }
    std::fclose(f);
  }
  return 0;
}
