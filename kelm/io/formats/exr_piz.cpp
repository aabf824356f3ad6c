// OpenEXR's PIZ chunks: the block's samples as 16-bit words, each channel's
// plane apart, mapped onto the dense range of the values present (a bitmap
// of them), taken through a two-dimensional Haar wavelet, then Huffman
// coded with one code for runs of the word before.
#include <algorithm>

#include "kelm/io/formats/exr_detail.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace exr_codec {
namespace detail {

namespace {

// Bits of a stream, the highest of each byte first; a read past the end
// gives zeros (the caller checks the count of bits it used).
struct Bits {
  const unsigned char* data;
  std::size_t size;  // bytes
  std::uint64_t at = 0;
  std::uint64_t peek(unsigned int n) const {  // n <= 57
    std::uint64_t w = 0;
    const std::size_t b = static_cast<std::size_t>(at >> 3);
    for (std::size_t k = 0; k < 8; ++k) w = w << 8 | (b + k < size ? data[b + k] : 0);
    return (w << (at & 7)) >> (64 - n);
  }
  std::uint64_t take(unsigned int n) {
    const std::uint64_t v = peek(n);
    at += n;
    return v;
  }
};

const unsigned int symbols = 65537;  // every 16-bit word, and the code of runs
const unsigned int longest = 58, fast_bits = 12;

// The canonical code: the codes of each length are consecutive, in the order
// of their symbols, those of longer lengths below those of shorter ones.
struct Code {
  std::uint64_t first[longest + 1] = {}, count[longest + 1] = {};
  std::vector<std::uint32_t> by_length[longest + 1];  // symbols of each length, in order
  // The symbol and length of each fast_bits-bit prefix that holds a whole
  // code (length 0: a longer code).
  std::vector<std::uint32_t> fast_symbol;
  std::vector<unsigned char> fast_length;
};

// The table of code lengths: 6 bits a symbol from first to last, 59 to 62
// for 2 to 5 symbols without a code, 63 and 8 bits for 6 to 261 of them.
bool read_lengths(Bits& bits, std::uint32_t first, std::uint32_t last, std::vector<unsigned char>& lengths) {
  lengths.assign(symbols, 0);
  for (std::uint64_t s = first; s <= last;) {
    if (bits.at + 6 > 8 * static_cast<std::uint64_t>(bits.size)) return false;
    const unsigned int l = static_cast<unsigned int>(bits.take(6));
    std::uint64_t zeros = 0;
    if (l == 63) {
      if (bits.at + 8 > 8 * static_cast<std::uint64_t>(bits.size)) return false;
      zeros = bits.take(8) + 6;
    } else if (l >= 59) {
      zeros = l - 59 + 2;
    }
    if (!zeros) {
      lengths[static_cast<std::size_t>(s++)] = static_cast<unsigned char>(l);
    } else {
      if (s + zeros > static_cast<std::uint64_t>(last) + 1) return false;
      s += zeros;
    }
  }
  return true;
}

bool build_code(const std::vector<unsigned char>& lengths, Code& code) {
  for (std::uint32_t s = 0; s < symbols; ++s)
    if (lengths[s]) {
      ++code.count[lengths[s]];
      code.by_length[lengths[s]].push_back(s);
    }
  std::uint64_t c = 0;
  for (unsigned int l = longest; l >= 1; --l) {
    code.first[l] = c;
    if (code.first[l] + code.count[l] > (1ULL << l)) return false;
    c = (c + code.count[l]) >> 1;
  }
  code.fast_symbol.assign(1u << fast_bits, 0);
  code.fast_length.assign(1u << fast_bits, 0);
  for (unsigned int l = 1; l <= fast_bits; ++l)
    for (std::uint64_t k = 0; k < code.count[l]; ++k) {
      const std::uint64_t from = (code.first[l] + k) << (fast_bits - l), to = from + (1ULL << (fast_bits - l));
      for (std::uint64_t p = from; p < to; ++p) {
        code.fast_symbol[static_cast<std::size_t>(p)] = code.by_length[l][static_cast<std::size_t>(k)];
        code.fast_length[static_cast<std::size_t>(p)] = static_cast<unsigned char>(l);
      }
    }
  return true;
}

// The next symbol and its length (0: no code matches).
unsigned int next_symbol(const Code& code, const Bits& bits, std::uint32_t& symbol) {
  const std::uint64_t prefix = bits.peek(fast_bits);
  if (code.fast_length[static_cast<std::size_t>(prefix)]) {
    symbol = code.fast_symbol[static_cast<std::size_t>(prefix)];
    return code.fast_length[static_cast<std::size_t>(prefix)];
  }
  Bits b = bits;
  std::uint64_t v = b.take(fast_bits);
  for (unsigned int l = fast_bits + 1; l <= longest; ++l) {
    v = v << 1 | b.take(1);
    if (v - code.first[l] < code.count[l]) {
      symbol = code.by_length[l][static_cast<std::size_t>(v - code.first[l])];
      return l;
    }
  }
  return 0;
}

// The Huffman data: the first and last symbol with a code, the table's
// and the data's length, the table, then count words in used bits. The
// last symbol codes a run: the word before, again as many times as the
// next 8 bits say.
bool huffman_decode(const unsigned char* in, std::size_t n, std::uint16_t* out, std::size_t count) {
  if (!n) return !count;
  if (n < 20) return false;
  const std::uint32_t first = get32(in), last = get32(in + 4), used = get32(in + 12);
  if (first > last || last >= symbols) return false;
  Bits bits = {in + 20, n - 20};
  std::vector<unsigned char> lengths;
  Code code;
  if (!read_lengths(bits, first, last, lengths) || !build_code(lengths, code)) return false;
  bits = {in + 20 + static_cast<std::size_t>((bits.at + 7) / 8), n - 20 - static_cast<std::size_t>((bits.at + 7) / 8)};
  if (used > 8 * static_cast<std::uint64_t>(bits.size)) return false;
  std::size_t o = 0;
  while (bits.at < used) {
    std::uint32_t symbol = 0;
    const unsigned int l = next_symbol(code, bits, symbol);
    if (!l || bits.at + l > used) return false;
    bits.at += l;
    if (symbol == last) {
      if (bits.at + 8 > used || !o) return false;
      const std::size_t run = static_cast<std::size_t>(bits.take(8));
      if (run > count - o) return false;
      std::fill(out + o, out + o + run, out[o - 1]);
      o += run;
    } else {
      if (o == count) return false;
      out[o++] = static_cast<std::uint16_t>(symbol);
    }
  }
  return o == count;
}

// One step of the wavelet undone: the mean and difference of two words
// back to the words, in 14 bits (the values of small ranges) or modulo
// 2^16.
void undo_14(std::uint16_t l, std::uint16_t h, std::uint16_t& a, std::uint16_t& b) {
  const int m = static_cast<std::int16_t>(l), d = static_cast<std::int16_t>(h);
  const int ai = m + (d & 1) + (d >> 1);
  a = static_cast<std::uint16_t>(ai);
  b = static_cast<std::uint16_t>(ai - d);
}
void undo_16(std::uint16_t l, std::uint16_t h, std::uint16_t& a, std::uint16_t& b) {
  const int m = l, d = h;
  const int bb = (m - (d >> 1)) & 0xFFFF;
  b = static_cast<std::uint16_t>(bb);
  a = static_cast<std::uint16_t>((d + bb - 0x8000) & 0xFFFF);
}

// The wavelet of nx x ny words at in, ox apart in a line and oy apart
// from one line to the next, undone from the coarsest level down.
template<void (*undo)(std::uint16_t, std::uint16_t, std::uint16_t&, std::uint16_t&)>
void undo_wavelet(std::uint16_t* in, std::size_t nx, std::size_t ox, std::size_t ny, std::size_t oy) {
  const std::size_t n = nx < ny ? nx : ny;
  std::size_t p = 1;
  while (p <= n) p <<= 1;
  std::size_t p2 = p >> 1;
  for (p = p2 >> 1; p >= 1; p2 = p, p >>= 1) {
    std::size_t y = 0;
    std::uint16_t i00, i01, i10, i11;
    for (; y + p2 <= ny; y += p2) {
      std::size_t x = 0;
      for (; x + p2 <= nx; x += p2) {
        std::uint16_t* const p00 = in + y * oy + x * ox;
        std::uint16_t *const p01 = p00 + p * ox, *const p10 = p00 + p * oy, *const p11 = p10 + p * ox;
        undo(*p00, *p10, i00, i10);
        undo(*p01, *p11, i01, i11);
        undo(i00, i01, *p00, *p01);
        undo(i10, i11, *p10, *p11);
      }
      if (nx & p) {
        std::uint16_t* const p00 = in + y * oy + x * ox;
        undo(*p00, p00[p * oy], i00, p00[p * oy]);
        *p00 = i00;
      }
    }
    if (ny & p)
      for (std::size_t x = 0; x + p2 <= nx; x += p2) {
        std::uint16_t* const p00 = in + y * oy + x * ox;
        undo(*p00, p00[p * ox], i00, p00[p * ox]);
        *p00 = i00;
      }
  }
}

// The bitmap of the words present (bytes from the first to the last that
// are not zero; word 0 is always present), and the map from their ranks
// back to the words; the largest rank.
bool read_bitmap(const unsigned char* in, std::size_t length, std::size_t& at, std::vector<std::uint16_t>& words,
                 std::uint16_t& largest) {
  if (length < 4) return false;
  const std::uint16_t low = get16(in), high = get16(in + 2);
  at = 4;
  if (high >= 8192) return false;
  unsigned char bitmap[8192] = {};
  if (low <= high) {
    const std::size_t k = static_cast<std::size_t>(high - low) + 1;
    if (k > length - at) return false;
    std::memcpy(bitmap + low, in + at, k);
    at += k;
  }
  words.assign(65536, 0);
  std::size_t k = 0;
  for (std::uint32_t v = 0; v < 65536; ++v)
    if (!v || (bitmap[v >> 3] & (1 << (v & 7)))) words[k++] = static_cast<std::uint16_t>(v);
  largest = static_cast<std::uint16_t>(k - 1);
  return true;
}

}  // namespace

bool unpack_piz(const Header& header, const Block& block, const unsigned char* in, std::size_t length,
                unsigned char* out, Scratch& scratch) {
  const std::size_t nx = block.width, ny = block.height, total = static_cast<std::size_t>(raw_size(header, block) / 2);
  std::vector<std::uint16_t> ranks;
  std::uint16_t largest = 0;
  std::size_t at = 0;
  if (!read_bitmap(in, length, at, ranks, largest) || length - at < 4) return false;
  const std::uint32_t coded = get32(in + at);
  at += 4;
  if (coded > length - at) return false;
  scratch.words.resize(total);
  std::uint16_t* const words = scratch.words.data();
  if (!huffman_decode(in + at, coded, words, total)) return false;
  // Each channel's plane: nx x ny samples of one or two words.
  std::size_t plane = 0;
  for (const Channel& c : header.channels) {
    const std::size_t size = c.bytes() / 2;
    for (std::size_t j = 0; j < size; ++j)
      if (largest < (1 << 14)) undo_wavelet<undo_14>(words + plane + j, nx, size, ny, nx * size);
      else undo_wavelet<undo_16>(words + plane + j, nx, size, ny, nx * size);
    plane += nx * ny * size;
  }
  for (std::size_t i = 0; i < total; ++i) words[i] = ranks[words[i]];
  // Back to lines of the channels one after another.
  for (std::size_t y = 0; y < ny; ++y) {
    plane = 0;
    for (const Channel& c : header.channels) {
      const std::size_t line = nx * (c.bytes() / 2);
      std::memcpy(out, words + plane + y * line, 2 * line);
      out += 2 * line;
      plane += line * ny;
    }
  }
  return true;
}

}  // namespace detail
}  // namespace exr_codec
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
