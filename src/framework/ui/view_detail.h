// What View and Group share of drawing and not of their interface.
#pragma once

#include "framework/ui/geometry.h"

namespace qv::ui {

class View;

// A view's bounds on the screen.
Rect GlobalBounds(const View* v);
// The two rectangles (right and below) that the shadow of a view with global bounds `b`
// darkens.
void ShadowRects(const Rect& b, Rect out[2]);

}  // namespace qv::ui
