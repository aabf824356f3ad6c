// libFuzzer target for the raw YUV reader: the first six bytes choose the
// frame size (1 to 16 by 1 to 16), the chroma subsampling and the frame
// range, the rest is the video, read from a seekable stream and from one
// that cannot seek; every outcome is a list of frames or a library
// exception.
#include "fuzz/reader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelm_library;
  if (size < 6) return 0;
  kelm::Exception_mode_scope quiet(0);
  static const unsigned int chromas[] = {420, 422, 444, 411};
  const unsigned int w = 1 + data[0] % 16, h = 1 + data[1] % 16, chroma = chromas[data[2] % 4];
  const unsigned int first = data[3] % 8, last = data[4] == 255 ? ~0U : data[4] % 16, step = data[5] % 4;
  const bool to_rgb = data[2] & 4;
  void* const bytes = const_cast<std::uint8_t*>(data + 6);
  const auto read = [&](std::FILE* f) {
    try {
      KelmList<float> frames;
      frames.load_yuv(f, nullptr, w, h, chroma, first, last, step, to_rgb);
      for (const Kelm<float>& img : frames) fuzz_input::sink = fuzz_input::checksum(img);
    } catch (const KelmException&) {
    }
  };
  if (std::FILE* f = fmemopen(bytes, size - 6, "rb")) {
    read(f);
    std::fclose(f);
  }
  fuzz_input::Cursor cursor = {data + 6, size - 6, 0};
  cookie_io_functions_t io = {fuzz_input::cursor_read, nullptr, nullptr, nullptr};
  if (std::FILE* f = fopencookie(&cursor, "rb", io)) {
    read(f);
    std::fclose(f);
  }
  return 0;
}
