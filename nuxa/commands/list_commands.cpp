// Image-list commands: keep, remove, move, reverse, name and shared. They
// reorder, filter, rename and view the images without computing values,
// always changing the image list and the name list in step.
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kelm/core/mutex.h"
#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"
#include "nuxa/commands/texts.h"
#include "nuxa/commands/views.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

// Exchanges the header fields and the array pointer of the two lists, so no image or text is
// copied and the cost does not depend on their lengths. Each list object then owns and releases
// the array that the other one held.
template<typename T> void swap_lists(kelm_library::KelmList<T>& a, kelm_library::KelmList<T>& b) {
  std::swap(a.width, b.width);
  std::swap(a.allocated_width, b.allocated_width);
  std::swap(a.data, b.data);
}

// " (%u image%s left).", continuing the line of the command's message.
void print_images_left(Command& c) {
  if (!c.are_messages_on()) return;
  // The lock spans both the print and the flush, so other threads that take the same mutex cannot
  // write into the middle of the line.
  kelm::Mutex_lock lock(kelm::mutex_console);
  std::fprintf(kelm::output(), " (%u image%s left).", c.images.width, c.images.width == 1 ? "" : "s");
  std::fflush(kelm::output());
}

// Without '+', the selected images are swapped out into a new list that then replaces the run's
// list. With '+', the old list stays whole and copies of the selected images go to its end: from
// a, b, c, keeping 0 and 2 gives a, c, while the '+' form gives a, b, c, a, c.
void keep(Command& c) {
  c.print("Keep image%s", c.label());
  const unsigned int n = c.selected_count();
  Images kept(n);
  Texts kept_names(n);
  if (c.is_get) {
    for (unsigned int l = 0; l < n; ++l) {
      const unsigned int ind = c.selection[l];
      // A copy with its own pixels is made first and its buffer is then handed to the slot, so the
      // original in the list stays untouched.
      Image(c.images[ind], false).move_to(kept[l]);
      kept_names[l] = c.image_names[ind].get_mark_copy();
    }
    // The insert position is the current width, that is, the end of the list. Names go to the same
    // place, so that index i still means the same image in both lists.
    kept.move_to(c.images, c.images.width);
    kept_names.move_to(c.image_names, c.image_names.width);
  } else {
    for (unsigned int l = 0; l < n; ++l) {
      const unsigned int ind = c.selection[l];
      // The swap takes the buffer without copying pixels and leaves an empty image behind. The
      // selection must therefore hold an index once: a second visit would pick up that empty
      // image.
      kept[l].swap(c.images[ind]);
      kept_names[l].swap(c.image_names[ind]);
    }
    // The run's lists take the kept images; the rest goes with the old ones.
    swap_lists(kept, c.images);
    // From here the old lists belong to the locals, so the images that were not kept are destroyed
    // when the function returns.
    swap_lists(kept_names, c.image_names);
  }
  print_images_left(c);
}

// The '+' form has to end with the old list followed by what remains after the removal. It copies
// everything first, removes from the live list, then puts the copy back at the front: a, b, c with
// image 1 selected becomes a, b, c, a, c.
void remove(Command& c) {
  c.print("Remove image%s", c.label());
  Images all;
  Texts all_names;
  if (c.is_get) {
    all.assign(c.images, false);
    all_names.assign(c.image_names, false);
  }
  // The bounds are inclusive positions in the selection. For an empty selection both are 0,
  // because 0 - 1 in unsigned arithmetic would wrap to the largest value.
  c.remove_selected(0, c.selected_count() ? c.selected_count() - 1 : 0);
  if (c.is_get) {
    all.move_to(c.images, 0);
    all_names.move_to(c.image_names, 0);
  }
  print_images_left(c);
}

// The emptied slots of `move`: no buffer and the shared flag set, which no
// other image of a list has.
void mark_placeholder(Image& slot) {
  slot.assign();
  // The flag is set after the slot is emptied. It tells the slot from an ordinary empty image,
  // which must survive the sweep at the end of move.
  slot.is_shared = true;
}
bool is_placeholder(const Image& slot) { return slot.is_shared && !slot.data; }

// Selected images are lifted out and their slots marked, then inserted at the target, and the
// marked slots are swept last. Since nothing is deleted earlier, the selection and the target both
// refer to the numbering before the command. Moving image 0 of a, b, c, d to position 2 goes
// through _, b, c, d and _, b, a, c, d to b, a, c, d.
void move(Command& c) {
  const char* const arg = c.argument();
  float value = 0;
  char sign = 0;
  const unsigned int n = c.images.width;
  // A plain number is a position, and a number with '%' is a share of the list length: 50% of 4
  // images gives position 2.
  if (!scan(arg, "%f", &value)) {
    if (scan(arg, "%f%c", &value, &sign) && sign == '%')
      value = value * static_cast<float>(n) / 100;
    else
      c.invalid_argument("move");
  }
  const int written = rounded(value);
  // A negative position counts from the end, so -1 with 5 images gives 4. The sum is done in 64
  // bits because adding a negative int to the unsigned n would wrap instead of going below zero.
  const long long position = written < 0 ? static_cast<long long>(written) + n : written;
  if (position < 0 || position > n)
    c.error("Command 'move': Invalid position '%d' (not in range -%u...%u).", written, n, n - 1);
  const unsigned int at = static_cast<unsigned int>(position);
  c.consume();
  c.print("Move image%s to position %d.", c.label(), static_cast<int>(at));

  Images former;
  Texts former_names;
  if (c.is_get) {
    // For '+', the old list is saved before any slot is emptied. The shared flag is passed along,
    // so a view is saved as a view on the same pixels and any other image as a copy.
    former.assign(n);
    for (unsigned int l = 0; l < n; ++l) {
      const Image& img = c.images[l];
      former[l].assign(img.data, img.width, img.height, img.depth, img.spectrum, img.is_shared);
    }
    former_names.assign(c.image_names, false);
  }
  const unsigned int count = c.selected_count();
  Images moved(count);
  Texts moved_names(count);
  for (unsigned int l = 0; l < count; ++l) {
    const unsigned int ind = c.selection[l];
    Image& slot = c.images[ind];
    // With '+', a view is copied into a buffer of its own instead of being moved. In the other
    // cases the swap hands the buffer over without copying.
    if (c.is_get && slot.is_shared)
      moved[l].assign(slot.data, slot.width, slot.height, slot.depth, slot.spectrum);
    else
      moved[l].swap(slot);
    // The slot stays in the list for now, so the indices still to be read from the selection
    // remain valid.
    mark_placeholder(slot);
    moved_names[l].swap(c.image_names[ind]);
  }
  for (unsigned int l = 0; l < count; ++l) {
    // An empty image is inserted and then swapped with the moved one, which avoids copying pixels.
    // The offset l keeps the moved images in selection order.
    c.images.insert(Image(), at + l);
    moved[l].swap(c.images[at + l]);
    c.image_names.insert(Text(), at + l);
    moved_names[l].swap(c.image_names[at + l]);
  }
  // The index advances only when nothing was removed, because a removal shifts the next image into
  // position l.
  for (unsigned int l = 0; l < c.images.width;) {
    if (is_placeholder(c.images[l])) {
      c.images.remove(l);
      c.image_names.remove(l);
    } else {
      ++l;
    }
  }
  // For '+', the list now holds the reordered result. Views left in it get their own pixels, so
  // that changing the result does not change the originals, and the saved list is then inserted in
  // front.
  if (c.is_get) {
    for (unsigned int l = 0; l < c.images.width; ++l) {
      Image& img = c.images[l];
      if (img.is_shared) {
        Image own(img, false);
        img.swap(own);
      }
    }
    for (unsigned int l = 0; l < former.width; ++l) {
      c.images.insert(Image(), l);
      former[l].swap(c.images[l]);
    }
    c.image_names.insert(former_names, 0);
  }
}

// Without '+', images are swapped pairwise from both ends of the selection, so unselected images
// keep their places and the middle one of an odd count stays. Selecting 0, 2 and 5 exchanges 0
// with 5. With '+', copies are appended from the last selected to the first.
void reverse(Command& c) {
  c.print("Reverse positions of image%s.", c.label());
  const unsigned int n = c.selected_count();
  if (c.is_get) {
    for (unsigned int l = n; l > 0; --l) {
      const unsigned int ind = c.selection[l - 1];
      Image copy(c.images[ind], false);
      c.append_image(copy, c.image_names[ind]);
    }
    return;
  }
  for (unsigned int l = 0; l < n / 2; ++l) {
    const unsigned int a = c.selection[l], b = c.selection[n - 1 - l];
    c.images[a].swap(c.images[b]);
    c.image_names[a].swap(c.image_names[b]);
  }
}

void name(Command& c) {
  const char* const arg = c.argument(true);
  Texts names;
  // The argument is split at commas only when at least two images are selected, so a single image
  // can have a name that contains commas.
  if (c.selected_count() >= 2)
    names = split_text(arg, ',');
  else
    names.insert(Text(arg, static_cast<unsigned int>(std::strlen(arg)) + 1, 1, 1, 1, false));
  // Decoding comes after the split, so a character produced by an escape code cannot act as a
  // separator.
  for (unsigned int l = 0; l < names.width; ++l) nuxa::decode_escape_codes(names[l].data);
  if (c.are_messages_on())
    c.print("Set name%s of image%s to '%s'.", c.selected_count() > 1 ? "s" : "", c.label(), c.shown(arg));
  // Names are reused in turn when there are fewer of them than images: three images named with a,b
  // become a, b, a.
  for (unsigned int l = 0; l < c.selected_count(); ++l) c.image_names[c.selection[l]] = names[l % names.width];
  c.consume();
}

//--- shared ----------------------------------------------------------------------------

struct Subset_field {
  float value;
  bool is_percent;
};

// One to five fields of 0-9 . e E % + (at most 255 characters each), each a
// number alone or a number followed by '%'.
bool read_subset(const char* text, std::vector<Subset_field>& fields) {
  fields.clear();
  const char* p = text;
  for (;;) {
    const char* const comma = std::strchr(p, ',');
    const std::string field = comma ? std::string(p, static_cast<std::size_t>(comma - p)) : std::string(p);
    // An empty field is refused, which covers an empty text, a doubled comma and a trailing comma.
    // The minus sign is not in the set, so negative numbers are refused too.
    if (field.empty() || field.size() > 255 || field.find_first_not_of("0123456789.eE%+") != std::string::npos)
      return false;
    Subset_field f = {0, false};
    char sign = 0;
    if (!scan(field.c_str(), "%f", &f.value)) {
      if (!scan(field.c_str(), "%f%c", &f.value, &sign) || sign != '%') return false;
      f.is_percent = true;
    }
    fields.push_back(f);
    // Checked after the push, so a sixth field makes the whole text invalid.
    if (fields.size() > 5) return false;
    if (!comma) break;
    p = comma + 1;
  }
  return true;
}

unsigned int axis_size(const Image& img, char axis) {
  switch (axis) {
    case 'x': return img.width;
    case 'y': return img.height;
    case 'z': return img.depth;
    default: return img.spectrum;
  }
}

unsigned int subset_index(const Image& img, const Subset_field& f, char axis) {
  // A percentage is resolved against this image's own size along the axis, so the same argument
  // can give different indices for images of different sizes.
  const double v = f.is_percent ? coordinate_of_percent(axis_size(img, axis), f.value) : f.value;
  return rounded_unsigned(v);
}

// The number of fields decides what is viewed. One or two fields give a channel or a channel
// range; three, four and five give a range of slices, rows or points, followed by one fixed index
// for each remaining axis, the channel last. An argument that does not parse as a subset means the
// whole image.
void shared(Command& c) {
  std::vector<Subset_field> f;
  const bool has_subset = read_subset(c.argument(), f);
  const unsigned int nf = has_subset ? static_cast<unsigned int>(f.size()) : 0;
  const char* const s = c.selected_count() > 1 ? "s" : "";
  auto p = [&](unsigned int k) { return f[k].is_percent ? "%" : ""; };
  auto g = [&](unsigned int k) { return static_cast<double>(f[k].value); };
  switch (nf) {
    case 5:
      c.print("Insert shared buffer%s from points (%g%s->%g%s,%g%s,%g%s,%g%s) of image%s.", s, g(0), p(0), g(1), p(1),
              g(2), p(2), g(3), p(3), g(4), p(4), c.label());
      break;
    case 4:
      c.print("Insert shared buffer%s from lines (%g%s->%g%s,%g%s,%g%s) of image%s.", s, g(0), p(0), g(1), p(1), g(2),
              p(2), g(3), p(3), c.label());
      break;
    case 3:
      c.print("Insert shared buffer%s from planes (%g%s->%g%s,%g%s) of image%s.", s, g(0), p(0), g(1), p(1), g(2), p(2),
              c.label());
      break;
    case 2:
      c.print("Insert shared buffer%s from channels (%g%s->%g%s) of image%s.", s, g(0), p(0), g(1), p(1), c.label());
      break;
    case 1: c.print("Insert shared buffer%s from channel %g%s of image%s.", s, g(0), p(0), c.label()); break;
    default: c.print("Insert shared buffer%s from image%s.", s, c.label());
  }
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    const unsigned int ind = c.selection[l];
    // The reference is fetched again in each pass, because the insertion below can move the list's
    // array.
    Image& img = c.images[ind];
    const auto make_view = [&]() -> Image {
      switch (nf) {
        case 5:
          return img.get_shared_points(subset_index(img, f[0], 'x'), subset_index(img, f[1], 'x'),
                                       subset_index(img, f[2], 'y'), subset_index(img, f[3], 'z'),
                                       subset_index(img, f[4], 'c'));
        case 4:
          return img.get_shared_rows(subset_index(img, f[0], 'y'), subset_index(img, f[1], 'y'),
                                     subset_index(img, f[2], 'z'), subset_index(img, f[3], 'c'));
        case 3:
          return img.get_shared_slices(subset_index(img, f[0], 'z'), subset_index(img, f[1], 'z'),
                                       subset_index(img, f[2], 'c'));
        case 2: return img.get_shared_channels(subset_index(img, f[0], 'c'), subset_index(img, f[1], 'c'));
        case 1: {
          const unsigned int ch = subset_index(img, f[0], 'c');
          return img.get_shared_channels(ch, ch);
        }
        default: return Image(img, true);
      }
    };
    const Image view(make_view());
    const Text view_name = c.image_names[ind].get_mark_copy();
    // Position ~0U stands for the end of the list, and the last argument keeps the inserted image
    // a view instead of a copy.
    c.images.insert(view, ~0U, true);
    c.image_names.insert(view_name);
    // The element inside the list is registered, not the local view, which goes away at the end of
    // this pass.
    register_view(c.images, c.images.back());
  }
  // Text that is not a subset was not meant for this command, so it is left on the command line.
  if (has_subset) c.consume();
}

}  // namespace

Command_family list_commands() {
  static const Command_entry table[] = {
      {"keep", &keep, 0},     {"remove", &remove, 0},
      {"move", &move, 0},     {"reverse", &reverse, 0},
      {"name", &name, without_plus | no_image_change},
      {"shared", &shared, 0},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
