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
// "8va" an octave up (and, on a row whose notes lie below its staff, the octave the score drew
// them up by), "Nma" N - 1 steps of the scale up, "Nmb" down, "loco" and no mark none.
inline std::vector<int> ShiftsOfMark(const std::string& text) {
  if (text.empty() || text == "loco") return {0};
  if (text == "8va") return {12, -12};
  if (text == "8vb") return {-12};
  const int steps = std::atoi(text.c_str());
  const std::string tail = text.substr(text.find_first_not_of("0123456789"));
  const int octaves = (steps - 1) / 7;
  if (steps < 8 || (steps - 1) % 7 != 0) return {};
  if (tail == "ma") return {12 * octaves};
  if (tail == "mb") return {-12 * octaves};
  return {};
}

// Whether a filled head stands where the row puts `written` at `tick`: the middle of its head
// rectangle (half its size each way) is ink, which no staff or ledger line, stem or mark
// alone makes.
inline bool FilledHeadAt(CLongStaffPicture& p, int row, int written, int tick,
                         const PixelAt& pixel, const IsInk& ink) {
  StaffPosition pos;
  if (!p.Position(row, written, p.Spelling(row), &pos)) return false;
  const double s = p.Spacing(row);
  const int origin = p.NoteOriginX(row);
  const int x = pos.left + (origin - p.NoteStartX(row)) +
                static_cast<int>(static_cast<long long>(p.RowWidth(row) - origin) * tick /
                                 p.TicksPerRow(row));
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

}  // namespace score_test
