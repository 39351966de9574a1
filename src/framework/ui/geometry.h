// Points and rectangles in screen cells. A rectangle holds a (top left, inclusive) and b
// (bottom right, exclusive); one with b.x <= a.x or b.y <= a.y is empty.
#pragma once

#include <algorithm>

namespace qv::ui {

struct Point {
  int x = 0, y = 0;
  Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  Point operator-(Point o) const { return {x - o.x, y - o.y}; }
  Point& operator+=(Point o) { return *this = *this + o; }
  Point& operator-=(Point o) { return *this = *this - o; }
  bool operator==(const Point&) const = default;
};

// Intersect and Union do not make b at least a, so an intersection can leave b.x < a.x; Empty
// treats that as empty.
struct Rect {
  Point a, b;
  Rect() = default;
  Rect(int ax, int ay, int bx, int by) : a{ax, ay}, b{bx, by} {}
  Rect(Point pa, Point pb) : a(pa), b(pb) {}

  Rect& Move(int dx, int dy) {
    a.x += dx, a.y += dy, b.x += dx, b.y += dy;
    return *this;
  }
  Rect& Grow(int dx, int dy) {
    // Each side moves out by dx, so the width grows by 2*dx: Grow(1,1) on (2,2,5,5) gives
    // (1,1,6,6). Negative values shrink.
    a.x -= dx, a.y -= dy, b.x += dx, b.y += dy;
    return *this;
  }
  Rect& Intersect(const Rect& r) {
    // Rect(0,0,5,5) intersected with Rect(3,3,8,8) gives (3,3,5,5), width 2.
    a.x = std::max(a.x, r.a.x), a.y = std::max(a.y, r.a.y);
    b.x = std::min(b.x, r.b.x), b.y = std::min(b.y, r.b.y);
    return *this;
  }
  Rect& Union(const Rect& r) {
    // An empty rectangle still widens the union; it is not skipped.
    a.x = std::min(a.x, r.a.x), a.y = std::min(a.y, r.a.y);
    b.x = std::max(b.x, r.b.x), b.y = std::max(b.y, r.b.y);
    return *this;
  }
  // b is excluded: Rect(0,0,3,2) contains (2,1) but not (3,1).
  bool Contains(Point p) const { return p.x >= a.x && p.x < b.x && p.y >= a.y && p.y < b.y; }
  bool Empty() const { return a.x >= b.x || a.y >= b.y; }
  bool Intersects(const Rect& r) const {
    Rect c = *this;
    return !c.Intersect(r).Empty();
  }
  int Width() const { return b.x - a.x; }
  int Height() const { return b.y - a.y; }
  bool operator==(const Rect&) const = default;
};

}  // namespace qv::ui
