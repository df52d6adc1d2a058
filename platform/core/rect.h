// A box of pixels: left..right - 1, top..bottom - 1. Kept apart from the device
// context so that what lays out without drawing can share it.
#pragma once

namespace plat {

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }
  Rect Grown(int dx, int dy) const {
    return Rect{left - dx, top - dy, right + dx, bottom + dy};
  }
  bool operator==(const Rect &o) const {
    return left == o.left && top == o.top && right == o.right &&
           bottom == o.bottom;
  }
};

} // namespace plat
