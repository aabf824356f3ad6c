// Fourier transform commands fft and ifft: the selected images taken by
// pairs (real, imaginary), a lone last image getting a zero imaginary part,
// transformed along all axes or along the given ones, in place or appended.
#include <cstdio>
#include <string>

#include "kelm/core/mutex.h"
#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

// One piece of the message line, written straight after it.
void print_pair(Command& c, unsigned int real, int imaginary, bool is_last) {
  if (!c.are_messages_on()) return;
  char piece[64];
  if (imaginary < 0)
    kelm::locked_snprintf(piece, sizeof(piece), " ([%u],0)%c", real, is_last ? '.' : ',');
  else
    kelm::locked_snprintf(piece, sizeof(piece), " ([%u],[%u])%c", real, static_cast<unsigned int>(imaginary),
                          is_last ? '.' : ',');
  kelm::Mutex_lock guard(29);
  std::fputs(piece, kelm::output());
  std::fflush(kelm::output());
}

// Exchanges the contents of the images of a pair with the work list for the
// transform; the destructor exchanges them back, also when it fails.
struct Exchange {
  Image& a;
  Image& b;
  Exchange(Image& img, Image& entry) : a(img), b(entry) { a.swap(b); }
  ~Exchange() { a.swap(b); }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;
};

void fourier_command(Command& c) {
  const bool is_inverse = c.name == "ifft";
  std::string axes;
  char buffer[256] = {};
  if (scan(c.argument(), "%255[xyz]", buffer)) {
    axes = buffer;
    c.consume();
  }
  const unsigned int n = c.selected_count();
  const char* const pairs = !n ? " ()." : n <= 2 ? "" : "s";
  if (!axes.empty())
    c.print("Compute %sfourier transform of image%s along the '%s'-ax%cs with complex pair%s",
            is_inverse ? "inverse " : "", c.label(), c.shown(axes.c_str()), axes.size() > 1 ? 'e' : 'i', pairs);
  else
    c.print("Compute %sfourier transform of image%s with complex pair%s", is_inverse ? "inverse " : "", c.label(),
            pairs);
  Images work(2);
  // Each call checks its own axis before changing any value. With several
  // axes, an axis whose size the transform refuses is run first, so that
  // its error leaves the pair as it was instead of half transformed.
  const auto transform = [&] {
    if (axes.empty()) {
      work.FFT(is_inverse);
      return;
    }
    const Image& real = work[0];
    for (const char axis : axes) {
      const unsigned int size = axis == 'x' ? real.width : axis == 'y' ? real.height : real.depth;
      if (size & (size - 1)) work.FFT(axis, is_inverse);
    }
    for (const char axis : axes) work.FFT(axis, is_inverse);
  };
  for (unsigned int l = 0; l < n; l += 2) {
    const unsigned int real = c.selection[l];
    const bool is_pair = l + 1 < n;
    const Text name = c.image_names[real].get_mark_copy();
    print_pair(c, real, is_pair ? static_cast<int>(c.selection[l + 1]) : -1, l + 2 >= n);
    if (is_pair) {
      const unsigned int imaginary = c.selection[l + 1];
      if (c.is_get) {
        work[0] = c.images[real];
        work[1] = c.images[imaginary];
        transform();
        c.append_image(work[0], name);
        c.append_image(work[1], name);
      } else {
        const Exchange real_part(c.images[real], work[0]), imaginary_part(c.images[imaginary], work[1]);
        transform();
      }
    } else {
      const Image& img = c.images[real];
      work[1] = Image(img.width, img.height, img.depth, img.spectrum, 0.0f);
      if (c.is_get) {
        work[0] = img;
        transform();
        c.append_image(work[0], name);
        c.append_image(work[1], name);
      } else {
        {
          const Exchange real_part(c.images[real], work[0]);
          transform();
        }
        const unsigned int position = real + 1;
        c.images.insert(Image(), position);
        work[1].move_to(c.images[position]);
        c.image_names.insert(name, position);
      }
    }
  }
}

}  // namespace

Command_family fourier_commands() {
  static const Command_entry table[] = {{"fft", &fourier_command, 0}, {"ifft", &fourier_command, 0}};
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
