// The table of the names the interpreter knows as built-in (grouped by first
// character, each group sorted byte-wise) and the index of the groups by
// first character, built once.
#include <mutex>

#include "kelm/core/mutex.h"
#include "nuxa/nuxa.h"

using namespace kelm_library;

// Lists the built-in command names and makes them searchable by first character. Names sharing a
// first character must stay side by side, because builtin_name_index() walks the list once and
// records just the two ends of each group. Those ends are positions in the list, so both use the
// same numbering. The declared count must equal the number of names: with fewer, the rest would be
// null pointers that the walk reads through.
const char* const nuxa::builtin_command_names[nuxa::builtin_command_count] = {
  "!=", "%", "&", "*", "*3d", "+", "+3d", "-", "-3d", "/", "/3d", "<", "<<", "<=", "=", "==", ">",
  ">=", ">>", "a", "abs", "acos", "add", "add3d", "and", "append", "asin", "atan", "atan2", "autocrop",
  "axes", "b", "bilateral", "blur", "boxfilter", "break", "bsl", "bsr", "c", "camera", "channels",
  "check", "check3d", "col3d", "color3d", "columns", "command", "continue", "convolve", "correlate",
  "cos", "cosh", "crop", "cumulate", "cursor", "cut", "d", "d3d", "db3d", "debug", "denoise",
  "deriche", "dijkstra", "dilate", "discard", "displacement", "display", "display3d", "distance",
  "div", "div3d", "divide", "do", "done", "double3d", "e", "echo", "eigen", "eikonal", "elevation3d",
  "elif", "ellipse", "else", "endian", "endif", "endl", "endlocal", "eq", "equalize", "erode", "error",
  "exec", "exp", "f", "f3d", "fft", "fi", "files", "fill", "flood", "focale3d", "for", "g", "ge",
  "gradient", "graph", "gt", "guided", "h", "hessian", "histogram", "i", "if", "ifft", "image",
  "index", "inpaint", "input", "invert", "isoline3d", "isosurface3d", "j", "j3d", "k", "keep", "l",
  "l3d", "label", "le", "light3d", "line", "local", "log", "log10", "log2", "lt", "m", "m*", "m/",
  "m3d", "mandelbrot", "map", "max", "md3d", "mdiv", "median", "min", "mirror", "mmul", "mod",
  "mode3d", "moded3d", "move", "mse", "mul", "mul3d", "mutex", "mv", "n", "name", "neq", "nm", "noarg",
  "noise", "normalize", "o", "o3d", "object3d", "onfail", "opacity3d", "or", "output", "p", "p3d",
  "parallel", "pass", "patchmatch", "permute", "plasma", "plot", "point", "polygon", "pow",
  "primitives3d", "print", "progress", "q", "quit", "r", "r3d", "rand", "remove", "repeat", "resize",
  "return", "reverse", "reverse3d", "rm", "rol", "ror", "rotate", "rotate3d", "round", "rows", "rv",
  "rv3d", "s", "s3d", "screen", "select", "serialize", "set", "sh", "shared", "sharpen", "shift",
  "sign", "sin", "sinc", "sinh", "skip", "sl3d", "slices", "smooth", "solve", "sort", "specl3d",
  "specs3d", "sphere3d", "split", "split3d", "sqr", "sqrt", "srand", "ss3d", "status", "streamline3d",
  "structuretensors", "sub", "sub3d", "svd", "t", "t3d", "tan", "tanh", "text", "texturize3d",
  "threshold", "trisolve", "u", "uncommand", "unroll", "unserialize", "v", "vanvliet", "verbose", "w",
  "w0", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9", "wait", "warn", "warp", "watershed",
  "while", "window", "x", "xor", "y", "z", "^", "|"
};

// The first call fills the static index; calls arriving meanwhile wait in call_once, and later
// ones get the same image without locking. If the filling throws, the next call tries again.
const nuxa::Image<int>& nuxa::builtin_name_index() {
  static Image<int> index;
  static std::once_flag once;
  std::call_once(once, [] {
    kelm::Mutex_lock lock(kelm::mutex_builtin_index);
    index.assign(128, 2, 1, 1);
    // The 256 cells are 128 characters times two rows; -1 marks a character that starts no name.
    for (unsigned int l = 0; l < 256; ++l) index[l] = -1;
    for (unsigned int i = 0; i < builtin_command_count; ++i) {
      const int c = static_cast<int>(builtin_command_names[i][0]);
      // Keeps the column within the index; where char is signed, a byte above 127 arrives here
      // negative.
      if (c < 0 || c >= 128) continue;
      // Row 0 keeps the first position met and row 1 ends on the last, both inclusive: "*" and
      // "*3d" at 3 and 4 give 3 and 4 for '*', while "!=" alone gives 0 and 0 for '!'.
      if (index(c, 0) < 0) index(c, 0) = static_cast<int>(i);
      index(c, 1) = static_cast<int>(i);
    }
  });
  return index;
}
