/*
 * Draws small glyph icons in code, with no image files. glyph_shapes describes a glyph as
 * segments, arcs and discs, coverage turns each pixel centre's distance to their edges into a
 * soft-edged value from 0 to 1, and render makes RGBA bytes of it. tray_glyph runs this chain on
 * its first call and afterwards hands out references to the stored results.
 */
#include "app/tray_icons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

namespace morvane {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStroke = 1.5;  // line width in glyph pixels

double deg(double degrees) {
  return degrees * kPi / 180.0;
}

struct Point {
  double x = 0, y = 0;
};

double distance(Point a, Point b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// Shapes in glyph coordinates (16 x 16, y downwards). Angles are screen angles: 0 points right,
// 90 degrees down.
struct Segment {
  Point a, b;
  double width = kStroke;
};
struct Arc {
  Point c;
  double r = 0;
  double from = 0, to = 2 * kPi;  // drawn from `from` to `to`, increasing
  double width = kStroke;
};
struct Disc {
  Point c;
  double r = 0;
};
using Shape = std::variant<Segment, Arc, Disc>;

// The distance from p to a shape's edge, negative inside; strokes count their half width.
double edge_distance(const Segment& s, Point p) {
  const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
  const double len2 = dx * dx + dy * dy;
  // k is where p projects onto the segment, 0 at a and 1 at b; a zero-length segment takes 0 to
  // avoid dividing by zero. Clamping makes the end the nearest point beyond it, which rounds the
  // caps: from (2, 5) to (14, 5), p = (16, 5) gives 14/12, cut to 1.
  double k = len2 > 0 ? ((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / len2 : 0;
  k = std::clamp(k, 0.0, 1.0);
  return distance(p, {s.a.x + k * dx, s.a.y + k * dy}) - s.width / 2;
}

double edge_distance(const Arc& a, Point p) {
  double angle = std::atan2(p.y - a.c.y, p.x - a.c.x);
  // fmod keeps the sign of its first argument, so a negative offset gets a full turn added to
  // count forward from the arc's start. With an arc from 200 to 520 degrees and a point at 10,
  // -190 becomes 170, inside the sweep of 320.
  double offset = std::fmod(angle - a.from, 2 * kPi);
  if (offset < 0) offset += 2 * kPi;
  if (offset <= a.to - a.from) return std::abs(distance(p, a.c) - a.r) - a.width / 2;
  const Point start{a.c.x + a.r * std::cos(a.from), a.c.y + a.r * std::sin(a.from)};
  const Point end{a.c.x + a.r * std::cos(a.to), a.c.y + a.r * std::sin(a.to)};
  return std::min(distance(p, start), distance(p, end)) - a.width / 2;
}

double edge_distance(const Disc& d, Point p) {
  return distance(p, d.c) - d.r;
}

// Coverage of each pixel (0 to 1) of a size x size canvas, shapes scaled from glyph units.
std::vector<double> coverage(const std::vector<Shape>& shapes, int size, double scale) {
  std::vector<double> cover(static_cast<size_t>(size) * size, 0.0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const Point p{(x + 0.5) / scale, (y + 0.5) / scale};
      double best = 0;
      for (const Shape& shape : shapes) {
        const double d = std::visit([&](const auto& s) { return edge_distance(s, p); }, shape);
        // The edge fades over one canvas pixel: at scale 1 a distance of 0 gives 0.5, -0.5 gives 1
        // and 0.5 gives 0. Overlapping shapes take the maximum, so a joint is no denser than its
        // strongest stroke.
        best = std::max(best, std::clamp(0.5 - d * scale, 0.0, 1.0));
      }
      cover[static_cast<size_t>(y) * size + x] = best;
    }
  }
  return cover;
}

// Two strokes at the tip of an arrow that points in `direction`.
void add_arrow_head(std::vector<Shape>& shapes, Point tip, double direction, double size = 3) {
  // Each stroke runs back from the tip, 30 degrees off the reverse direction. For tip (3.5, 9.5),
  // direction 180 and size 3, they end near (6.1, 8) and (6.1, 11).
  for (double side : {deg(150), deg(-150)}) {
    shapes.push_back(Segment{
        tip,
        {tip.x + size * std::cos(direction + side), tip.y + size * std::sin(direction + side)}});
  }
}

Point on_circle(Point c, double r, double angle) {
  return {c.x + r * std::cos(angle), c.y + r * std::sin(angle)};
}

std::vector<Shape> glyph_shapes(TrayGlyph glyph) {
  std::vector<Shape> s;
  switch (glyph) {
    case TrayGlyph::Record:
      s = {Arc{{8, 8}, 6}, Disc{{8, 8}, 2.6}};
      break;
    case TrayGlyph::Return:
      // The quarter arc starts at (12.5, 7.5) and ends at (10.5, 9.5), exactly where the two
      // segments meet it.
      s = {Segment{{12.5, 2.5}, {12.5, 7.5}}, Arc{{10.5, 7.5}, 2, 0, deg(90)},
           Segment{{10.5, 9.5}, {3.5, 9.5}}};
      add_arrow_head(s, {3.5, 9.5}, deg(180));
      break;
    case TrayGlyph::Page:
      s = {Segment{{3.5, 2}, {12.5, 2}},   Segment{{12.5, 2}, {12.5, 14}},
           Segment{{12.5, 14}, {3.5, 14}}, Segment{{3.5, 14}, {3.5, 2}},
           Segment{{6, 5.5}, {10, 5.5}},   Segment{{6, 8.5}, {10, 8.5}},
           Segment{{6, 11.5}, {9, 11.5}}};
      break;
    case TrayGlyph::People:
      s = {Arc{{5.5, 5}, 2}, Arc{{5.5, 13.5}, 4, deg(180), deg(360)}, Arc{{11.5, 4.5}, 1.8},
           Arc{{11.5, 12.5}, 3.2, deg(230), deg(360)}, Segment{{1.5, 13.5}, {9.5, 13.5}}};
      break;
    case TrayGlyph::Levels:
      s = {Segment{{2.5, 7}, {2.5, 9}}, Segment{{5.5, 4.5}, {5.5, 11.5}},
           Segment{{8.5, 2}, {8.5, 14}}, Segment{{11.5, 5}, {11.5, 11}}, Segment{{14, 7}, {14, 9}}};
      break;
    case TrayGlyph::History: {
      const Point c{8.5, 8.5};
      // Arc angles must increase, so the end is 520 and not 160; the gap lies between 160 and 200
      // degrees.
      s = {Arc{c, 5.5, deg(200), deg(520)}, Segment{c, {8.5, 5.5}}, Segment{c, {10.5, 10}}};
      add_arrow_head(s, on_circle(c, 5.5, deg(200)), deg(110), 2.5);
      break;
    }
    case TrayGlyph::Sliders:
      s = {Segment{{2, 5}, {14, 5}, 1.2}, Segment{{2, 11}, {14, 11}, 1.2}, Disc{{5.5, 5}, 2.2},
           Disc{{10.5, 11}, 2.2}};
      break;
    case TrayGlyph::Refresh: {
      const Point c{8, 8};
      s = {Arc{c, 5, deg(200), deg(340)}, Arc{c, 5, deg(20), deg(160)}};
      // Each head sits at an arc's end and points along the tangent, the end angle plus 90: 340
      // gives 430, which is 70.
      add_arrow_head(s, on_circle(c, 5, deg(340)), deg(70), 2.5);
      add_arrow_head(s, on_circle(c, 5, deg(160)), deg(250), 2.5);
      break;
    }
    case TrayGlyph::Power:
      // The sweep of 300 degrees leaves a gap from 240 to 300, centred on straight up, where the
      // vertical stroke passes.
      s = {Arc{{8, 8.5}, 5.5, deg(-60), deg(240)}, Segment{{8, 1.5}, {8, 8}}};
      break;
  }
  return s;
}

std::vector<uint8_t> render(const std::vector<double>& cover, const std::vector<double>& ink_cover,
                            std::array<uint8_t, 3> back, std::array<uint8_t, 3> ink) {
  std::vector<uint8_t> rgba;
  rgba.reserve(cover.size() * 4);
  for (size_t i = 0; i < cover.size(); ++i) {
    // An empty ink_cover means one layer: the colour is `back` and only alpha follows the
    // coverage, so 0.5 gives 128. Otherwise it needs as many values as cover.
    const double k = ink_cover.empty() ? 0 : ink_cover[i];
    for (int ch = 0; ch < 3; ++ch) {
      rgba.push_back(static_cast<uint8_t>(std::lround(back[ch] * (1 - k) + ink[ch] * k)));
    }
    rgba.push_back(static_cast<uint8_t>(std::lround(255 * std::max(cover[i], k))));
  }
  return rgba;
}

constexpr std::array<uint8_t, 3> kGrey = {128, 128, 128};

}  // namespace

const std::vector<uint8_t>& tray_glyph(TrayGlyph glyph) {
  static const auto glyphs = [] {
    // The index is the glyph's enum value, so this size must grow with TrayGlyph; a value of 9 or
    // more would read past the end.
    std::array<std::vector<uint8_t>, 9> all;
    for (size_t i = 0; i < all.size(); ++i) {
      all[i] = render(coverage(glyph_shapes(static_cast<TrayGlyph>(i)), kTrayItemIconSize, 1.0), {},
                      kGrey, kGrey);
    }
    return all;
  }();
  return glyphs[static_cast<size_t>(glyph)];
}

}  // namespace morvane
