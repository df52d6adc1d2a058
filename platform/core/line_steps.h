// The pixels of a one-pixel line, as the device context draws it: from (x0, y0) up to, not
// including, (x1, y1), one step at a time (Bresenham). Shared by the painting of lines and by
// whatever must know where a painted line lies without painting it.
#pragma once

#include <cstdlib>

namespace plat {

template <typename Visit>
void StepLine(int x0, int y0, int x1, int y1, Visit visit) {
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  while (!(x0 == x1 && y0 == y1)) {
    visit(x0, y0);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

}  // namespace plat
