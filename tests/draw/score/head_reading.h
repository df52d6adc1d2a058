// Reading a score row as a musician does: where a note's head stands and which octave mark
// tells how it sounds. Shared by the row tests and the window's tests of what the score shows.
#pragma once

#include "draw/staff_picture.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace score_test {

// The pixel at (x, y) of the row as drawn.
using PixelAt = std::function<plat::ColorRef(int x, int y)>;
// Whether a pixel is ink of the note looked for.
using IsInk = std::function<bool(plat::ColorRef)>;

// The moves (in semitones, from the written pitch to the sounding one) an octave mark can mean:
// "8va" an octave up (and, on a row moved as a whole, whose notes lie below its staff, the
// octave the score drew them up by), "8vb" and "Nmb" down, "Nma" N - 1 steps of the scale up,
// "loco" and no mark none.
inline std::vector<int> ShiftsOfMark(const std::string& text, bool split = false) {
  if (text.empty() || text == "loco") return {0};
  if (text == "8va") return split ? std::vector<int>{12} : std::vector<int>{12, -12};
  if (text == "8vb") return {-12};
  const int steps = std::atoi(text.c_str());
  const std::string tail = text.substr(text.find_first_not_of("0123456789"));
  const int octaves = (steps - 1) / 7;
  if (steps < 8 || (steps - 1) % 7 != 0) return {};
  if (tail == "ma") return {12 * octaves};
  if (tail == "mb") return {-12 * octaves};
  return {};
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

// Whether a filled head stands where the row puts `written` at `tick`: the middle of its head
// rectangle (half its size each way) is ink, which no staff or ledger line, stem or mark
// alone makes.
inline bool FilledHeadAt(CLongStaffPicture& p, int row, int written, int tick,
                         const PixelAt& pixel, const IsInk& ink) {
  StaffPosition pos;
  if (!p.Position(row, written, p.Spelling(row), &pos)) return false;
  const double s = p.Spacing(row);
  const int x = HeadLeft(p, row, tick);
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

// The written pitch at which a reader finds the note's head, going by the row's octave marks
// (-1 when no mark leads to a head of the note): the head must stand where the mark says.
inline int ReadWrittenPitch(CLongStaffPicture& p, int row, const StaffNote& n,
                            const PixelAt& pixel, const IsInk& ink) {
  std::vector<std::string> marks;
  for (const StaffOctaveMark& m : p.OctaveMarks(row)) marks.push_back(m.text);
  if (marks.empty()) marks.push_back("");
  for (const std::string& mark : marks) {
    for (int shift : ShiftsOfMark(mark)) {
      const int written = n.pitch - shift;
      if (FilledHeadAt(p, row, written, n.start, pixel, ink)) return written;
    }
  }
  return -1;
}

// The mark a reader reads a head by, going from left to right: of the row's marks that begin
// at x or before it, the one that begins last (none: null).
inline const StaffOctaveMark* NearestMarkBefore(const std::vector<StaffOctaveMark>& marks,
                                                int x) {
  const StaffOctaveMark* nearest = nullptr;
  for (const StaffOctaveMark& m : marks) {
    if (m.box.left <= x && (!nearest || m.box.left > nearest->box.left)) nearest = &m;
  }
  return nearest;
}

// The written pitch at which a reader finds the note's head going by the nearest mark at or
// before it, a mark counting as such when it begins at the head's left + `slack` or before
// (-1 when the head does not stand where that mark says).
inline int ReadByNearestMark(CLongStaffPicture& p, int row, const StaffNote& n, int slack,
                             const PixelAt& pixel, const IsInk& ink) {
  const std::vector<StaffOctaveMark>& marks = p.OctaveMarks(row);
  const StaffOctaveMark* mark = NearestMarkBefore(marks, HeadLeft(p, row, n.start) + slack);
  for (int shift : ShiftsOfMark(mark ? mark->text : std::string(), marks.size() > 1)) {
    const int written = n.pitch - shift;
    if (FilledHeadAt(p, row, written, n.start, pixel, ink)) return written;
  }
  return -1;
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

// Whether a box holds a line of ink: three pixels side by side.
inline bool LineIn(const Rect& box, const PixelAt& pixel, const IsInk& ink) {
  for (int y = box.top; y < box.bottom; ++y) {
    int run = 0;
    for (int x = box.left; x < box.right; ++x) {
      run = ink(pixel(x, y)) ? run + 1 : 0;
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
  const int x = HeadLeft(p, row, tick);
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

}  // namespace score_test
