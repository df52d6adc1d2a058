#include "draw/fitted_glyphs.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

// Where the signs' strokes stand, as parts of the box (from the masks): the middle between a
// sharp's or a natural's bars and the belly of a flat lie 0.64 of the box down, level with the
// line or space of the head the sign stands before.
constexpr double kMiddle = 0.64;

int Round(double v) { return static_cast<int>(std::lround(v)); }

// A drawing in a box of n x n pixels whose ink ends `clear` pixels before the box's right side
// at least: the sign stands 1.2 spaces left of its head and a down stem stands at the head's
// left, so that a sign reaching further would touch the stem (a flat would read as a natural,
// a sharp as a sharp and a bar). Drawn where its strokes belong; moved left as far as needed.
class Drawing {
 public:
  // (A down stem's pixel lies two pixels before the box's right side up to spacings of 8, three
  // beyond: a box of 11 pixels or more.)
  explicit Drawing(int size) : size_(size), last_(size - 3 - (size >= 11 ? 1 : 0)) {
    mask_.width = size;
    mask_.height = size;
    mask_.cells.assign(static_cast<size_t>(size) * size, 0);
  }
  // The columns of the strokes are counted from `shift` (see Last).
  void Set(int x, int y) {
    x -= shift_;
    if (x >= 0 && y >= 0 && x < size_ && y < size_) {
      mask_.cells[static_cast<size_t>(y) * size_ + x] = 1;
    }
  }
  // The rightmost column the sign's strokes take where they belong: the drawing moves left by
  // as much as that lies past the last column its ink may take (no further than the box).
  void Last(int column, int first) {
    shift_ = std::clamp(column - last_, 0, std::max(first, 0));
  }
  void Column(int x, int top, int bottom) {
    for (int y = top; y <= bottom; ++y) Set(x, y);
  }
  void Row(int y, int left, int right) {
    for (int x = left; x <= right; ++x) Set(x, y);
  }
  GlyphMask Take() { return std::move(mask_); }

 private:
  int size_;
  int last_;
  int shift_ = 0;
  GlyphMask mask_;
};

// A sign's two bars: the upper one's left half on line `upper`, the lower one `apart` lines
// below it; each rises `rise` lines from left to right (in a sign of fewer than nine pixels
// they lie flat: a step would leave no room between them).
struct BarLines {
  int upper = 0;
  int apart = 2;
  int rise = 0;
};

// The bars between the columns left and right.
void Bars(Drawing& d, int left, int right, const BarLines& b) {
  const int mid = (left + right) / 2;
  for (int bar : {b.upper, b.upper + b.apart}) {
    d.Row(bar, left, mid);
    d.Row(bar - b.rise, mid + 1, right);
  }
}

// The bars with a hollow of a fifth of the box between them (a line at least), its middle
// level with the head, and a line of the box left below the lower one for the strokes that
// reach on below it.
BarLines PlaceBars(int n) {
  BarLines b;
  b.rise = n >= 9 ? 1 : 0;
  const int hollow = std::max(1, Round(0.2 * n));
  b.apart = hollow + 1;
  // The hollow's lines run from upper + 1 (left) and upper + 1 - rise (right), `hollow` each.
  b.upper = Round(kMiddle * n - 1 - (hollow - 1) / 2.0 - (1 - b.rise) / 2.0);
  b.upper = std::clamp(b.upper, 1 + b.rise, std::max(1 + b.rise, n - 2 - b.apart));
  return b;
}

// A sharp: two upright strokes, the right one higher, crossed by two bars that reach past them
// on both sides.
GlyphMask Sharp(int n) {
  Drawing d(n);
  const int left = static_cast<int>(0.36 * n);
  const int hollow = n >= 7 ? std::max(2, Round(0.18 * n)) : 1;
  const int right = std::min(n - 1, left + hollow + 1);
  const int reach = std::max(1, Round(0.15 * n));
  const BarLines b = PlaceBars(n);
  d.Last(right + reach, left - reach);
  Bars(d, left - reach, right + reach, b);
  d.Column(left, b.rise, std::min(n - 1, b.upper + b.apart + 1));
  d.Column(right, 0, std::min(n - 1, b.upper + b.apart + 1 - b.rise));
  return d.Take();
}

// A natural: the left stroke from the top down to the lower bar, the right one from the upper
// bar down to the foot, joined by two rising bars.
GlyphMask Natural(int n) {
  Drawing d(n);
  const int left = static_cast<int>(0.3 * n);
  const int hollow = n >= 7 ? std::max(2, Round(0.26 * n)) : 1;
  const int right = std::min(n - 1, left + hollow + 1);
  const BarLines b = PlaceBars(n);
  d.Last(right, left);
  Bars(d, left, right, b);
  d.Column(left, 0, b.upper + b.apart);
  d.Column(right, b.upper - b.rise, n - 1);
  return d.Take();
}

// A flat: a stem the box's height, its bowl in the lower part: flat on top, out to the right,
// then slanting back down to the stem's foot.
GlyphMask Flat(int n) {
  Drawing d(n);
  const int stem = static_cast<int>(0.29 * n);
  // From the stem to the bowl's right side: room for a hollow two pixels wide from six pixels.
  const int width = n >= 6 ? std::max(4, Round(0.45 * n)) : 3;
  const int top = std::clamp(n - Round(0.55 * n), 0, std::max(0, n - 4));
  const int side = stem + width;
  d.Last(side, stem);
  d.Column(stem, 0, n - 1);
  d.Row(top, stem + 2, side - 1);
  d.Set(stem + 1, top + 1);
  // The right side down to the bowl's middle, then back one pixel a line to the foot.
  const int middle = top + (n - top - 1) / 2;
  int x = side;
  for (int y = top + 1; y < n - 1; ++y) {
    if (y > middle) --x;
    d.Set(std::max(x, stem + 1), y);
  }
  d.Row(n - 1, stem, std::max(x - 1, stem + 1));
  return d.Take();
}

}  // namespace

bool UsesFittedGlyph(Glyph glyph, double k) {
  const bool sign = glyph == Glyph::Sharp || glyph == Glyph::Flat || glyph == Glyph::Natural;
  return sign && k > 0 && k < 0.5;
}

const GlyphMask& FittedGlyph(Glyph glyph, int size) {
  static std::map<std::pair<Glyph, int>, GlyphMask> kept;
  static const GlyphMask kNone;
  if (size < 3 || size > 64) return kNone;
  const auto [it, added] = kept.emplace(std::make_pair(glyph, size), GlyphMask());
  if (added) {
    switch (glyph) {
      case Glyph::Sharp: it->second = Sharp(size); break;
      case Glyph::Flat: it->second = Flat(size); break;
      case Glyph::Natural: it->second = Natural(size); break;
      default: break;
    }
  }
  return it->second;
}
