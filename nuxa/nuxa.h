// The Nuxa script interpreter: the nuxa object (command store, variables,
// call stack, run state), the exception it raises, and the interface between
// the interpreter core (nuxa/*.cpp) and the item loop (nuxa/commands/*.cpp).
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

#include "kelm/core/list.h"

// The error an interpreter raises: the failing command's name (may be empty)
// and the full error text, as stored in the interpreter's status.
struct nuxa_exception {
  kelm_library::Kelm<char> command;
  kelm_library::Kelm<char> message;

  nuxa_exception() {}
  nuxa_exception(const char* command_name, const char* message_text);
  const char* what() const { return message.data ? message.data : ""; }
};

class nuxa {
 public:
  typedef kelm_library::Kelm<char> Text;
  typedef kelm_library::KelmList<char> Texts;
  template<typename T> using Image = kelm_library::Kelm<T>;
  template<typename T> using Images = kelm_library::KelmList<T>;
  typedef kelm_library::Kelm<unsigned int> Selection;

  // Values meaning "no debug position".
  static const unsigned int no_position = 4294967295U;
  // Number of entries of the built-in name table.
  static const unsigned int builtin_command_count = 279;
  // Deepest nesting of scopes (the call stack) and of item expansions
  // (brace blocks and ${...} texts, with the runs they start): one more
  // fails with "Call stack overflow (infinite recursion?).".
  static const unsigned int max_nesting = 64;
  // The error text of a failed allocation whose size is not known (a
  // standard container's: the library's own buffers give their size).
  static constexpr const char* out_of_memory_message = "Failed to allocate memory.";

  //--- Fields -------------------------------------------------------------------
  Texts commands[128];               // per command-hash slot: bodies
  Texts command_names[128];          // per slot: names, sorted by strcmp
  Texts command_has_arguments[128];  // per slot: one-value flags
  Texts variables[128];              // per variable-hash slot: values
  Texts variable_names[128];         // per slot: names
  Texts* variable_slots[128];        // value list used by each slot
  Texts* variable_name_slots[128];   // name list used by each slot
  Texts command_files;               // files imported with a name (debug markers index them)
  Texts call_stack;                  // one entry per open scope; the root is "."
  Image<unsigned int> do_states, for_states, repeat_states;
  Image<unsigned char> light3d_texture;
  Text status;
  void* display_window;
  float focale3d, light3d_x, light3d_y, light3d_z, specl3d, specs3d;
  float own_progress;
  float* progress;
  kelm_library::uint64 reference_time;  // milliseconds since the epoch at construction
  unsigned int nb_do, nb_for, nb_repeat;
  unsigned int pending_newlines;
  unsigned int debug_file, debug_line;
  unsigned int saved_exception_mode;
  int verbosity;
  int mode3d, moded3d;
  bool results_shown;
  bool is_debug;
  bool is_running;
  bool is_start;
  bool is_return;
  bool is_quit;
  bool double3d;
  bool has_debug_info;
  bool check_elif;
  std::atomic<bool> own_abort;
  std::atomic<bool>* abort_flag;
  std::atomic<bool> thread_abort;
  const char* starting_command_line;
  unsigned int expansion_depth;  // expand_item calls in progress

  //--- Construction, runs, destruction (interpreter.cpp) -----------------------
  // Builds the interpreter (script library and extra commands imported) and
  // runs command_line on the two lists. A constructor that fails restores the
  // exception mode and removes its abort flag from the registry.
  template<typename T>
  nuxa(const char* command_line, Images<T>& images, Texts& image_names, const char* extra_commands = nullptr,
       bool include_stdlib = true, float* p_progress = nullptr, std::atomic<bool>* p_abort = nullptr);
  // The same on two fresh lists, discarded afterwards.
  explicit nuxa(const char* command_line, const char* extra_commands = nullptr, bool include_stdlib = true,
                float* p_progress = nullptr, std::atomic<bool>* p_abort = nullptr);
  // No command line, no extra commands, with the script library.
  nuxa();
  ~nuxa();
  nuxa(const nuxa&) = delete;
  nuxa& operator=(const nuxa&) = delete;

  // One run of command_line on the lists; refused (nuxa_exception) while
  // another run of this object is in progress.
  template<typename T>
  nuxa& run(const char* command_line, Images<T>& images, Texts& image_names, float* p_progress = nullptr,
            std::atomic<bool>* p_abort = nullptr);
  nuxa& run(const char* command_line, float* p_progress = nullptr, std::atomic<bool>* p_abort = nullptr);
  // Per-run reset, then the item loop on the items.
  template<typename T>
  nuxa& run_items(const Texts& items, Images<T>& images, Texts& image_names, float* p_progress,
                  std::atomic<bool>* p_abort);

  //--- Item loop (implemented in nuxa/commands/) --------------------------------
  // Runs the items from position on; position tells the caller where the run
  // stopped. The parent lists are those of the calling scope; scope_sizes has
  // 128 values (first index of the current scope per variable slot);
  // is_noarg, caller_arguments and run_selection may be null.
  template<typename T>
  nuxa& _run(const Texts& command_line, unsigned int& position, Images<T>& images, Texts& image_names,
             Images<T>& parent_images, Texts& parent_image_names, const unsigned int* scope_sizes, bool* is_noarg,
             const char* caller_arguments, const Selection* run_selection);

  //--- Command-line splitting and item codes (splitting.cpp) --------------------
  Texts split_command_line(const char* command_line);
  // In place: codes 23..26, 28 to '$', '{', '}', ',', '"' (and back).
  static char* decode_escape_codes(char* text);
  static char* encode_escape_codes(char* text);

  //--- Item substitution (substitution.cpp) ---------------------------------------
  Text expand_item(const char* item, Images<float>& images, Texts& image_names, Images<float>& parent_images,
                   Texts& parent_image_names, const unsigned int* scope_sizes, const Selection* run_selection,
                   bool is_dot_shortcut);

  //--- Selections (selections.cpp) ----------------------------------------------------
  Selection parse_selection(const char* text, unsigned int n, const Texts& names, const char* command,
                            bool is_selection, Text* new_name);
  Text& format_selection(const Selection& selection, const Texts& names, unsigned int mode, Text& output) const;
  nuxa& remove_selected_images(Images<float>& images, Texts& image_names, const Selection& selection,
                               unsigned int first, unsigned int last);

  //--- Command store (command_store.cpp, library.cpp) ----------------------------------
  static unsigned int command_hash(const char* name);
  nuxa& import_commands(const char* text, const char* filename = nullptr, unsigned int* count_new = nullptr,
                        unsigned int* count_replaced = nullptr);
  nuxa& import_commands(std::FILE* file, const char* filename = nullptr, unsigned int* count_new = nullptr,
                        unsigned int* count_replaced = nullptr);
  static bool command_has_arguments_in(const char* body);
  // Slot and position of a custom command (search by halving); false when
  // it is not defined.
  bool find_command(const char* name, unsigned int& slot, unsigned int& position) const;
  // Total number of custom commands.
  unsigned int command_count() const;
  // The text of the built-in script library (decompressed once).
  static const Text& decompress_standard_library();

  //--- Variables (variables.cpp) ----------------------------------------------------------
  static unsigned int variable_hash(const char* name);
  // Operation 0 appends, '=' assigns, '.' appends text, '+', '-', '*', '/',
  // '%', '&', '|', '^', '<' (<<), '>' (>>) update a number. Returns the
  // stored value (valid until the slot changes).
  const char* assign_variable(const char* name, const char* value, char operation, const unsigned int* scope_sizes);
  // Copies the value of the visible variable name into value; false when
  // there is none.
  bool get_variable(const char* name, const unsigned int* scope_sizes, Text& value) const;
  // The 128 current slot sizes (the scope sizes of a new scope).
  void current_scope_sizes(unsigned int* sizes) const;
  // Removes the variables of slots 0 to 125 beyond sizes.
  void remove_scope_variables(const unsigned int* sizes);

  //--- Messages (messages.cpp) ---------------------------------------------------------------
  template<typename T>
  nuxa& print(const Images<T>& images, const Selection* scope_selection, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  nuxa& print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  nuxa& warn(const Images<float>& images, const Selection* scope_selection, bool force, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  nuxa& debug(const Images<float>& images, const char* format, ...) __attribute__((format(printf, 3, 4)));
  nuxa& debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
  [[noreturn]] void error(const Images<float>& images, const Selection* scope_selection, const char* command,
                          const char* format, ...) __attribute__((format(printf, 5, 6)));
  [[noreturn]] void error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  Text scope_path(const Selection* scope_selection, bool whole) const;
  // Is the debug position (file and line) known?
  bool is_debug_position_known() const {
    return debug_file < command_files.width && debug_line != no_position;
  }
  // Argument text shown in messages: at most 80 characters, a longer one as
  // its first 38, "(...)" and its last 37. Writes into buffer (81 bytes).
  static const char* shorten_argument(const char* text, char* buffer);

  //--- Abort registry, running calls, edit distance (registry.cpp) --------------------------
  // With a flag: registers it as the abort flag of the current thread on
  // behalf of owner (replacing owner's earlier registration on this thread)
  // and returns it. Without: the flag registered last on the current thread,
  // or an always-false flag.
  static std::atomic<bool>* process_abort_flag(std::atomic<bool>* flag = nullptr, const void* owner = nullptr);
  // Removes every registration made by owner.
  static void remove_abort_flags(const void* owner);

  // One active call of the item loop.
  struct Run_record {
    nuxa* interpreter;
    Images<float>* images;
    Texts* image_names;
    Images<float>* parent_images;
    Texts* parent_image_names;
    const unsigned int* scope_sizes;
    const Selection* run_selection;
  };
  // The process-wide list of running calls (7 pointers per entry, in the
  // order of Run_record); callers hold mutex slot 24.
  static Images<void*>& nuxa_runs();
  static void register_run(const Run_record& record);
  static void unregister_run(const Run_record& record);
  // The innermost call working on images; false when there is none.
  static bool find_run(const Images<float>& images, Run_record& record);

  static int levenshtein_distance(const char* s, const char* t);

  //--- Built-in names (builtin_names.cpp) -------------------------------------------------------
  static const char* const builtin_command_names[builtin_command_count];
  // 128 x 2: per first character, the first and last position of its names
  // in builtin_command_names, or -1.
  static const Image<int>& builtin_name_index();

  //--- Resources folder and user command file (resources.cpp) -------------------------------
  static const char* path_rc(const char* custom_path = nullptr);
  static bool create_path_rc(const char* custom_path = nullptr);
  static const char* path_user(const char* custom_path = nullptr);
  // Uncached computations behind path_rc and path_user (results at most
  // 1023 characters); an empty text refuses the folder.
  static void compute_path_rc(const char* custom_path, char* result);
  static void compute_path_user(const char* custom_path, char* result);

  //--- Console display of images (console_display.cpp) -------------------------------------
  // There is no display: these print the selected images on the console.
  // The point, the background and the plot settings of a window version are
  // accepted and ignored.
  nuxa& display_selected_images(Images<float>& images, Texts& image_names, const Selection& selection,
                                const unsigned int* point, bool exit_on_anykey);
  nuxa& display_selected_objects3d(Images<float>& images, Texts& image_names, const Selection& selection,
                                   const Image<unsigned char>& background, bool exit_on_anykey);
  template<typename T>
  nuxa& print_selected_images(Images<T>& images, Texts& image_names, const Selection& selection, bool with_header);
  template<typename T>
  nuxa& plot_selected_images(Images<T>& images, Texts& image_names, const Selection& selection,
                             unsigned int plot_type, unsigned int vertex_type, double xmin, double xmax, double ymin,
                             double ymax, bool exit_on_anykey);

  //--- The math engine's ext() (math_ext.cpp) --------------------------------------------------
  // Runs command_line (its item codes decoded in place) in the innermost
  // running call of the item loop on images, and returns the status text
  // read as one number, or NaN (no such call, an error, no number).
  static double run_for_math_ext(char* command_line, const Images<float>& images);

  //--- Image names (image_names.cpp) ----------------------------------------------------------------
  static const char* display_basename(const char* path);

 private:
  void initialize_fields();
  template<typename T>
  void _nuxa(const char* command_line, Images<T>& images, Texts& image_names, const char* extra_commands,
             bool include_stdlib, float* p_progress, std::atomic<bool>* p_abort);
  template<typename T>
  void construct(const char* command_line, Images<T>& images, Texts& image_names, const char* extra_commands,
                 bool include_stdlib, float* p_progress, std::atomic<bool>* p_abort);

  // Message machinery.
  void write_message(const char* prefix, const char* text, bool is_debug_line);
  [[noreturn]] void raise_error(bool with_images, unsigned int nb_images, const Selection* scope_selection,
                                const char* command, const char* text);

  // Command store internals.
  void store_command(const char* name, const char* body, bool has_arguments, unsigned int& count_new,
                     unsigned int& count_replaced, unsigned int& slot, unsigned int& position);

  // Substitution internals: each appends its replacement to out.
  // close: the '}' that closes a "${" or "$${" at ptr, null when none.
  void substitute_dollar(const char*& ptr, const char* close, std::string& out, Images<float>& images,
                         Texts& image_names, Images<float>& parent_images, Texts& parent_image_names,
                         const unsigned int* scope_sizes, const Selection* run_selection);
  void substitute_braces(const char* inner, std::string& out, Images<float>& images, Texts& image_names,
                         Images<float>& parent_images, Texts& parent_image_names, const unsigned int* scope_sizes,
                         const Selection* run_selection);
  void run_substitution(const char* text, std::string& out, Images<float>& images, Texts& image_names,
                        Images<float>& parent_images, Texts& parent_image_names, const Selection* run_selection);
};

// The copy mark of image names (Kelm<char>::get_mark_copy) is declared in
// kelm/core/image_names_members.h.
