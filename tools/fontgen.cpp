// kelm_fontgen: a build-time tool that draws the four built-in base fonts from
// the stroke description of their glyphs (tools/fonts/glyphs.txt) and writes
// each as a run-length text (tools/font_runs.h), ready to be embedded.
//
// Usage: kelm_fontgen <glyphs.txt> <output folder> [--preview <prefix>]
//   writes <output folder>/font0.txt .. font3.txt (cells 12x13, 20x23, 47x53
//   and 90x103); --preview also writes the sheets <prefix>0.png .. 3.png of
//   the four fonts' cells, for checking the drawing.
//
// Glyph description (one statement per line, '#' starts a comment):
//   glyph <code> <name>   starts the glyph of a character code (0 to 255)
//   piece <name>          starts a named shape that glyphs can use
//   line x,y x,y ...      a polyline
//   ellipse cx,cy rx,ry   a whole ellipse
//   arc cx,cy rx,ry a0 a1 an elliptical arc from angle a0 to a1 (degrees,
//                         counter-clockwise, 0 pointing right)
//   curve x,y x,y x,y x,y a cubic Bezier curve
//   dot x,y               a round dot
//   use <name> [dx,dy]    the shapes of another glyph or piece, shifted
//   pen f                 the following shapes of the glyph are drawn with
//                         the pen's size times f (at least one pixel)
//   small                 the rows that follow (up to 13 rows of up to 12
//                         '.' or '#', from the top of the cell, column 0 at
//                         x = 0) replace the drawing at the smallest size
//   end                   ends the glyph or piece
// Coordinates are design units: x to the right, y up from the baseline;
// 10 units are one pixel at the smallest size, caps are 60 units tall, the
// x-height is 40 and descenders reach -20. Strokes are round-ended lines of
// a width that grows with the size; their ends and the extremes of ellipses
// are snapped to the pixel grid so that stems stay sharp. Each glyph's ink is
// centred in its cell.
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/font_runs.h"
#include "tools/replace_file.h"

namespace {

struct Size {
  int w, h;            // cell
  unsigned int offset;  // run offset of the text
  double scale;        // pixels per design unit, vertically
  double scale_x;      // and horizontally
  double baseline;     // row coordinate of y = 0 (pixel centres at k + 0.5)
  int stroke;          // width of the pen in pixels (1: one-pixel lines)
  int stroke_height;   // height of the pen: horizontal strokes are thinner
};

const Size sizes[4] = {
  { 12, 13, 86, 0.1, 0.1, 9.5, 1, 1 },
  { 20, 23, 79, 1.0 / 6, 0.2, 17.5, 2, 1 },
  { 47, 53, 57, 0.4, 0.4, 39.5, 5, 5 },
  { 90, 103, 47, 0.8, 0.8, 78.5, 9, 9 },
};

struct Point {
  double x, y;
};

struct Primitive {
  enum Kind { line, ellipse, arc, curve, dot } kind;
  std::vector<Point> points;
  double a0 = 0, a1 = 0;
  double pen = 1;  // factor of the pen's size
};

struct Use {
  std::string name;
  double dx, dy;
};

struct Glyph {
  std::string name;
  int code = -1;
  int line = 0;
  std::vector<Primitive> primitives;
  std::vector<Use> uses;
  std::vector<std::string> small;
};

struct Bitmap {
  int w = 0, h = 0;
  std::vector<unsigned char> v;
  Bitmap() {}
  Bitmap(int w_, int h_) : w(w_), h(h_), v(static_cast<std::size_t>(w_) * h_, 0) {}
  unsigned char& at(int x, int y) { return v[static_cast<std::size_t>(y) * w + x]; }
  unsigned char at(int x, int y) const { return v[static_cast<std::size_t>(y) * w + x]; }
  void set(int x, int y) {
    if (x >= 0 && y >= 0 && x < w && y < h) at(x, y) = 1;
  }
};

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

//--- Parsing ------------------------------------------------------------------

struct Font_source {
  std::map<std::string, Glyph> glyphs;  // by name
  std::string by_code[256];             // glyph names of the codes
};

Point parse_point(const std::string& s, int line) {
  const std::size_t comma = s.find(',');
  if (comma == std::string::npos) fail("line " + std::to_string(line) + ": point expected, got '" + s + "'");
  char* end = nullptr;
  const std::string a = s.substr(0, comma), b = s.substr(comma + 1);
  Point p;
  p.x = std::strtod(a.c_str(), &end);
  if (a.empty() || *end) fail("line " + std::to_string(line) + ": bad number '" + a + "'");
  p.y = std::strtod(b.c_str(), &end);
  if (b.empty() || *end) fail("line " + std::to_string(line) + ": bad number '" + b + "'");
  return p;
}

double parse_number(const std::string& s, int line) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end) fail("line " + std::to_string(line) + ": bad number '" + s + "'");
  return v;
}

Font_source parse(const char* path) {
  std::ifstream in(path);
  if (!in) fail(std::string("cannot read ") + path);
  Font_source src;
  Glyph* cur = nullptr;
  double cur_pen = 1;
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    const std::size_t hash = text.find('#');
    std::istringstream words(hash == std::string::npos ? text : text.substr(0, hash));
    std::string word;
    if (!(words >> word)) continue;
    std::vector<std::string> args;
    for (std::string a; words >> a;) args.push_back(a);
    const std::string where = "line " + std::to_string(line) + ": ";
    if (word == "glyph" || word == "piece") {
      if (cur) fail(where + "'" + word + "' inside '" + cur->name + "'");
      Glyph g;
      g.line = line;
      if (word == "glyph") {
        if (args.size() != 2) fail(where + "glyph <code> <name>");
        g.code = static_cast<int>(parse_number(args[0], line));
        if (g.code < 0 || g.code > 255) fail(where + "code out of range");
        g.name = args[1];
        if (!src.by_code[g.code].empty()) fail(where + "code defined twice");
        src.by_code[g.code] = g.name;
      } else {
        if (args.size() != 1) fail(where + "piece <name>");
        g.name = args[0];
      }
      if (src.glyphs.count(g.name)) fail(where + "name '" + g.name + "' defined twice");
      cur = &(src.glyphs[g.name] = g);
      cur_pen = 1;
      continue;
    }
    if (!cur) fail(where + "statement outside a glyph");
    if (word == "end") {
      cur = nullptr;
      continue;
    }
    if (word == "small") {
      // The rows follow as they are (a '#' here is ink, not a comment), up
      // to the first line that is not a row.
      if (!cur->small.empty()) fail(where + "second 'small'");
      std::streampos mark = in.tellg();
      for (std::string row; std::getline(in, row);) {
        const std::size_t a = row.find_first_not_of(" \t");
        std::string r = a == std::string::npos ? "" : row.substr(a);
        while (!r.empty() && (r.back() == ' ' || r.back() == '\t' || r.back() == '\r')) r.pop_back();
        if (r.empty() || r.find_first_not_of(".#") != std::string::npos) {
          in.seekg(mark);
          break;
        }
        ++line;
        if (r.size() > 12 || cur->small.size() == 13)
          fail("line " + std::to_string(line) + ": at most 13 rows of at most 12 '.' or '#'");
        cur->small.push_back(r);
        mark = in.tellg();
      }
      if (cur->small.empty()) fail(where + "rows expected after 'small'");
      continue;
    }
    if (word == "pen") {
      if (args.size() != 1) fail(where + "pen <factor>");
      cur_pen = parse_number(args[0], line);
      if (!(cur_pen > 0)) fail(where + "the pen factor must be positive");
      continue;
    }
    Primitive p;
    p.pen = cur_pen;
    if (word == "line") {
      p.kind = Primitive::line;
      if (args.size() < 2) fail(where + "line needs two points or more");
      for (const std::string& a : args) p.points.push_back(parse_point(a, line));
    } else if (word == "ellipse") {
      p.kind = Primitive::ellipse;
      if (args.size() != 2) fail(where + "ellipse cx,cy rx,ry");
      p.points = { parse_point(args[0], line), parse_point(args[1], line) };
    } else if (word == "arc") {
      p.kind = Primitive::arc;
      if (args.size() != 4) fail(where + "arc cx,cy rx,ry a0 a1");
      p.points = { parse_point(args[0], line), parse_point(args[1], line) };
      p.a0 = parse_number(args[2], line);
      p.a1 = parse_number(args[3], line);
    } else if (word == "curve") {
      p.kind = Primitive::curve;
      if (args.size() != 4) fail(where + "curve needs four points");
      for (const std::string& a : args) p.points.push_back(parse_point(a, line));
    } else if (word == "dot") {
      p.kind = Primitive::dot;
      if (args.size() != 1) fail(where + "dot x,y");
      p.points = { parse_point(args[0], line) };
    } else if (word == "use") {
      if (args.empty() || args.size() > 2) fail(where + "use <name> [dx,dy]");
      Use u{ args[0], 0, 0 };
      if (args.size() == 2) {
        const Point d = parse_point(args[1], line);
        u.dx = d.x;
        u.dy = d.y;
      }
      cur->uses.push_back(u);
      continue;
    } else {
      fail(where + "unknown statement '" + word + "'");
    }
    cur->primitives.push_back(p);
  }
  if (cur) fail("'" + cur->name + "' has no 'end'");
  for (const auto& g : src.glyphs)
    for (const Use& u : g.second.uses)
      if (!src.glyphs.count(u.name)) fail("'" + g.first + "' uses unknown '" + u.name + "'");
  return src;
}

//--- Drawing -------------------------------------------------------------------

// The canvas of a glyph is three cells wide and three high; design x = 0
// lies at the left of the middle cell, and the middle cell is the glyph's.
struct Frame {
  const Size& size;
  int origin;  // canvas column of x = 0
  int top;     // canvas row of the cell's first row
  int pen_w, pen_h;  // the pen of the shape being drawn
  double px(double x) const { return origin + 0.5 + x * size.scale_x; }
  double py(double y) const { return top + size.baseline - y * size.scale; }
  // Stroke centres lie on pixel centres for odd pen sizes, on pixel edges
  // for even ones: columns by the pen's width, rows by its height.
  static double snap(double v, int pen) { return pen % 2 ? std::floor(v) + 0.5 : std::floor(v + 0.5); }
  double snap_x(double v) const { return snap(v, pen_w); }
  double snap_y(double v) const { return snap(v, pen_h); }
};

double segment_distance2(double px, double py, const Point& a, const Point& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / l2 : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  const double ex = a.x + t * dx - px, ey = a.y + t * dy - py;
  return ex * ex + ey * ey;
}

// Pixels whose centre lies within the pen (an ellipse of half-axes r and
// r/aspect) moved along the polyline.
void stroke_polyline(Bitmap& bm, const std::vector<Point>& pts, double r, double aspect = 1) {
  const double r2 = r * r + 1e-9;
  for (std::size_t i = 0; i + 1 < pts.size() || (pts.size() == 1 && i == 0); ++i) {
    const Point a = pts[i], b = pts.size() == 1 ? pts[0] : pts[i + 1];
    const int x0 = static_cast<int>(std::floor(std::min(a.x, b.x) - r - 1)),
              x1 = static_cast<int>(std::ceil(std::max(a.x, b.x) + r + 1)),
              y0 = static_cast<int>(std::floor(std::min(a.y, b.y) - r - 1)),
              y1 = static_cast<int>(std::ceil(std::max(a.y, b.y) + r + 1));
    for (int y = std::max(y0, 0); y <= std::min(y1, bm.h - 1); ++y)
      for (int x = std::max(x0, 0); x <= std::min(x1, bm.w - 1); ++x)
        if (segment_distance2(x + 0.5, (y + 0.5) * aspect, Point{ a.x, a.y * aspect }, Point{ b.x, b.y * aspect }) <= r2)
          bm.at(x, y) = 1;
  }
}

// One-pixel line between two pixel centres, a pixel per step of the longer
// axis.
void thin_line(Bitmap& bm, const Point& a, const Point& b) {
  const int xa = static_cast<int>(std::floor(a.x)), ya = static_cast<int>(std::floor(a.y)),
            xb = static_cast<int>(std::floor(b.x)), yb = static_cast<int>(std::floor(b.y));
  const int n = std::max(std::abs(xb - xa), std::abs(yb - ya));
  if (!n) {
    bm.set(xa, ya);
    return;
  }
  for (int i = 0; i <= n; ++i)
    bm.set(static_cast<int>(std::floor(xa + (xb - xa) * static_cast<double>(i) / n + 0.5)),
           static_cast<int>(std::floor(ya + (yb - ya) * static_cast<double>(i) / n + 0.5)));
}

std::vector<Point> ellipse_points(double cx, double cy, double rx, double ry, double a0, double a1) {
  const double span = std::fabs(a1 - a0) * M_PI / 180;
  const int n = std::max(8, static_cast<int>(std::ceil(span * std::max(rx, ry) * 4)));
  std::vector<Point> pts;
  for (int i = 0; i <= n; ++i) {
    const double a = (a0 + (a1 - a0) * i / n) * M_PI / 180;
    pts.push_back({ cx + rx * std::cos(a), cy - ry * std::sin(a) });
  }
  return pts;
}

std::vector<Point> bezier_points(const std::vector<Point>& c) {
  double len = 0;
  for (int i = 0; i < 3; ++i) len += std::hypot(c[i + 1].x - c[i].x, c[i + 1].y - c[i].y);
  const int n = std::max(8, static_cast<int>(std::ceil(len * 4)));
  std::vector<Point> pts;
  for (int i = 0; i <= n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1 - t;
    pts.push_back({ u * u * u * c[0].x + 3 * u * u * t * c[1].x + 3 * u * t * t * c[2].x + t * t * t * c[3].x,
                    u * u * u * c[0].y + 3 * u * u * t * c[1].y + 3 * u * t * t * c[2].y + t * t * t * c[3].y });
  }
  return pts;
}

void draw_primitive(Bitmap& bm, Frame f, const Primitive& p) {
  f.pen_w = std::max(1, static_cast<int>(std::floor(f.size.stroke * p.pen + 0.5)));
  f.pen_h = std::max(1, static_cast<int>(std::floor(f.size.stroke_height * p.pen + 0.5)));
  const bool is_thin = f.pen_w == 1 && f.pen_h == 1;
  const double r = f.pen_w / 2.0, aspect = static_cast<double>(f.pen_w) / f.pen_h;
  auto map = [&](const Point& q) { return Point{ f.snap_x(f.px(q.x)), f.snap_y(f.py(q.y)) }; };
  switch (p.kind) {
    case Primitive::line: {
      std::vector<Point> pts;
      for (const Point& q : p.points) pts.push_back(map(q));
      if (is_thin)
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) thin_line(bm, pts[i], pts[i + 1]);
      else
        stroke_polyline(bm, pts, r, aspect);
      break;
    }
    case Primitive::ellipse:
    case Primitive::arc: {
      // The extremes of the whole ellipse are snapped, then its centre and
      // radii follow from them.
      const Point c = p.points[0], rr = p.points[1];
      const double left = f.snap_x(f.px(c.x - rr.x)), right = f.snap_x(f.px(c.x + rr.x)),
                   top = f.snap_y(f.py(c.y + rr.y)), bottom = f.snap_y(f.py(c.y - rr.y));
      const double cx = (left + right) / 2, cy = (top + bottom) / 2, rx = (right - left) / 2, ry = (bottom - top) / 2;
      const std::vector<Point> pts = p.kind == Primitive::ellipse ? ellipse_points(cx, cy, rx, ry, 0, 360)
                                                                 : ellipse_points(cx, cy, rx, ry, p.a0, p.a1);
      stroke_polyline(bm, pts, is_thin ? 0.5 : r, is_thin ? 1 : aspect);
      break;
    }
    case Primitive::curve: {
      std::vector<Point> c;
      for (std::size_t i = 0; i < 4; ++i)
        c.push_back(i == 0 || i == 3 ? map(p.points[i]) : Point{ f.px(p.points[i].x), f.py(p.points[i].y) });
      stroke_polyline(bm, bezier_points(c), is_thin ? 0.5 : r, is_thin ? 1 : aspect);
      break;
    }
    case Primitive::dot: {
      // A round dot as wide as the pen.
      const Point q{ Frame::snap(f.px(p.points[0].x), f.pen_w), Frame::snap(f.py(p.points[0].y), f.pen_w) };
      if (is_thin) bm.set(static_cast<int>(std::floor(q.x)), static_cast<int>(std::floor(q.y)));
      else stroke_polyline(bm, { q }, r * 1.2);
      break;
    }
  }
}

class Renderer {
 public:
  Renderer(const Font_source& src, int k) : src_(src), size_(sizes[k]), k_(k) {}

  // The canvas of a glyph or piece (3 x 3 cells).
  const Bitmap& canvas(const std::string& name, int depth = 0) {
    auto it = cache_.find(name);
    if (it != cache_.end()) return it->second;
    if (depth > 16) fail("'" + name + "' uses itself");
    const Glyph& g = src_.glyphs.at(name);
    Bitmap bm(3 * size_.w, 3 * size_.h);
    const Frame f{ size_, size_.w, size_.h, size_.stroke, size_.stroke_height };
    if (k_ == 0 && !g.small.empty()) {
      for (int y = 0; y < static_cast<int>(g.small.size()); ++y)
        for (int x = 0; x < static_cast<int>(g.small[y].size()); ++x)
          if (g.small[y][x] == '#') bm.set(size_.w + x, size_.h + y);
    } else {
      for (const Primitive& p : g.primitives) draw_primitive(bm, f, p);
      for (const Use& u : g.uses) {
        const Bitmap& part = canvas(u.name, depth + 1);
        const int sx = static_cast<int>(std::floor(u.dx * size_.scale_x + 0.5)),
                  sy = -static_cast<int>(std::floor(u.dy * size_.scale + 0.5));
        for (int y = 0; y < part.h; ++y)
          for (int x = 0; x < part.w; ++x)
            if (part.at(x, y)) bm.set(x + sx, y + sy);
      }
    }
    return cache_[name] = bm;
  }

  // The glyph of a code in its cell, its ink centred; false without ink.
  bool cell(int code, Bitmap& out) {
    out = Bitmap(size_.w, size_.h);
    if (src_.by_code[code].empty()) return false;
    const Bitmap& bm = canvas(src_.by_code[code]);
    int xmin = bm.w, xmax = -1;
    for (int y = 0; y < bm.h; ++y)
      for (int x = 0; x < bm.w; ++x)
        if (bm.at(x, y)) {
          xmin = std::min(xmin, x);
          xmax = std::max(xmax, x);
        }
    if (xmax < 0) return false;
    for (int y = 0; y < bm.h; ++y)
      for (int x = 0; x < bm.w; ++x)
        if (bm.at(x, y) && (y < size_.h || y >= 2 * size_.h))
          fail("glyph " + std::to_string(code) + " leaves its cell at size " + std::to_string(size_.w) + "x" +
               std::to_string(size_.h));
    const int ink = xmax - xmin + 1;
    if (ink > size_.w)
      fail("glyph " + std::to_string(code) + " is " + std::to_string(ink) + " pixels wide at size " +
           std::to_string(size_.w) + "x" + std::to_string(size_.h));
    const int shift = (size_.w - ink) / 2 - xmin;
    for (int y = 0; y < size_.h; ++y)
      for (int x = xmin; x <= xmax; ++x)
        if (bm.at(x, size_.h + y)) out.at(x + shift, y) = 1;
    return true;
  }

 private:
  const Font_source& src_;
  const Size& size_;
  int k_;
  std::map<std::string, Bitmap> cache_;
};

//--- Output ----------------------------------------------------------------------

void write_file(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp" + std::to_string(static_cast<long>(getpid()));
  std::FILE* const file = std::fopen(tmp.c_str(), "wb");
  if (!file) fail("cannot write " + tmp);
  const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) || !ok) {
    std::remove(tmp.c_str());
    fail("cannot write " + tmp);
  }
  if (!kelm_tools::replace_if_changed(tmp, path)) fail("cannot rename " + tmp + " to " + path);
}

void write_png(const std::string& path, const Bitmap& img) {
  std::FILE* const file = std::fopen(path.c_str(), "wb");
  if (!file) fail("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    fail("cannot write " + path);
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(img.w), static_cast<png_uint_32>(img.h), 8, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < img.h; ++y)
    png_write_row(png, const_cast<png_bytep>(&img.v[static_cast<std::size_t>(y) * img.w]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file)) fail("cannot write " + path);
}

// The 256 cells of base font k in 16 rows of 16, magnified, on grey lines.
Bitmap preview_sheet(const Bitmap& font, int k) {
  const int mags[4] = { 4, 3, 1, 1 };
  const int w = sizes[k].w, h = sizes[k].h, m = mags[k];
  Bitmap sheet(16 * (w + 1) * m + 1, 16 * (h + 1) * m + 1);
  std::fill(sheet.v.begin(), sheet.v.end(), 200);
  for (int code = 0; code < 256; ++code) {
    const int cx = (code % 16) * (w + 1) * m + 1, cy = (code / 16) * (h + 1) * m + 1;
    for (int y = 0; y < h * m; ++y)
      for (int x = 0; x < w * m; ++x) sheet.at(cx + x, cy + y) = font.at(code * w + x / m, y / m) ? 0 : 255;
  }
  return sheet;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc != 3 && argc != 5) || (argc == 5 && std::strcmp(argv[3], "--preview"))) {
    std::fprintf(stderr, "Usage: %s <glyphs.txt> <output folder> [--preview <prefix>]\n", argv[0]);
    return 2;
  }
  try {
    const Font_source src = parse(argv[1]);
    Bitmap fonts[4];
    for (int k = 0; k < 4; ++k) {
      const Size& s = sizes[k];
      Renderer renderer(src, k);
      fonts[k] = Bitmap(256 * s.w, s.h);
      for (int code = 0; code < 256; ++code) {
        Bitmap cell;
        const bool has_ink = renderer.cell(code, cell);
        const bool wants_ink = (code >= 33 && code <= 126) || (code >= 161 && code <= 255);
        if (has_ink != wants_ink)
          fail("glyph " + std::to_string(code) + (wants_ink ? " has no ink" : " should be blank") + " at size " +
               std::to_string(s.w) + "x" + std::to_string(s.h));
        for (int y = 0; y < s.h; ++y)
          for (int x = 0; x < s.w; ++x) fonts[k].at(code * s.w + x, y) = cell.at(x, y);
      }
      write_file(std::string(argv[2]) + "/font" + std::to_string(k) + ".txt",
                 kelm_fontgen::encode_runs(fonts[k].v.data(), fonts[k].v.size(), s.offset));
    }
    if (argc == 5)
      for (int k = 0; k < 4; ++k) write_png(std::string(argv[4]) + std::to_string(k) + ".png", preview_sheet(fonts[k], k));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelm_fontgen: %s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
