// Where a score row's octave marks and labels (chord names, lyrics) stand. The row hands over
// what its drawing paints, as an ink map that tells the kind of every pixel, its heads by the
// tick they stand at, its staff lines, and the marks and labels to place in the sizes
// they may take; the layout hands back each one's box and size. It draws nothing.
//
// The rules (each one is named where the source keeps it):
//
// Octave marks: how a player reads them, which notes the row draws moved and which marks say so
// is the row's octave plan (octave_plan.h). Here, where each mark stands:
// Bands        Marks of the upper staff stand above it, marks of the lower staff below it: the
//              mark's box lies above the top staff line (below the bottom one); it reaches onto
//              that line only where no place clear of it exists.
// Extent       A mark is drawn as engravers draw it: its text, then a dashed line from a little
//              after the text to its hook, a short stroke towards the staff (down above the upper
//              staff, up below the lower one) within the text's height. The line runs along the
//              text's far side from the staff (its top above the upper staff, its foot below the
//              lower one), leaving the band between it and the staff to the labels where the row is
//              short. It speaks for the heads of its staff from its text's left to its hook and for
//              none outside: its text's left at or before the first head it speaks for and after
//              the heads of its staff before it, its hook right of the last head it speaks for (a
//              pixel clear where it can) and left of the next head of its staff (a pixel clear
//              where it can), or of the row's edge. A mark of one chord still shows a short line (a
//              dash at least) after its text. A mark whose heads go on into the next row (tied on
//              from its last tick, its staff having no head after it) ends with no hook: its line
//              runs on to a pixel before the bar line at the row's end, and it speaks for the heads
//              of its staff up to there; the next row states its mark again.
// Sides        A head drawn above the middle-C line lies on the upper band's side, one below it
//              on the lower band's, one on it on both.
// Columns      Every head stands in its tick's column (an eighth of the bar), also where the
//              first chord's signs stand in several columns: they take what room the first
//              column leaves before its heads, each column of signs as close to the next as
//              their ink allows with a gap between, so that every sign stands whole on the row.
// Stems        The stem of heads drawn under a mark turns away from the mark's band (up under a
//              mark below the lower staff, down under one above the upper staff), so that the
//              mark's letters stand clear of it; a stem shared by heads under marks of both
//              bands keeps the direction of its pitches.
// Reading      Each mark begins after the heads on its band's side of the ticks before the
//              first head it speaks for (those of the other side are read by the other band)
//              and at or before that head (over or under it where no place before it is clear).
//              A place whose extent takes in a head of its staff it does not speak for (no
//              room between the heads for the text, the line or the hook) counts that as notes
//              covered, and the row plans its octaves again.
// Never covers (hard)
//              with its text, line or hook: heads, accidentals (each its glyph's whole box),
//              ledger lines, other glyphs (rests, dots, ties, clefs, signatures, brackets, bar
//              lines), with a pixel clear round them; another mark and the gap round it (round
//              its line and hook a pixel clear, and two beside the hook); the row's edge (a pixel
//              clear of the bar lines at x = 0 and W - 1, and of the row's top and foot).
// Crosses      with its text no stem, flag or beam (touching counts as crossing): a dark line
//              through the letters cuts them, and under a beam they are lost. A mark with no
//              place clear of them counts them as covered, and the row plans its octaves again.
// Prefers (soft, in this order)
//              1. (see Crosses);
//              2. no staff line crossed: a lighter line, but it still runs through the
//                 letters (a mark reaches onto its staff line only where its band has no other
//                 place);
//              3. with its line or hook no stem, flag or beam crossed;
//              4. no label's ink at its home (chord names above, lyrics below, in their full
//                 size) covered, nor the gap round it: the label would have to leave its beat
//                 or its note, or shrink; then a pixel clear of the staff lines (a mark may sit
//                 on a line rather than push a label away);
//              5. room round other marks, more than the gap;
//              6. the place nearest to just before its head, next to its staff.
// One size     All the marks of a row take one size: of the sizes at which the hard rules
//              hold, the one whose marks cross the fewest stems, beams and staff lines, cover
//              the fewest labels' places and touch the fewest lines (1 to 4 above); the
//              largest among equals.
//              (The sizes the row hands over are those at which its font reads: crossing a
//              stem or a staff line at a size that reads comes before any smaller size.)
//              Where a mark's text, line or hook then leaves a label no plain place in its
//              home (near its beat, crossing no stem, flag, beam or staff line), the first
//              smaller size that leaves more labels plain, its marks crossing and covering no
//              more, is taken: a shorter text ends its line and hook sooner.
// Labels       After the marks, in the order given: each in its home box clipped to the row, at the
//              place nearest its home that covers none of the ink a mark may not cover, no mark and
//              no other label nor the gap round them, and keeps the gap from the row's edges (the
//              bar lines), so that the names of two bars do not run together; preferring no stem,
//              beam or staff line crossed nor touched (a staff line touched rather than crossed),
//              then no home of a label after it taken; in a smaller size of its font where the full
//              size finds no such place (a mark's line and hook count as the mark). A label with a
//              reach never starts at or past it (the next beat's place for a chord name), and
//              slides right of its home by more than half its reach only where no place nearer
//              crosses nothing: a name a little off its beat to clear a stem still reads as the
//              beat's, one far off does not, so that there it rather crosses the stem. A label that
//              finds no clear place gets its home back from the marks, which then find places
//              elsewhere (crossing what they must), where that leaves less covered.
// Further      A label that still finds no place in its home keeping these rules stands further
//              from it, within the same reach: first on its side of the row (chord names above
//              the middle of the band between the staves, lyrics below it) and a little left of
//              its home (a quarter of its reach, or as far as a home cut by the row's right edge
//              needs), crossing a stem or a staff line, in the largest size that finds such a
//              place; then anywhere on the row's height.
// Never covers A label never covers a head, an accidental, a ledger line, another glyph, a
//              mark (its text, line or hook), the bar lines at the row's edges or another
//              label: where no place of any size that reads keeps clear of them
//              (found only in bars of two dozen triplet notes from three registers, most under
//              marks of their own), the label is left out, and its placement says so. Bars of
//              sixteenths from any register, under a chord name a beat and a syllable an
//              eighth, have left every label a place.
// Where no place keeps the hard rules, a mark that has a mark before it in its band moves that
// one to another clear place where that leaves both clear; else it takes the place hiding least
// of the notes' ink (and of a label's home given back), then meeting least of the other marks
// and their gap: a mark rather crowds another than hides a note. A label takes the place
// covering least of what it may cover (the gaps, the edges). The placement says how much.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/rect.h"

namespace staff_layout {

// A box of pixels (left..right - 1, top..bottom - 1).
using Box = plat::Rect;

// Whether two boxes share a pixel.
inline bool Meet(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The width and height of a text's ink in one size of its font.
struct Extent {
  int width = 0;
  int height = 0;
};

// Kinds of ink (a pixel may hold several).
enum InkKind : uint16_t {
  kHeadInk = 1 << 0,
  kAccidentalInk = 1 << 1,
  kLedgerInk = 1 << 2,
  kGlyphInk = 1 << 3,  // rests, dots, ties, clefs, signatures, brackets, bar lines
  kStemInk = 1 << 4,   // stems and flags
  kBeamInk = 1 << 5,
  kStaffLineInk = 1 << 6,
  kRestInk = 1 << 7,  // a rest (recorded as glyph ink too)
  kMarkInk = 1 << 8,  // an octave mark's text, line and hook (recorded once they are placed)
};
// What a mark or a label never covers.
constexpr uint16_t kFixedInk = kHeadInk | kAccidentalInk | kLedgerInk | kGlyphInk;
// What it crosses only where it must.
constexpr uint16_t kStrokeInk = kStemInk | kBeamInk;

// The kinds of ink of every pixel of a row.
class InkMap {
 public:
  InkMap() = default;
  InkMap(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Adds a kind to the pixels of a box, or of one pixel (as far as they lie on the row).
  void Fill(const Box& box, uint16_t kind);
  void Set(int x, int y, uint16_t kind);
  // A line one pixel wide from (x0, y0) up to, not including, (x1, y1), as the row's device
  // context draws it.
  void Line(int x0, int y0, int x1, int y1, uint16_t kind);
  // The kinds at a pixel (none off the row).
  uint16_t At(int x, int y) const;
  // The kinds of the pixels of line y (Width() of them), for reading a whole row at once.
  const uint16_t* Pixels(int y) const { return kinds_.data() + static_cast<size_t>(y) * width_; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint16_t> kinds_;
};

// A head of the row and its tick: the place of its chord among the row's chords (0, 1, ...,
// from left to right).
struct Head {
  Box box;
  int tick = 0;
  // The bands whose marks read it: the upper for a head above the middle-C line, the lower for
  // one below it, both for one on it.
  bool upper = true;
  bool lower = true;
  int signLeft = -1;  // the left of its sign's box (-1: it has none)
};

// The band an octave mark stands in: above the upper staff or below the lower one.
enum class Band { kAbove, kBelow };

// An octave mark to place: its band, the ink of its text in each size the marks may take (largest
// first; every mark lists the same sizes), the tick of the first heads of its band it speaks for
// and of the last ones (it speaks for those of the ticks between too). A mark whose heads go on
// into the next row (`open`: a head of its staff at its last tick is tied on, and its staff has
// no head after it) has no hook: its line runs on to the row's end, and it speaks for the heads
// of its staff up to it.
struct Mark {
  Band band = Band::kAbove;
  std::vector<Extent> sizes;
  int tick = 0;
  int last = 0;
  bool open = false;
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
  std::vector<Mark> marks;
  std::vector<Label> labels;
};

struct PlacedMark {
  int mark = 0;  // its index in the scene's marks
  Box box;       // of its text's ink
  // Its dashed line (a pixel high, from where its first dash begins to its hook, at the line's
  // y) and its hook (a pixel wide, at the hook's x, from the line towards the staff). An open
  // mark's line runs to a pixel before the bar line at the row's end, and its hook is empty
  // (no pixel, at the line's end). Its end breaks the rules where the line cannot reach a dash
  // past its text before then.
  Box line;
  Box hook;
  std::size_t size = 0;  // index into its sizes
  int covered = 0;  // pixels of the hard rules it breaks (0: none)
  int hidden = 0;   // of those, the pixels of notes' ink and of a label's home, and the heads
                    // (by their height) its extent takes in though it does not speak for them
  int ends = 0;     // of those, the pixels its end breaks: its hook over the notes' ink, or its
                    // extent taking in the next head of its staff
  // Its text crosses stems, flags or beams, and nothing else comes within a pixel of it (no note,
  // glyph, staff line or other mark): the paper shows round its letters, breaking what they cross.
  bool clearing = false;
};

struct PlacedLabel {
  Box box;  // of its ink
  std::size_t size = 0;
  int covered = 0;
  bool shown = true;  // false: left out, as every place of it would cover a note
  bool home = true;   // in its home, less than half its reach right of it
  bool plain = true;  // keeping the hard rules less than half its reach right of its home,
                      // crossing no stem, flag, beam or staff line
  bool stroked = false;  // crossing a stem, flag or beam
};

struct Placement {
  std::vector<PlacedMark> marks;    // from left to right
  std::vector<PlacedLabel> labels;  // in the order given
};

// The least room between two marks, a mark and a label, or two labels.
int MarkGap(double spacing);

// A mark's line at a spacing: the room between its text and its first dash, the length of a
// dash and of the gap between two.
struct Dashes {
  int after = 2;
  int dash = 2;
  int gap = 2;
};
Dashes MarkDashes(double spacing);
// Where the last dash of a mark's line from `start` to a hook at `hook` begins: the first dash
// that begins within a dash and a gap of the hook runs on into it.
int LastDash(const Dashes& dashes, int start, int hook);

// What labels found in their homes, and the places the marks may take, each kept with all it was
// weighed by, so that a row laid out again (its octaves planned again) finds a label's place
// there, or a mark's places, at once where nothing they are weighed by changed.
struct LabelMemory {
  LabelMemory();
  ~LabelMemory();
  struct Kept;
  std::unique_ptr<Kept> kept;
};

// `further` false: the labels that find no clear place in their homes are left there (their
// placement says what they cover) for PlaceFurther, which then places them further from their
// homes as Place does, where the row keeps the placement.
Placement Place(const Scene& scene, bool further = true, LabelMemory* memory = nullptr);
void PlaceFurther(const Scene& scene, Placement* placement, LabelMemory* memory = nullptr);

}  // namespace staff_layout
