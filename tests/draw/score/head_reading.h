// Reading a score row as a musician does: where a note's head stands, which sign tells what it
// is and which octave mark tells how it sounds. Shared by the row tests and the window's tests
// of what the score shows.
#pragma once

#include "draw/skin_resources.h"
#include "draw/staff_layout.h"
#include "draw/staff_picture.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace score_test {

// The pixel at (x, y) of the row as drawn.
using PixelAt = std::function<plat::ColorRef(int x, int y)>;
// Whether a pixel is ink of the note looked for.
using IsInk = std::function<bool(plat::ColorRef)>;

// The move (in semitones, from the written pitch to the sounding one) an octave mark or a head's
// own sign (the same text in parentheses) says, as a player reads it: "8va" an octave up and
// "Nma" (N - 1) / 7 octaves up, never down; "8vb" and "Nmb" as many down, never up; "loco" and
// no mark none. Empty for a text that is no octave mark.
inline std::vector<int> ShiftsOfMark(std::string text) {
  if (text.size() > 2 && text.front() == '(' && text.back() == ')') {
    text = text.substr(1, text.size() - 2);
  }
  if (text.empty() || text == "loco") return {0};
  if (text == "8va") return {12};
  if (text == "8vb") return {-12};
  const size_t digits = text.find_first_not_of("0123456789");
  if (digits == 0 || digits == std::string::npos) return {};
  const int steps = std::atoi(text.c_str());
  const std::string tail = text.substr(digits);
  if (steps < 8 || (steps - 1) % 7 != 0) return {};
  const int octaves = (steps - 1) / 7;
  if (tail == "ma") return {12 * octaves};
  if (tail == "mb") return {-12 * octaves};
  return {};
}

// Whether the mark is one a player reads above the upper staff: an up mark, or a "loco" there.
inline bool IsUpMark(const std::string& text) {
  const std::vector<int> shift = ShiftsOfMark(text);
  return !shift.empty() && shift.front() > 0;
}
inline bool IsDownMark(const std::string& text) {
  const std::vector<int> shift = ShiftsOfMark(text);
  return !shift.empty() && shift.front() < 0;
}

// The bands a mark stands in: above the top staff line (its box may reach onto the line, not
// past it), below the bottom one, or neither (where a player takes it for no mark of a band).
enum class Band { kAbove, kBelow, kNeither };

inline Band BandOf(CLongStaffPicture& p, int row, const Rect& box) {
  int first = -1, last = -1;
  for (int i = 0; i < p.LineCount(row); ++i) {
    if (!p.IsDrawnLine(row, i)) continue;
    if (first < 0) first = p.LineY(row, i);
    last = p.LineY(row, i);
  }
  if (first < 0) return Band::kNeither;
  if (box.bottom <= first + 1) return Band::kAbove;
  if (box.top >= last) return Band::kBelow;
  return Band::kNeither;
}

// Whether a mark's text is one engravers write in its band: above the upper staff "8va",
// "15ma", "22ma", below the lower staff "8vb", "15mb", "22mb".
inline bool MarkOfItsBand(const std::string& text, Band band) {
  static const char* const kAbove[] = {"8va", "15ma", "22ma"};
  static const char* const kBelow[] = {"8vb", "15mb", "22mb"};
  for (const char* t : band == Band::kAbove ? kAbove : kBelow) {
    if (text == t) return true;
  }
  return false;
}

// Whether a mark's line runs on to the row's end with no hook (to a pixel before the bar line at
// its right edge): the mark speaks for the heads of its staff up to there.
inline bool RunsToRowEnd(CLongStaffPicture& p, int row, const StaffOctaveMark& m) {
  return m.hook.Width() <= 0 && m.hook.Height() <= 0 && !m.line.IsEmpty() &&
         m.line.right == p.RowWidth(row) - 2;
}

// Where a mark's extent ends: its hook, or the row's end for a line that runs on to it.
inline int ExtentEnd(CLongStaffPicture& p, int row, const StaffOctaveMark& m) {
  return RunsToRowEnd(p, row, m) ? p.RowWidth(row) - 1 : m.hook.left;
}

// Whether every mark of the row stands in a band, above the upper staff or below the lower one,
// where a player takes it for the mark of that staff, is a mark engravers write there, and shows
// its extent: a dashed line from after its text to its hook, which reaches from the line towards
// the staff, or that runs on to the row's end with no hook; and whether every head's own sign is
// the text of a mark in parentheses.
inline bool MarksInTheirBands(CLongStaffPicture& p, int row, std::string* wrong = nullptr) {
  for (const StaffOctaveMark& m : p.OctaveMarks(row)) {
    const Band band = BandOf(p, row, m.box);
    const bool hooked = !m.hook.IsEmpty() && m.line.right == m.hook.left && m.hook.Width() == 1 &&
                        (band == Band::kAbove ? m.hook.top == m.line.top
                                              : m.hook.bottom == m.line.bottom);
    const bool line = m.line.left > m.box.right && m.line.Height() == 1 &&
                      (hooked || RunsToRowEnd(p, row, m));
    if (band == Band::kNeither || !MarkOfItsBand(m.text, band) || !line) {
      if (wrong) *wrong = m.text + (line ? "" : " (no line to a hook or the row's end)");
      return false;
    }
  }
  for (const StaffOctaveMark& m : p.HeadSigns(row)) {
    const std::string& t = m.text;
    if (t.size() < 3 || t.front() != '(' || t.back() != ')' || ShiftsOfMark(t).empty() ||
        ShiftsOfMark(t).front() == 0) {
      if (wrong) *wrong = t + " as a head's own sign";
      return false;
    }
  }
  return true;
}

// The move the marks of a band say at x: that of the band's mark whose extent, from its text's
// left to its hook (or the row's end, for a line running on to it), holds x; none under no mark.
// A mark above the upper staff speaks for the heads of the upper staff, one below the lower staff
// for the heads of the lower staff.
inline int InForce(CLongStaffPicture& p, int row, Band band, int x) {
  for (const StaffOctaveMark& m : p.OctaveMarks(row)) {
    if (BandOf(p, row, m.box) != band || m.box.left > x || ExtentEnd(p, row, m) < x) continue;
    const std::vector<int> shift = ShiftsOfMark(m.text);
    return shift.empty() ? 0 : shift.front();
  }
  return 0;
}

// The side of the middle-C line a head written on the white key's line or space lies on: 1
// above (the upper band's), -1 below (the lower band's), 0 on it (both).
inline int SideOf(int white) { return white > 60 ? 1 : white < 60 ? -1 : 0; }

// Whether a text in the font reads to a player: its letters stand apart, an "m" drawn in it
// showing its three stems (some line of its ink crosses three strokes), so that "22ma" does not
// read "22na" nor "22rna".
inline bool LettersReadApart(const plat::LogFont& font) {
  plat::Dc dc(64, 64);
  dc.FillSolidRect(plat::Rect{0, 0, 64, 64}, 0xFFFFFF);
  dc.SetBkMode(plat::TRANSPARENT);
  dc.SetTextColor(0);
  dc.SelectFont(font);
  dc.TextOut(4, 4, "m");
  int most = 0;
  for (int y = 0; y < 64; ++y) {
    int strokes = 0;
    bool before = false;
    for (int x = 0; x < 64; ++x) {
      const bool ink = (dc.GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
      strokes += ink && !before ? 1 : 0;
      before = ink;
    }
    most = std::max(most, strokes);
  }
  return most >= 3;
}

// The left of the head the row puts at `tick` (every pitch's head starts at one x).
inline int HeadLeft(CLongStaffPicture& p, int row, int tick) {
  StaffPosition pos;
  p.Position(row, 60, p.Spelling(row), &pos);
  const int origin = p.NoteOriginX(row);
  return pos.left + (origin - p.NoteStartX(row)) +
         static_cast<int>(static_cast<long long>(p.RowWidth(row) - origin) * tick /
                          p.TicksPerRow(row));
}

// The left of the column the row drew the chord of its notes at `tick` in: its heads' leftmost
// (a chord moved right to clear the one before it, and notes struck a few ticks apart drawn as
// one chord, stand where the row put them); else where the tick lies.
inline int ChordLeft(CLongStaffPicture& p, int row, int tick) {
  int left = INT_MAX;
  const std::vector<StaffNote>& notes = p.Notes(row);
  for (int i = 0; i < static_cast<int>(notes.size()); ++i) {
    Rect box;
    if (notes[static_cast<size_t>(i)].pitch >= 0 && notes[static_cast<size_t>(i)].start == tick &&
        p.HeadBox(row, i, &box)) {
      left = std::min(left, box.left);
    }
  }
  // (A head standing beside its chord's column is a space right of it.)
  for (int i = 0; i < static_cast<int>(notes.size()); ++i) {
    Rect box;
    if (left != INT_MAX && notes[static_cast<size_t>(i)].pitch >= 0 &&
        std::abs(notes[static_cast<size_t>(i)].start - tick) <= p.TicksPerRow(row) / 96 &&
        p.HeadBox(row, i, &box)) {
      if (box.left < left && left - box.left <= static_cast<int>(p.Spacing(row))) left = box.left;
    }
  }
  return left == INT_MAX ? HeadLeft(p, row, tick) : left;
}

// Whether a filled head stands where the row puts `written` at `tick`: the middle of its head
// rectangle (half its size each way) is ink, which no staff or ledger line, stem or mark
// alone makes.
inline bool FilledHeadAt(CLongStaffPicture& p, int row, int written, int tick,
                         const PixelAt& pixel, const IsInk& ink, int displaced = 0) {
  StaffPosition pos;
  if (!p.Position(row, written, p.Spelling(row), &pos)) return false;
  const double s = p.Spacing(row);
  const int x = ChordLeft(p, row, tick) + displaced;
  const int q = static_cast<int>(s / 4);
  int dark = 0, all = 0;
  for (int y = pos.top + q; y < pos.top + static_cast<int>(s) - q; ++y) {
    for (int xx = x + q; xx < x + static_cast<int>(s) - q; ++xx) {
      ++all;
      dark += ink(pixel(xx, y)) ? 1 : 0;
    }
  }
  return all > 0 && dark * 10 >= all * 7;
}

// Whether a box holds ink outside the boxes left out.
inline bool InkIn(const Rect& box, const PixelAt& pixel, const IsInk& ink,
                  const std::vector<Rect>& leftOut = {}) {
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) {
      bool out = false;
      for (const Rect& o : leftOut) {
        out = out || (x >= o.left && x < o.right && y >= o.top && y < o.bottom);
      }
      if (!out && ink(pixel(x, y))) return true;
    }
  }
  return false;
}

// Whether a box holds a line of ink outside the boxes left out: three pixels side by side.
inline bool LineIn(const Rect& box, const PixelAt& pixel, const IsInk& ink,
                   const std::vector<Rect>& leftOut = {}) {
  for (int y = box.top; y < box.bottom; ++y) {
    int run = 0;
    for (int x = box.left; x < box.right; ++x) {
      bool out = false;
      for (const Rect& o : leftOut) {
        out = out || (x >= o.left && x < o.right && y >= o.top && y < o.bottom);
      }
      run = !out && ink(pixel(x, y)) ? run + 1 : 0;
      if (run >= 3) return true;
    }
  }
  return false;
}

// Whether two boxes share a pixel.
inline bool Meet(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Where the row draws a note written at `written` at `tick`: its head, the place of an
// accidental before it and of ledger lines by it (drawn or not).
struct NoteBoxes {
  Rect head;
  Rect accidental;
  std::vector<Rect> ledgers;
};

inline NoteBoxes BoxesOf(CLongStaffPicture& p, int row, int written, int tick) {
  NoteBoxes boxes;
  StaffPosition pos;
  if (!p.Position(row, written, p.Spelling(row), &pos)) return boxes;
  const double s = p.Spacing(row);
  const int x = ChordLeft(p, row, tick);
  boxes.head = Rect{x, pos.top, x + static_cast<int>(s + 0.5), pos.top + static_cast<int>(s + 0.5)};
  // An accidental is 1.25 spaces square, its left 1.2 spaces before the head, a third of a
  // space higher than it.
  const int accidentalLeft = x - static_cast<int>(1.2 * s);
  const int accidentalTop = pos.top - static_cast<int>(s / 3);
  boxes.accidental = Rect{accidentalLeft, accidentalTop,
                          accidentalLeft + static_cast<int>(1.25 * s) + 1,
                          accidentalTop + static_cast<int>(1.25 * s) + 1};
  // Ledger lines reach a space either side of the head's middle, moved right by 8 pixels less
  // half a space. Any undrawn line of the staff through the head or next to it may be one, and
  // those between a head outside the staves and the staff.
  const int lineX = x - static_cast<int>(s / 2);
  const int lineLeft = static_cast<int>(lineX - s + 8);
  const int lineRight = static_cast<int>(lineX + s + 8) + 1;
  const int middle = pos.top + static_cast<int>(s / 2);
  int firstDrawn = -1, lastDrawn = -1;
  for (int i = 0; i < p.LineCount(row); ++i) {
    if (!p.IsDrawnLine(row, i)) continue;
    if (firstDrawn < 0) firstDrawn = p.LineY(row, i);
    lastDrawn = p.LineY(row, i);
  }
  for (int i = 0; i < p.LineCount(row); ++i) {
    if (p.IsDrawnLine(row, i)) continue;
    const int y = p.LineY(row, i);
    if (std::abs(y - middle) <= s + 1 || (y < firstDrawn && y >= middle) ||
        (y > lastDrawn && y <= middle)) {
      boxes.ledgers.push_back(Rect{lineLeft, y - 1, lineRight, y + 2});
    }
  }
  return boxes;
}

// ---- Signs and pitches, read as a player reads them ----

enum class Sign { kNone, kSharp, kFlat, kNatural };

// What a sign does to the white key of its line or space: +1, -1 or 0 (none: nothing said).
inline int AlterationOf(Sign sign) {
  return sign == Sign::kSharp ? 1 : sign == Sign::kFlat ? -1 : 0;
}

inline bool IsWhiteKey(int pitch) {
  switch (((pitch % 12) + 12) % 12) {
    case 1: case 3: case 6: case 8: case 10: return false;
    default: return true;
  }
}

// What a key signature of `accidentals` (sharps, or minus the flats) does to each white key, by
// pitch class: sharps on F C G D A E B, flats on B E A D G C F, in that order.
inline std::array<int, 12> SignatureOf(int accidentals) {
  static const int kSharps[7] = {5, 0, 7, 2, 9, 4, 11};
  static const int kFlats[7] = {11, 4, 9, 2, 7, 0, 5};
  std::array<int, 12> alter{};
  for (int i = 0; i < std::min(std::abs(accidentals), 7); ++i) {
    alter[accidentals > 0 ? kSharps[i] : kFlats[i]] = accidentals > 0 ? 1 : -1;
  }
  return alter;
}

// The row's ink, copied once: reading looks at each pixel many times.
struct InkGrid {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> ink;
  std::vector<int> sums;  // inked pixels above and left of (x, y), (width + 1) per line
  InkGrid(int w, int h, const PixelAt& pixel, const IsInk& isInk)
      : width(w), height(h), ink(static_cast<size_t>(w) * h) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) ink[static_cast<size_t>(y) * w + x] = isInk(pixel(x, y)) ? 1 : 0;
    }
    Sum();
  }
  bool At(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && ink[static_cast<size_t>(y) * width + x];
  }
  void Clear(int x, int y) {
    if (x >= 0 && y >= 0 && x < width && y < height) ink[static_cast<size_t>(y) * width + x] = 0;
  }
  void Sum() {
    sums.assign(static_cast<size_t>(width + 1) * (height + 1), 0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        sums[static_cast<size_t>(y + 1) * (width + 1) + x + 1] =
            At(x, y) + sums[static_cast<size_t>(y) * (width + 1) + x + 1] +
            sums[static_cast<size_t>(y + 1) * (width + 1) + x] -
            sums[static_cast<size_t>(y) * (width + 1) + x];
      }
    }
  }
  // Inked pixels in the box, as far as it lies on the row.
  int Count(int left, int top, int right, int bottom) const {
    left = std::clamp(left, 0, width);
    right = std::clamp(right, 0, width);
    top = std::clamp(top, 0, height);
    bottom = std::clamp(bottom, 0, height);
    if (left >= right || top >= bottom) return 0;
    auto at = [&](int x, int y) { return sums[static_cast<size_t>(y) * (width + 1) + x]; };
    return at(right, bottom) - at(left, bottom) - at(right, top) + at(left, top);
  }
};

// A sign as a player knows its shape: the skin's mask seen at `size` pixels square. Small
// print spreads: a pixel is inked where the mask covers a fifth of it or more.
inline std::vector<uint8_t> SignShape(Sign sign, int size) {
  const GlyphMask& m = GetGlyph(sign == Sign::kSharp  ? Glyph::Sharp
                                : sign == Sign::kFlat ? Glyph::Flat
                                                      : Glyph::Natural);
  std::vector<uint8_t> shape(static_cast<size_t>(size) * size);
  constexpr int kLooks = 6;  // per pixel and axis
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int set = 0;
      for (int v = 0; v < kLooks; ++v) {
        for (int u = 0; u < kLooks; ++u) {
          set += m.At(static_cast<int>((x + (u + 0.5) / kLooks) * m.width / size),
                      static_cast<int>((y + (v + 0.5) / kLooks) * m.height / size))
                     ? 1
                     : 0;
        }
      }
      shape[static_cast<size_t>(y) * size + x] = set * 5 >= kLooks * kLooks ? 1 : 0;
    }
  }
  return shape;
}

// The side of a sign's box on a row of spacing s: a sign is a space and a quarter tall.
inline int SignSize(double s) { return std::max(3, static_cast<int>(std::lround(1.25 * s))); }

// The sign a player sees in the ink of a box `size` pixels square (and the pixel round it, left
// of `clipRight`), told by its strokes: the hollow they close in (the white the ink surrounds,
// all of it, as a ledger line may cross it; none: a blot, no sign, however like one its
// outline is), and how the strokes on the hollow's two sides run. A sharp's both reach on
// above its upper bar; a natural's left one does, its right one begins at the upper bar and
// reaches on below the lower one; a flat's stem reaches above, its bowl's side neither above
// nor below the bowl.
inline Sign SignByStrokes(const InkGrid& grid, int left, int top, int size, int clipRight) {
  const int x0 = left - 1, y0 = top - 1;
  const int x1 = std::min(left + size + 1, clipRight), y1 = top + size + 1;
  const int w = x1 - x0, h = y1 - y0;
  if (w < 3 || h < 3) return Sign::kNone;
  auto ink = [&](int x, int y) { return grid.At(x, y); };
  // The white areas of the box (joined side to side) that do not reach its border.
  std::vector<int> area(static_cast<size_t>(w) * h, -1);
  int hollowLeft = 0, hollowRight = -1, hollowTop = 0, hollowBottom = -1;
  size_t largest = 0;
  for (int sy = y0; sy < y1; ++sy) {
    for (int sx = x0; sx < x1; ++sx) {
      if (ink(sx, sy) || area[static_cast<size_t>(sy - y0) * w + (sx - x0)] >= 0) continue;
      std::vector<std::pair<int, int>> todo{{sx, sy}}, all;
      area[static_cast<size_t>(sy - y0) * w + (sx - x0)] = 1;
      bool open = false;
      int l = sx, r = sx, t = sy, b = sy;
      while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        all.emplace_back(x, y);
        open = open || x == x0 || y == y0 || x == x1 - 1 || y == y1 - 1;
        l = std::min(l, x);
        r = std::max(r, x);
        t = std::min(t, y);
        b = std::max(b, y);
        const std::pair<int, int> next[4] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& [nx, ny] : next) {
          if (nx < x0 || ny < y0 || nx >= x1 || ny >= y1 || ink(nx, ny)) continue;
          int& mark = area[static_cast<size_t>(ny - y0) * w + (nx - x0)];
          if (mark >= 0) continue;
          mark = 1;
          todo.emplace_back(nx, ny);
        }
      }
      if (open) continue;
      if (largest == 0) {
        hollowLeft = l;
        hollowRight = r;
        hollowTop = t;
        hollowBottom = b;
      }
      largest += all.size();
      hollowLeft = std::min(hollowLeft, l);
      hollowRight = std::max(hollowRight, r);
      hollowTop = std::min(hollowTop, t);
      hollowBottom = std::max(hollowBottom, b);
    }
  }
  if (largest == 0) return Sign::kNone;
  // The stroke on one side of the hollow: of the two columns next to it, the longer run of ink
  // that passes beside the hollow (its first and last line; none: an empty run).
  struct Run {
    int first = 1 << 20;
    int last = -(1 << 20);
  };
  auto stroke = [&](std::initializer_list<int> columns) {
    Run best;
    for (int x : columns) {
      for (int y = hollowTop; y <= hollowBottom; ++y) {
        if (!ink(x, y)) continue;
        Run run{y, y};
        while (run.first - 1 >= y0 && ink(x, run.first - 1)) --run.first;
        while (run.last + 1 < y1 && ink(x, run.last + 1)) ++run.last;
        if (run.last - run.first > best.last - best.first) best = run;
        y = run.last;
      }
    }
    return best;
  };
  const Run leftStroke = stroke({hollowLeft - 1, hollowLeft - 2});
  const Run rightStroke = stroke({hollowRight + 1, hollowRight + 2});
  auto above = [&](const Run& r) { return r.first <= hollowTop - 2; };
  auto below = [&](const Run& r) { return r.last >= hollowBottom + 2; };
  if (!above(leftStroke)) return Sign::kNone;
  if (above(rightStroke)) return Sign::kSharp;
  return below(rightStroke) ? Sign::kNatural : Sign::kFlat;
}

struct FoundSign {
  Sign sign = Sign::kNone;
  int left = 0;
  int top = 0;
  double fit = 0;  // the share of the sign's and the ink's pixels that both have
};

// The sign that fits the ink best with its box's top left corner in the given ranges, left of
// `clipRight`, leaving out the pixel lines `skipRows` (the ledger lines a sign crosses) and the
// places of signs already `seen` (a box meeting one of theirs). None
// when no sign covers more than half of what it and the ink hold together.
inline FoundSign FindSign(const InkGrid& grid, double s, int leftFrom, int leftTo, int topFrom,
                          int topTo, int clipRight, const std::vector<int>& skipRows,
                          const std::vector<Sign>& kinds = {Sign::kSharp, Sign::kFlat,
                                                            Sign::kNatural},
                          const std::vector<FoundSign>& seen = {}) {
  const int size = SignSize(s);
  std::vector<uint8_t> skip(static_cast<size_t>(grid.height), 0);
  for (int y : skipRows) {
    if (y >= 0 && y < grid.height) skip[static_cast<size_t>(y)] = 1;
  }
  // Where each sign's outline fits the ink, best first. A sign drawn to the pixel grid has
  // thinner strokes than the outline: a third of the pixels in common suffices to look there.
  constexpr double kLooked = 1.0 / 3;
  std::vector<FoundSign> fits;
  for (Sign kind : kinds) {
    const std::vector<uint8_t> shape = SignShape(kind, size);
    int inked = 0;
    for (uint8_t v : shape) inked += v;
    for (int top = topFrom; top <= topTo; ++top) {
      for (int left = leftFrom; left <= leftTo; ++left) {
        bool known = false;
        for (const FoundSign& f : seen) {
          known = known || (std::abs(f.left - left) < size && std::abs(f.top - top) < size);
        }
        if (known) continue;
        // The fit can be no better than the ink in the box against the sign's pixels.
        if (grid.Count(left, top, std::min(left + size, clipRight), top + size) < kLooked * inked) {
          continue;
        }
        int both = 0, either = 0;
        for (int y = 0; y < size; ++y) {
          const int yy = top + y;
          if (yy < 0 || yy >= grid.height || skip[static_cast<size_t>(yy)]) continue;
          for (int x = 0; x < size; ++x) {
            const int xx = left + x;
            if (xx >= clipRight) break;
            const bool want = shape[static_cast<size_t>(y) * size + x] != 0;
            const bool have = grid.At(xx, yy);
            both += want && have ? 1 : 0;
            either += want || have ? 1 : 0;
          }
        }
        const double fit = either > 0 ? static_cast<double>(both) / either : 0;
        if (fit > kLooked) fits.push_back(FoundSign{kind, left, top, fit});
      }
    }
  }
  std::stable_sort(fits.begin(), fits.end(),
                   [](const FoundSign& a, const FoundSign& b) { return a.fit > b.fit; });
  // Which sign stands there: not the likeness of its outline alone, which a blot shares, but
  // its strokes too (see SignByStrokes): the best fitting outline whose place shows the strokes
  // of that sign.
  for (const FoundSign& f : fits) {
    if (SignByStrokes(grid, f.left, f.top, size, clipRight) == f.sign) return f;
  }
  return FoundSign{};
}

// The y of the row's ledger line places: a ledger line is as black as a sign (a staff line is
// lighter, and a sign over it darker).
inline std::vector<int> LedgerRows(CLongStaffPicture& p, int row) {
  std::vector<int> rows;
  for (int i = 0; i < p.LineCount(row); ++i) {
    if (!p.IsDrawnLine(row, i)) rows.push_back(p.LineY(row, i));
  }
  return rows;
}

// The middle of the line or space of a white key on the row (-1 when the row has no place
// for it).
inline double PlaceMiddle(CLongStaffPicture& p, int row, int white) {
  StaffPosition pos;
  if (!p.Position(row, white, p.Spelling(row), &pos)) return -1;
  return pos.top + p.Spacing(row) / 2;
}

// The middle of a white key's line or space also beyond the row's range: the lines and spaces
// go on half a space apart past the nearest white key of the range.
inline double PlaceMiddleBeyond(CLongStaffPicture& p, int row, int white) {
  const double middle = PlaceMiddle(p, row, white);
  if (middle >= 0) return middle;
  auto step = [](int pitch) {
    static const int kLetter[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    return (pitch / 12) * 7 + kLetter[pitch % 12];
  };
  int nearest = -1;
  for (int w = 0; w < 128; ++w) {
    if (IsWhiteKey(w) && PlaceMiddle(p, row, w) >= 0 &&
        (nearest < 0 || std::abs(w - white) < std::abs(nearest - white))) {
      nearest = w;
    }
  }
  if (nearest < 0) return -1;
  return PlaceMiddle(p, row, nearest) - (step(white) - step(nearest)) * p.Spacing(row) / 2;
}

// Where a sign standing at a line or space puts its box's top: the middle between its bars
// (the belly of a flat) level with the line or space, as the signs are shaped.
inline double SignTopFor(double middle, double s) { return middle - 0.8 * s; }

// Whether a filled head stands on the white key's line or space with its left at x: the middle
// of its place (half a space each way) is ink, line by line (a stem across a ledger line is
// no head).
inline bool HeadOn(CLongStaffPicture& p, int row, const InkGrid& grid, int white, int x) {
  StaffPosition pos;
  if (!p.Position(row, white, p.Spelling(row), &pos)) return false;
  const double s = p.Spacing(row);
  const int q = static_cast<int>(s / 4);
  int full = 0, lines = 0;
  for (int y = pos.top + q; y < pos.top + static_cast<int>(s) - q; ++y) {
    int dark = 0, all = 0;
    for (int xx = x + q; xx < x + static_cast<int>(s) - q; ++xx) {
      ++all;
      dark += grid.At(xx, y) ? 1 : 0;
    }
    ++lines;
    full += all > 0 && dark * 10 >= all * 7 ? 1 : 0;
  }
  return lines > 0 && full * 10 >= lines * 7;
}

// The ink in the whole place of a head on the white key's line or space with its left at x.
inline int HeadInk(CLongStaffPicture& p, int row, const InkGrid& grid, int white, int x) {
  StaffPosition pos;
  if (!p.Position(row, white, p.Spelling(row), &pos)) return 0;
  const int side = static_cast<int>(p.Spacing(row));
  return grid.Count(x, pos.top, x + side, pos.top + side);
}

// A head a player found: the white key of its line or space, the sign read before it, and the
// pitch it is written at (before any octave mark; -1 when nothing tells it).
struct HeadRead {
  int at = 0;
  Sign sign = Sign::kNone;
  int written = -1;
  int x = 0;  // the left of its head
};

// Reads the row from left to right as a player does. At each start tick of its notes the heads
// there (a chord's second displaced a space right) are found by their line or space; the signs
// left of them are seen one by one, each taken for the head it stands level with. A head's
// pitch is its white key moved by its own sign, else by the sign last shown before it in the
// row (the bar) at the same line or space, else by the key signature `key`. Per tick, the
// heads lowest first.
inline std::map<int, std::vector<HeadRead>> ReadRow(CLongStaffPicture& p, int row,
                                                    const std::array<int, 12>& key,
                                                    const PixelAt& pixel, const IsInk& ink) {
  std::map<int, std::vector<HeadRead>> read;
  InkGrid grid(p.RowWidth(row), p.RowHeight(row), pixel, ink);
  // The bar lines at the row's edges are no part of a sign, nor are the letters of the octave
  // marks heads or signs.
  for (int y = 0; y < grid.height; ++y) {
    grid.Clear(0, y);
    grid.Clear(grid.width - 1, y);
  }
  for (const auto* marks : {&p.OctaveMarks(row), &p.HeadSigns(row)}) {
    for (const StaffOctaveMark& m : *marks) {
      for (const Rect& part : {m.box, m.line, m.hook}) {
        for (int y = part.top; y < part.bottom; ++y) {
          for (int x = part.left; x < part.right; ++x) grid.Clear(x, y);
        }
      }
    }
  }
  // Nor are stems, flags, beams and rests heads or signs: a player tells a flag or a rest from a
  // head or a sharp by its shape, which the row's record of its ink tells here.
  const staff_layout::InkMap recorded = p.RecordInk(row);
  for (int y = 0; y < grid.height; ++y) {
    for (int x = 0; x < grid.width; ++x) {
      const uint16_t kind = recorded.At(x, y);
      if ((kind & (staff_layout::kStrokeInk | staff_layout::kRestInk)) &&
          !(kind & (staff_layout::kHeadInk | staff_layout::kAccidentalInk))) {
        grid.Clear(x, y);
      }
    }
  }
  grid.Sum();
  const double s = p.Spacing(row);
  const int size = SignSize(s);
  const std::vector<int> lines = LedgerRows(p, row);
  std::vector<int> ticks;
  for (const StaffNote& n : p.Notes(row)) {
    if (n.pitch >= 0) ticks.push_back(n.start);
  }
  std::sort(ticks.begin(), ticks.end());
  ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
  constexpr int kUnsure = 99;
  std::map<int, int> shown;
  for (int tick : ticks) {
    const int x = ChordLeft(p, row, tick);
    std::vector<HeadRead>& heads = read[tick];
    for (int d : {0, static_cast<int>(s)}) {
      // Heads one step apart stand side by side, never in one column: of places found one step
      // apart in a column, some are the edges of heads round them (with a stem, a flag or a
      // ledger line). Three or more in a row, an odd number, are heads a third apart whose edges
      // meet on the places between, every other one a head, unless the middle one of three is
      // the fullest (a head whose stem and flag fill the places by it). Otherwise, of two places
      // one step apart, the one less filled is the other's edge.
      std::vector<int> places;
      for (int white = 0; white < 128; ++white) {
        if (IsWhiteKey(white) && HeadOn(p, row, grid, white, x + d)) places.push_back(white);
      }
      for (size_t first = 0; first < places.size();) {
        size_t last = first + 1;
        while (last < places.size() && places[last] - places[last - 1] <= 2) ++last;
        const size_t run = last - first;
        for (size_t k = first; k < last; ++k) {
          bool edge = false;
          const auto ink = [&](size_t j) { return HeadInk(p, row, grid, places[j], x + d); };
          const bool middleFullest =
              run == 3 && ink(first + 1) > ink(first) && ink(first + 1) > ink(first + 2);
          if (run >= 3 && run % 2 == 1 && !middleFullest) {
            edge = (k - first) % 2 == 1;
          } else {
            for (size_t j = first; j < last; ++j) {
              const int apart = std::abs(places[j] - places[k]);
              edge = edge || (apart > 0 && apart <= 2 &&
                              HeadInk(p, row, grid, places[j], x + d) >
                                  HeadInk(p, row, grid, places[k], x + d));
            }
          }
          // A head a space right of the chord's column stands beside one a second below it
          // (or at its place, a note sounding twice); elsewhere that column holds flags.
          bool beside = d == 0;
          for (size_t h = 0; h < heads.size() && !beside; ++h) {
            beside = places[k] - heads[h].at >= 0 && places[k] - heads[h].at <= 2;
          }
          if (!edge && beside) heads.push_back({places[k], Sign::kNone, -1, x + d});
        }
        first = last;
      }
    }
    std::sort(heads.begin(), heads.end(),
              [](const HeadRead& a, const HeadRead& b) { return a.at < b.at; });
    if (heads.empty()) continue;
    // The signs, best fitting first, in up to as many columns left of the heads as there are
    // heads, between the levels of the highest and the lowest head.
    double highest = 1e9, lowest = -1e9;
    for (const HeadRead& h : heads) {
      const double top = SignTopFor(PlaceMiddle(p, row, h.at), s);
      highest = std::min(highest, top);
      lowest = std::max(lowest, top);
    }
    const int reach = std::max(static_cast<int>(s / 2) - 1, 1);
    const int topFrom = std::max(0, static_cast<int>(std::lround(highest)) - reach);
    const int topTo = std::max(topFrom, std::min(grid.height - size,
                                                 static_cast<int>(std::lround(lowest)) + reach));
    const int leftTo = x - size + 2;
    const int leftFrom = leftTo - static_cast<int>(heads.size()) * (size + 1) - 2;
    std::vector<bool> signed_(heads.size(), false);
    for (size_t found = 0; found <= heads.size(); ++found) {
      const FoundSign sign = FindSign(grid, s, leftFrom, leftTo, topFrom, topTo, x - 1, lines);
      if (sign.sign == Sign::kNone) break;
      // The head it stands level with.
      size_t nearest = heads.size();
      double distance = s / 2;
      for (size_t k = 0; k < heads.size(); ++k) {
        const double dy = std::abs(sign.top - SignTopFor(PlaceMiddle(p, row, heads[k].at), s));
        const bool clamped = sign.top == 0 && SignTopFor(PlaceMiddle(p, row, heads[k].at), s) < 0;
        if (!signed_[k] && (dy < distance || clamped)) {
          distance = clamped ? 0 : dy;
          nearest = k;
        }
      }
      if (nearest < heads.size()) {
        heads[nearest].sign = sign.sign;
        signed_[nearest] = true;
      }
      // Seen: its ink is no other sign's.
      const std::vector<uint8_t> shape = SignShape(sign.sign, size);
      for (int y = 0; y < size; ++y) {
        for (int xx = 0; xx < size; ++xx) {
          if (shape[static_cast<size_t>(y) * size + xx]) grid.Clear(sign.left + xx, sign.top + y);
        }
      }
      grid.Sum();
    }
    std::map<int, int> after;
    for (HeadRead& h : heads) {
      // Two heads side by side at one line or space, one with a sign: one note sounding twice.
      Sign sign = h.sign;
      for (const HeadRead& other : heads) {
        if (sign == Sign::kNone && other.at == h.at) sign = other.sign;
      }
      int alter;
      if (sign != Sign::kNone) {
        alter = AlterationOf(sign);
      } else {
        const auto it = shown.find(h.at);
        alter = it != shown.end() ? it->second : key[static_cast<size_t>(h.at % 12)];
      }
      h.written = alter == kUnsure ? -1 : h.at + alter;
      if (h.sign != Sign::kNone) {
        const auto it = after.find(h.at);
        after[h.at] = it == after.end() || it->second == alter ? alter : kUnsure;
      }
    }
    for (const auto& a : after) shown[a.first] = a.second;
  }
  return read;
}

// The heads read at a tick, lowest first.
inline std::vector<HeadRead> HeadsAt(const std::map<int, std::vector<HeadRead>>& read, int tick) {
  const auto it = read.find(tick);
  return it == read.end() ? std::vector<HeadRead>{} : it->second;
}

// The written pitches read at a tick, lowest first.
inline std::vector<int> WrittenAt(const std::map<int, std::vector<HeadRead>>& read, int tick) {
  std::vector<int> pitches;
  const auto it = read.find(tick);
  if (it == read.end()) return pitches;
  for (const HeadRead& h : it->second) pitches.push_back(h.written);
  std::sort(pitches.begin(), pitches.end());
  return pitches;
}

// The white key of the line or space the row puts a written pitch on (-1: none).
inline int PlaceOf(CLongStaffPicture& p, int row, int written) {
  StaffPosition pos;
  if (!p.Position(row, written, p.Spelling(row), &pos)) return -1;
  for (int white = pos.pitch - 2; white <= pos.pitch + 2; ++white) {
    StaffPosition w;
    if (IsWhiteKey(white) && p.Position(row, white, p.Spelling(row), &w) && w.top == pos.top) {
      return white;
    }
  }
  return -1;
}

// Whether the row's notes at the tick are one head alone.
inline bool AloneAt(CLongStaffPicture& p, int row, int tick) {
  int heads = 0;
  for (const StaffNote& m : p.Notes(row)) heads += m.pitch >= 0 && m.start == tick ? 1 : 0;
  return heads == 1;
}

// The box of a head written on a white key's line or space with its left at x.
inline Rect HeadPlace(CLongStaffPicture& p, int row, int white, int x) {
  StaffPosition pos;
  if (!p.Position(row, white, p.Spelling(row), &pos)) return Rect{};
  const int side = static_cast<int>(std::ceil(p.Spacing(row)));
  return Rect{x, pos.top, x + side, pos.top + side};
}

// The pixels between two boxes (0 where they meet).
inline int Apart(const Rect& a, const Rect& b) {
  const int dx = std::max({0, a.left - b.right + 1, b.left - a.right + 1});
  const int dy = std::max({0, a.top - b.bottom + 1, b.top - a.bottom + 1});
  return std::max(dx, dy);
}

// The move a head's own sign says, as a player reads it: a sign standing by the head (its
// middle within two spaces of the head's) and nearer to it than to any other of the heads `all`
// (their boxes). False: the head has none.
inline bool OwnSignOf(CLongStaffPicture& p, int row, const Rect& head, const std::vector<Rect>& all,
                      int* shift) {
  const double s = p.Spacing(row);
  auto distance = [](const Rect& a, const Rect& b) {
    const double dx = (a.left + a.right - b.left - b.right) / 2.0;
    const double dy = (a.top + a.bottom - b.top - b.bottom) / 2.0;
    return std::sqrt(dx * dx + dy * dy);
  };
  for (const StaffOctaveMark& m : p.HeadSigns(row)) {
    const double apart = distance(m.box, head);
    if (apart > 2.5 * s + (m.box.right - m.box.left) / 2.0) continue;
    bool nearest = true;
    for (const Rect& other : all) {
      if (other.left == head.left && other.top == head.top) continue;
      nearest = nearest && distance(m.box, other) > apart;
    }
    const std::vector<int> says = ShiftsOfMark(m.text);
    if (nearest && !says.empty()) {
      *shift = says.front();
      return true;
    }
  }
  return false;
}

// The heads the row draws, as a reader finds them at every tick (their boxes).
inline std::vector<Rect> AllHeadPlaces(CLongStaffPicture& p, int row,
                                       const std::map<int, std::vector<HeadRead>>& read) {
  std::vector<Rect> all;
  for (const auto& tick : read) {
    for (const HeadRead& h : tick.second) all.push_back(HeadPlace(p, row, h.at, h.x));
  }
  return all;
}

// What a player reads of a head found at white key `at` with its left at x, written at
// `written`: its own sign's move where it has one, else that of the mark whose extent holds it in
// the band of its staff (above the middle-C line the upper, below it the lower, on it both,
// which must agree: -1 where they do not); where it stands under no mark, nothing.
inline int SoundOf(CLongStaffPicture& p, int row, int at, int x, int written,
                   const std::vector<Rect>& all) {
  if (written < 0) return -1;
  int own = 0;
  if (OwnSignOf(p, row, HeadPlace(p, row, at, x), all, &own)) return written + own;
  const int up = InForce(p, row, Band::kAbove, x), down = InForce(p, row, Band::kBelow, x);
  const int side = SideOf(at);
  if (side == 0 && up != down) return -1;
  return written + (side > 0 ? up : down);
}

// The written pitch at which a reader finds the note's head going by the marks and signs as a
// player reads them (-1 when no head stands where they say): each head of a staff read by the
// mark of its band whose extent holds it (one on the middle-C line by both, which must agree), a
// head with a sign of its own by that sign. A chord's second head a second away stands a space
// right of the first.
inline int ReadByMarks(CLongStaffPicture& p, int row, const StaffNote& n, const PixelAt& pixel,
                       const IsInk& ink) {
  const int x = ChordLeft(p, row, n.start);
  const int up = InForce(p, row, Band::kAbove, x), down = InForce(p, row, Band::kBelow, x);
  std::vector<int> candidates{0, up, down};
  for (const StaffOctaveMark& m : p.HeadSigns(row)) {
    const std::vector<int> says = ShiftsOfMark(m.text);
    if (!says.empty()) candidates.push_back(says.front());
  }
  // (The heads the row draws, for telling which head a sign stands by.)
  std::vector<Rect> all;
  for (int i = 0; i < static_cast<int>(p.Notes(row).size()); ++i) {
    Rect box;
    if (p.HeadBox(row, i, &box)) all.push_back(box);
  }
  for (int says : candidates) {
    const int written = n.pitch - says;
    const int place = PlaceOf(p, row, written);
    if (place < 0) continue;
    for (int d : {0, static_cast<int>(p.Spacing(row))}) {
      if (!FilledHeadAt(p, row, written, n.start, pixel, ink, d)) continue;
      if (SoundOf(p, row, place, x + d, written, all) == n.pitch) return written;
    }
  }
  return -1;
}

// Whether note i of the row reads as its pitch by the head the row drew for it (its box, open
// heads too): the head stands on the line or space of a written pitch that the mark of its
// staff's band whose extent holds it, or its own sign, moves to the note's pitch (under no mark,
// its own pitch). Empty: it does; else what a player finds wrong.
inline std::string HeadMisread(CLongStaffPicture& p, int row, int i) {
  const StaffNote& n = p.Notes(row)[static_cast<size_t>(i)];
  Rect box;
  if (!p.HeadBox(row, i, &box)) return std::to_string(n.pitch) + " has no head";
  std::vector<Rect> all;
  for (int j = 0; j < static_cast<int>(p.Notes(row).size()); ++j) {
    Rect other;
    if (p.HeadBox(row, j, &other)) all.push_back(other);
  }
  std::vector<int> says{0};
  for (const auto* marks : {&p.OctaveMarks(row), &p.HeadSigns(row)}) {
    for (const StaffOctaveMark& m : *marks) {
      const std::vector<int> shift = ShiftsOfMark(m.text);
      if (!shift.empty()) says.push_back(shift.front());
    }
  }
  std::string found;
  for (int shift : says) {
    const int written = n.pitch - shift;
    // (A note stands on its white key, or on the one next to it, sharpened or flattened.)
    for (int at : {written, written - 1, written + 1}) {
      StaffPosition pos;
      if (!IsWhiteKey(at)) continue;
      if (!p.Position(row, at, p.Spelling(row), &pos) || pos.top != box.top) continue;
      const int sound = SoundOf(p, row, at, box.left, written, all);
      if (sound == n.pitch) return "";
      found = std::to_string(n.pitch) + " at " + std::to_string(n.start) + " written " +
              std::to_string(written) + " reads " + std::to_string(sound);
    }
  }
  if (found.empty()) found = std::to_string(n.pitch) + " at " + std::to_string(n.start) + " stands where no mark says";
  std::string marks;
  for (const StaffOctaveMark& m : p.OctaveMarks(row)) {
    marks += " " + m.text + "@" + std::to_string(m.box.left) + "-" + std::to_string(ExtentEnd(p, row, m));
  }
  for (const StaffOctaveMark& m : p.HeadSigns(row)) marks += " " + m.text + "@" + std::to_string(m.box.left);
  return found + ";" + marks;
}

// Whether the notes at the note's tick read as their pitches, the heads found there (lowest
// first) read as a player reads a grand staff: every head of a staff by the mark of its band
// whose extent holds it (one on the middle-C line by both, which must agree), a head with a sign
// of its own by its sign. `all`: the boxes of every head found on the row (for telling which head a sign
// stands by); empty: the heads at the tick.
inline bool ReadsAsItsPitch(CLongStaffPicture& p, int row, const StaffNote& n,
                            const std::vector<HeadRead>& heads, std::vector<Rect> all = {}) {
  // (The notes the row drew in the note's chord.)
  std::vector<int> pitches;
  const int column = ChordLeft(p, row, n.start);
  for (const StaffNote& m : p.Notes(row)) {
    if (m.pitch >= 0 && std::abs(m.start - n.start) <= p.TicksPerRow(row) / 96 &&
        ChordLeft(p, row, m.start) == column) {
      pitches.push_back(m.pitch);
    }
  }
  std::sort(pitches.begin(), pitches.end());
  pitches.erase(std::unique(pitches.begin(), pitches.end()), pitches.end());
  if (all.empty()) {
    for (const HeadRead& h : heads) all.push_back(HeadPlace(p, row, h.at, h.x));
  }
  std::vector<int> sounds;
  for (const HeadRead& h : heads) {
    const int sound = SoundOf(p, row, h.at, h.x, h.written, all);
    if (sound < 0) return false;
    sounds.push_back(sound);
  }
  std::sort(sounds.begin(), sounds.end());
  // (A note sounding twice stands twice, side by side.)
  sounds.erase(std::unique(sounds.begin(), sounds.end()), sounds.end());
  return sounds == pitches;
}

// The pitches a player reads at `tick` (lowest first): each head found there by the mark whose
// extent holds it, or by its own sign (see SoundOf); -1 for one the marks leave in doubt.
inline std::vector<int> SoundsAt(CLongStaffPicture& p, int row,
                                 const std::map<int, std::vector<HeadRead>>& read, int tick) {
  std::vector<int> pitches;
  const auto it = read.find(tick);
  if (it == read.end()) return pitches;
  const std::vector<Rect> all = AllHeadPlaces(p, row, read);
  for (const HeadRead& h : it->second) {
    pitches.push_back(SoundOf(p, row, h.at, h.x, h.written, all));
  }
  std::sort(pitches.begin(), pitches.end());
  return pitches;
}

}  // namespace score_test
