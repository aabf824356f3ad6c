// The host's progress bar for the reading of the filter definitions: the
// host part of the plug-in installs these functions when the program starts.
#include <libgimp/gimp.h>

#include "plugin/update.h"

namespace {

void init(const char* text) { gimp_progress_init(text); }
void set_text(const char* text) { gimp_progress_set_text(text); }
void pulse() { gimp_progress_pulse(); }
void update(double fraction) { gimp_progress_update(fraction); }
void end() { gimp_progress_end(); }

struct Installer {
  Installer() {
    nuxa_gimp::Update_progress_hooks hooks;
    hooks.init = init;
    hooks.set_text = set_text;
    hooks.pulse = pulse;
    hooks.update = update;
    hooks.end = end;
    nuxa_gimp::set_update_progress_hooks(hooks);
  }
};

const Installer installer;

}  // namespace
