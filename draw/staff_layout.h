// Where a score row's octave marks and labels (chord names, lyrics) stand. The row hands over
// what its drawing paints, as an ink map that tells the kind of every pixel, its heads with the
// octave group each belongs to, its staff lines, and the marks and labels to place in the sizes
// they may take; the layout hands back each one's box and size. It draws nothing.
//
// The rules (each one is named where the source keeps it):
//
// Reading      A reader takes each head by the nearest mark that begins at or before it. The
//              heads, from left to right, fall into runs of one group; a run's mark begins
//              after the heads of other groups before the run and at or before the run's first
//              head. The first run begins at the row's start: a row moved as a whole is one
//              run, its one mark at or before its first head, however far the first place
//              clear of the notes lies.
// Never covers (hard)
//              heads, accidentals (each its glyph's whole box), ledger lines, other glyphs
//              (rests, dots, ties, clefs, signatures, brackets, bar lines), with a pixel clear
//              round them; another mark and the gap round it; the row's edge (a pixel clear
//              of the bar lines at x = 0 and W - 1).
// Prefers (soft, in this order)
//              1. no stem, flag or beam crossed (touching counts as crossing): a dark line
//                 through the letters cuts them, and under a beam they are lost; a mark still
//                 crosses one where every place clear of it would cover a head, a ledger line
//                 or an accidental;
//              2. no staff line crossed: a lighter line, but it still runs through the
//                 letters;
//              3. no label's home taken (chord names above, lyrics below): the label would have
//                 to leave its beat or its note, or shrink; then a pixel clear of the staff
//                 lines (a mark may sit on a line rather than push a label away);
//              4. the band between the staves, then above the upper staff or below the lower
//                 one, then across a staff (between two of its lines);
//              5. no reach over the next head of another group, which the mark would seem to
//                 speak for;
//              6. room round other marks, more than the gap;
//              7. the place nearest to just before its head.
// One size     All the marks of a row take one size: of the sizes at which the hard rules
//              hold, the one whose marks cross the fewest stems, beams and staff lines, take
//              the fewest label homes and touch the fewest lines (1 to 3 above); the largest
//              among equals.
//              (The sizes the row hands over are those at which its font reads: crossing a
//              stem or a staff line at a size that reads comes before any smaller size.)
// Labels       After the marks, in the order given: each in its home box clipped to the row,
//              at the place nearest its home that covers none of the ink a mark may not cover,
//              no mark and no other label nor the gap round them, and keeps the gap from the
//              row's edges (the bar lines), so that the names of two bars do not run together;
//              preferring no stem, beam or staff line crossed nor touched, then no home of a
//              label after it taken; in a smaller size of its font where the full size finds
//              no such place. A label with a reach never starts at or past it (the next beat's
//              place for a chord name), and slides right of its home by more than half its
//              reach only where no place nearer crosses nothing: a name a little off its beat
//              to clear a stem still reads as the beat's, one far off does not, so that there
//              it rather crosses the stem. A label that finds no clear place gets its home back
//              from the marks, which then find places elsewhere (crossing what they must),
//              where that leaves less covered.
// Further      A label that still finds no place in its home keeping these rules stands further
//              from it, within the same reach: first on its side of the row (chord names above
//              the middle of the band between the staves, lyrics below it) and a little left of
//              its home (a quarter of its reach, or as far as a home cut by the row's right edge
//              needs), crossing a stem or a staff line, in the largest size that finds such a
//              place; then anywhere on the row's height.
// Never covers A label never covers a head, an accidental, a ledger line, another glyph, a
//              mark or another label: where no place of any size that reads keeps clear of them
//              (found only in bars of two dozen triplet notes from three registers, most under
//              marks of their own), the label is left out, and its placement says so. Bars of
//              sixteenths from any register, under a chord name a beat and a syllable an
//              eighth, have left every label a place.
// Where no place keeps the hard rules, a mark takes the one covering least, a label the one
// covering least of what it may cover (the gaps, the edges), and the placement says how much.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/rect.h"

namespace staff_layout {

// A box of pixels (left..right - 1, top..bottom - 1).
using Box = plat::Rect;

// Whether two boxes share a pixel.
bool Meet(const Box& a, const Box& b);

// The width and height of a text's ink in one size of its font.
struct Extent {
  int width = 0;
  int height = 0;
};

// Kinds of ink (a pixel may hold several).
enum InkKind : uint8_t {
  kHeadInk = 1 << 0,
  kAccidentalInk = 1 << 1,
  kLedgerInk = 1 << 2,
  kGlyphInk = 1 << 3,  // rests, dots, ties, clefs, signatures, brackets, bar lines
  kStemInk = 1 << 4,   // stems and flags
  kBeamInk = 1 << 5,
  kStaffLineInk = 1 << 6,
};
// What a mark or a label never covers.
constexpr uint8_t kFixedInk = kHeadInk | kAccidentalInk | kLedgerInk | kGlyphInk;
// What it crosses only where it must.
constexpr uint8_t kStrokeInk = kStemInk | kBeamInk;

// The kinds of ink of every pixel of a row.
class InkMap {
 public:
  InkMap() = default;
  InkMap(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Adds a kind to the pixels of a box, or of one pixel (as far as they lie on the row).
  void Fill(const Box& box, uint8_t kind);
  void Set(int x, int y, uint8_t kind);
  // A line one pixel wide from (x0, y0) up to, not including, (x1, y1), as the row's device
  // context draws it.
  void Line(int x0, int y0, int x1, int y1, uint8_t kind);
  // The kinds at a pixel (none off the row).
  uint8_t At(int x, int y) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> kinds_;
};

// A head of the row and the octave group it is drawn with.
struct Head {
  Box box;
  int group = 0;
};

// A label to place: its home box (where its text would stand, before clipping to the row) and
// the ink of its text in each size of its font, largest first, as an offset from the home's top
// left corner and an extent.
struct LabelSize {
  int dx = 0;
  int dy = 0;
  Extent ink;
};

struct Label {
  Box home;
  std::vector<LabelSize> sizes;
  // How far right of its home's left its ink may start: the next place of its kind (the next
  // beat for a chord name); 0: anywhere in its home.
  int reach = 0;
};

struct Scene {
  int width = 0;
  int height = 0;
  double spacing = 1;  // between two line positions
  InkMap ink;
  std::vector<int> staffLines;  // the y of every drawn staff line, top to bottom
  std::vector<Head> heads;
  // Per octave group, its mark's ink in each size the marks may take, largest first (every
  // group that has a mark lists the same sizes); no sizes: the group has no mark.
  std::vector<std::vector<Extent>> markSizes;
  std::vector<Label> labels;
};

struct PlacedMark {
  int group = 0;
  Box box;       // of its ink
  std::size_t size = 0;  // index into the group's sizes
  int covered = 0;  // pixels of the hard rules it breaks (0: none)
};

struct PlacedLabel {
  Box box;  // of its ink
  std::size_t size = 0;
  int covered = 0;
  bool shown = true;  // false: left out, as every place of it would cover a note
  bool home = true;   // in its home, less than half its reach right of it
};

struct Placement {
  std::vector<PlacedMark> marks;    // from left to right
  std::vector<PlacedLabel> labels;  // in the order given
};

// The least room between two marks, a mark and a label, or two labels.
int MarkGap(double spacing);

Placement Place(const Scene& scene);

}  // namespace staff_layout
