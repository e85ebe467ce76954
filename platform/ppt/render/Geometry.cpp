/*
 * Turns a geometry into cairo paths. TraceGeometry picks either the embedded preset definitions,
 * parsed once into a map by element name, or a custom geometry's XML, parsed and cached by its
 * text. Trace then fills a Guides table in a fixed order (the adjust defaults, the caller's
 * adjustments, then the guide formulas), so each formula sees only values set before it. Each
 * path's commands are evaluated through those guides, scaled to the box and laid on cairo's path;
 * the action is then called with that path's fill, stroke and shade, and the path is cleared.
 */
#include "platform/ppt/render/Geometry.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <unordered_map>

// The published preset definitions, linked in whole (see CMakeLists.txt) and NUL-terminated.
extern "C" const char quillon_preset_shapes[];
extern "C" const char quillon_preset_shapes_end[];

namespace ppt::render {
namespace {

using pugi::xml_node;

// A whole turn in 60000ths of a degree: 360 × 60000.
constexpr double kTurn = 21600000.0;  // angles: 60000ths of a degree
// Converts those units to radians: 5,400,000 (90°) × kRad gives π/2.
constexpr double kRad = M_PI / 10800000.0;

// The local name of an element: the definitions have no prefix, a deck's custom geometry "a:".
const char* Local(xml_node n) {
  const char* name = n.name();
  // "a:pathLst" gives "pathLst"; an unprefixed name is returned as it is.
  const char* colon = std::strchr(name, ':');
  return colon ? colon + 1 : name;
}

// The first child with that local name, or an empty node, whose children and attributes pugixml
// reads as empty.
xml_node Child(xml_node n, const char* local) {
  for (auto c : n.children())
    if (std::strcmp(Local(c), local) == 0) return c;
  return {};
}

struct Definitions {
  pugi::xml_document doc;
  std::unordered_map<std::string, xml_node> shapes;
};

const Definitions& Presets() {
  // Parsed once, on first use, and kept to the program's end; if the buffer fails to parse, the
  // map stays empty and no preset is known.
  static const Definitions* defs = [] {
    auto* d = new Definitions;
    size_t size = static_cast<size_t>(quillon_preset_shapes_end - quillon_preset_shapes);
    if (d->doc.load_buffer(quillon_preset_shapes, size))
      for (auto s : d->doc.document_element().children()) d->shapes[s.name()] = s;
    return d;
  }();
  return *defs;
}

// Custom geometries read once per distinct XML text.
xml_node CustomGeometry(const std::string& xml) {
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<pugi::xml_document>> cache;
  std::lock_guard<std::mutex> hold(lock);
  auto it = cache.find(xml);
  if (it == cache.end()) {
    // Past 256 texts the whole cache is dropped rather than trimmed.
    if (cache.size() > 256) cache.clear();
    auto doc = std::make_unique<pugi::xml_document>();
    // An unreadable text is kept as an empty document, so it is not parsed again and yields an
    // empty element, which Trace rejects for lack of a pathLst.
    if (!doc->load_buffer(xml.data(), xml.size())) doc->reset();
    it = cache.emplace(xml, std::move(doc)).first;
  }
  return it->second->document_element();
}

// Guide values by name, with the built-in ones computed from the box.
class Guides {
 public:
  Guides(double w, double h) : w_(w), h_(h) {}

  // Lookup order: a guide set so far, then a built-in name, then a number; an unknown name parses
  // as 0.
  double Value(const std::string& token) const {
    auto it = values_.find(token);
    if (it != values_.end()) return it->second;
    if (double v; Builtin(token, v)) return v;
    return std::strtod(token.c_str(), nullptr);
  }
  // A non-finite result (from a zero or overflowing formula) is stored as 0 so it cannot spread.
  void Set(const std::string& name, double v) { values_[name] = std::isfinite(v) ? v : 0; }
  bool Has(const std::string& name) const { return values_.count(name) != 0; }

  // One formula ("*/ w adj1 100000" ...).
  double Evaluate(const std::string& formula) const {
    std::istringstream in(formula);
    std::string op, a, b, c;
    in >> op >> a >> b >> c;
    double x = Value(a), y = b.empty() ? 0 : Value(b), z = c.empty() ? 0 : Value(c);
    if (op == "val") return x;
    if (op == "*/") return z == 0 ? 0 : x * y / z;
    if (op == "+-") return x + y - z;
    if (op == "+/") return z == 0 ? 0 : (x + y) / z;
    if (op == "?:") return x > 0 ? y : z;
    if (op == "abs") return std::fabs(x);
    // Angles come back in the same 60000ths of a degree the formulas use.
    if (op == "at2") return std::atan2(y, x) / kRad;
    if (op == "cat2") return x * std::cos(std::atan2(z, y));
    if (op == "sat2") return x * std::sin(std::atan2(z, y));
    if (op == "cos") return x * std::cos(y * kRad);
    if (op == "sin") return x * std::sin(y * kRad);
    if (op == "tan") return x * std::tan(y * kRad);
    if (op == "max") return std::max(x, y);
    if (op == "min") return std::min(x, y);
    if (op == "mod") return std::sqrt(x * x + y * y + z * z);
    // Holds y between x and z.
    if (op == "pin") return y < x ? x : y > z ? z : y;
    if (op == "sqrt") return x > 0 ? std::sqrt(x) : 0;
    // An unknown operator gives 0.
    return 0;
  }

  // Guides are evaluated in document order, so a formula can use only guides listed before it.
  void Read(xml_node list) {
    for (auto gd : list.children()) {
      if (std::strcmp(Local(gd), "gd") != 0) continue;
      Set(gd.attribute("name").as_string(), Evaluate(gd.attribute("fmla").as_string()));
    }
  }

 private:
  // w, h, l, t, r, b, hc, vc, ss, ls and the fractions: wd2, 3wd4, hd6, ssd8, cd4, 3cd4 ...
  bool Builtin(const std::string& n, double& v) const {
    double ss = std::min(w_, h_), ls = std::max(w_, h_);
    if (n == "w" || n == "r") return v = w_, true;
    if (n == "h" || n == "b") return v = h_, true;
    if (n == "l" || n == "t") return v = 0, true;
    if (n == "hc") return v = w_ / 2, true;
    if (n == "vc") return v = h_ / 2, true;
    if (n == "ss") return v = ss, true;
    if (n == "ls") return v = ls, true;
    // Reads a leading multiplier, a base and a divisor: with w = 200, "3wd4" is 3 × 200 / 4 = 150,
    // and "cd4" is kTurn / 4, a quarter turn.
    size_t i = 0;
    double k = 0;
    while (i < n.size() && std::isdigit(static_cast<unsigned char>(n[i]))) k = k * 10 + (n[i++] - '0');
    if (i == 0) k = 1;
    double base;
    if (n.compare(i, 3, "ssd") == 0) base = ss, i += 3;
    else if (n.compare(i, 2, "wd") == 0) base = w_, i += 2;
    else if (n.compare(i, 2, "hd") == 0) base = h_, i += 2;
    else if (n.compare(i, 2, "cd") == 0) base = kTurn, i += 2;
    else return false;
    if (i >= n.size()) return false;
    char* end = nullptr;
    double d = std::strtod(n.c_str() + i, &end);
    // Trailing characters or a zero divisor reject the name, and Value falls back to strtod.
    if (*end != '\0' || d == 0) return false;
    v = k * base / d;
    return true;
  }

  double w_, h_;
  std::unordered_map<std::string, double> values_;
};

// Adds an arc of the ellipse with radii (wr, hr) from the current point: the angles are those
// seen from the ellipse's centre, as the definitions give them.
void Arc(cairo_t* cr, double wr, double hr, double start, double sweep) {
  double x, y;
  cairo_get_current_point(cr, &x, &y);
  // With a zero or negative radius nothing is added and the current point stays.
  if (wr <= 0 || hr <= 0) return;
  // Turns an angle seen from the centre into the ellipse's own parameter: for wr = 2, hr = 1 and
  // 45°, atan(2), about 63.4°.
  auto param = [&](double a) { return std::atan2(wr * std::sin(a), hr * std::cos(a)); };
  // At most one whole turn, in the sweep's direction.
  double a1 = std::fmod(start, kTurn) * kRad, sw = std::clamp(sweep * kRad, -2 * M_PI, 2 * M_PI);
  double t1 = param(a1), t2 = param(a1 + sw);
  if (sw >= 0) {
    // Unwraps the end parameter so that cairo goes round in the sweep's direction.
    if (t2 < t1) t2 += 2 * M_PI;
  } else {
    if (t2 > t1) t2 -= 2 * M_PI;
  }
  // A whole-turn sweep would otherwise map t2 onto t1 and draw nothing.
  if (std::fabs(sw) >= 2 * M_PI - 1e-9) t2 = t1 + (sw >= 0 ? 2 : -2) * M_PI;
  // The current point lies on the ellipse at t1, so the centre is found back from it.
  double cx = x - wr * std::cos(t1), cy = y - hr * std::sin(t1);
  // The scale turns cairo's unit circle into the ellipse; restore undoes it, and the arc already
  // added keeps its shape.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, wr, hr);
  if (sw >= 0) cairo_arc(cr, 0, 0, 1, t1, t2);
  else cairo_arc_negative(cr, 0, 0, 1, t1, t2);
  cairo_restore(cr);
}

bool Trace(cairo_t* cr, xml_node shape, const Adjustments& adjust, double w, double h, const PathAction& action) {
  xml_node paths = Child(shape, "pathLst");
  if (!paths) return false;
  Guides g(w, h);
  // The caller's adjustments replace only names the avLst declares, and the gdLst guides are
  // computed after them.
  g.Read(Child(shape, "avLst"));
  for (const auto& [name, value] : adjust)
    if (g.Has(name)) g.Set(name, value);
  g.Read(Child(shape, "gdLst"));
  bool any = false;
  for (auto path : paths.children()) {
    if (std::strcmp(Local(path), "path") != 0) continue;
    // A path's own coordinate space, when it has one, is stretched over the box.
    double pw = path.attribute("w").as_double(0), ph = path.attribute("h").as_double(0);
    // For example, a path of w = 21600 in a 200-wide box scales x by 200/21600.
    double sx = pw > 0 ? w / pw : 1, sy = ph > 0 ? h / ph : 1;
    // Coordinates far outside any slide (from broken formulas) are held to a range cairo takes.
    auto sane = [](double v) { return std::isfinite(v) ? std::clamp(v, -1e6, 1e6) : 0.0; };
    auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };  // angles: Arc holds them
    auto pt = [&](xml_node p) {
      return std::make_pair(sane(g.Value(p.attribute("x").as_string()) * sx),
                            sane(g.Value(p.attribute("y").as_string()) * sy));
    };
    // Clears anything already on cairo's path before this path is built.
    cairo_new_path(cr);
    bool started = false;
    for (auto c : path.children()) {
      const char* n = Local(c);
      if (std::strcmp(n, "moveTo") == 0) {
        auto [x, y] = pt(Child(c, "pt"));
        cairo_move_to(cr, x, y);
        started = true;
      } else if (!started) {
        cairo_move_to(cr, 0, 0);  // a path that doesn't start with a move starts at the corner
        started = true;
      }
      if (std::strcmp(n, "lnTo") == 0) {
        auto [x, y] = pt(Child(c, "pt"));
        cairo_line_to(cr, x, y);
      } else if (std::strcmp(n, "arcTo") == 0) {
        Arc(cr, sane(g.Value(c.attribute("wR").as_string()) * sx), sane(g.Value(c.attribute("hR").as_string()) * sy),
            finite(g.Value(c.attribute("stAng").as_string())), finite(g.Value(c.attribute("swAng").as_string())));
      } else if (std::strcmp(n, "quadBezTo") == 0 || std::strcmp(n, "cubicBezTo") == 0) {
        std::vector<std::pair<double, double>> p;
        for (auto q : c.children())
          if (std::strcmp(Local(q), "pt") == 0) p.push_back(pt(q));
        // A quadratic curve becomes a cubic whose control points lie two thirds of the way from
        // each end to the quadratic's control point; point lists of any other length are skipped.
        if (p.size() == 2) {  // a quadratic curve as cairo's cubic
          double x0, y0;
          cairo_get_current_point(cr, &x0, &y0);
          cairo_curve_to(cr, x0 + 2.0 / 3 * (p[0].first - x0), y0 + 2.0 / 3 * (p[0].second - y0),
                         p[1].first + 2.0 / 3 * (p[0].first - p[1].first),
                         p[1].second + 2.0 / 3 * (p[0].second - p[1].second), p[1].first, p[1].second);
        } else if (p.size() == 3) {
          cairo_curve_to(cr, p[0].first, p[0].second, p[1].first, p[1].second, p[2].first, p[2].second);
        }
      } else if (std::strcmp(n, "close") == 0) {
        cairo_close_path(cr);
      }
    }
    // A path with no fill attribute is filled as it is, with shade 0.
    const char* mode = path.attribute("fill").as_string("norm");
    bool fill = std::strcmp(mode, "none") != 0;
    double shade = std::strcmp(mode, "darken") == 0        ? -0.4
                   : std::strcmp(mode, "darkenLess") == 0  ? -0.2
                   : std::strcmp(mode, "lighten") == 0     ? 0.4
                   : std::strcmp(mode, "lightenLess") == 0 ? 0.2
                                                           : 0.0;
    bool stroke = path.attribute("stroke").as_bool(true);
    action(fill, stroke, shade);
    // The path is cleared after the action, so each path is filled and stroked alone.
    cairo_new_path(cr);
    any = true;
  }
  // False when the geometry has a pathLst but no path in it.
  return any;
}

}  // namespace

bool HasPreset(const std::string& name) { return Presets().shapes.count(name) != 0; }

bool TraceGeometry(cairo_t* cr, const std::string& geometry, const Adjustments& adjust, double w, double h,
                   const PathAction& action) {
  if (geometry.empty()) return false;
  // Text that starts with "<" is custom geometry XML; anything else is a preset name.
  if (geometry[0] == '<') return Trace(cr, CustomGeometry(geometry), adjust, w, h, action);
  auto it = Presets().shapes.find(geometry);
  return it != Presets().shapes.end() && Trace(cr, it->second, adjust, w, h, action);
}

}  // namespace ppt::render
