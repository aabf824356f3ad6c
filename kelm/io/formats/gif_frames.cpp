// The outside converters for GIF files: frames joined into an animation by
// ImageMagick, a file split into PNG frames of a private folder, and the
// frames counted from the file's blocks.
#include "kelm/io/formats/gif_frames.h"

#include <cstring>
#include <memory>

#include "kelm/core/byte_order.h"
#include "kelm/core/exception.h"
#include "kelm/io/external.h"
#include "kelm/io/formats/other_converters.h"

namespace kelm_library {
namespace kelm {
namespace external {

bool make_animation(const std::vector<std::string>& frames, unsigned int delay, unsigned int loops, bool has_alpha,
                    const char* target, std::string& reason) {
  const Temporary_file output(safe_suffix(target).c_str());
  Command command = converter(false);
  command.add("-delay").add(std::to_string(delay)).add("-loop").add(std::to_string(loops));
  // Each frame's area cleared before the next: what a frame leaves
  // transparent does not show the frame before it.
  if (has_alpha) command.add("-dispose").add("Background");
  for (const std::string& frame : frames) command.add(frame);
  command.add_file(output.name());
  const bool has_run = command.run(nullptr, &reason) == 0;
  reason = with_name(reason, output.name(), target);
  return has_run && has_output(output.name()) && has_format_of(output.name(), target) &&
         publish_result(output.name(), target);
}

bool split_gif(const char* filename, bool is_graphicsmagick, const char* base, std::string& reason) {
  reason.clear();
  std::unique_ptr<Staged_input> input;
  try {
    Quiet_scope quiet;
    input.reset(new Staged_input(filename, ".gif"));
  } catch (const KelmIOException&) {
    return false;
  }
  // GraphicsMagick writes one file per frame only when asked (+adjoin) and
  // given the place of the number.
  // Frames whole (-coalesce), not the patches of their differences that an
  // optimized GIF stores.
  Command command = converter(is_graphicsmagick);
  command.add(std::string("gif:") + input->name()).add("-coalesce");
  if (is_graphicsmagick) command.add("+adjoin").add(std::string("png:") + base + ".png.%d");
  else command.add(std::string("png:") + base + ".png");
  const bool has_run = command.run(nullptr, &reason) == 0;
  // The frames by their own names.
  reason = with_name(with_name(reason, input->name(), filename), std::string(base, last_component(base)), "");
  return has_run;
}

namespace {

uint64 saturated_sum(uint64 a, uint64 b) { return a > ~uint64(0) - b ? ~uint64(0) : a + b; }
uint64 saturated_product(uint64 a, uint64 b) { return b && a > ~uint64(0) / b ? ~uint64(0) : a * b; }

}  // namespace

Gif_frames gif_frames(const char* filename) {
  Gif_frames res;
  File_closer in{std::fopen(filename, "rb")};
  if (!in.f) return res;
  std::FILE* const f = in.f;
  unsigned char head[13];
  if (std::fread(head, 1, 13, f) != 13 || std::memcmp(head, "GIF", 3)) return res;
  res.width = byte_order::le16(head + 6);
  res.height = byte_order::le16(head + 8);
  const auto skip = [&](long n) { return !fseeko(f, n, SEEK_CUR); };
  const auto skip_table = [&](unsigned int packed) { return !(packed & 0x80) || skip(3L << ((packed & 7) + 1)); };
  // Data sub-blocks: a size byte, that many bytes, up to a size of 0.
  const auto skip_blocks = [&]() {
    for (;;) {
      const int n = std::fgetc(f);
      if (n <= 0) return n == 0;
      if (!skip(n)) return false;
    }
  };
  if (!skip_table(head[10])) return res;
  const uint64 canvas = uint64(res.width) * res.height, record = 32768;
  uint64 converter = 0;
  for (bool is_more = true; is_more;) {
    switch (std::fgetc(f)) {
      case 0x21:  // an extension: its label, then its sub-blocks
        is_more = std::fgetc(f) != EOF && skip_blocks();
        break;
      case 0x2C: {  // a frame: position, size, flags, its table, its data
        unsigned char d[9];
        if (std::fread(d, 1, 9, f) != 9) {
          is_more = false;
          break;
        }
        const uint64 own = uint64(byte_order::le16(d + 4)) * byte_order::le16(d + 6);
        ++res.count;
        converter = saturated_sum(converter, saturated_sum(8 * (own + canvas), 2 * record));
        is_more = skip_table(d[8]) && std::fgetc(f) != EOF && skip_blocks();
        break;
      }
      default:  // the trailer, or damage: the converter is the judge
        is_more = false;
    }
  }
  const uint64 library = saturated_product(res.count, saturated_product(canvas, 4 * sizeof(float)));
  res.memory = converter > library ? converter : library;
  return res;
}

}  // namespace external
}  // namespace kelm
}  // namespace kelm_library
