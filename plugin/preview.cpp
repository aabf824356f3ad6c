// The dialog's zoom preview: built on the image (or an enlarged duplicate
// of a small image), zoomed by the filter's preview ratio, and computed by
// running the filter's preview command line on an interpreter job while the
// dialog stays responsive.
#include "plugin/preview.h"

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/convert.h"
#include "kelm/core/exception.h"
#include "kelm/core/mutex.h"
#include "nuxa/nuxa.h"
#include "plugin/command_line.h"
#include "plugin/dialog.h"
#include "plugin/images.h"
#include "plugin/jobs.h"
#include "plugin/layer_attributes.h"
#include "plugin/layers_in.h"
#include "plugin/pixel_conversion.h"
#include "plugin/precise_pixels.h"
#include "plugin/preview_rules.h"
#include "plugin/settings.h"
#include "plugin/state.h"
#include "plugin/status_values.h"
#include "plugin/translations.h"
#include "plugin/tree_view.h"
#include "plugin/widgets.h"
#include "plugin/widgets_scan.h"

namespace nuxa_gimp {

using namespace kelm_library;

namespace {

// The last preview position: position, zoom, area size and channels.
struct Preview_position {
  // The defaults match no real position, because compute_preview only builds one for a source of
  // positive size. The first computation therefore starts with a cleared result.
  int x = -1, y = -1;
  double zoom = -1;
  int width = 0, height = 0, channels = 0;
  bool operator==(const Preview_position& p) const {
    return x == p.x && y == p.y && zoom == p.zoom && width == p.width && height == p.height &&
           channels == p.channels;
  }
};
// Together with an empty preview_result this decides whether a job is needed: the same position
// with a result still present is only drawn again, while a changed one drops the result first.
Preview_position last_position;

// The computation whose job is being polled (computations nest when the
// events processed while polling ask for a new preview).
struct Preview_computation {
  // Lives on the stack of run_preview_job for the time of one job. The sizes are those of the
  // source buffer, and poll_preview compares them with the stored bytes before drawing.
  GimpPreview* preview;
  int width, height, channels;
  bool first_poll;
};
Preview_computation* current_computation = nullptr;
// Number of compute_preview calls now on the stack. It can exceed one, since poll_preview
// processes events from inside a computation, and rebuild_dialog waits for it to fall to zero.
int computation_depth = 0;

void compute_preview(GimpPreview* preview, gpointer);

GimpZoomPreview* zoom_preview() {
  GtkWidget* const preview = dialog_widgets().preview;
  return preview && GIMP_IS_ZOOM_PREVIEW(preview) ? GIMP_ZOOM_PREVIEW(preview) : nullptr;
}

// The factor at which one drawable pixel covers one preview pixel.
double one_to_one_zoom() {
  // The ratio of the two diagonals. A drawable of 1200x900 (diagonal 1500) in an area of 400x300
  // (diagonal 500) gives 3. Without a preview, or before its size is known, the factor is 1.
  GimpZoomPreview* const preview = zoom_preview();
  const Plugin_state& s = state();
  if (!preview) return 1;
  const gint32 drawable = gimp_zoom_preview_get_drawable_id(preview);
  const float dw = static_cast<float>(gimp_drawable_width(drawable)), dh = static_cast<float>(gimp_drawable_height(drawable));
  const float pw = static_cast<float>(s.preview_width), ph = static_cast<float>(s.preview_height);
  const float area = pw * pw + ph * ph;
  return area > 0 ? std::sqrt((dw * dw + dh * dh) / area) : 1;
}

// The current filter's preview ratio and flag; false when it has none.
bool preview_ratio(unsigned int filter, double& ratio, double& flag) {
  // The outputs are written only when true is returned. Filter 0 stands for no filter, and a ratio
  // of 0 is a valid entry that draw_preview reads as the one-to-one zoom.
  const Plugin_state& s = state();
  if (!filter || filter >= s.preview_ratios.width) return false;
  const Kelm<double>& r = s.preview_ratios[filter];
  if (!r.data || r.size() < 1) return false;
  ratio = r[0];
  flag = r.size() > 1 ? r[1] : 0;
  return true;
}

// Switching in either direction asks the running job to stop. The icon is hidden only when the
// preview goes off, since draw_preview, which sets it otherwise, then no longer follows.
void on_preview_toggled(GtkToggleButton* button, gpointer) {
  request_abort_of_running_job();
  if (!gtk_toggle_button_get_active(button) && dialog_widgets().warning_icon)
    gtk_widget_hide(dialog_widgets().warning_icon);
}

void on_reset_zoom_clicked(GtkButton*, gpointer) { reset_preview_zoom(); }

// Rebuilds the dialog with the preview on the other side, once no preview
// computation is on the stack (it runs from the event pump of one).
gboolean rebuild_dialog(gpointer) {
  // TRUE keeps the timer running, so the rebuild is tried again at the next tick. Destroying the
  // window while a computation polls would pull the widgets from under the code further up the
  // stack.
  if (preview_is_computing()) return TRUE;
  Dialog_widgets& w = dialog_widgets();
  if (!w.window) return FALSE;  // the dialog has ended meanwhile
  GtkWidget* const old_window = w.window;
  // Has to be read before create_dialog, which puts a new tree in tree_view.
  const Open_folders open = w.tree_view ? open_folders(GTK_TREE_VIEW(w.tree_view)) : Open_folders();
  // With window and preview cleared, zoom_preview finds nothing and invalidate_preview builds a
  // new widget instead of invalidating the old one. The old preview goes with its window, which is
  // destroyed further down through old_window.
  w.window = nullptr;
  w.preview = nullptr;
  create_dialog(get_preview_side());
  // The new tree shows the folders that the old one had open.
  if (w.tree_view) show_rebuilt_tree(GTK_TREE_VIEW(w.tree_view), open, get_current_filter());
  if (old_window) gtk_widget_destroy(old_window);
  reset_preview_zoom();
  return FALSE;
}

// The side is flipped at once but the dialog is rebuilt later from a timer. Further clicks until
// then still abort the job and reset the buttons, but neither flip the side again nor start a
// second timer.
void on_preview_side_clicked(GtkButton*, gpointer) {
  static bool pending = false;
  request_abort_of_running_job();
  reset_button_parameters();
  if (pending) return;
  set_preview_side(!get_preview_side());
  pending = true;
  // The rebuild cannot run here directly, because this click may itself have been delivered by the
  // event loop in poll_preview. The pending flag is released only when rebuild_dialog reports that
  // it is done.
  g_timeout_add(20, [](gpointer) -> gboolean {
    if (rebuild_dialog(nullptr)) return TRUE;
    pending = false;
    return FALSE;
  }, nullptr);
}

// The fixed picture shown when even the error preview fails.
Kelm<float> fallback_picture(int width, int height) {
  // The text is drawn at 155 and copied to four channels, then the fourth is dilated so that the
  // alpha reaches beyond the letters. Adding 100 at the end makes the letters 255 and leaves a
  // background of 100 in colour and alpha.
  Kelm<float> picture;
  const float grey = 155;
  picture.draw_text(0, 0, "%s", &grey, 0, 1.0f, 57, " Preview\n  error ");
  picture.resize(-100, -100, -100, 4, 1);
  picture.get_shared_channels(3, 3).dilate(5, 5, 5);
  picture.resize(width, height, 1, 4, 0, 0, 0.5f, 0.5f);
  for (unsigned long long l = 0; l < picture.size(); ++l) picture.data[l] += 100;
  return picture;
}

void poll_preview(interpreter_job&) {
  // Taken into a local because the events pumped below can start a nested computation that changes
  // the global pointer for a while.
  Preview_computation* const computation = current_computation;
  if (computation && computation->first_poll) {
    computation->first_poll = false;
    // These bytes are the last picture drawn. compute_preview empties them when the position
    // changes, so the former picture is put back only while a job runs for the same view. The size
    // test keeps the draw call within the buffer.
    const Kelm<unsigned char>& bytes = state().preview_bytes;
    if (bytes.data && static_cast<int>(bytes.width) == computation->width &&
        static_cast<int>(bytes.height) == computation->height &&
        static_cast<int>(bytes.spectrum) == computation->channels)
      gimp_preview_draw_buffer(computation->preview, bytes.data, computation->width * computation->channels);
  }
  while (gtk_events_pending()) gtk_main_iteration();
}

// The indices of an indexed image as the grey of their colours, which the
// preview of an indexed image shows (it has a grey ramp for a colour map).
void indices_to_grey(Kelm<float>& input, int image) {
  gint colours = 0;
  guchar* const map = gimp_image_get_colormap(image, &colours);
  // Covers the first plane only, so an alpha plane behind it keeps its values.
  const unsigned long long n = static_cast<unsigned long long>(input.width) * input.height;
  for (unsigned long long p = 0; p < n; ++p) {
    const int k = kelm::cast_saturate<unsigned char>(input.data[p]);
    // Integer mean of the three colour bytes: an entry of 200, 100, 0 becomes 100. An index beyond
    // the colour map, or a missing map, gives 0.
    input.data[p] = map && k < colours ? static_cast<float>((map[3 * k] + map[3 * k + 1] + map[3 * k + 2]) / 3) : 0;
  }
  g_free(map);
}

// The single input of the preview: the source buffer as a planar image.
void single_source_input(interpreter_job& job, const guchar* source, int sw, int sh, int c, gint32 active) {
  // The source is interleaved, which is the memory order of an image whose x axis is the channel.
  // Filling it as c x sw x sh and permuting the axes afterwards yields the planar sw x sh image
  // with c channels.
  Kelm<float> input(static_cast<unsigned int>(c), static_cast<unsigned int>(sw), static_cast<unsigned int>(sh), 1);
  const unsigned long long n = static_cast<unsigned long long>(sw) * sh * c;
  for (unsigned long long l = 0; l < n; ++l) input.data[l] = source[l];
  input.permute_axes("yzcx");
  // Must follow the permutation, as indices_to_grey expects the indices to lie together in the
  // first plane.
  if (gimp_drawable_is_indexed(active)) indices_to_grey(input, gimp_item_get_image(active));
  gint x = 0, y = 0;
  gimp_drawable_offsets(active, &x, &y);
  const gint lw = gimp_drawable_width(active), lh = gimp_drawable_height(active);
  gchar* const layer_name = gimp_item_get_name(active);
  std::string name = layer_name ? layer_name : "";
  g_free(layer_name);
  // Parentheses enclose the values in the attribute text, so those of the layer's name become
  // square brackets: "sky (copy)" is passed as "sky [copy]".
  for (char& ch : name) ch = ch == '(' ? '[' : ch == ')' ? ']' : ch;
  // The layer's offset is scaled to the preview: x = 300 in a layer 1200 wide, shown 400 wide,
  // gives 400 * 300 / 1200 = 100. A zero layer size gives 0 instead of a division by zero.
  const std::string attributes = format_layer_attributes(gimp_layer_get_mode(active), gimp_layer_get_opacity(active),
                                                         lw ? sw * x / lw : 0, lh ? sh * y / lh : 0, name.c_str());
  // Image and name are inserted in pairs, so that both lists keep the same indices.
  job.images.insert(input);
  job.image_names.insert(
      Kelm<char>(attributes.c_str(), static_cast<unsigned int>(attributes.size() + 1), 1, 1, 1, false));
}

// The gathered inputs, cropped to the part the preview shows and scaled to
// the preview's resolution.
void gathered_inputs(interpreter_job& job, const Kelm<int>& ids, int sw, int sh, int px, int py, double z,
                     gint32 active) {
  Plugin_state& s = state();
  KelmList<unsigned char> images;
  read_preview_input_layers(images, ids);
  if (!images.width) return;
  gint32 reference = active;
  if (reference < 0 && zoom_preview()) reference = gimp_zoom_preview_get_drawable_id(zoom_preview());
  const double aw = reference >= 0 ? gimp_drawable_width(reference) : sw;
  const double ah = reference >= 0 ? gimp_drawable_height(reference) : sh;
  // Dividing by preview_zoom takes the enlargement of the duplicate out again, giving the
  // preview's size in terms of the real image; it is 1 when there is no duplicate.
  const double swp = std::floor(sw / s.preview_zoom + 0.5), shp = std::floor(sh / s.preview_zoom + 0.5);
  // One scale serves all the layers, so their relative sizes are kept. A reference of 2000x1000
  // shown at 400x200 gives 0.2, and a layer 500 wide is then resized to 100.
  const double k = std::max(aw > 0 ? swp / aw : 1, ah > 0 ? shp / ah : 1);
  for (unsigned int l = 0; l < images.width; ++l) {
    Kelm<unsigned char>& image = images[l];
    if (image.is_empty()) continue;
    const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    // The position is in zoomed source pixels. With px = 100, sw = 400, a layer width of 2000 and
    // z = 2, the crop starts at 100 * 2000 / 400 / 2 = 250 and is 2000 / 2 = 1000 wide. The
    // product is formed in 64 bits against overflow.
    const int x0 = static_cast<int>((static_cast<long long>(px) * w / sw) / z);
    const int y0 = static_cast<int>((static_cast<long long>(py) * h / sh) / z);
    image.crop(x0, y0, 0, 0, x0 + static_cast<int>(w / z) - 1, y0 + static_cast<int>(h / z) - 1,
               static_cast<int>(image.depth) - 1, static_cast<int>(image.spectrum) - 1, 0);
    // Uses the width from before the crop: the visible part, 1 / z of the layer, is spread over
    // the size the whole layer has at zoom 1. At least one pixel is kept for very thin layers.
    const int nw = std::max(1, static_cast<int>(std::floor(w * k + 0.5)));
    const int nh = std::max(1, static_cast<int>(std::floor(h * k + 0.5)));
    image.resize(nw, nh, -100, -100, 1, 0);
    job.images.insert(Kelm<float>(image));
    // An image without a matching id gets neutral attributes: blend mode 0, opacity 100 and
    // position 0,0.
    const gint32 layer = l < ids.size() ? ids[l] : -1;
    gint ox = 0, oy = 0;
    if (layer >= 0) gimp_drawable_offsets(layer, &ox, &oy);
    char name[256];
    kelm::locked_snprintf(name, sizeof(name), "mode(%s),opacity(%g),pos(%d,%d)",
                          blend_mode_name(layer >= 0 ? gimp_layer_get_mode(layer) : 0),
                          layer >= 0 ? gimp_layer_get_opacity(layer) : 100.0,
                          aw > 0 ? static_cast<int>(ox * swp) / static_cast<int>(aw) : 0,
                          ah > 0 ? static_cast<int>(oy * shp) / static_cast<int>(ah) : 0);
    job.image_names.insert(Kelm<char>(name, static_cast<unsigned int>(std::strlen(name) + 1), 1, 1, 1, false));
  }
}

void draw_preview(GimpPreview* preview, guchar* source, int sw, int sh, int c, double z, unsigned int filter) {
  Plugin_state& s = state();
  Dialog_widgets& w = dialog_widgets();
  double ratio = 0, flag = 0;
  if (w.warning_icon) {
    bool show = false;
    if (preview_ratio(filter, ratio, flag)) {
      // A ratio of 0 asks for the one-to-one zoom. No warning is shown for a negative ratio, for a
      // flag of 1, or when the zoom is within 0.1 of the target.
      const double target = ratio != 0 ? ratio : one_to_one_zoom();
      show = !(target < 0 || flag == 1 || std::fabs(z - target) < 0.1);
    }
    if (show) gtk_widget_show(w.warning_icon);
    else gtk_widget_hide(w.warning_icon);
  }
  const unsigned long long n = static_cast<unsigned long long>(sw) * sh * c;
  // Relies on run_preview_job having left the result at exactly sw x sh with c channels and
  // already turned into interleaved bytes. The source buffer is reused for drawing and stays owned
  // by compute_preview.
  std::memcpy(source, interleaved_bytes(s.preview_result), n);
  gimp_preview_draw_buffer(preview, source, sw * c);
  // The copy stays interleaved although its dimensions are given as planes. poll_preview hands it
  // back to the host in that same order, so it must not be read by channel.
  s.preview_bytes.assign(source, static_cast<unsigned int>(sw), static_cast<unsigned int>(sh), 1,
                         static_cast<unsigned int>(c));
}

// The preview job's inputs by input mode: the source buffer when it shows
// them, else the gathered inputs; when the run would be refused, the source
// buffer only (the message is drawn on it) and the reason in refusal. The
// inputs hold what the display shows: those of a linear image are turned
// into its linear values, which a run gives the filter (true is returned,
// and reference is the drawable of the image's colour space).
bool preview_inputs(interpreter_job& job, const guchar* source, int sw, int sh, int c, int px, int py, double z,
                    std::string& refusal, gint32& reference) {
  const int image = state().image_id, m = get_input_mode(true);
  const Kelm<int> ids = choose_input_layers(m, refusal);
  std::vector<int> layers;
  std::vector<bool> visible_layers;
  plain_layers(image, layers, visible_layers);
  // The sole layer of the image, or -1 when there are none or several. With a sole layer, several
  // input modes come down to that layer and can use the source buffer.
  const gint32 only = layers.size() == 1 ? layers[0] : -1;
  const gint32 active = gimp_image_get_active_layer(image);
  if (!refusal.empty()) {
    if (active >= 0) single_source_input(job, source, sw, sh, c, active);
  } else if (m != 0 && !layers.empty()) {
    const bool visible = only >= 0 && visible_layers[0];
    // The source buffer is used only when the preview shows the real image and the active layer is
    // no group. Mode 1 then always qualifies; modes 2 to 5 need the active layer to be the only
    // one, with modes 3 and 5 asking it to be visible and mode 4 hidden.
    const bool single = !state().preview_image_copy && active >= 0 && !gimp_item_is_group(active) &&
                        (m == 1 || (only == active && (m == 2 || (m == 3 && visible) || (m == 4 && !visible) ||
                                                       (m == 5 && visible))));
    if (single) single_source_input(job, source, sw, sh, c, active);
    else gathered_inputs(job, ids, sw, sh, px, py, z, active);
  }
  reference = active >= 0 ? active : layers.empty() ? -1 : layers[0];
  const bool is_linear = reference >= 0 && has_linear_values(reference);
  // Comes after either way of collecting inputs, because both deliver 8-bit values as displayed.
  // run_preview_job makes the opposite conversion on the results with the same reference drawable.
  if (is_linear)
    for (unsigned int l = 0; l < job.images.width; ++l) change_encoding(job.images[l], reference, true);
  return is_linear;
}

// Runs the job's preview computation and leaves its result, fitted and
// converted, in preview_result (the results of a linear image shown in
// perceptual values). Returns whether the job was aborted.
bool run_preview_job(GimpPreview* preview, int sw, int sh, int c, int px, int py, double z, const guchar* source,
                     const char* command, bool& parameters_changed, unsigned int filter) {
  Plugin_state& s = state();
  interpreter_job job;
  job.for_preview = true;
  job.verbosity_level = get_verbosity_mode(true);
  job.command = command;
  job.progress.store(-1);
  job.abort_requested.store(false);
  build_environment_prefix(job);

  std::string refusal;
  gint32 reference = -1;
  const bool is_linear = preview_inputs(job, source, sw, sh, c, px, py, z, refusal, reference);
  // Copied before the run, since the job's images are replaced by its results; the error message
  // is drawn over this copy. A job without inputs gets a transparent black picture of the
  // preview's size.
  const Kelm<unsigned char> first_input =
      job.images.width ? Kelm<unsigned char>(job.images[0]) : Kelm<unsigned char>(sw, sh, 1, 4, static_cast<unsigned char>(0));

  Preview_computation computation = {preview, sw, sh, c, true};
  // The outer computation is put back after the run, so that an outer job still being polled goes
  // on with its own preview and sizes.
  Preview_computation* const outer = current_computation;
  current_computation = &computation;
  // A refused run never reaches the worker; its reason is then shown as an error message like one
  // from the interpreter.
  const bool aborted = refusal.empty() && run_job_on_worker(job, poll_preview);
  current_computation = outer;
  // Leaves before preview_result is touched, because another computation may have filled it while
  // this job was polled.
  if (aborted) return true;
  if (!refusal.empty())
    job.error_message.assign(refusal.c_str(), static_cast<unsigned int>(refusal.size() + 1), 1, 1, 1);

  if (job.error_message.data) {
    job.images.assign(1);
    Kelm<float>(first_input).move_to(job.images[0]);
    job.image_names.assign();
    const std::string line = error_preview_command(get_verbosity_mode(false), job.error_message.data);
    try {
      // Runs directly on this thread, without polling or abort. If it fails too, the fixed picture
      // takes its place.
      nuxa interpreter(line.c_str(), job.images, job.image_names, s.definitions_text.data, true, nullptr, nullptr);
    } catch (...) {
      job.images.assign(1);
      fallback_picture(sw, sh).move_to(job.images[0]);
    }
    job.error_message.assign();
  }

  KelmList<float> picked;
  const unsigned int outputs = job.images.width;
  unsigned int from = 0, to = 0;
  preview_outputs(get_preview_mode(true), outputs, from, to);
  for (unsigned int l = from; l < to && l < outputs; ++l) {
    picked.insert(Kelm<float>());
    job.images[l].move_to(picked[picked.width - 1]);
    if (is_linear) change_encoding(picked[picked.width - 1], reference, false);
  }
  job.images.assign();
  job.image_names.assign();

  if (picked.width) {
    unsigned int channels = 0;
    for (unsigned int l = 0; l < picked.width; ++l) channels = std::max(channels, picked[l].spectrum);
    // Grey and colour outputs gain an alpha channel: outputs of 1 and 3 channels give a maximum of
    // 3, so both are brought to 4.
    if (channels == 1 || channels == 3) ++channels;
    for (unsigned int l = 0; l < picked.width; ++l)
      if (!picked[l].is_empty()) adapt_channels(picked[l], channels, true);
  }

  s.preview_result.assign();
  if (picked.width == 1) {
    picked[0].move_to(s.preview_result);
  } else if (picked.width > 1) {
    // Several outputs are combined into one picture by the gui_preview command; a single one skips
    // this step.
    try {
      KelmList<char> names;
      nuxa interpreter("_host=gimp_gtk gui_preview", picked, names, s.definitions_text.data, true, nullptr,
                       nullptr);
      if (picked.width) picked[0].move_to(s.preview_result);
    } catch (...) {
      fallback_picture(sw, sh).move_to(s.preview_result);
    }
  }
  // A filter without any output shows as transparent black, and the steps below can count on an
  // image that is not empty.
  if (s.preview_result.is_empty()) {
    s.preview_result.assign(sw, sh, 1, 4);
    std::memset(s.preview_result.data, 0, s.preview_result.size() * sizeof(float));
  }

  Kelm<float>& result = s.preview_result;
  if (static_cast<int>(result.width) != sw || static_cast<int>(result.height) != sh) {
    // Scaled to the fitted size first, then centred in the full area: a result fitted to 400x200
    // in an area of 400x300 leaves 50 rows above and below.
    int fitted_width = sw, fitted_height = sh;
    preview_fitted_size(result.width, result.height, sw, sh, fitted_width, fitted_height);
    result.resize(std::max(1, fitted_width), std::max(1, fitted_height), 1, -100, 2, 0);
    if (static_cast<int>(result.width) != sw || static_cast<int>(result.height) != sh)
      result.resize(sw, sh, 1, -100, 0, 0, 0.5f, 0.5f);
  }
  // Must precede the byte conversion, because the host's buffer has c channels and draw_preview
  // copies sw * sh * c bytes.
  adapt_channels(result, static_cast<unsigned int>(c), true);
  to_interleaved_bytes(result);

  parameters_changed = store_status_parameters(filter, job.status.data);
  return false;
}

void compute_preview(GimpPreview* preview, gpointer) {
  Plugin_state& s = state();
  // The flag is good for one call only, so the next invalidation computes again.
  if (s.skip_next_preview) {
    s.skip_next_preview = false;
    return;
  }
  const unsigned int filter = get_current_filter();
  if (!gimp_image_is_valid(s.image_id) || !filter) return;
  const Kelm<char> line = build_filter_command_line(true);
  if (!line.data || !*line.data || std::strstr(line.data, " _none_") || std::strstr(line.data, " -_none_")) return;
  GimpZoomPreview* const zoom = GIMP_ZOOM_PREVIEW(preview);
  const double z = gimp_zoom_preview_get_factor(zoom);
  // Stops at extreme zooms. The division is in integers: an area of 400x300 gives a limit of 100,
  // and an area of unknown size (0) lets nothing through.
  if (z >= std::min(s.preview_width, s.preview_height) / 3) return;

  // The events processed during the job can destroy this widget. The reference keeps the object
  // valid down to the unref at the end, and the widget comparison before drawing detects that it
  // was replaced.
  g_object_ref(preview);
  ++computation_depth;
  gint sw = 0, sh = 0, c = 0, px = 0, py = 0;
  guchar* const source = gimp_zoom_preview_get_source(zoom, &sw, &sh, &c);
  gimp_preview_get_position(preview, &px, &py);
  try {
    if (source && sw > 0 && sh > 0 && c > 0) {
      Preview_position position;
      position.x = px;
      position.y = py;
      position.zoom = z;
      position.width = sw;
      position.height = sh;
      position.channels = c;
      if (!(position == last_position)) {
        last_position = position;
        s.preview_result.assign();
        s.preview_bytes.assign();
      }
      bool changed = false;
      bool drawable = true;
      if (s.preview_result.is_empty())
        drawable = !run_preview_job(preview, sw, sh, c, px, py, z, source, line.data, changed, filter);
      // The preview may have been replaced while the job was polled.
      if (drawable && dialog_widgets().preview == GTK_WIDGET(preview) && !s.preview_result.is_empty()) {
        draw_preview(preview, source, sw, sh, c, z, filter);
        if (changed) {
          // Rebuilding the parameter widgets could ask for a new preview and so loop through
          // another run. Updates are switched off meanwhile and then restored to the user's
          // setting.
          const gboolean update = gimp_preview_get_update(preview);
          const bool apply_on_ok = s.apply_on_ok;
          gimp_preview_set_update(preview, FALSE);
          build_parameter_widgets(false);
          gimp_preview_set_update(preview, update);
          s.apply_on_ok = apply_on_ok;  // showing the values is no change of the user's
        }
      }
    }
  } catch (...) {
    // A failure of the library (memory) leaves the former picture.
    s.preview_result.assign();
  }
  g_free(source);
  --computation_depth;
  g_object_unref(preview);
}

}  // namespace

bool preview_is_computing() { return computation_depth > 0; }

void reset_preview_zoom() {
  // Filters without a preview ratio keep the zoom the user has chosen.
  const unsigned int filter = get_current_filter();
  double ratio = 0, flag = 0;
  GimpZoomPreview* const preview = zoom_preview();
  if (!filter || !preview || !preview_ratio(filter, ratio, flag)) return;
  gimp_zoom_model_zoom(gimp_zoom_preview_get_model(preview), GIMP_ZOOM_TO,
                       preview_start_zoom(ratio, one_to_one_zoom()));
}

void invalidate_preview() {
  Plugin_state& s = state();
  Dialog_widgets& w = dialog_widgets();
  request_abort_of_running_job();
  const int image = s.image_id;
  if (!gimp_image_is_valid(image)) return;
  const gint32 active = gimp_image_get_active_layer(image);
  // While a mask is being edited the host reports the mask as the active drawable; ending that
  // makes the preview show the layer.
  if (active >= 0 && gimp_layer_get_edit_mask(active)) gimp_layer_set_edit_mask(active, FALSE);
  // Without this compute_preview would draw the old result again, since the position has not
  // changed. A preview whose drawable still exists is then just invalidated; otherwise the widget
  // is built anew below.
  s.preview_result.assign();
  if (GimpZoomPreview* const preview = zoom_preview()) {
    if (gimp_item_is_valid(gimp_zoom_preview_get_drawable_id(preview))) {
      gimp_preview_invalidate(GIMP_PREVIEW(preview));
      return;
    }
  }
  if (!w.preview_container) return;
  if (w.preview) {
    gtk_widget_destroy(w.preview);
    w.preview = nullptr;
  }
  gboolean non_empty = FALSE;
  gint x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  const bool has_selection = gimp_selection_bounds(image, &non_empty, &x1, &y1, &x2, &y2) && non_empty;
  const int width = gimp_image_width(image), height = gimp_image_height(image);
  // The former duplicate is deleted only after the widget that displayed it is gone.
  if (s.preview_image_copy) {
    gimp_image_delete(s.preview_image_copy);
    s.preview_image_copy = 0;
  }
  s.preview_zoom = 1;
  const int d = preview_size_pixels(get_preview_size(false));
  int nw = 0, nh = 0;
  double zoom = 1;
  if (preview_duplicate_size(width, height, d, has_selection, nw, nh, zoom)) {
    const gint32 copy = gimp_image_duplicate(image);
    // The interpolation belongs to the host's context, so it is saved and restored around the
    // scaling. Without interpolation the enlargement repeats pixels and invents no new values.
    const GimpInterpolationType interpolation = gimp_context_get_interpolation();
    gimp_context_set_interpolation(GIMP_INTERPOLATION_NONE);
    gimp_image_scale(copy, nw, nh);
    gimp_context_set_interpolation(interpolation);
    s.preview_image_copy = copy;
    s.preview_zoom = zoom;
  }
  const gint32 drawable = gimp_image_get_active_drawable(s.preview_image_copy ? s.preview_image_copy : image);
  if (drawable < 0) return;
  GtkWidget* const preview = gimp_zoom_preview_new_from_drawable_id(drawable);
  w.preview = preview;
  if (gimp_drawable_is_indexed(drawable)) {
    guchar ramp[3 * 256];
    // Three equal bytes for each entry: bytes 300 to 302 all hold 100. Index g thus shows as grey
    // g, which matches the values that indices_to_grey produces.
    for (int k = 0; k < 3 * 256; ++k) ramp[k] = static_cast<guchar>(k / 3);
    gimp_preview_area_set_colormap(GIMP_PREVIEW_AREA(gimp_preview_get_area(GIMP_PREVIEW(preview))), ramp, 256);
  }

  GtkWidget* const controls = gimp_preview_get_controls(GIMP_PREVIEW(preview));
  // The update toggle is expected first and the box of zoom buttons second. The type checks below
  // skip the additions if the host arranges its controls otherwise. Only the list is freed, as the
  // widgets belong to the container.
  GList* const children = controls ? gtk_container_get_children(GTK_CONTAINER(controls)) : nullptr;
  GtkWidget* const toggle = children ? GTK_WIDGET(children->data) : nullptr;
  GtkWidget* const buttons = children && children->next ? GTK_WIDGET(children->next->data) : nullptr;
  g_list_free(children);
  if (toggle && GTK_IS_TOGGLE_BUTTON(toggle)) g_signal_connect(toggle, "toggled", G_CALLBACK(on_preview_toggled), nullptr);
  // The former icon belonged to the destroyed preview. draw_preview tests for null, so it copes
  // when no new icon is made.
  w.warning_icon = nullptr;
  if (buttons && GTK_IS_BOX(buttons)) {
    GdkPixbuf* const pixbuf = new_warning_icon_pixbuf();
    // The image widget holds its own reference to the pixbuf, hence the unref. The icon is not
    // shown here, because draw_preview decides that for each picture.
    GtkWidget* const icon = pixbuf ? gtk_image_new_from_pixbuf(pixbuf) : gtk_image_new();
    if (pixbuf) g_object_unref(pixbuf);
    gtk_widget_set_tooltip_text(icon, translate_text(
        "Warning: Preview may be inaccurate, default zoom factor has been modified."));
    gtk_box_pack_start(GTK_BOX(buttons), icon, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(buttons), icon, 0);
    w.warning_icon = icon;

    GtkWidget* const reset = gtk_button_new();
    gtk_button_set_image(GTK_BUTTON(reset), gtk_image_new_from_stock(GTK_STOCK_REFRESH, GTK_ICON_SIZE_BUTTON));
    gtk_widget_set_tooltip_text(reset, translate_text("Reset zoom"));
    g_signal_connect(reset, "clicked", G_CALLBACK(on_reset_zoom_clicked), nullptr);
    gtk_box_pack_start(GTK_BOX(buttons), reset, FALSE, FALSE, 0);
    gtk_widget_show(reset);

    GtkWidget* const side = gtk_button_new();
    gtk_button_set_image(GTK_BUTTON(side), gtk_image_new_from_stock(get_preview_side() ? GTK_STOCK_GO_BACK
                                                                                        : GTK_STOCK_GO_FORWARD,
                                                                    GTK_ICON_SIZE_BUTTON));
    g_signal_connect(side, "clicked", G_CALLBACK(on_preview_side_clicked), nullptr);
    gtk_box_pack_start(GTK_BOX(buttons), side, FALSE, FALSE, 0);
    gtk_widget_show(side);
  }

  gtk_widget_show(preview);
  gtk_container_add(GTK_CONTAINER(w.preview_container), preview);
  GtkRequisition requisition;
  gtk_widget_size_request(w.preview_container, &requisition);
  // Keeps the container at least d pixels high, so that a flat image does not shrink it; -1 gives
  // the height back to the content.
  if (requisition.height < d) gtk_widget_set_size_request(w.preview_container, -1, d);
  else gtk_widget_set_size_request(w.preview_container, -1, -1);
  g_signal_connect(preview, "invalidated", G_CALLBACK(compute_preview), nullptr);
  gimp_preview_get_size(GIMP_PREVIEW(preview), &s.preview_width, &s.preview_height);
}

}  // namespace nuxa_gimp
