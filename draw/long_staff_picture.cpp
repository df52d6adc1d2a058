#include "draw/staff_picture.h"

#include "draw/chord_columns.h"
#include "draw/fitted_glyphs.h"
#include "draw/octave_plan.h"
#include "draw/skin_resources.h"
#include "draw/staff_layout.h"
#include "draw/staff_state.h"
#include "draw/text_ink.h"
#include "draw/text_limits.h"
#include "util/gne.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>

using staff_detail::GlyphLinesScope;
using staff_detail::InkKindScope;
using staff_detail::Row;

namespace {

staff_detail::State& St() { return staff_detail::Get(); }

// The pixels of each set cell of a mask scaled by k: cell (c, r) covers from trunc(c k + x0) + dx
// up to the next cell's first pixel (at least one), likewise down from trunc(r k + y0) + dy;
// mirror and flip turn the mask left to right and upside down.
template <typename Cell>
void ForEachMaskCell(const GlyphMask& m, double x0, double y0, double k, bool mirror, bool flip,
                     int dx, int dy, Cell cell) {
  for (int r = 0; r < m.height; ++r) {
    const int y1 = static_cast<int>(r * k + y0) + dy;
    const int y2 = std::max(static_cast<int>((r + 1) * k + y0) + dy, y1 + 1);
    for (int c = 0; c < m.width; ++c) {
      if (!m.At(mirror ? m.width - 1 - c : c, flip ? m.height - 1 - r : r)) continue;
      const int x1 = static_cast<int>(c * k + x0) + dx;
      const int x2 = std::max(static_cast<int>((c + 1) * k + x0) + dx, x1 + 1);
      cell(x1, y1, x2, y2);
    }
  }
}

bool IsWhiteKey(int pitch) {
  switch (((pitch % 12) + 12) % 12) {
    case 1: case 3: case 6: case 8: case 10: return false;
    default: return true;
  }
}

// The pixels a sign (28 cells drawn at 1.25 s) covers each way.
int AccidentalSize(double s) {
  const double k = s / (28 * 0.8);
  return std::max(static_cast<int>(28 * k), static_cast<int>(27 * k) + 1);
}

// The glyph of a sign as a note's record keeps it (2 sharp, 1 flat, 3 natural).
Glyph SignGlyph(int sign) {
  return sign == 2 ? Glyph::Sharp : sign == 1 ? Glyph::Flat : Glyph::Natural;
}

// The pixel columns, counted from its box's left, that a sign's ink covers at spacing s: drawn
// to the pixel grid where it is small, else from its mask (see DrawAccidentalGlyph). Of its ink
// on pixel line `line` of its box alone where that is given ((-1, -1) where it has none there).
std::pair<int, int> SignInkColumns(Glyph glyph, double s, int line = -1) {
  const double k = 1.0 / (28.0 / s * 0.8);
  int first = 1 << 20, last = -(1 << 20);
  if (UsesFittedGlyph(glyph, k)) {
    const GlyphMask& fitted = FittedGlyph(glyph, AccidentalSize(s));
    for (int y = 0; y < fitted.height; ++y) {
      if (line >= 0 && y != line) continue;
      for (int x = 0; x < fitted.width; ++x) {
        if (!fitted.At(x, y)) continue;
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
  } else {
    ForEachMaskCell(GetGlyph(glyph), 0, 0, k, false, false, 0, 0, [&](int x1, int y1, int x2, int y2) {
      if (line >= 0 && (line < y1 || line >= y2)) return;
      first = std::min(first, x1);
      last = std::max(last, x2 - 1);
    });
  }
  if (first <= last) return std::make_pair(first, last);
  return line >= 0 ? std::make_pair(-1, -1) : std::make_pair(0, 0);
}

// The left of the box of a sign before a chord whose column is at x, `offset` pixels further
// left than the column next to the heads.
int SignBoxLeft(double x, double s, int offset) { return static_cast<int>(x - 1.2 * s) - offset; }

// How far left of a chord's column at x the signs of a head with its stem down stand, a pixel
// clear of the stem.
int StemDownPush(int x, double s) {
  const int stem = static_cast<int>(7 * s / 8 + x - s);
  return std::max(0, static_cast<int>(x - 1.2 * s) + AccidentalSize(s) - stem);
}

// The room between the ink of two signs side by side: a fifth of a space, a pixel at least.
int SignGap(double s) { return std::max(1, static_cast<int>(s / 5)); }

// The box of the pixels a glyph's set cells cover, scaled by k from (x0, y0) as PaintMask paints
// them (flip: upside down).
Rect MaskInkBox(Glyph glyph, double x0, double y0, double k, bool flip = false) {
  const GlyphMask& m = GetGlyph(glyph);
  // The cells' own box, found once per glyph and mask size.
  static std::map<std::tuple<Glyph, int, int>, Rect> cells;
  auto it = cells.find({glyph, m.width, m.height});
  if (it == cells.end()) {
    Rect box{m.width, m.height, 0, 0};
    for (int r = 0; r < m.height; ++r) {
      for (int c = 0; c < m.width; ++c) {
        if (!m.At(c, r)) continue;
        box = Rect{std::min(box.left, c), std::min(box.top, r), std::max(box.right, c + 1),
                   std::max(box.bottom, r + 1)};
      }
    }
    it = cells.emplace(std::make_tuple(glyph, m.width, m.height), box).first;
  }
  const Rect& c = it->second;
  if (c.IsEmpty()) return Rect{};
  const int top = flip ? m.height - c.bottom : c.top;
  const int bottom = flip ? m.height - c.top : c.bottom;
  const int left = static_cast<int>(c.left * k + x0);
  const int up = static_cast<int>(top * k + y0);
  return Rect{left, up,
              std::max(static_cast<int>(c.right * k + x0), static_cast<int>((c.right - 1) * k + x0) + 1),
              std::max(static_cast<int>(bottom * k + y0), static_cast<int>((bottom - 1) * k + y0) + 1)};
}

// Whether a note of the type may be one of a beamed pair, its stem reaching the beam.
bool Beamed(int type) {
  return type == kNoteSixteenthPairFirst || type == kNoteSixteenthPairSecond ||
         type == kNoteEighthPairFirst || type == kNoteEighthPairSecond ||
         type == kNoteDottedEighthBeamed || type == kNoteSixteenthAfterDotted;
}

// The glyph of a note's stem (with its flags) and where it is painted, for a stem drawn in the
// column at x from the head at its tip (its top at `tip`) and through every head of its chord
// to the farthest (its top at `far`), on a row `height` pixels high; `beamed`: whether a beam
// joins it to its partner's, both then drawn `shorter` (see PairShorter).
struct StemGlyph {
  Glyph glyph = Glyph::Stem;
  double x = 0;
  double y = 0;
  // The lines of pixels it is painted on (a stem drawn shorter leaves out its near end, past
  // where it ended at its full length).
  int top = -staff_detail::kNoGlyphLimit;
  int bottom = staff_detail::kNoGlyphLimit;
};

StemGlyph StemGlyphOf(int type, double x, int tip, double s, bool down, int height, int far,
                      bool beamed, int shorter = 0) {
  StemGlyph stem;
  if (type == kNoteSixteenth) stem.glyph = Glyph::StemTwoFlags;
  if (type == kNoteEighth || type == kNoteDottedEighth) stem.glyph = Glyph::StemOneFlag;
  stem.x = down ? x - s : x;
  stem.y = down ? tip + s / 2 - static_cast<int>(16 / s) : tip - 4 * s + static_cast<int>(16 / s);
  // A stem that would run off the row's top or foot is drawn shorter, as engravers shorten a
  // stem where the staff has no room for it, by as much as a space and a half and the span of
  // its chord (its near end still by its heads); a beamed one as much as its pair's beam.
  if (beamed) stem.y += down ? -shorter : shorter;
  if (!beamed) {
    const Rect full = MaskInkBox(stem.glyph, stem.x, stem.y, s / 8, down);
    const int most = static_cast<int>(1.5 * s) + std::abs(far - tip);
    for (int shorter = 0; shorter < most; ++shorter) {
      const Rect ink = MaskInkBox(stem.glyph, stem.x, stem.y, s / 8, down);
      if (down ? ink.bottom <= height - 1 : ink.top >= 1) break;
      stem.y += down ? -1 : 1;
    }
    // (Its near end stays where it was: beyond half a space and its chord's span it would come
    // out past the heads.)
    if (down) {
      stem.top = full.top;
    } else {
      stem.bottom = full.bottom;
    }
  }
  return stem;
}

// The box of the ink a stem's glyph paints, `down` or up, at spacing s.
Rect InkOf(const StemGlyph& stem, double s, bool down) {
  const Rect ink = MaskInkBox(stem.glyph, stem.x, stem.y, s / 8, down);
  return Rect{ink.left, std::max(ink.top, stem.top), ink.right, std::min(ink.bottom, stem.bottom)};
}

// The box of the ink that stem's glyph paints.
Rect StemInk(int type, double x, int tip, double s, bool down, int height, int far, bool beamed,
             int shorter = 0) {
  return InkOf(StemGlyphOf(type, x, tip, s, down, height, far, beamed, shorter), s, down);
}

// How far from a beamed note's head's top its beam's first line of pixels stands, with its
// stem drawn `shorter` (see PairShorter).
int BeamDy(double s, bool down, int shorter) {
  return down ? static_cast<int>(4 * s) + 1 - shorter : -static_cast<int>(4 * s) - 1 + shorter;
}

// How much shorter a beamed pair's stems and beam are drawn, with their chords' tips and farthest
// heads at `tips` and `fars` (the tops of those heads), to stay on a row `height` pixels high: as
// little as keeps the beam and both stems on it, at most half a space and the shorter chord's span.
// (`runsOff`: whether the beam or a stem still runs off the row, drawn as short as that.)
int PairShorter(const int (&tips)[2], const int (&fars)[2], double s, bool down, int height,
                bool* runsOff = nullptr) {
  const int reach = static_cast<int>(4 * s);
  int need = 0, most = INT_MAX;
  for (int k = 0; k < 2; ++k) {
    const Rect stem = StemInk(kNoteEighthPairFirst, 0, tips[k], s, down, height, fars[k], true);
    // (The beam's three lines of pixels at the stem's end, `reach` and a pixel from its tip.)
    need = std::max(need, down ? std::max(stem.bottom, tips[k] + reach + 4) - (height - 1)
                               : 1 - std::min(stem.top, tips[k] - reach - 1));
    most = std::min(most, static_cast<int>(s / 2) + std::abs(fars[k] - tips[k]));
  }
  if (runsOff) *runsOff = need > most;
  return std::clamp(need, 0, most);
}

// The dots after a note of the type.
int DotCount(int type) {
  if (type == kNoteDoubleDottedHalf) return 2;
  return type == kNoteDottedEighth || type == kNoteDottedQuarter || type == kNoteDottedHalf ||
                 type == kNoteDottedEighthBeamed
             ? 1
             : 0;
}

// How far right of its head's left a note's first dot stands, and each next one of the one before.
int DotSpacing(const Row& r) {
  return static_cast<int>(static_cast<double>(r.ticksPerRow) / r.width / 4.2 * 10);
}

// How many sixteenths a value lasts: a chord's member without a stem (type 16) as little as any
// (its chord's note tells its value), a long one (type 17) as a half.
int Sixteenths(int type) {
  static const int kSixteenths[] = {1, 1, 1, 2, 2, 2, 3, 0, 0, 4,  6, 8,  10, 12,
                                    14, 16, 0, 8, 0, 0, 3, 1, 15, 11, 13, 9, 7, 5};
  return type >= 0 && type < static_cast<int>(std::size(kSixteenths)) ? kSixteenths[type] : 0;
}

bool HasStem(int type) {
  return (type >= 0 && type <= 6) || (type >= 9 && type <= 11) || type == 13 || type == 14 ||
         (type >= 18 && type <= 21);
}

bool IsPairSecond(int type, int previous) {
  return (type == 5 && previous == 4) || (type == 2 && previous == 1) ||
         (type == 21 && previous == 20);
}

bool IsPairFirst(int type, int next) {
  return (type == 4 && next == 5) || (type == 1 && next == 2) || (type == 20 && next == 21);
}

// The index of the note before i, passing over continuations (type 16); -1 when none.
int PreviousIndex(const std::vector<StaffNote>& notes, int i) {
  for (int j = i - 1; j >= 0; --j) {
    if (notes[j].type != kNoteContinuation) return j;
  }
  return -1;
}

int NextIndex(const std::vector<StaffNote>& notes, int i) {
  for (int j = i + 1; j < static_cast<int>(notes.size()); ++j) {
    if (notes[j].type != kNoteContinuation) return j;
  }
  return -1;
}

// The note a beam joins note i to (the one before it where i is the second of a pair, the one
// after it where i is the first); -1 when none.
int PairPartner(const std::vector<StaffNote>& notes, int i) {
  const int prevIndex = PreviousIndex(notes, i);
  if (prevIndex >= 0 && IsPairSecond(notes[i].type, notes[prevIndex].type)) return prevIndex;
  const int nextIndex = NextIndex(notes, i);
  if (nextIndex >= 0 && IsPairFirst(notes[i].type, notes[nextIndex].type)) return nextIndex;
  return -1;
}

// The smallest em the time signature's figures take where a key signature leaves them little
// room.
constexpr int kLeastFigureEm = 12;

plat::LogFont FigureFont(double s) {
  plat::LogFont lf;
  lf.weight = plat::FW_BOLD;
  lf.height = static_cast<int>(-2.2 * s);
  lf.faceName = "Courier New";
  return lf;
}

}  // namespace

void CLongStaffPicture::error() { GneMessageBox("CLongStaffPicture::error"); }

CLongStaffPicture::CLongStaffPicture(COffScreenControl* control, const Rect& rect, int low,
                                     int high, StaffClickCallback click, int ticksPerRow,
                                     StaffDoubleClickCallback doubleClick) {
  ConstructLong(control, rect, low, high, std::move(click), ticksPerRow, std::move(doubleClick));
}

void CLongStaffPicture::ConstructLong(COffScreenControl* control, const Rect& rect, int low,
                                      int high, StaffClickCallback click, int ticksPerRow,
                                      StaffDoubleClickCallback doubleClick) {
  Construct(control, rect, low, high, std::move(click), std::move(doubleClick));
  St().beamX = 0;
  St().beamTop = 0;
  // Row 0 gets the long staff's entries: take it back and add it again.
  St().count -= 1;
  AddRow(control, rect, low, high, ticksPerRow);
}

CLongStaffPicture::~CLongStaffPicture() = default;

bool CLongStaffPicture::AddRow(COffScreenControl* control, const Rect& rect, int low, int high,
                               int ticksPerRow) {
  auto& st = St();
  const int index = st.count;
  if (index > 0) {
    if (!CStaffPicture::AddRow(control, rect, low, high)) return false;
  } else {
    st.count = 1;  // row 0 was built by the constructor
  }
  Row& r = st.rows[index];
  r.ticksPerRow = std::max(ticksPerRow, 1);
  r.notes.clear();
  r.notes.reserve(kMaxNotes);
  r.brackets.clear();
  r.labels.clear();
  r.highlights.clear();
  SetClefVisible(index, 1);
  r.keyShown = 0;
  r.timeNumerator = 0;
  r.edge = 0;
  r.rightBarLine = 1;
  r.queue.clear();
  // Only the new row needs drawing: the earlier rows look as they did.
  MarkDirty(index);
  return true;
}

bool CLongStaffPicture::AddNote(int row, int pitch, int start, plat::ColorRef colour, int type,
                                int tie) {
  if (!ValidRow(row)) {
    error();
    return false;
  }
  Row& r = St().rows[row];
  if (static_cast<int>(r.notes.size()) >= kMaxNotes) {
    error();
    return false;
  }
  r.notes.push_back(StaffNote{pitch, start, colour, type, tie});
  MarkDirty(row);
  return true;
}

bool CLongStaffPicture::AddTripletBracket(int row, int start, int end, int third) {
  if (!ValidRow(row)) {
    error();
    return false;
  }
  Row& r = St().rows[row];
  if (static_cast<int>(r.brackets.size()) >= kMaxBrackets) {
    error();
    return false;
  }
  r.brackets.push_back(TripletBracket{start, end, third});
  MarkDirty(row);
  return true;
}

void CLongStaffPicture::ClearRow(int row) {
  if (!ValidRow(row)) return;
  St().rows[row].notes.clear();
  St().rows[row].brackets.clear();
  MarkDirty(row);
}

void CLongStaffPicture::ClearAllRows() {
  for (int i = 0; i < St().count; ++i) {
    ClearRow(i);
    DrawRow(i);
  }
}

int CLongStaffPicture::HasNoteAt(int row, int start, int pitch) {
  if (!ValidRow(row)) {
    error();
    return 0;
  }
  for (const StaffNote& n : St().rows[row].notes) {
    if (n.start == start && n.pitch == pitch) return 1;
  }
  return 0;
}

bool CLongStaffPicture::AddHighlight(int row, int left, int right, plat::ColorRef colour) {
  if (!ValidRow(row)) return false;
  Row& r = St().rows[row];
  if (static_cast<int>(r.highlights.size()) >= kMaxHighlights) {
    error();
    return false;
  }
  r.highlights.push_back(staff_detail::Highlight{Rect{left, 0, right, r.height}, colour});
  MarkDirty(row);
  return true;
}

bool CLongStaffPicture::AddHighlightByTicks(int row, int startTick, int endTick,
                                            plat::ColorRef colour) {
  if (!ValidRow(row)) return false;
  const Row& r = St().rows[row];
  auto x = [&](int tick) {
    return static_cast<int>(static_cast<long long>(tick) * r.width / r.ticksPerRow);
  };
  return AddHighlight(row, x(startTick), x(endTick), colour);
}

void CLongStaffPicture::ClearHighlights(int row) {
  if (!ValidRow(row)) return;
  St().rows[row].highlights.clear();
  MarkDirty(row);
}

int CLongStaffPicture::HighlightCount(int row) const {
  return ValidRow(row) ? static_cast<int>(St().rows[row].highlights.size()) : 0;
}

bool CLongStaffPicture::AddLabel(int row, const std::string& text, int x, int y, int reach) {
  if (!ValidRow(row)) return false;
  Row& r = St().rows[row];
  if (static_cast<int>(r.labels.size()) >= kMaxLabels) {
    error();
    return false;
  }
  staff_detail::Label label;
  CopyToSlot(label.text, sizeof label.text, text);
  label.x = x;
  label.y = y;
  label.reach = std::max(reach, 0);
  r.labels.push_back(label);
  MarkDirty(row);
  return true;
}

void CLongStaffPicture::ClearLabels(int row) {
  if (!ValidRow(row)) return;
  St().rows[row].labels.clear();
  MarkDirty(row);
}

void CLongStaffPicture::SetKeySignature(int row, int keyByte) {
  if (!ValidRow(row)) return;
  St().rows[row].keyByte = keyByte & 0xFF;
  MarkDirty(row);
}

void CLongStaffPicture::ShowKeySignature(int row, int flag) {
  if (!ValidRow(row)) return;
  St().rows[row].keyShown = flag;
  MarkDirty(row);
}

void CLongStaffPicture::SetTimeSignature(int row, int numerator) {
  if (!ValidRow(row)) return;
  St().rows[row].timeNumerator = numerator;
  MarkDirty(row);
}

void CLongStaffPicture::SetRightBarLine(int row, int flag) {
  if (!ValidRow(row)) return;
  St().rows[row].rightBarLine = flag;
  MarkDirty(row);
}

void CLongStaffPicture::SetClefVisible(int row, int flag) {
  if (!ValidRow(row)) return;
  Row& r = St().rows[row];
  r.clef = flag;
  r.noteStartX = flag ? r.width / 4 : r.width / 16;
  const int left = static_cast<int>(r.noteStartX - r.s / 2);
  const int right = static_cast<int>(r.noteStartX + r.s / 2);
  for (StaffPosition& p : r.sharpTable) {
    p.left = left;
    p.right = right;
  }
  for (StaffPosition& p : r.flatTable) {
    p.left = left;
    p.right = right;
  }
  MarkDirty(row);
}

void CLongStaffPicture::SetMoveCallback(int row, COffScreenControl::PointCallback callback) {
  if (!ValidRow(row) || !St().rows[row].control) return;
  COffScreenControl* c = St().rows[row].control;
  // Keep the press and release the picture installed.
  c->SetCallbacks([this](int x, int y, int id) { OnPress(x, y, id); },
                  [this](int x, int y, int id) { OnRelease(x, y, id); }, std::move(callback),
                  St().doubleClick ? COffScreenControl::PointCallback(
                                         [cb = St().doubleClick](int x, int y, int id) {
                                           cb(x, y, id);
                                         })
                                   : nullptr);
}

void CLongStaffPicture::SetRightClickCallback(int row, COffScreenControl::PointCallback callback) {
  if (ValidRow(row) && St().rows[row].control) {
    St().rows[row].control->SetRightClickCallback(std::move(callback));
  }
}

int CLongStaffPicture::PositionTop(int row, int pitch) const {
  if (!ValidRow(row)) return 0;
  const StaffPosition* p = Find(row, pitch);
  return p ? p->top : 0;
}

void CLongStaffPicture::GetNoteRange(int row, int* lowest, int* highest) const {
  int lo = 127, hi = 0;
  if (ValidRow(row)) {
    for (const StaffNote& n : St().rows[row].notes) {
      if (n.pitch < 0) continue;
      lo = std::min(lo, n.pitch);
      hi = std::max(hi, n.pitch);
    }
  }
  if (lowest) *lowest = lo;
  if (highest) *highest = hi;
}

const std::vector<StaffNote>& CLongStaffPicture::Notes(int row) const {
  static const std::vector<StaffNote> kNone;
  return ValidRow(row) ? St().rows[row].notes : kNone;
}

const std::vector<TripletBracket>& CLongStaffPicture::Brackets(int row) const {
  static const std::vector<TripletBracket> kNone;
  return ValidRow(row) ? St().rows[row].brackets : kNone;
}

int CLongStaffPicture::TicksPerRow(int row) const {
  return ValidRow(row) ? St().rows[row].ticksPerRow : 0;
}

int CLongStaffPicture::NoteStartX(int row) const {
  return ValidRow(row) ? St().rows[row].noteStartX : 0;
}

void CLongStaffPicture::ShadePixel(int row, int x, int y, plat::ColorRef colour, int step) {
  plat::Dc* dc = St().rows[row].dc;
  if (colour != 0) {
    dc->SetPixel(x, y, colour);
    return;
  }
  const plat::ColorRef present = dc->GetPixel(x, y);
  if (present == 0xFFFFFFFFu) return;  // outside
  const int c = std::max(plat::GetRValue(present) - step, 0);
  dc->SetPixel(x, y, plat::Rgb(c, c, c));
}

void CLongStaffPicture::PaintMask(int row, int glyph, double x0, double y0, double k,
                                  plat::ColorRef colour, bool shade, bool mirror, bool flip,
                                  int dx, int dy) {
  const GlyphMask& m = GetGlyph(static_cast<Glyph>(glyph));
  // Nothing of a glyph that far away could land on the surface.
  if (!(k > 0) || k > 1e3 || std::abs(x0) > 1e6 || std::abs(y0) > 1e6) return;
  // A head or an accidental counts whole: the box of its glyph, so that nothing stands in the
  // hollows of a sharp or by the rim of a head.
  staff_layout::InkMap* const ink = St().ink;
  const uint16_t kind = St().inkKind;
  if (ink && (kind & (staff_layout::kHeadInk | staff_layout::kAccidentalInk))) {
    // (The last cell reaches a pixel past the one before it at least.)
    const int left = static_cast<int>(x0) + dx, top = static_cast<int>(y0) + dy;
    const int right = std::max(static_cast<int>(m.width * k + x0),
                               static_cast<int>((m.width - 1) * k + x0) + 1) + dx;
    const int bottom = std::max(static_cast<int>(m.height * k + y0),
                                static_cast<int>((m.height - 1) * k + y0) + 1) + dy;
    ink->Fill(staff_layout::Box{left, top, right, bottom}, kind);
    return;
  }
  if (ink) {
    RecordMask(m, x0, y0, k, mirror, flip, dx, dy);
    return;
  }
  plat::Dc* dc = St().rows[row].dc;
  // Darkening per cell: 64 while every pixel inside the glyph takes at least four cells (two
  // per axis), so that the edges, which take fewer, come out grey and smooth the shape. Once a
  // cell spans more than half a pixel, an inside pixel may take a single cell: then each cell
  // darkens fully, so that the glyph reads solid instead of hatched.
  const int perAxis = k > 0.5 ? 1 : static_cast<int>(1.0 / k);
  const int step = std::max(64, 255 / (perAxis * perAxis));
  const int top = St().glyphTop, bottom = St().glyphBottom;
  ForEachMaskCell(m, x0, y0, k, mirror, flip, dx, dy, [&](int x1, int y1, int x2, int y2) {
    for (int y = std::max(y1, top); y < std::min(y2, bottom); ++y) {
      for (int x = x1; x < x2; ++x) {
        if (shade) {
          ShadePixel(row, x, y, colour, step);
        } else {
          dc->SetPixel(x, y, colour);
        }
      }
    }
  });
}

void CLongStaffPicture::RecordMask(const GlyphMask& m, double x0, double y0, double k,
                                   bool mirror, bool flip, int dx, int dy) {
  staff_layout::InkMap* const ink = St().ink;
  const uint16_t kind = St().inkKind;
  const int top = St().glyphTop, bottom = St().glyphBottom;
  ForEachMaskCell(m, x0, y0, k, mirror, flip, dx, dy, [&](int x1, int y1, int x2, int y2) {
    ink->Fill(staff_layout::Box{x1, std::max(y1, top), x2, std::min(y2, bottom)}, kind);
  });
}

void CLongStaffPicture::DrawAccidentalGlyph(int row, int glyph, int x0, int y0,
                                            plat::ColorRef colour) {
  const double h = 28.0 / St().rows[row].s * 0.8;
  const double k = 1.0 / h;
  const auto& st = St();
  // (A note's sign counts in the ink map by its whole box either way.)
  if (!UsesFittedGlyph(static_cast<Glyph>(glyph), k) ||
      (st.ink && (st.inkKind & staff_layout::kAccidentalInk))) {
    PaintMask(row, glyph, x0, y0, k, colour, true);
    return;
  }
  // Small: the sign drawn to the pixel grid, in the box its mask would fill, each of its
  // pixels solid.
  const GlyphMask& fitted = FittedGlyph(static_cast<Glyph>(glyph), AccidentalSize(st.rows[row].s));
  for (int y = 0; y < fitted.height; ++y) {
    for (int x = 0; x < fitted.width; ++x) {
      if (!fitted.At(x, y)) continue;
      if (st.ink) {
        st.ink->Set(x0 + x, y0 + y, st.inkKind);
      } else {
        ShadePixel(row, x0 + x, y0 + y, colour, 255);
      }
    }
  }
}

void CLongStaffPicture::DrawRow(int row) {
  if (!ValidRow(row)) return;
  Row& r = St().rows[row];
  r.dirty = false;
  plat::Dc* dc = r.dc;
  if (!dc || !dc->HasSurface()) return;
  LayOutMarksAndLabels(row);
  EraseRow(row);
  for (const staff_detail::Highlight& h : r.highlights) dc->FillSolidRect(h.rect, h.colour);
  DrawInk(row);
  r.drawnHeads = St().heads;
}

void CLongStaffPicture::DrawInk(int row) {
  const Row& r = St().rows[row];
  // (While the row's ink is recorded, its labels, which are placed by it, are not there yet;
  // nor are its marks while the row lays them out.)
  const bool painting = St().ink == nullptr;
  if (r.clef == 1) {
    const InkKindScope kind(staff_layout::kGlyphInk);
    DrawClefs(row);
  }
  {
    const InkKindScope kind(staff_layout::kStaffLineInk);
    DrawStaffLines(row);
  }
  if (painting) DrawLabels(row);
  DrawNotes(row);
  DrawOwnSigns(row);
  DrawOctaveMarks(row);
  const InkKindScope kind(staff_layout::kGlyphInk);
  DrawBarLines(row);
  if (r.keyByte != 0 && r.keyShown == 1) {
    // (The signature's signs are signs: each counts by its whole box.)
    const InkKindScope signs(staff_layout::kAccidentalInk);
    DrawKeySignatureGlyphs(row);
  }
  if (r.timeNumerator != 0) DrawTimeSignature(row);
  if (!r.brackets.empty()) DrawTripletBrackets(row);
}

// Each label in its rectangle, at the place and in the size the layout gave it, in the label
// colour.
void CLongStaffPicture::DrawLabels(int row) {
  const Row& r = St().rows[row];
  if (r.placedLabels.empty()) return;
  plat::Dc* dc = r.dc;
  const int oldMode = dc->SetBkMode(plat::TRANSPARENT);
  const plat::ColorRef oldColour = dc->SetTextColor(kLabelColour);
  const plat::LogFont font = dc->CurrentFont();
  for (const StaffPlacedLabel& l : r.placedLabels) {
    if (!l.shown) continue;
    dc->SelectFont(l.font);
    dc->DrawText(l.text, Rect{l.at.x, l.at.y, l.at.x + l.home.Width(), l.at.y + l.home.Height()},
                 plat::DT_SINGLELINE);
  }
  dc->SelectFont(font);
  dc->SetTextColor(oldColour);
  dc->SetBkMode(oldMode);
}

void CLongStaffPicture::DrawBarLines(int row) {
  Row& r = St().rows[row];
  if (r.edge != 1) return;
  int first = -1, last = -1;
  for (int i = 0; i < r.lineCount; ++i) {
    if (r.lineFlags[i] == 1) {
      if (first < 0) first = i;
      last = i;
    }
  }
  if (first < 0) return;
  const int y1 = LineY(row, first), y2 = LineY(row, last);
  StrokeLine(row, 0, y1, 0, y2 + 1);
  if (r.rightBarLine == 1) StrokeLine(row, r.width - 1, y1, r.width - 1, y2 + 1);
}

void CLongStaffPicture::PutText(int row, const std::string& text, const Rect& rect,
                                unsigned format) {
  const auto& st = St();
  plat::Dc* dc = st.rows[row].dc;
  if (!st.ink) {
    dc->DrawText(text, rect, format);
    return;
  }
  const TextInk& ink = MeasureTextInk(dc->CurrentFont(), text, rect.Width(), rect.Height(),
                                      format & ~plat::DT_SINGLELINE);
  for (const plat::Point& p : ink.pixels) st.ink->Set(rect.left + p.x, rect.top + p.y, st.inkKind);
}

int CLongStaffPicture::PlaceTop(int row, int white) const {
  // A white key of the range has its record; one beyond it lies as many half spaces past the
  // range's nearest white key as the letters between them.
  const Row& r = St().rows[row];
  if (const StaffPosition* p = Find(row, white)) return p->top;
  auto step = [](int pitch) {
    static const int kLetter[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    return (pitch / 12) * 7 + kLetter[pitch % 12];
  };
  int nearest = white < r.low ? r.low : r.high;
  while (nearest >= r.low && nearest <= r.high && !IsWhiteKey(nearest)) {
    nearest += white < r.low ? 1 : -1;
  }
  const StaffPosition* p = Find(row, nearest);
  if (!p || white < 0) return 0;
  return static_cast<int>(std::lround(p->top - (step(white) - step(nearest)) * r.s / 2));
}

void CLongStaffPicture::DrawKeySignatureGlyphs(int row) {
  Row& r = St().rows[row];
  const double s = r.s;
  static const int kSharps[7] = {77, 72, 79, 74, 69, 76, 71};
  static const int kFlats[7] = {71, 76, 69, 74, 67, 72, 65};
  const bool sharps = r.keyByte < 240;
  const int n = std::clamp(sharps ? r.keyByte : 256 - r.keyByte, 0, 7);
  const int glyph = static_cast<int>(sharps ? Glyph::Sharp : Glyph::Flat);
  for (int staff = 0; staff < 2; ++staff) {
    for (int i = 0; i < n; ++i) {
      const int pitch = (sharps ? kSharps[i] : kFlats[i]) - staff * 24;
      const int x0 = KeySignatureX(row, i);
      // (A sign of a place beyond the row's range comes onto the row, as a sign before a head
      // does, so that it shows whole.)
      const int y0 = std::clamp(PlaceTop(row, pitch) - static_cast<int>(s / 3), 0,
                                std::max(r.height - AccidentalSize(s), 0));
      DrawAccidentalGlyph(row, glyph, x0, y0, 0);
    }
  }
}

void CLongStaffPicture::DrawTimeSignature(int row) {
  Row& r = St().rows[row];
  plat::Dc* dc = r.dc;
  const double s = r.s;
  plat::LogFont font = FigureFont(s);
  const plat::LogFont old = dc->SelectFont(font);
  const plat::ColorRef oldColour = dc->SetTextColor(0);
  const int oldMode = dc->SetBkMode(plat::TRANSPARENT);
  int x1 = TimeSignatureLeft(row);
  int x2 = std::min(x1 + static_cast<int>(2 * s), r.width);
  const std::string numerator = std::to_string(r.timeNumerator);
  // Where a key signature of many signs leaves the figures too little of the row (the headers
  // of the taller rows are as narrow as the others), the figures take the largest smaller size
  // that stands between the last sign and the row's edge, a pixel clear of both, rather than
  // stand on the signs.
  int lower = 0;  // how far a smaller figure comes down to keep its middle
  const int keyRight = KeySignatureRight(row);
  if (keyRight > 0 && x1 < keyRight) {
    const int full = dc->GetTextMetrics().height;
    const int room = r.width - 1 - (keyRight + 1);
    auto fits = [&] {
      return std::max(dc->GetTextExtent(numerator).cx, dc->GetTextExtent("4").cx) <= room;
    };
    while (!fits() && -font.height > kLeastFigureEm) {
      font.height += 1;
      dc->SelectFont(font);
    }
    x1 = keyRight + 1;
    x2 = r.width - 1;
    lower = (full - dc->GetTextMetrics().height) / 2;
  }
  auto figure = [&](const std::string& text, int pitch) {
    const int top = PositionTop(row, pitch) + static_cast<int>(0.3 * s) + lower;
    PutText(row, text, Rect{x1, top, x2, top + static_cast<int>(2 * s)}, plat::DT_SINGLELINE);
  };
  figure(numerator, 77);
  figure("4", 71);
  figure(numerator, 57);
  figure("4", 50);
  dc->SetBkMode(oldMode);
  dc->SetTextColor(oldColour);
  dc->SelectFont(old);
}

void CLongStaffPicture::DrawTripletBrackets(int row) {
  // A bracket spans its notes (from just before the first head to just before the next
  // beat's) and sits clear of every glyph under it: above the notes where the row has room,
  // else below them. Its figure stands in a gap of the line.
  Row& r = St().rows[row];
  plat::Dc* dc = r.dc;
  const double s = r.s;
  plat::LogFont font = FigureFont(s);
  font.height = static_cast<int>(-1.6 * s);
  const plat::LogFont old = dc->SelectFont(font);
  const plat::ColorRef oldColour = dc->SetTextColor(0);
  const int oldMode = dc->SetBkMode(plat::TRANSPARENT);
  const int origin = NoteOrigin(row);
  const int headLeft = origin - static_cast<int>(s / 2);
  const long long a = r.width - origin;
  const int t = r.ticksPerRow;
  const plat::Size figure = dc->GetTextExtent("3");
  const int hook = 3;
  const int upper = figure.cy / 2, lower = std::max(hook, figure.cy - figure.cy / 2);
  for (const TripletBracket& b : r.brackets) {
    const int x1 = headLeft + static_cast<int>(a * b.start / t) - static_cast<int>(s);
    const int x2 = headLeft + static_cast<int>(a * b.end / t) - static_cast<int>(1.2 * s);
    int top = r.height, bottom = -1;
    for (const Rect& box : St().glyphBoxes) {
      if (box.right <= x1 || box.left >= x2) continue;
      top = std::min(top, box.top);
      bottom = std::max(bottom, box.bottom);
    }
    int y = 5;  // the line; hooks point towards the notes
    bool above = true;
    if (bottom >= 0) {
      const int yAbove = top - 2 - lower;
      const int yBelow = bottom + 1 + lower;
      if (yAbove - upper >= 0) {
        y = yAbove;
      } else if (yBelow + lower <= r.height - 1) {
        y = yBelow;
        above = false;
      } else {
        y = std::max(yAbove, upper);
      }
    }
    const int hookEnd = above ? y + hook : y - hook;
    const int mid = (x1 + x2) / 2;
    const int gapLeft = mid - figure.cx / 2 - 2, gapRight = mid + (figure.cx + 1) / 2 + 2;
    if (gapLeft > x1 && gapRight < x2) {
      StrokeLine(row, x1, hookEnd, x1, y);
      StrokeLine(row, x1, y, gapLeft, y);
      StrokeLine(row, gapRight, y, x2, y);
      StrokeLine(row, x2, y, x2, hookEnd);
    }
    PutText(row, "3", Rect{x1, y - upper, x2, y - upper + figure.cy},
            plat::DT_CENTER | plat::DT_SINGLELINE | plat::DT_VCENTER);
  }
  dc->SetBkMode(oldMode);
  dc->SetTextColor(oldColour);
  dc->SelectFont(old);
}

// What one row's note drawing carries from note to note.
struct CLongStaffPicture::NoteRun {
  int row = 0;
  std::vector<StaffNote> notes;  // a copy, octave-shifted
  octave_plan::Plan plan;        // how it is shifted, and the marks that say so
  // How each note is written (see SpellNotes): the head's record, the white key whose line or
  // space it stands on, what the note adds to that key (+1 sharp, -1 flat, 0 natural), the sign
  // drawn before it (2 sharp, 1 flat, 3 natural, 0 none) and the column of that sign, counted
  // leftwards from the one next to the chord's heads, and where that column stands.
  struct Written {
    bool drawn = false;
    StaffPosition record;
    int at = 0;
    int alter = 0;
    int sign = 0;
    int column = 0;
    int offset = 0;  // how far left of the first column the sign's column stands, in pixels
    bool courtesy = false;  // a reader takes it right without a sign: one is a courtesy
  };
  std::vector<Written> written;
  int firstLeft = 0;   // left of the table's first record (rests)
  int origin = 0;      // x where tick 0 lies (after the signatures the row shows)
  int shift = 0;       // origin - the row's note start x: added to every record's left
  // Per note, where its head stands in its chord's column and where that column stands, the
  // note that draws its chord's stem and the stem's way and reach, its tie and its dots (see
  // chord_columns.h).
  std::vector<chord_columns::Head> placed;
  // The boxes of the ink of the notes drawn so far, which the rests keep clear of.
  std::vector<Rect> parts;
  // The room the row's octave marks want between the heads of their staff (see MarkRooms).
  std::vector<chord_columns::Room> markRooms;
};

void CLongStaffPicture::DrawNotes(int row) {
  NoteRun run = BeginNotes(row);
  // The rests last, placed clear of the notes' ink.
  const int count = static_cast<int>(run.notes.size());
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < count; ++i) {
      const int pitch = run.notes[static_cast<size_t>(i)].pitch;
      if ((pitch < 0 && pitch != kStaffCross) == (pass == 1)) DrawOneNote(run, i);
    }
  }
}

CLongStaffPicture::NoteRun CLongStaffPicture::BeginNotes(int row) {
  auto& st = St();
  const Row& r = st.rows[row];
  st.beamX = 0;
  st.beamTop = 0;
  NoteRun run;
  run.row = row;
  run.notes = r.notes;
  run.plan = ShiftOctaveIntoRange(row, run.notes);
  SpellNotes(run);
  const auto& table = Table(row);
  run.firstLeft = table.empty() ? 0 : table.front().left;
  run.origin = NoteOrigin(row);
  run.shift = run.origin - r.noteStartX;
  MarkRooms(run);
  // (A row with no room for every sign clear leaves out the signs shown only as a courtesy: a
  // reader needs none of them, and a sign on other ink reads as none.)
  bool apart = ChordDisplacements(run);
  if (!apart && std::any_of(run.written.begin(), run.written.end(),
                            [](const NoteRun::Written& w) { return w.courtesy; })) {
    SpellNotes(run, false);
    apart = ChordDisplacements(run);
  }
  st.rows[row].signsCrowded = !apart;
  st.glyphBoxes.clear();
  st.heads.clear();
  return run;
}

int CLongStaffPicture::KeySignatureRight(int row) const {
  const Row& r = St().rows[row];
  if (r.keyByte == 0 || r.keyShown != 1) return 0;
  const double s = r.s;
  const bool sharps = r.keyByte < 240;
  const int n = std::clamp(sharps ? r.keyByte : 256 - r.keyByte, 0, 7);
  if (n == 0) return 0;
  return KeySignatureX(row, n - 1) + static_cast<int>(1.25 * s) + 1;  // a sign covers 1.25 s
}

int CLongStaffPicture::KeySignatureX(int row, int i) const {
  const Row& r = St().rows[row];
  const double s = r.s;
  const bool sharps = r.keyByte < 240;
  const int n = std::clamp(sharps ? r.keyByte : 256 - r.keyByte, 0, 7);
  const double step = 16 / (28 / s * 0.8);
  const double left = 6 * s - 16;
  // A signature of many signs in a row too narrow for it and its time signature (the headers
  // of the taller rows are as narrow as the others) draws its signs closer, from just after the
  // clefs' ink, so that its last sign stays on the row and the figures find room after it (in a
  // smaller size, see DrawTimeSignature).
  const int box = static_cast<int>(1.25 * s) + 1;
  const int digits =
      r.timeNumerator != 0 ? static_cast<int>(std::to_string(r.timeNumerator).size()) : 0;
  // (The figures' face is a fixed pitch of 0.6 em: room for them at 12 pixels of em, a size
  // that still reads as the figures stand in a staff's half.)
  const int figures =
      digits > 0 ? static_cast<int>(std::ceil(0.6 * kLeastFigureEm * digits)) + 5 : 0;
  const int right = r.width - 1 - figures;
  if (n <= 1 || left + step * (n - 1) + box <= right) return static_cast<int>(step * i + left);
  int clefs = 0;
  if (r.clef == 1) {
    const double g = 32.0 / (6.0 * s);
    const Glyph upper = r.percussion ? Glyph::PercussionClef : Glyph::TrebleClef;
    for (Glyph clef : {upper, Glyph::BassClef}) {
      const GlyphMask& m = GetGlyph(clef);
      for (int c = m.width - 1; c >= 0; --c) {
        bool any = false;
        for (int y = 0; y < m.height && !any; ++y) any = m.At(c, y);
        if (!any) continue;
        clefs = std::max(clefs, static_cast<int>((c + 1) / g) - 8 + 2);
        break;
      }
    }
  }
  const double start = std::min(left, static_cast<double>(std::max(clefs, 0)));
  const double fitted = std::max((right - box - start) / (n - 1), 0.5 * box);
  return static_cast<int>(start + std::min(step, fitted) * i);
}

int CLongStaffPicture::TimeSignatureLeft(int row) const {
  const Row& r = St().rows[row];
  const double s = r.s;
  // After a key signature of many signs, which reaches further at larger spacings, where the
  // row has room: the figures would stand on its last signs.
  const int x1 = std::max(static_cast<int>(6 * s) - static_cast<int>(-96 / (0.9 * 28 / s)) - 8,
                          KeySignatureRight(row));
  return x1 + static_cast<int>(2 * s) > r.width ? r.width - static_cast<int>(2 * s) : x1;
}

int CLongStaffPicture::NoteOrigin(int row) const {
  // Tick 0 lies at the row's note start x, unless the key or time signature the row shows
  // reaches that far: then the notes begin after them, with room for an accidental before the
  // first head, and the ticks share what is left of the row.
  const Row& r = St().rows[row];
  const double s = r.s;
  int end = KeySignatureRight(row);
  if (r.timeNumerator != 0) {
    end = std::max(end, TimeSignatureLeft(row) + static_cast<int>(2 * s));
  }
  auto after = [&](int end) {
    if (end == 0) return r.noteStartX;
    const int needed =
        end + static_cast<int>(1.2 * s) + static_cast<int>(s / 2) + static_cast<int>(s / 2);
    const int room = r.width - static_cast<int>(2 * s);  // keep a little of the row for the notes
    return std::max(r.noteStartX, std::min(needed, room));
  };
  const int origin = after(end);
  if (r.signRoom < 0) return origin;
  // The row's first chord with signs makes room for them, clear of the bar line,
  // as far as its heads stay in the first eighth's column of the bar (where the
  // eighths' columns of a bar find them: every other chord then stays in its column too; a head
  // a second away stands beside its chord). Where its signs need more than that leaves them (a
  // cluster's three columns of signs in a bar of the window), it stands further in all the same,
  // up to a quarter of the row: a sign on the bar line reads as another sign.
  const int headLeft = static_cast<int>(r.noteStartX - s / 2) - r.noteStartX;
  const int column = r.width / 8 - static_cast<int>(std::ceil(s)) - headLeft;
  // (The left of its furthest sign with tick 0 at `at`, as DrawNoteAccidental sets it, and where
  // that must stand: a gap clear of the bar line, on the row where there is none.)
  const int ticks = std::max(r.ticksPerRow, 1);
  const auto signLeft = [&](int at) {
    const int x = at + static_cast<int>(static_cast<int64_t>(r.width - at) * r.signTick / ticks);
    const int column = x + headLeft;
    return SignBoxLeft(column - (r.signStemDown ? StemDownPush(column, s) : 0), s, r.signRoom);
  };
  const int clear = r.edge == 1 ? 1 + SignGap(s) : 0;
  int clearOfBar = origin;
  while (signLeft(clearOfBar) < clear && clearOfBar < r.width / 4) ++clearOfBar;
  const int room = r.signRoom > 0 ? after(std::max(end, 1) + r.signRoom) : origin;
  return std::max({origin, std::min(room, column), clearOfBar});
}

int CLongStaffPicture::NoteOriginX(int row) const {
  return ValidRow(row) ? NoteOrigin(row) : 0;
}

void CLongStaffPicture::NoteGlyphBox(double left, double top, double right, double bottom) {
  St().glyphBoxes.push_back(Rect{static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top)),
                                 static_cast<int>(std::ceil(right)), static_cast<int>(std::ceil(bottom))});
}

namespace {

// The smallest size the marks and labels take, in pixels of character height: no smaller than
// the smallest at which the font reads (see TextSizes).
constexpr int kSmallestText = 8;
// How often the row plans its octaves again where a mark found no clear place, at most.
constexpr int kPlanRounds = 40;

staff_layout::Band LayoutBand(octave_plan::Band band) {
  return band == octave_plan::Band::kAbove ? staff_layout::Band::kAbove
                                           : staff_layout::Band::kBelow;
}

}  // namespace

octave_plan::Plan CLongStaffPicture::ShiftOctaveIntoRange(int row, std::vector<StaffNote>& notes) {
  // Only pitches move: rests and marks (negative values) stay what they are.
  const Row& r = St().rows[row];
  // The least height a mark takes, with a pixel clear of the head (whose glyph may reach a pixel
  // past its place) and of the row's edge; its line, along the text's far side from the staff,
  // with its hook reaching half the text's height towards the staff, half that.
  const plat::Rect least =
      MeasureTextInk(TextSizes(r.dc ? r.dc->CurrentFont() : plat::LogFont(), kSmallestText).back(),
                     "8vb", r.width, r.height)
          .box;
  const int room = least.Height() + 3, line = least.Height() / 2 + 3;
  octave_plan::Options options;
  options.low = r.low;
  options.high = r.high;
  // (The pitches whose heads stay clear of the row's top and foot.)
  options.inkLow = r.low;
  options.inkHigh = r.high;
  while (options.inkHigh > options.inkLow) {
    const StaffPosition* p = Find(row, options.inkHigh);
    if (!p || p->top >= 1) break;
    --options.inkHigh;
  }
  while (options.inkLow < options.inkHigh) {
    const StaffPosition* p = Find(row, options.inkLow);
    if (!p || p->top + static_cast<int>(std::ceil(r.s)) <= r.height - 2) break;
    ++options.inkLow;
  }
  options.crowds = [&](int drawn, octave_plan::Band band, bool text) {
    const StaffPosition* p = Find(row, drawn);
    if (!p) return false;
    const int needs = text ? room : line;
    return band == octave_plan::Band::kAbove
               ? p->top - 1 < needs
               : r.height - 1 - (p->top + static_cast<int>(std::ceil(r.s))) < needs;
  };
  options.refused = r.octaveRefused;
  options.refusedEnds = r.octaveEndRefused;
  options.refusedSigns = r.signRefused;
  options.edgeSigns = r.edgeSigns;
  options.nearSigns = r.nearSigns;
  std::vector<octave_plan::Note> planned;
  for (const StaffNote& n : notes) {
    // (A drum hit stands at its instrument's place.)
    const bool drum = n.type == kNoteDrumCross || n.type == kNoteDrumFilled;
    planned.push_back(octave_plan::Note{drum || r.percussion ? -1 : n.pitch, n.start});
  }
  octave_plan::Plan plan = octave_plan::Make(planned, options);
  for (size_t i = 0; i < notes.size(); ++i) {
    StaffNote& n = notes[i];
    if (planned[i].pitch < 0) continue;
    n.pitch = std::clamp(plan.heads[i].drawn, 0, 127);
  }
  return plan;
}

CLongStaffPicture::NoteRun CLongStaffPicture::WrittenNotes(int row) {
  NoteRun run;
  run.row = row;
  run.notes = St().rows[row].notes;
  run.plan = ShiftOctaveIntoRange(row, run.notes);
  SpellNotes(run);
  return run;
}

std::vector<CLongStaffPicture::PlannedMark> CLongStaffPicture::PlanMarks(int,
                                                                         const NoteRun& run) {
  std::vector<PlannedMark> marks;
  for (const octave_plan::Mark& m : run.plan.marks) {
    // A mark whose heads go on into the next row has no hook, its line running on to the row's
    // end: a head of its staff at its last chord is tied on, and its staff has no head after it.
    // (Where the heads end within the row it ends with its hook, also at the row's last chord:
    // a line with no hook tells a player the mark goes on into the next row.)
    bool after = false, tied = false;
    for (size_t i = 0; i < run.notes.size() && i < run.plan.chordOf.size(); ++i) {
      const int c = run.plan.chordOf[i];
      if (c < 0 || i >= run.written.size() || !run.written[i].drawn) continue;
      const int at = run.written[i].at;
      if (m.band == octave_plan::Band::kAbove ? at < 60 : at > 60) continue;
      if (c > m.last) after = true;
      if (c == m.last && run.notes[i].tie != 0) tied = true;
    }
    const bool open = !after && tied;
    marks.push_back(PlannedMark{LayoutBand(m.band), octave_plan::MarkText(m.shift), m.shift,
                                m.chord, m.last, open});
  }
  return marks;
}

void CLongStaffPicture::MarkRooms(NoteRun& run) const {
  run.markRooms.clear();
  const Row& r = St().rows[run.row];
  if (run.plan.marks.empty() || !r.dc) return;
  // (The start of each chord of the plan.)
  std::vector<int> starts;
  for (size_t i = 0; i < run.notes.size() && i < run.plan.chordOf.size(); ++i) {
    const int c = run.plan.chordOf[i];
    if (c < 0) continue;
    if (starts.size() <= static_cast<size_t>(c)) starts.resize(static_cast<size_t>(c) + 1, 0);
    starts[static_cast<size_t>(c)] = run.notes[i].start;
  }
  const plat::LogFont font = TextSizes(r.dc->CurrentFont(), kSmallestText).back();
  const staff_layout::Dashes dashes = staff_layout::MarkDashes(r.s);
  for (const octave_plan::Mark& m : run.plan.marks) {
    if (static_cast<size_t>(m.last) >= starts.size()) continue;
    chord_columns::Room room;
    room.first = starts[static_cast<size_t>(m.chord)];
    room.last = starts[static_cast<size_t>(m.last)];
    room.upper = m.band == octave_plan::Band::kAbove;
    room.after = 3;
    // (Its text before its one chord's heads or over them, the room before its line, a dash, its
    // hook and the pixel clear after it.)
    if (m.chord == m.last) {
      room.around = MeasureTextInk(font, octave_plan::MarkText(m.shift), r.width, r.height).box.Width() +
                  dashes.after + dashes.dash + 2;
    }
    run.markRooms.push_back(room);
  }
}

namespace {

// Letters as tall as the label font's tallest reach, up and down.
constexpr const char* kTallLetters = "Mbdfhgjpqy";

// Whether a head's own sign is left out: it would stand on other ink, with no place it may
// clear, or a mark comes within a pixel of it (the row sets no text on other ink).
bool SignLeftOut(const StaffOctaveMark& sign, const std::vector<StaffOctaveMark>& marks) {
  if (sign.covered > 0) return true;
  const Rect round = sign.box.Grown(1, 1);
  const auto meets = [&round](const Rect& box) {
    return !box.IsEmpty() && staff_layout::Meet(round, box);
  };
  return std::any_of(marks.begin(), marks.end(), [&](const StaffOctaveMark& m) {
    return meets(m.box) || meets(m.line) || meets(m.hook);
  });
}

// Adds to `refused` what it does not hold yet of `crowded`.
template <typename T>
void Refuse(const std::vector<T>& crowded, std::vector<T>* refused) {
  for (const T& c : crowded) {
    if (std::find(refused->begin(), refused->end(), c) == refused->end()) refused->push_back(c);
  }
}

}  // namespace

// The row's drawing steps run with the ink map in the state: each step adds the kind of ink it
// makes (heads, accidentals, ledger lines, stems and flags, beams, staff lines, other glyphs)
// where it would paint. The marks take the surface's font or a smaller size of it, one for all,
// the labels each the font or a smaller size where the full size finds no clear place.
void CLongStaffPicture::LayOutMarksAndLabels(int row) {
  auto& st = St();
  Row& r = st.rows[row];
  r.octaveMarks.clear();
  r.placedLabels.clear();
  // The row's octave plan is laid out; where a new mark finds no clear place, the row plans
  // again with that mark weighing as much as a mark covering a note, until every mark is clear
  // (else the layout that leaves out the fewest of the heads' own signs, a head without its sign
  // being read at another pitch, then whose marks cover least). A mark whose hook finds no room
  // after its last chord is planned again the same way, ending elsewhere.
  // (A head's own sign that finds no clear place is planned again the same way: its head
  // drawn at another octave.) Where refusing all that each layout crowded in turn comes to no
  // clean layout, the row goes back to the best one and refuses what it crowded one at a time,
  // what covers most first, keeping what that finds only where it is clean or leaves out fewer
  // signs. Where a sign is still left out, the row searches once more refusing, of the signs,
  // only those left out, and keeps the better of the two layouts.
  auto refused = [&r] { return std::make_tuple(r.octaveRefused, r.octaveEndRefused, r.signRefused); };
  // (What the labels found in their homes, for the rounds after.)
  staff_layout::LabelMemory memory;
  const auto refuseOne = [&r](const Layout& from, int k) {
    // (Each thing crowded and not yet refused, by what it covers, most first.)
    std::vector<std::pair<int, int>> each;  // (what it covers, which)
    const auto gather = [&each](const auto& crowded, const std::vector<int>& cover,
                                const auto& refusedAlready, int base) {
      for (size_t i = 0; i < crowded.size() && i < cover.size(); ++i) {
        if (std::find(refusedAlready.begin(), refusedAlready.end(), crowded[i]) ==
            refusedAlready.end()) {
          each.emplace_back(cover[i], base + static_cast<int>(i));
        }
      }
    };
    const int ends = static_cast<int>(from.crowded.size());
    const int signs = ends + static_cast<int>(from.crowdedEnds.size());
    gather(from.crowded, from.crowdedCover, r.octaveRefused, 0);
    gather(from.crowdedEnds, from.crowdedEndCover, r.octaveEndRefused, ends);
    gather(from.crowdedSigns, from.crowdedSignCover, r.signRefused, signs);
    // (One alone is what refusing them all tried.)
    if (each.size() <= 1 || static_cast<size_t>(k) >= each.size()) return false;
    std::stable_sort(each.begin(), each.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    const int which = each[static_cast<size_t>(k)].second;
    if (which < ends) {
      r.octaveRefused.push_back(from.crowded[static_cast<size_t>(which)]);
    } else if (which < signs) {
      r.octaveEndRefused.push_back(from.crowdedEnds[static_cast<size_t>(which - ends)]);
    } else {
      r.signRefused.push_back(from.crowdedSigns[static_cast<size_t>(which - signs)]);
    }
    return true;
  };
  const auto order = [](const Layout& l) {
    return std::make_tuple(l.leftOut.size(), l.hidden, l.covered, l.clearing);
  };
  // One search from the plan with nothing refused: the best layout it finds, and what it refused
  // for it. (`outOnly`: of the heads' signs that a layout crowds, it refuses only those left out
  // while any is, the rest keeping their places.)
  const auto search = [&](bool outOnly, Layout* found) {
    Layout& best = *found;
    r.octaveRefused.clear();
    r.octaveEndRefused.clear();
    r.signRefused.clear();
    auto bestRefused = refused();
    int single = 0;
    bool greedy = true, searching = false;
    Layout greedyBest;
    auto greedyRefused = bestRefused;
    for (int round = 0; round < kPlanRounds; ++round) {
      r.headSigns.clear();
      const NoteRun run = WrittenNotes(row);
      r.signRoom = FirstSignRoom(run, &r.signTick, &r.signStemDown);
      Layout layout = LayOut(row, run, &memory);
      if (round == 0 || order(layout) < order(best)) {
        best = layout;
        bestRefused = refused();
        single = 0;
        greedy = true;
      }
      if (best.covered == 0 && best.clearing == 0 && best.leftOut.empty()) break;
      if (greedy) {
        const auto before = refused();
        Refuse(layout.crowded, &r.octaveRefused);
        Refuse(layout.crowdedEnds, &r.octaveEndRefused);
        Refuse(outOnly && !layout.leftOut.empty() ? layout.leftOut : layout.crowdedSigns,
               &r.signRefused);
        if (refused() != before) continue;
        greedy = false;
      }
      // (Only where the best layout hides notes' ink, or leaves out a head's sign.)
      if (best.hidden == 0 && best.leftOut.empty()) break;
      if (!searching) {
        searching = true;
        greedyBest = best;
        greedyRefused = bestRefused;
      }
      std::tie(r.octaveRefused, r.octaveEndRefused, r.signRefused) = bestRefused;
      if (!refuseOne(best, single++)) break;
    }
    // (What refusing one at a time finds takes the place of what refusing all came to only
    // where it is clean, leaves out fewer of the heads' signs, or is no worse by any count: it
    // leaves out, hides and covers no more, and has no more signs clearing.)
    const bool dominates = best.leftOut.size() <= greedyBest.leftOut.size() &&
                           best.hidden <= greedyBest.hidden && best.covered <= greedyBest.covered &&
                           best.clearing <= greedyBest.clearing;
    if (searching && (best.covered > 0 || best.clearing > 0) &&
        best.leftOut.size() >= greedyBest.leftOut.size() && !dominates) {
      best = std::move(greedyBest);
      bestRefused = greedyRefused;
    }
    return bestRefused;
  };
  // (Where a sign is still left out, a second search refuses only the signs left out, so that
  // a sign crossing a stem keeps its place rather than being sent where none is found; the
  // better of the two is kept.)
  const auto searches = [&](Layout* found) {
    auto foundRefused = search(false, found);
    if (!found->leftOut.empty()) {
      Layout other;
      auto otherRefused = search(true, &other);
      if (order(other) < order(*found)) {
        *found = std::move(other);
        foundRefused = std::move(otherRefused);
      }
    }
    return foundRefused;
  };
  // Where the layout found leaves a head reaching the row's top or foot, the row searches again
  // with such heads taking signs of their own where no mark can move them, and keeps that
  // layout unless it is worse.
  Layout best;
  r.edgeSigns = false;
  r.nearSigns = false;
  auto bestRefused = searches(&best);
  const bool moved = refused() != bestRefused;
  std::tie(r.octaveRefused, r.octaveEndRefused, r.signRefused) = bestRefused;
  // (Only where, with what that layout refused, signs draw the plan's heads otherwise.)
  const auto headsOf = [](const NoteRun& run) {
    std::vector<std::tuple<int, bool, int>> heads;
    for (const octave_plan::Head& h : run.plan.heads) heads.emplace_back(h.drawn, h.ownSign, h.own);
    return heads;
  };
  bool again = best.leaves;
  if (again) {
    const auto plain = headsOf(WrittenNotes(row));
    r.edgeSigns = true;
    again = headsOf(WrittenNotes(row)) != plain;
    r.edgeSigns = false;
  }
  if (again) {
    r.edgeSigns = true;
    Layout other;
    auto otherRefused = searches(&other);
    // (A head cut off at the row's top or foot reads as no pitch at all: it weighs before the
    // signs clearing the stems round them, but after a head's sign crowded onto the stems and
    // flags before it, which reads as another sign, for every head of its letter after it in
    // the bar.)
    const auto onRow = [&order](const Layout& l) {
      const auto [leftOut, hidden, covered, clearing] = order(l);
      return std::make_tuple(leftOut, hidden, covered, l.signsCrowded, l.leaves, clearing);
    };
    const bool edge = !(onRow(best) < onRow(other));
    if (edge) {
      best = std::move(other);
      bestRefused = std::move(otherRefused);
    }
    // (Where a head is still left on the row's top or foot, once more with each sign refused at
    // an octave kept there where the free octaves lie two or more further, kept where it reads
    // better.)
    if (best.leaves) {
      r.nearSigns = true;
      Layout near;
      auto nearRefused = searches(&near);
      if (onRow(near) < onRow(best)) {
        best = std::move(near);
        bestRefused = std::move(nearRefused);
      } else {
        r.nearSigns = false;
        r.edgeSigns = edge;
      }
    } else {
      r.edgeSigns = edge;
    }
  }
  if (moved || again) {
    std::tie(r.octaveRefused, r.octaveEndRefused, r.signRefused) = bestRefused;
    r.signRoom = FirstSignRoom(WrittenNotes(row), &r.signTick, &r.signStemDown);
  }
  // (The chosen layout's labels that found no clear place in their homes, further from them.)
  if (!best.placement.labels.empty()) {
    staff_layout::PlaceFurther(best.scene, &best.placement, &memory);
    TakeLabels(row, &best);
  }
  r.octaveMarks = std::move(best.marks);
  r.placedLabels = std::move(best.labels);
  r.headSigns = std::move(best.signs);
  r.headSigns.erase(std::remove_if(r.headSigns.begin(), r.headSigns.end(),
                                   [&r](const StaffOctaveMark& sign) {
                                     return SignLeftOut(sign, r.octaveMarks);
                                   }),
                    r.headSigns.end());
}

CLongStaffPicture::Layout CLongStaffPicture::LayOut(int row, const NoteRun& run,
                                                   staff_layout::LabelMemory* memory) {
  auto& st = St();
  const Row& r = st.rows[row];
  Layout result;
  result.leaves = run.plan.leaves;
  const std::vector<PlannedMark> planned = PlanMarks(row, run);
  const bool signs = std::any_of(run.plan.heads.begin(), run.plan.heads.end(),
                                 [](const octave_plan::Head& h) { return h.ownSign; });
  if (planned.empty() && r.labels.empty() && !signs) return result;
  const std::vector<plat::LogFont>& sizes = TextSizes(r.dc->CurrentFont(), kSmallestText);

  staff_layout::Scene scene;
  scene.width = r.width;
  scene.height = r.height;
  scene.spacing = r.s;
  scene.ink = RecordInk(row);
  result.signsCrowded = r.signsCrowded;
  // The heads' own signs first: the marks and labels keep clear of them.
  if (signs) result.signs = PlaceOwnSigns(row, run, &scene.ink);
  for (const StaffOctaveMark& sign : result.signs) {
    if (sign.covered == 0 && !sign.clearing) continue;
    const size_t note = static_cast<size_t>(sign.note);
    result.covered += sign.covered;
    result.clearing += sign.clearing;
    result.crowdedSigns.emplace_back(run.plan.chordOf[note], run.plan.heads[note].drawn);
    result.crowdedSignCover.push_back(sign.covered + sign.clearing);
  }
  for (int i = 0; i < r.lineCount; ++i) {
    if (r.lineFlags[i] == 1) scene.staffLines.push_back(LineY(row, i));
  }
  // Each head by its chord's place among the row's chords.
  std::vector<int> starts;
  for (const staff_detail::DrawnHead& h : st.heads) starts.push_back(r.notes[h.note].start);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  for (const staff_detail::DrawnHead& h : st.heads) {
    const int start = r.notes[h.note].start;
    // (The side of the middle-C line its white key's line or space lies on.)
    const int at = run.written[static_cast<size_t>(h.note)].at;
    scene.heads.push_back(staff_layout::Head{
        h.box, static_cast<int>(std::lower_bound(starts.begin(), starts.end(), start) - starts.begin()),
        at >= 60, at <= 60, h.sign.IsEmpty() ? -1 : h.sign.left});
  }
  for (const PlannedMark& m : planned) {
    staff_layout::Mark mark{m.band, {}, m.tick, m.last, m.open};
    for (const plat::LogFont& font : sizes) {
      const plat::Rect box = MeasureTextInk(font, m.text, r.width, r.height).box;
      mark.sizes.push_back(staff_layout::Extent{box.Width(), box.Height()});
    }
    scene.marks.push_back(std::move(mark));
  }
  for (const staff_detail::Label& l : r.labels) {
    const int width = 20 * static_cast<int>(std::strlen(l.text));
    staff_layout::Label label{staff_layout::Box{l.x, l.y, l.x + width, l.y + 20}, {}, l.reach};
    for (const plat::LogFont& font : sizes) {
      if (!l.text[0]) break;
      const plat::Rect ink = MeasureTextInk(font, l.text, width, 20).box;
      // Every text counts as tall as the font's tallest letters, so that the labels of a line
      // (the lyrics of a bar) keep one baseline.
      const plat::Rect tall = MeasureTextInk(font, kTallLetters, 20 * 10, 20).box;
      const int top = std::min(ink.top, tall.top), bottom = std::max(ink.bottom, tall.bottom);
      label.sizes.push_back(staff_layout::LabelSize{
          ink.left, top, staff_layout::Extent{ink.Width(), bottom - top}});
    }
    scene.labels.push_back(std::move(label));
  }

  const staff_layout::Placement placement = staff_layout::Place(scene, false, memory);
  for (const staff_layout::PlacedMark& m : placement.marks) {
    const std::string& text = planned[static_cast<size_t>(m.mark)].text;
    const plat::LogFont& font = sizes[m.size];
    const plat::Rect ink = MeasureTextInk(font, text, r.width, r.height).box;
    StaffOctaveMark mark{text, m.box, m.covered, font,
                         plat::Point{m.box.left - ink.left, m.box.top - ink.top},
                         -1, m.line, m.hook, m.clearing, {}};
    if (!m.line.IsEmpty()) {
      const int y = m.line.top;
      const auto stroke = [&](int x, int at) {
        return (scene.ink.At(x, at) & staff_layout::kStrokeInk) != 0;
      };
      for (int x = m.line.left; x < m.line.right; ++x) {
        if (!(stroke(x, y - 1) && stroke(x, y) && stroke(x, y + 1))) continue;
        if (!mark.crossings.empty() && mark.crossings.back().second == x) {
          ++mark.crossings.back().second;
        } else {
          mark.crossings.emplace_back(x, x + 1);
        }
      }
    }
    result.marks.push_back(std::move(mark));
    result.covered += m.covered;
    result.hidden += m.hidden;
    if (m.covered > 0) {
      const PlannedMark& mark = planned[static_cast<size_t>(m.mark)];
      const octave_plan::Band band = mark.band == staff_layout::Band::kAbove
                                         ? octave_plan::Band::kAbove
                                         : octave_plan::Band::kBelow;
      // (Where only its end breaks the rules, the mark is planned to end elsewhere.)
      if (m.covered > m.ends) {
        result.crowded.emplace_back(mark.tick, band);
        result.crowdedCover.push_back(m.covered - m.ends);
      }
      if (m.ends > 0) {
        result.crowdedEnds.emplace_back(mark.last, band);
        result.crowdedEndCover.push_back(m.ends);
      }
    }
  }
  for (const StaffOctaveMark& sign : result.signs) {
    if (!SignLeftOut(sign, result.marks)) continue;
    const size_t note = static_cast<size_t>(sign.note);
    result.leftOut.emplace_back(run.plan.chordOf[note], run.plan.heads[note].drawn);
  }
  result.scene = std::move(scene);
  result.placement = placement;
  TakeLabels(row, &result);
  return result;
}

void CLongStaffPicture::TakeLabels(int row, Layout* layout) const {
  const Row& r = St().rows[row];
  layout->labels.clear();
  if (r.labels.empty()) return;
  const std::vector<plat::LogFont>& sizes = TextSizes(r.dc->CurrentFont(), kSmallestText);
  const staff_layout::Scene& scene = layout->scene;
  const staff_layout::Placement& placement = layout->placement;
  std::vector<StaffPlacedLabel>& labels = layout->labels;
  for (size_t i = 0; i < r.labels.size() && i < placement.labels.size(); ++i) {
    const staff_layout::PlacedLabel& l = placement.labels[i];
    const staff_layout::Label& label = scene.labels[i];
    const Rect& home = label.home;
    if (label.sizes.empty()) {
      labels.push_back(
          StaffPlacedLabel{r.labels[i].text, home, Rect{}, 0, sizes[0], {home.left, home.top}});
      continue;
    }
    const staff_layout::LabelSize& size = label.sizes[l.size];
    const plat::Point at{l.box.left - size.dx, l.box.top - size.dy};
    labels.push_back(
        StaffPlacedLabel{r.labels[i].text, home, l.box, l.covered, sizes[l.size], at, l.shown});
  }
}

staff_layout::InkMap CLongStaffPicture::RecordInk(int row) {
  auto& st = St();
  if (!ValidRow(row) || !st.rows[row].dc) return staff_layout::InkMap();
  const Row& r = st.rows[row];
  staff_layout::InkMap ink(r.width, r.height);
  st.ink = &ink;
  DrawInk(row);
  st.ink = nullptr;
  return ink;
}

// Each mark's text, then its dashed line and its hook a pixel wide, in the marks' colour (the
// surface's text colour); the dashes and the gaps between them grow with the row's spacing, and
// the last dash runs on into the hook; a text that must cross stems, flags or beams shows the
// paper round its letters. While the row's ink is recorded, they go into the ink map as the
// marks' ink.
void CLongStaffPicture::DrawOctaveMarks(int row) {
  const Row& r = St().rows[row];
  if (r.octaveMarks.empty()) return;
  plat::Dc* dc = r.dc;
  const plat::LogFont old = dc->CurrentFont();
  const int oldMode = dc->SetBkMode(plat::TRANSPARENT);
  const plat::ColorRef colour = dc->GetTextColor();
  const staff_layout::Dashes dashes = staff_layout::MarkDashes(r.s);
  const InkKindScope kind(staff_layout::kMarkInk);
  const bool painting = St().ink == nullptr;
  for (const StaffOctaveMark& mark : r.octaveMarks) {
    if (mark.clearing && painting) ClearRound(row, mark.box);
    dc->SelectFont(mark.font);
    const plat::Point at = mark.at;
    PutText(row, mark.text, Rect{at.x, at.y, at.x + r.width, at.y + r.height}, plat::DT_SINGLELINE);
    if (mark.line.IsEmpty()) continue;
    const int y = mark.line.top, hook = mark.line.right;
    // (Dashes from the line's start; where the last gap would end at the hook, that dash runs
    // on to it instead.)
    const int last = staff_layout::LastDash(dashes, mark.line.left, hook);
    for (int x = mark.line.left; x < last; x += dashes.dash + dashes.gap) {
      for (int d = x; d < x + dashes.dash; ++d) PutPixel(row, d, y, colour);
    }
    for (int d = last; d < hook; ++d) PutPixel(row, d, y, colour);
    for (const auto& [from, to] : mark.crossings) {
      const int solid = std::min(to + dashes.dash, hook);
      for (int d = std::max(from - dashes.dash, mark.line.left); d < solid; ++d) {
        PutPixel(row, d, y, colour);
      }
    }
    // (An open mark's line runs on to the row's end with no hook.)
    for (int v = mark.hook.top; v < mark.hook.bottom; ++v) PutPixel(row, hook, v, colour);
  }
  dc->SetBkMode(oldMode);
  dc->SelectFont(old);
}

const std::vector<StaffOctaveMark>& CLongStaffPicture::OctaveMarks(int row) {
  static const std::vector<StaffOctaveMark> kNone;
  if (!ValidRow(row)) return kNone;
  EnsureDrawn(row);
  return St().rows[row].octaveMarks;
}

const std::vector<StaffOctaveMark>& CLongStaffPicture::HeadSigns(int row) {
  static const std::vector<StaffOctaveMark> kNone;
  if (!ValidRow(row)) return kNone;
  EnsureDrawn(row);
  return St().rows[row].headSigns;
}

const std::vector<StaffPlacedLabel>& CLongStaffPicture::PlacedLabels(int row) {
  static const std::vector<StaffPlacedLabel> kNone;
  if (!ValidRow(row)) return kNone;
  EnsureDrawn(row);
  return St().rows[row].placedLabels;
}

int CLongStaffPicture::NoteAtPoint(int row, int x, int y) {
  if (!ValidRow(row)) return -1;
  EnsureDrawn(row);
  // (Where a chord's heads meet, the one drawn last shows on top.)
  const auto& heads = St().rows[row].drawnHeads;
  for (auto h = heads.rbegin(); h != heads.rend(); ++h) {
    if (h->box.Contains(x, y)) return h->note;
  }
  return -1;
}

bool CLongStaffPicture::NoteMarks(int row, int note, Rect* dots, Rect* tie) {
  if (!ValidRow(row)) return false;
  EnsureDrawn(row);
  for (const staff_detail::DrawnHead& h : St().rows[row].drawnHeads) {
    if (h.note != note) continue;
    if (dots) *dots = h.dots;
    if (tie) *tie = h.tie;
    return true;
  }
  return false;
}

bool CLongStaffPicture::HeadBox(int row, int note, Rect* box) {
  if (!ValidRow(row)) return false;
  EnsureDrawn(row);
  for (const staff_detail::DrawnHead& h : St().rows[row].drawnHeads) {
    if (h.note != note) continue;
    if (box) *box = h.box;
    return true;
  }
  return false;
}

bool CLongStaffPicture::StemPointsDown(const NoteRun& run, int i) const {
  const std::vector<StaffNote>& notes = run.notes;
  const StaffNote& n = notes[i];
  if (n.type == kNoteDrumCross || n.type == kNoteDrumFilled) return n.pitch < 48;
  // A beamed pair takes one direction, from the middle of its two pitches (a half pitch when
  // they are an odd number of semitones apart).
  const int partner = PairPartner(notes, i);
  double v = n.pitch;
  if (partner >= 0) v = (n.pitch + notes[partner].pitch) / 2.0;
  // Heads under a mark that moves them, or with a sign of their own, turn their stems (the
  // chord's, the pair's) away from the mark's band or the sign, up or down, so that no stem runs
  // through the letters. Where heads of both kinds share the stem, it keeps the direction of its
  // pitches.
  int higher = 0, lower = 0;
  for (const int first : {i, partner}) {
    for (int j = first; j >= 0 && j < static_cast<int>(notes.size()) &&
                        j < static_cast<int>(run.plan.heads.size()) &&
                        (j == first || notes[j].type == kNoteContinuation);
         ++j) {
      const octave_plan::Head& h = run.plan.heads[static_cast<size_t>(j)];
      if (notes[j].pitch < 0 || !run.written[static_cast<size_t>(j)].drawn || !h.marked) continue;
      higher += h.band == octave_plan::Band::kBelow ? 1 : 0;
      lower += h.band == octave_plan::Band::kAbove ? 1 : 0;
    }
  }
  if (higher > 0 && lower == 0) return false;
  if (lower > 0 && higher == 0) return true;
  // (A stem, or a pair's stems with their beam, that would run off the row's top or foot however
  // far it is drawn shorter turns the other way where that keeps it on the row.)
  const bool down = v > 69 || (v >= 49 && v <= 59);
  if (HasStem(n.type) && StemRunsOff(run, i, partner, down) &&
      !StemRunsOff(run, i, partner, !down)) {
    return !down;
  }
  return down;
}

bool CLongStaffPicture::StemRunsOff(const NoteRun& run, int i, int partner, bool down) const {
  const Row& r = St().rows[run.row];
  const std::vector<StaffNote>& notes = run.notes;
  // (Each chord's head at the stem's tip and the one farthest from it, by their tops.)
  int tips[2] = {0, 0}, fars[2] = {0, 0};
  const int firsts[2] = {i, partner};
  for (int k = 0; k < 2; ++k) {
    if (firsts[k] < 0) continue;
    int top = INT_MAX, bottom = INT_MIN;
    for (int j = firsts[k]; j < static_cast<int>(notes.size()) &&
                            j < static_cast<int>(run.written.size()) &&
                            (j == firsts[k] || notes[j].type == kNoteContinuation);
         ++j) {
      const NoteRun::Written& w = run.written[static_cast<size_t>(j)];
      if (notes[j].pitch < 0 || !w.drawn) continue;
      top = std::min(top, w.record.top);
      bottom = std::max(bottom, w.record.top);
    }
    if (top > bottom) return false;
    tips[k] = down ? bottom : top;
    fars[k] = down ? top : bottom;
  }
  if (partner >= 0) {
    bool off = false;
    PairShorter(tips, fars, r.s, down, r.height, &off);
    return off;
  }
  const Rect ink = StemInk(notes[i].type, 0, tips[0], r.s, down, r.height, fars[0], false);
  return down ? ink.bottom > r.height - 1 : ink.top < 1;
}

void CLongStaffPicture::DrawOneNote(NoteRun& run, int i) {
  const int row = run.row;
  const Row& r = St().rows[row];
  const StaffNote& n = run.notes[i];
  const int xr =
      static_cast<int>(static_cast<long long>(r.width - run.origin) * n.start / r.ticksPerRow);
  const double s = r.s;
  if (n.pitch == kStaffCross) {
    const InkKindScope kind(staff_layout::kGlyphInk);
    PaintMask(row, static_cast<int>(Glyph::CrossMark), xr, 30, 1.0, n.colour, false);
    NoteGlyphBox(xr, 30, xr + 9, 39);
    run.parts.push_back(Rect{xr, 30, xr + 9, 39});
    return;
  }
  if (n.pitch < 0) {
    const InkKindScope kind(staff_layout::kGlyphInk | staff_layout::kRestInk);
    DrawRest(run, n, run.firstLeft + run.shift + xr);
    return;
  }
  StaffPosition p;
  if (!SpellNote(run, i, &p)) return;
  const chord_columns::Head& placed = run.placed[static_cast<size_t>(i)];
  // (A note that shares another's head draws none: that head stands for it, see below.)
  if (placed.same >= 0) return;
  // The value its head shows: its own, or the longer of a note its voice gives twice.
  const StaffNote& shown = run.notes[static_cast<size_t>(placed.shows)];
  const int d = placed.displacement;
  const int column = p.left + run.shift + xr + placed.slide;  // the chord's column
  const int x = column + d;
  const int top = p.top;
  Rect sign;
  {
    const InkKindScope kind(staff_layout::kAccidentalInk);
    // (Left of a stem down drawn from the column, a pixel clear of it.)
    int signX = column;
    if (placed.signLeftOfStem) signX -= StemDownPush(column, s);
    sign = DrawNoteAccidental(run, i, signX, top);
    if (!sign.IsEmpty()) run.parts.push_back(sign);
  }
  {
    const InkKindScope kind(staff_layout::kHeadInk);
    DrawHead(row, shown, x, top);
  }
  NoteGlyphBox(x, top, x + s, top + s);
  const int side = static_cast<int>(std::ceil(s));
  const size_t drawn = St().heads.size();
  St().heads.push_back(staff_detail::DrawnHead{i, Rect{x, top, x + side, top + side}, {}, {}, sign});
  run.parts.push_back(Rect{x, top, x + side, top + side});
  const bool down = placed.down;
  if (placed.stemmer == i) {
    // One stem for the chord, drawn from the head at its tip and on through every head to the
    // farthest one.
    const int tip = placed.tipTop, far = placed.farTop;
    const int partner = PairPartner(run.notes, i);
    int shorter = 0;
    if (partner >= 0) {
      const chord_columns::Head& other = run.placed[static_cast<size_t>(partner)];
      shorter = PairShorter({tip, other.tipTop}, {far, other.farTop}, s, down, r.height);
    }
    // (A stem down between the column's heads and those beside it runs where a stem up would.)
    const double stemX = placed.between ? column + s : column;
    Rect stem = DrawStem(row, n, stemX, tip, far, down, partner >= 0, shorter);
    const double bx = down && !placed.between ? column - s : column;
    const int x1 = static_cast<int>(7 * s / 8 + bx);
    const int x2 = std::max(static_cast<int>(8 * s / 8 + bx), x1 + 1);
    const int reach = static_cast<int>(16 / s);
    const int y1 = down ? far + static_cast<int>(s / 2) - reach : tip + reach;
    const int y2 = down ? tip + static_cast<int>(s / 2) - reach : far + reach + 1;
    if (y2 > y1) {
      const InkKindScope kind(staff_layout::kStemInk);
      for (int y = y1; y < y2; ++y) {
        for (int sx = x1; sx < x2; ++sx) PutPixel(row, sx, y, n.colour);
      }
      stem = Rect{std::min(stem.left, x1), std::min(stem.top, y1), std::max(stem.right, x2),
                  std::max(stem.bottom, y2)};
    }
    run.parts.push_back(stem);
    // (The beams reach each stem where it runs.)
    const int beamX = static_cast<int>(std::lround(stemX));
    if (partner >= 0 && partner < i) {
      DrawBeams(row, n.type, beamX, tip, down, shorter);
      const int dy = BeamDy(s, down, shorter);
      run.parts.push_back(Rect{std::min(St().beamX, beamX) - 2, std::min(St().beamTop, tip) + dy - 8,
                               std::max(St().beamX, beamX) + 6, std::max(St().beamTop, tip) + dy + 9});
    }
    St().beamX = beamX;
    St().beamTop = tip;
  }
  const InkKindScope kind(staff_layout::kGlyphInk);
  DrawDots(row, shown, column + placed.dotX, top);
  Rect dotsBox;
  if (const int dots = DotCount(shown.type)) {
    const int at = column + placed.dotX;
    dotsBox = Rect{at, top, at + DotSpacing(r) * (dots - 1) + side, top + side};
    run.parts.push_back(dotsBox);
  }
  Rect tieBox;
  if (shown.tie) {
    const chord_columns::Tie& tie = placed.tie;
    const int tx = column + tie.dx, ty = top + tie.dy;
    PaintMask(row, static_cast<int>(Glyph::Tie), tx, ty, tie.scale, n.colour, false, false, tie.flip);
    NoteGlyphBox(tx, ty, tx + 32 * tie.scale, ty + 8 * tie.scale);
    tieBox = MaskInkBox(Glyph::Tie, tx, ty, tie.scale, tie.flip);
    run.parts.push_back(tieBox);
  }
  St().heads[drawn].dots = dotsBox;
  St().heads[drawn].tie = tieBox;
  // The notes that share its head are read at it (its dots and tie drawn once, with it).
  for (size_t k = 0; k < run.placed.size(); ++k) {
    if (run.placed[k].same == i) {
      St().heads.push_back(staff_detail::DrawnHead{static_cast<int>(k), St().heads[drawn].box, {}, {}, {}});
    }
  }
  // The ledger lines of the place the head stands at (a respelt head stands at its neighbour's),
  // a pixel clear of the ink of its sign where that lies level with a line: a line through a
  // sign hides its strokes (a natural's bar on the line), and the sign reads as none.
  {
    const InkKindScope ledger(staff_layout::kLedgerInk);
    const Glyph glyph = SignGlyph(run.written[static_cast<size_t>(i)].sign);
    DrawLedgerLines(p.pitch, p.pitch, x - static_cast<int>(r.s / 2), row, [&](int y) {
      if (sign.IsEmpty() || y < sign.top || y >= sign.bottom) return INT_MIN;
      const int right = SignInkColumns(glyph, r.s, y - sign.top).second;
      return right < 0 ? INT_MIN : std::min(sign.left + right + 2, x);
    });
  }
}

// A head that no mark of its staff can say carries its own sign, in the marks' smallest size,
// placed once the row's ink is known: under the head for a head drawn higher than it sounds,
// over it otherwise, else over or under it the other way, else beside it, right or left, else
// a little aside of those places; the first of them on the row that covers nothing (a pixel
// clear of the notes' ink, stems and beams too, and of the signs placed before it) and stands
// nearer its own head than any other head of the row by a fifth of a space, as a reader takes a sign
// for the head it stands nearest to. Where none is clear, the place of those that covers least.
std::vector<StaffOctaveMark> CLongStaffPicture::PlaceOwnSigns(int row, const NoteRun& run,
                                                              staff_layout::InkMap* ink) {
  std::vector<StaffOctaveMark> signs;
  const auto& st = St();
  const Row& r = st.rows[row];
  const plat::LogFont font = TextSizes(r.dc->CurrentFont(), kSmallestText).back();
  const double s = r.s;
  auto distance = [](const Rect& a, const Rect& b) {
    const double dx = (a.left + a.right - b.left - b.right) / 2.0;
    const double dy = (a.top + a.bottom - b.top - b.bottom) / 2.0;
    return std::sqrt(dx * dx + dy * dy);
  };
  constexpr uint16_t kCovered = staff_layout::kFixedInk | staff_layout::kStrokeInk;
  const int W = std::min(r.width, ink->Width()), H = std::min(r.height, ink->Height());
  // (The pixels of that ink above and left of each point of a box of the row, and apart, of that
  // ink but stems and beams: what a sign may not clear; `blank`: of the pixels holding neither.)
  struct Added {
    Rect box;
    std::vector<int> any, fixed;
  };
  const auto fillSums = [&](const Rect& box, bool blank, Added* out) {
    Added& a = *out;
    const int stride = box.Width() + 1;
    a.box = box;
    a.any.assign(static_cast<size_t>(stride) * (box.Height() + 1), 0);
    a.fixed.assign(a.any.size(), 0);
    // (Both counts of a line run on in one number, side by side, each pixel adding what its
    // kinds count for both, read from a table by the kinds' low bits, which hold every kind
    // counted.)
    constexpr uint16_t kKinds = 0x1FF;
    static_assert((kCovered & ~kKinds) == 0, "the table holds every kind counted");
    std::array<uint64_t, kKinds + 1> adds{};
    for (size_t p = 0; p < adds.size(); ++p) {
      adds[p] = uint64_t{((p & kCovered) != 0) != blank} |
                (uint64_t{((p & staff_layout::kFixedInk) != 0) != blank} << 32);
    }
    for (int y = box.top; y < box.bottom; ++y) {
      const uint16_t* pixels = ink->Pixels(y);
      const size_t above = static_cast<size_t>(y - box.top) * stride, here = above + stride;
      const int* anyAbove = &a.any[above + 1];
      const int* fixedAbove = &a.fixed[above + 1];
      int* anyHere = &a.any[here + 1];
      int* fixedHere = &a.fixed[here + 1];
      uint64_t line = 0;
      for (int x = box.left; x < box.right; ++x) {
        line += adds[pixels[x] & kKinds];
        const size_t k = static_cast<size_t>(x - box.left);
        anyHere[k] = anyAbove[k] + static_cast<int>(line & 0xFFFFFFFFu);
        fixedHere[k] = fixedAbove[k] + static_cast<int>(line >> 32);
      }
    }
  };
  const auto sumsOver = [&](const Rect& box, bool blank) {
    Added a;
    fillSums(box, blank, &a);
    return a;
  };
  // (A row whose heads carry no sign of their own has nothing to count.)
  const bool anySign =
      std::any_of(st.heads.begin(), st.heads.end(), [&run](const staff_detail::DrawnHead& d) {
        const size_t i = static_cast<size_t>(d.note);
        return i < run.plan.heads.size() && run.plan.heads[i].ownSign;
      });
  if (!anySign) return signs;
  // (Of the row's ink as it stood before its signs, in room kept from row to row; each sign
  // placed adds the pixels of its box that held neither before, counted apart.)
  thread_local Added kept;
  fillSums(Rect{0, 0, W, H}, false, &kept);
  const Added& before = kept;
  std::vector<Added> added;
  const auto countIn = [](const std::vector<int>& of, int stride, int left, int top, int right,
                          int bottom) {
    const auto at = [&](int x, int y) { return of[static_cast<size_t>(y) * stride + x]; };
    return at(right, bottom) - at(left, bottom) - at(right, top) + at(left, top);
  };
  // (`any`: whether there is any, the count then stopping at the first that finds some.)
  const auto inkIn = [&](int left, int top, int right, int bottom, bool fixedOnly = false,
                         bool any = false) {
    left = std::clamp(left, 0, W);
    right = std::clamp(right, 0, W);
    top = std::clamp(top, 0, H);
    bottom = std::clamp(bottom, 0, H);
    if (left >= right || top >= bottom) return 0;
    int count = countIn(fixedOnly ? before.fixed : before.any, W + 1, left, top, right, bottom);
    for (const Added& a : added) {
      if (any && count > 0) break;
      const int l = std::max(left, a.box.left), t = std::max(top, a.box.top);
      const int rr = std::min(right, a.box.right), b = std::min(bottom, a.box.bottom);
      if (l >= rr || t >= b) continue;
      count += countIn(fixedOnly ? a.fixed : a.any, a.box.Width() + 1, l - a.box.left,
                       t - a.box.top, rr - a.box.left, b - a.box.top);
    }
    return count;
  };
  // (The places round a head nearest first, by their offsets, for each reach asked for: the
  // same for every row.)
  thread_local std::map<int, std::vector<std::pair<int, int>>> rounds;
  // (The heads' boxes by their middles along the row, twice over: a place looks at those within
  // its reach only.)
  std::vector<std::pair<int, Rect>> byMiddle;
  for (const staff_detail::DrawnHead& other : st.heads) {
    byMiddle.emplace_back(other.box.left + other.box.right, other.box);
  }
  std::sort(byMiddle.begin(), byMiddle.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const staff_detail::DrawnHead& drawn : st.heads) {
    const size_t i = static_cast<size_t>(drawn.note);
    if (i >= run.plan.heads.size() || !run.plan.heads[i].ownSign) continue;
    const octave_plan::Head& h = run.plan.heads[i];
    const Rect head = drawn.box;
    const std::string text = octave_plan::SignText(h.own);
    const plat::Rect inkBox = MeasureTextInk(font, text, r.width, r.height).box;
    const int w = inkBox.Width(), height = inkBox.Height();
    const int middle = (head.left + head.right) / 2;
    const int centred = middle - w / 2;
    const int under = head.bottom + 1, over = head.top - 1 - height;
    const int level = (head.top + head.bottom - height) / 2;
    std::vector<Rect> places;
    auto at = [&](int left, int top) { places.push_back(Rect{left, top, left + w, top + height}); };
    for (const int top : h.own < 0 ? std::vector<int>{under, over} : std::vector<int>{over, under}) {
      at(centred, top);
    }
    at(head.right + 1, level);
    at(head.left - 1 - w, level);
    const int step = std::max(1, static_cast<int>(s / 2));
    for (int aside = 1; aside <= 4; ++aside) {
      for (const int top : h.own < 0 ? std::vector<int>{under, over} : std::vector<int>{over, under}) {
        at(centred + aside * step, top);
        at(centred - aside * step, top);
        at(centred, top + (top == under ? aside * step : -aside * step));
      }
      at(head.right + 1, level - aside * step);
      at(head.right + 1, level + aside * step);
    }
    // What a place covers (-1: it is off the row, or not nearest its head; `clear`: -1 also
    // where it covers anything; `clearing`: what it covers but stems and beams).
    const auto weigh = [&](const Rect& c, bool clear, bool clearing = false) {
      if (c.left < 1 || c.top < 1 || c.right > r.width - 1 || c.bottom > r.height - 1) return -1;
      int covered = inkIn(c.left - 1, c.top - 1, c.right + 1, c.bottom + 1, clearing, clear);
      if (clear && covered > 0) return -1;
      for (const StaffOctaveMark& placed : signs) {
        if (staff_layout::Meet(Rect{c.left - 1, c.top - 1, c.right + 1, c.bottom + 1}, placed.box)) {
          covered += w * height;
        }
      }
      if (clear && covered > 0) return -1;
      // (Nearer its own head than any other, and near enough to be taken for its sign.)
      const double own = distance(c, head);
      if (own > 2 * s + w / 2.0) return -1;
      const double nearest = own + s / 5;
      const int middle2 = c.left + c.right;
      auto it = std::lower_bound(
          byMiddle.begin(), byMiddle.end(), middle2 - 2 * nearest,
          [](const std::pair<int, Rect>& h, double x) { return h.first < x; });
      for (; it != byMiddle.end() && it->first <= middle2 + 2 * nearest; ++it) {
        // (A head further off on either axis alone is further off.)
        const Rect& o = it->second;
        if (std::abs(middle2 - it->first) / 2.0 > nearest ||
            std::abs(c.top + c.bottom - o.top - o.bottom) / 2.0 > nearest) {
          continue;
        }
        if (!(o == head) && distance(c, o) <= nearest) return -1;
      }
      return covered;
    };
    int best = -1, bestCovered = INT_MAX;
    for (size_t k = 0; k < places.size() && bestCovered > 0; ++k) {
      const int covered = weigh(places[k], false);
      if (covered >= 0 && covered < bestCovered) {
        best = static_cast<int>(k);
        bestCovered = covered;
      }
    }
    // (Else the clear place nearest the head, wherever round it, as `weigh` takes `clearing`:
    // it joins the places as the best.)
    const auto roundAbout = [&](bool clearing) {
      const int reach = static_cast<int>(2 * s) + w;
      std::vector<std::pair<int, int>>& round = rounds[reach];
      if (round.empty()) {
        std::vector<std::pair<int, std::pair<int, int>>> order;
        for (int dy = -reach; dy <= reach; ++dy) {
          for (int dx = -reach; dx <= reach; ++dx) order.push_back({dx * dx + dy * dy, {dx, dy}});
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& o : order) round.push_back(o.second);
      }
      // (An offset further than that by more than the rounding of the places' middles leaves
      // its head further than a sign may stand, and so does every one after it: the offsets
      // tried end before the first of them.)
      const double limit = 2 * s + w / 2.0 + 2;
      // (Most places round a crowded head cover some of the ink as it stood before the signs,
      // which `weigh` counts first and which alone rules them out: that is looked up here, and
      // only the places clear of it weighed in full.)
      const std::vector<int>& ruled = clearing ? before.fixed : before.any;
      const int left0 = middle - w / 2, top0 = (head.top + head.bottom) / 2 - height / 2;
      const auto within = std::partition_point(round.begin(), round.end(), [limit](const auto& o) {
        return o.first * o.first + o.second * o.second <= limit * limit;
      });
      for (auto o = round.begin(); o != within; ++o) {
        const auto [dx, dy] = *o;
        const Rect place{left0 + dx, top0 + dy, left0 + dx + w, top0 + dy + height};
        if (place.left < 1 || place.top < 1 || place.right > r.width - 1 ||
            place.bottom > r.height - 1) {
          continue;
        }
        const int l = std::min(place.left - 1, W), t = std::min(place.top - 1, H);
        const int rr = std::min(place.right + 1, W), b = std::min(place.bottom + 1, H);
        if (l < rr && t < b && countIn(ruled, W + 1, l, t, rr, b) > 0) continue;
        if (weigh(place, true, clearing) == 0) {
          places.push_back(place);
          best = static_cast<int>(places.size()) - 1;
          return true;
        }
      }
      return false;
    };
    if (bestCovered > 0 && roundAbout(false)) bestCovered = 0;
    // (Else the place nearest the head whose cover is stems and beams only, which the sign
    // clears round its letters, in the same order.)
    bool clearing = false;
    if (bestCovered > 0) {
      for (const Rect& place : places) {
        if (weigh(place, true, true) == 0) {
          best = static_cast<int>(&place - places.data());
          clearing = true;
          break;
        }
      }
      if (!clearing) clearing = roundAbout(true);
      if (clearing) bestCovered = 0;
    }
    // (Where no place stands nearest its head, right beside it.)
    const Rect box = best >= 0 ? places[static_cast<size_t>(best)] : places[2];
    // (What a sign clears round its letters is taken as its own.)
    const Rect taken = clearing ? box.Grown(1, 1) : box;
    const Rect on{std::max(taken.left, 0), std::max(taken.top, 0), std::min(taken.right, W),
                  std::min(taken.bottom, H)};
    if (on.left < on.right && on.top < on.bottom) added.push_back(sumsOver(on, true));
    ink->Fill(staff_layout::Box{taken.left, taken.top, taken.right, taken.bottom},
              staff_layout::kGlyphInk);
    StaffOctaveMark sign{text, box, best >= 0 ? bestCovered : w * height, font,
                         plat::Point{box.left - inkBox.left, box.top - inkBox.top},
                         drawn.note, Rect{}, Rect{}, clearing, {}};
    signs.push_back(std::move(sign));
  }
  return signs;
}

void CLongStaffPicture::ClearRound(int row, const Rect& box) {
  const Row& r = St().rows[row];
  const Rect clear = box.Grown(1, 1);
  r.dc->FillSolidRect(clear, 0xFFFFFF);
  for (const staff_detail::Highlight& h : r.highlights) {
    const Rect both{std::max(h.rect.left, clear.left), std::max(h.rect.top, clear.top),
                    std::min(h.rect.right, clear.right), std::min(h.rect.bottom, clear.bottom)};
    if (both.left < both.right && both.top < both.bottom) r.dc->FillSolidRect(both, h.colour);
  }
}

void CLongStaffPicture::DrawOwnSigns(int row) {
  const Row& r = St().rows[row];
  if (r.headSigns.empty()) return;
  plat::Dc* dc = r.dc;
  const plat::LogFont old = dc->CurrentFont();
  const int oldMode = dc->SetBkMode(plat::TRANSPARENT);
  // (A sign is a glyph the marks and labels keep clear of, and an octave sign like the marks.)
  const InkKindScope kind(staff_layout::kGlyphInk | staff_layout::kMarkInk);
  const bool painting = St().ink == nullptr;
  for (const StaffOctaveMark& sign : r.headSigns) {
    if (sign.clearing && painting) ClearRound(row, sign.box);
    dc->SelectFont(sign.font);
    PutText(row, sign.text, Rect{sign.at.x, sign.at.y, sign.at.x + r.width, sign.at.y + r.height},
            plat::DT_SINGLELINE);
    NoteGlyphBox(sign.box.left, sign.box.top, sign.box.right, sign.box.bottom);
  }
  dc->SetBkMode(oldMode);
  dc->SelectFont(old);
}

void CLongStaffPicture::DrawRest(NoteRun& run, const StaffNote& n, int x) {
  const int row = run.row;
  const Row& r = St().rows[row];
  const double s = r.s;
  Glyph g;
  double G = 24, L = 1.8;
  int y0;
  switch (n.type) {
    case kNoteSixteenth:
      g = Glyph::SixteenthRest;
      y0 = PositionTop(row, 71);
      break;
    case kNoteEighth:
      g = Glyph::EighthRest;
      y0 = PositionTop(row, 71);
      break;
    case kNoteQuarter:
      g = Glyph::QuarterRest;
      G = 32;
      L = 4.0;
      y0 = PositionTop(row, 76);
      break;
    case kNoteHalf:
      g = Glyph::BarRest;
      y0 = PositionTop(row, 69) - static_cast<int>(s / 2);
      break;
    case kNoteWhole:
      g = Glyph::BarRest;
      y0 = PositionTop(row, 74) + static_cast<int>(s / 2);
      break;
    default:
      return;
  }
  const double f = G / s / L;
  // (Moved off the notes' ink drawn before it: see chord_columns.h.)
  const Rect home = MaskInkBox(g, x, y0, 1.0 / f);
  const chord_columns::RestOffset offset =
      chord_columns::PlaceRest(home, run.parts, s, r.width, r.height);
  const int dx = offset.dx, lift = offset.lift;
  PaintMask(row, static_cast<int>(g), x + dx, y0 + lift, 1.0 / f, n.colour, false);
  NoteGlyphBox(x + dx, y0 + lift, x + dx + G / f, y0 + lift + G / f);
  // (The rests after it keep clear of it as well.)
  if (!home.IsEmpty()) {
    run.parts.push_back(Rect{home.left + dx, home.top + lift, home.right + dx, home.bottom + lift});
  }
}

namespace {

// What the key byte's signature does to each white key (by pitch class): +1 sharp, -1 flat.
std::array<int, 12> SignatureAlterations(int keyByte) {
  static const int kSharpOrder[7] = {5, 0, 7, 2, 9, 4, 11};  // F C G D A E B
  static const int kFlatOrder[7] = {11, 4, 9, 2, 7, 0, 5};   // B E A D G C F
  std::array<int, 12> alter{};
  const bool sharps = keyByte < 240;
  const int n = std::clamp(sharps ? keyByte : 256 - keyByte, 0, 7);
  for (int i = 0; i < n; ++i) alter[sharps ? kSharpOrder[i] : kFlatOrder[i]] = sharps ? 1 : -1;
  return alter;
}

// A way of writing a pitch: the white key whose line or space the head stands on, and what the
// note adds to it.
struct WrittenAs {
  int at = 0;
  int alter = 0;
};

// The pairs of a chord's heads (those `ok`) written on one line or space with different pitches.
template <typename Run>
int SharedPlaces(const std::vector<WrittenAs>& chosen, const std::vector<bool>& ok,
                 const std::vector<int>& chord, const Run& run) {
  int shared = 0;
  for (size_t k = 0; k < chord.size(); ++k) {
    for (size_t j = 0; j < k; ++j) {
      shared += ok[j] && ok[k] && chosen[j].at == chosen[k].at &&
                run.notes[chord[j]].pitch != run.notes[chord[k]].pitch;
    }
  }
  return shared;
}

// The chord's spellings chosen together (see SpellNotes), where that shares fewer places than
// `chosen`, which shares `shared`. Pitches three semitones apart never share a place, so each
// pitch's spelling is weighed against the two below it only.
template <typename Run, typename Spellings>
void SpellCluster(const std::vector<int>& chord, const Run& run, const Spellings& spellings,
                  const std::vector<bool>& ok, int shared, std::vector<WrittenAs>* chosen) {
  std::vector<int> pitches;
  for (size_t k = 0; k < chord.size(); ++k) {
    if (ok[k]) pitches.push_back(run.notes[chord[k]].pitch);
  }
  std::sort(pitches.begin(), pitches.end());
  pitches.erase(std::unique(pitches.begin(), pitches.end()), pitches.end());
  const size_t n = pitches.size();
  std::vector<std::vector<std::pair<WrittenAs, int>>> ways(n);
  for (size_t i = 0; i < n; ++i) ways[i] = spellings(pitches[i]);
  // best[i][a][b]: the least (places shared, cost) of the pitches up to i, i written its a-th
  // way and the one below it its b-th (b 0 for the lowest); from: the way of the one below that.
  constexpr size_t kWays = 4;
  using Weight = std::pair<int, int>;
  const Weight far{1 << 20, 1 << 20};
  std::vector<std::array<std::array<Weight, kWays>, kWays>> best(n);
  std::vector<std::array<std::array<size_t, kWays>, kWays>> from(n);
  for (auto& each : best) {
    for (auto& row : each) row.fill(far);
  }
  for (size_t i = 0; i < n; ++i) {
    if (ways[i].empty() || ways[i].size() > kWays) return;
  }
  for (size_t a = 0; a < ways[0].size(); ++a) best[0][a][0] = Weight{0, ways[0][a].second};
  for (size_t i = 1; i < n; ++i) {
    for (size_t a = 0; a < ways[i].size(); ++a) {
      const WrittenAs& here = ways[i][a].first;
      for (size_t b = 0; b < ways[i - 1].size(); ++b) {
        const WrittenAs& below = ways[i - 1][b].first;
        if (here.at < below.at) continue;
        for (size_t c = 0; c < (i >= 2 ? ways[i - 2].size() : 1); ++c) {
          const Weight was = best[i - 1][b][c];
          if (was == far) continue;
          const int shared = (here.at == below.at) + (i >= 2 && here.at == ways[i - 2][c].first.at);
          const Weight w{was.first + shared, was.second + ways[i][a].second};
          if (w < best[i][a][b]) {
            best[i][a][b] = w;
            from[i][a][b] = c;
          }
        }
      }
    }
  }
  size_t a = 0, b = 0;
  for (size_t x = 0; x < ways[n - 1].size(); ++x) {
    for (size_t y = 0; y < kWays; ++y) {
      if (best[n - 1][x][y] < best[n - 1][a][b]) a = x, b = y;
    }
  }
  if (best[n - 1][a][b].first >= shared) return;
  std::vector<WrittenAs> way(n);
  for (size_t i = n; i-- > 0;) {
    way[i] = ways[i][a].first;
    const size_t c = i >= 1 ? from[i][a][b] : 0;
    a = b;
    b = c;
  }
  for (size_t k = 0; k < chord.size(); ++k) {
    if (!ok[k]) continue;
    const int pitch = run.notes[chord[k]].pitch;
    (*chosen)[k] = way[static_cast<size_t>(std::lower_bound(pitches.begin(), pitches.end(), pitch) -
                                           pitches.begin())];
  }
}

}  // namespace

// A reader takes a head by its line or space, then by its own sign, else by the sign shown
// before it in the bar at that line or space (same octave), else by the key signature. The
// notes are written for that reader: in the key's own letters where the signature gives the
// pitch (C flat in G flat major stands plain on C's space), else on the side of the row's
// spelling (sharps or flats) for black keys and plainly for white ones; a sign stands before a
// head wherever what the reader would take at its line or space differs from the note. Two
// heads of one chord keep off one line or space where another spelling allows, and where they
// cannot, both show their signs and the next head there shows its own.
void CLongStaffPicture::SpellNotes(NoteRun& run, bool courtesy) const {
  const Row& r = St().rows[run.row];
  const std::array<int, 12> key = SignatureAlterations(r.keyByte);
  const int count = static_cast<int>(run.notes.size());
  run.written.assign(count, NoteRun::Written());
  auto inRange = [&](int pitch) { return pitch >= r.low && pitch <= r.high; };
  auto keyOf = [&](int at) { return key[((at % 12) + 12) % 12]; };
  // Every way of writing the pitch on the row, the usual one first, with what each costs: 0 the
  // usual one, 1 a white key plain or a black key from its other side, 2 a white key written as
  // its neighbour sharpened or flattened outside the key.
  auto spellings = [&](int pitch) {
    // (Each on a white key next to the pitch or on it: three at most.)
    std::vector<std::pair<WrittenAs, int>> all;
    all.reserve(3);
    auto add = [&](int at, int alter, int cost) {
      if (!inRange(at) || !IsWhiteKey(at)) return;
      for (const auto& known : all) {
        if (known.first.at == at) return;
      }
      all.push_back({WrittenAs{at, alter}, cost});
    };
    for (int alter : {1, -1}) {
      if (keyOf(pitch - alter) == alter) add(pitch - alter, alter, 0);
    }
    if (IsWhiteKey(pitch)) {
      add(pitch, 0, all.empty() ? 0 : 1);
    } else {
      const int side = r.spelling == 2 ? 1 : -1;
      add(pitch - side, side, 0);
      add(pitch + side, -side, 1);
    }
    for (int alter : {1, -1}) add(pitch - alter, alter, 2);
    return all;
  };
  // The notes in the order a reader meets them: by start, a chord's heads together. A drum
  // hit is no pitch: it stands at its instrument's place without a sign and says nothing of
  // that line or space.
  std::vector<int> order;
  for (int i = 0; i < count; ++i) {
    const StaffNote& n = run.notes[i];
    if (n.pitch < 0) continue;
    if (n.type == kNoteDrumCross || n.type == kNoteDrumFilled) {
      if (const StaffPosition* rec = Find(run.row, n.pitch)) {
        NoteRun::Written& w = run.written[i];
        w.drawn = true;
        w.record = *rec;
        w.at = n.pitch;
      }
      continue;
    }
    order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return run.notes[a].start < run.notes[b].start; });
  constexpr int kUnsure = 99;  // two heads of one chord wrote the line or space differently
  std::map<int, int> shown;    // per line or space (its white key): what a reader takes there
  auto taken = [&](int at) {
    const auto it = shown.find(at);
    return it == shown.end() ? keyOf(at) : it->second;
  };
  // (A chord's notes struck at one tick or spread over a few, as the chord's columns take them: a
  // strummed or a played chord is one chord.)
  const int spread = chord_columns::ChordSpread(r.ticksPerRow);
  for (size_t first = 0; first < order.size();) {
    size_t last = first;
    while (last < order.size() &&
           run.notes[order[last]].start - run.notes[order[first]].start <= spread) {
      ++last;
    }
    // The chord's heads, each written the usual way, then moved off a line or space another
    // head of the chord holds with another pitch, at the least cost.
    std::vector<int> chord(order.begin() + static_cast<long>(first),
                           order.begin() + static_cast<long>(last));
    std::vector<WrittenAs> chosen(chord.size());
    std::vector<bool> ok(chord.size(), false);
    for (size_t k = 0; k < chord.size(); ++k) {
      const auto all = spellings(run.notes[chord[k]].pitch);
      if (!all.empty()) {
        chosen[k] = all.front().first;
        ok[k] = true;
      }
    }
    auto clashes = [&](size_t k, int at) {
      for (size_t j = 0; j < chord.size(); ++j) {
        if (j != k && ok[j] && chosen[j].at == at &&
            run.notes[chord[j]].pitch != run.notes[chord[k]].pitch) {
          return true;
        }
      }
      return false;
    };
    for (size_t k = 0; k < chord.size(); ++k) {
      if (!ok[k]) continue;
      for (size_t j = 0; j < k; ++j) {
        if (!ok[j] || chosen[j].at != chosen[k].at ||
            run.notes[chord[j]].pitch == run.notes[chord[k]].pitch) {
          continue;
        }
        // Move this head or the earlier one, whichever costs less (this one on a tie).
        int bestCost = 1 << 20;
        size_t bestNote = k;
        WrittenAs best;
        for (size_t who : {k, j}) {
          for (const auto& option : spellings(run.notes[chord[who]].pitch)) {
            if (option.first.at == chosen[who].at || clashes(who, option.first.at)) continue;
            if (option.second < bestCost) {
              bestCost = option.second;
              bestNote = who;
              best = option.first;
            }
          }
        }
        if (bestCost < (1 << 20)) chosen[bestNote] = best;
      }
    }
    // Where moving one head at a time still leaves two on one line or space (a cluster: C D D#
    // E, A A# B), the chord's spellings are chosen together: the fewest places shared, then the
    // least cost, the heads' places rising with their pitches (C D Eb Fb, A Bb Cb).
    if (const int shared = SharedPlaces(chosen, ok, chord, run)) {
      SpellCluster(chord, run, spellings, ok, shared, &chosen);
    }
    // The signs: wherever the reader would take another note at the line or space, and on
    // every head of a line or space two heads of the chord share with different notes.
    std::map<int, int> after;
    for (size_t k = 0; k < chord.size(); ++k) {
      if (!ok[k]) continue;
      NoteRun::Written& w = run.written[chord[k]];
      const StaffPosition* rec = Find(run.row, chosen[k].at);
      if (!rec) continue;
      w.drawn = true;
      w.record = *rec;
      w.at = chosen[k].at;
      w.alter = chosen[k].alter;
      const bool shared = clashes(k, w.at);
      // A head the reader takes right all the same still shows its sign, as a courtesy, where
      // its letter was shown otherwise in another octave of the bar before (once per line or
      // space), and the row has room for it (see BeginNotes).
      bool polite = false;
      if (shown.find(w.at) == shown.end()) {
        for (const auto& other : shown) {
          polite = polite || ((other.first - w.at) % 12 == 0 && other.second != w.alter);
        }
      }
      // A note sounding twice in the chord (its heads side by side) shows its sign once.
      bool unison = false;
      for (size_t j = 0; j < k; ++j) {
        unison = unison || (ok[j] && chosen[j].at == w.at &&
                            run.notes[chord[j]].pitch == run.notes[chord[k]].pitch);
      }
      const int sign = w.alter > 0 ? 2 : w.alter < 0 ? 1 : 3;
      if (!unison && (shared || taken(w.at) != w.alter)) {
        w.sign = sign;
      } else if (!unison && polite) {
        w.courtesy = true;
        if (courtesy) w.sign = sign;
      }
      const auto it = after.find(w.at);
      after[w.at] = it == after.end() || it->second == w.alter ? w.alter : kUnsure;
    }
    for (const auto& a : after) shown[a.first] = a.second;
    // The chord's signs stand left of its heads, the highest nearest; one that would meet a
    // sign already placed moves a column further left. (Of two heads on one line or space, the
    // higher note's stands nearer: the heads stand side by side the lower first, and their signs
    // in the heads' order, as engravers set a unison of two spellings.)
    std::vector<int> signed_;
    for (int i : chord) {
      if (run.written[i].drawn && run.written[i].sign != 0) signed_.push_back(i);
    }
    std::stable_sort(signed_.begin(), signed_.end(), [&](int a, int b) {
      const int ta = run.written[a].record.top, tb = run.written[b].record.top;
      return ta != tb ? ta < tb : run.notes[a].pitch > run.notes[b].pitch;
    });
    const double tall = 1.25 * r.s;
    for (size_t k = 0; k < signed_.size(); ++k) {
      NoteRun::Written& w = run.written[signed_[k]];
      for (int column = 0;; ++column) {
        bool meets = false;
        for (size_t j = 0; j < k && !meets; ++j) {
          const NoteRun::Written& o = run.written[signed_[j]];
          meets = o.column == column && std::abs(o.record.top - w.record.top) < tall;
        }
        if (!meets) {
          w.column = column;
          break;
        }
      }
    }
    // Each column stands left of the one before it by as much as their signs' ink needs, a
    // gap between: a natural or a flat takes less room than a sharp.
    std::map<int, std::pair<int, int>> ink;  // per column: the least first and the most last
    for (int i : signed_) {
      const NoteRun::Written& w = run.written[i];
      const std::pair<int, int> columns = SignInkColumns(SignGlyph(w.sign), r.s);
      auto [it, added] = ink.emplace(w.column, columns);
      if (!added) {
        it->second.first = std::min(it->second.first, columns.first);
        it->second.second = std::max(it->second.second, columns.second);
      }
    }
    std::map<int, int> offset{{0, 0}};
    for (auto it = std::next(ink.begin(), ink.empty() ? 0 : 1); it != ink.end(); ++it) {
      const auto before = std::prev(it);
      offset[it->first] = offset[before->first] + it->second.second - before->second.first + 1 +
                          SignGap(r.s);
    }
    for (int i : signed_) run.written[i].offset = offset[run.written[i].column];
    first = last;
  }
}

int CLongStaffPicture::FirstSignRoom(const NoteRun& run, int* tick, bool* stemDown) const {
  int first = -1, room = -1;
  *stemDown = false;
  for (size_t i = 0; i < run.notes.size(); ++i) {
    if (run.written[i].drawn && (first < 0 || run.notes[i].start < first)) first = run.notes[i].start;
  }
  // (A chord's signs stand left of its stem where it points down, whichever of its notes draws
  // the stem.)
  bool down = false;
  for (size_t i = 0; i < run.notes.size(); ++i) {
    if (!run.written[i].drawn || run.notes[i].start != first) continue;
    if (run.written[i].sign != 0) room = std::max(room, run.written[i].offset);
    down = down || (HasStem(run.notes[i].type) && StemPointsDown(run, static_cast<int>(i)));
  }
  *stemDown = room >= 0 && down;
  *tick = std::max(first, 0);
  return room;
}

bool CLongStaffPicture::SpellNote(const NoteRun& run, int i, StaffPosition* p) const {
  const NoteRun::Written& w = run.written[i];
  if (!w.drawn) return false;
  *p = w.record;
  return true;
}

// The row's chords set in columns and spaced along the row (see chord_columns.h), from the
// notes as written and the ways their stems point by their own pitches.
bool CLongStaffPicture::ChordDisplacements(NoteRun& run) const {
  const Row& r = St().rows[run.row];
  const size_t count = run.notes.size();
  std::vector<chord_columns::Note> notes(count);
  for (size_t i = 0; i < count; ++i) {
    const StaffNote& n = run.notes[i];
    const NoteRun::Written& w = run.written[i];
    chord_columns::Note& c = notes[i];
    c.pitch = n.pitch;
    c.sounds = r.notes[i].pitch;
    c.start = n.start;
    c.type = n.type;
    c.length = Sixteenths(n.type);
    c.stem = HasStem(n.type);
    c.flagged = n.type == kNoteSixteenth || n.type == kNoteEighth || n.type == kNoteDottedEighth;
    c.dots = DotCount(n.type);
    c.tie = n.tie != 0;
    c.drawn = w.drawn;
    if (n.pitch < 0 || !w.drawn) continue;
    c.top = w.record.top;
    c.at = w.at;
    c.sign = w.sign != 0;
    c.signOffset = w.offset;
    c.stemDown = StemPointsDown(run, static_cast<int>(i));
  }
  chord_columns::Row row;
  row.s = r.s;
  row.width = r.width;
  row.height = r.height;
  row.origin = run.origin;
  row.firstLeft = run.firstLeft + run.shift;
  row.ticksPerRow = r.ticksPerRow;
  row.dotSpacing = DotSpacing(r);
  row.accidentalSize = AccidentalSize(r.s);
  row.tieInk = [](int x, int y, double scale, bool flip) {
    return MaskInkBox(Glyph::Tie, x, y, scale, flip);
  };
  row.stemInk = [&r](int type, int tip, bool down) {
    return StemInk(type, 0, tip, r.s, down, r.height, tip, Beamed(type));
  };
  row.rooms = run.markRooms;
  chord_columns::Columns columns = chord_columns::ChordDisplacements(notes, row);
  run.placed = std::move(columns.heads);
  return !columns.signsCrowded;
}

Rect CLongStaffPicture::DrawNoteAccidental(const NoteRun& run, int i, int x, int top) {
  const NoteRun::Written& w = run.written[i];
  if (w.sign == 0) return Rect{};
  const Row& r = St().rows[run.row];
  const double s = r.s;
  const Glyph glyph = SignGlyph(w.sign);
  // The sign stands a third of a space above its head's top, left of the chord's heads (a
  // displaced head's sign too); at the top of the row (the highest notes of the range) it comes
  // down onto the row, so that it shows whole.
  const int left = SignBoxLeft(x, s, w.offset);
  const int glyphTop = std::max(top - static_cast<int>(s / 3), 0);
  DrawAccidentalGlyph(run.row, static_cast<int>(glyph), left, glyphTop, run.notes[i].colour);
  const int size = AccidentalSize(s);
  return Rect{left, glyphTop, left + size, glyphTop + size};
}

void CLongStaffPicture::DrawHead(int row, const StaffNote& n, int x, int top) {
  Glyph g = Glyph::OpenHead;
  bool mirrored = false;
  switch (n.type) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 9: case 10: case 16:
    case 20: case 21:
      g = Glyph::FilledHead;
      break;
    case kNoteDrumFilled:
      g = Glyph::SecondFilledHead;
      break;
    case kNoteDrumCross:
      g = Glyph::CrossHead;
      break;
    case kNoteWhole:
      mirrored = true;
      break;
    default:
      break;
  }
  const double s = St().rows[row].s;
  PaintMask(row, static_cast<int>(g), x, top, s / 16, n.colour, true, mirrored);
}

Rect CLongStaffPicture::DrawStem(int row, const StaffNote& n, double x, int top, int far, bool down,
                                 bool beamed, int shorter) {
  const double s = St().rows[row].s;
  const int height = St().rows[row].height;
  const StemGlyph stem = StemGlyphOf(n.type, x, top, s, down, height, far, beamed, shorter);
  const InkKindScope kind(staff_layout::kStemInk);
  const GlyphLinesScope lines(stem.top, stem.bottom);
  PaintMask(row, static_cast<int>(stem.glyph), stem.x, stem.y, s / 8, n.colour, false, false, down);
  NoteGlyphBox(stem.x, stem.y, stem.x + 2 * s, stem.y + 4 * s);
  return InkOf(stem, s, down);
}

void CLongStaffPicture::DrawBeams(int row, int type, int x, int top, bool down, int shorter) {
  // Beams back to the partner's stem, kept in the beam memory.
  const auto& st = St();
  const InkKindScope kind(staff_layout::kBeamInk);
  const double s = st.rows[row].s;
  const int dx = down ? -2 : 5;
  const int dy = BeamDy(s, down, shorter);
  const int px = st.beamX, ptop = st.beamTop;
  for (int b = 0; b < 3; ++b) {
    StrokeLine(row, x + dx, top + dy + b, px + dx, ptop + dy + b);
  }
  if (type == kNoteSixteenthPairSecond) {
    for (int b = 0; b < 2; ++b) {
      const int yy = down ? dy - 5 - b : dy + 5 + b;
      StrokeLine(row, x + dx, top + yy, px + dx, ptop + yy);
    }
  } else if (type == kNoteSixteenthAfterDotted) {
    // A short second beam, a quarter of the way towards the dotted note's stem.
    for (int b = 0; b < 2; ++b) {
      const int K = x + dx;
      const int Y = down ? top + dy - 5 - b : top + dy + 5 + b;
      const int P = px + dx;
      const int Q = ptop + (Y - top);
      StrokeLine(row, K, Y, K + P / 4 - K / 4, Y + Q / 4 - Y / 4);
    }
  }
}

void CLongStaffPicture::DrawDots(int row, const StaffNote& n, int x, int top) {
  const int dots = DotCount(n.type);
  if (dots == 0) return;
  const Row& r = St().rows[row];
  const int D = DotSpacing(r);
  const int lift = D / 5;  // whole pixels
  for (int dot = 0; dot < dots; ++dot) {
    PaintMask(row, static_cast<int>(Glyph::Dot), x + D * dot, top + lift, r.s / 16,
              n.colour, false);
  }
}

namespace {

// The white pixels of the image's top left W x H that lie in pockets: white areas (joined side
// to side) that touch no edge and fit in a square of `size` pixels.
std::vector<uint8_t> SmallPockets(const QImage& image, int W, int H, double size) {
  std::vector<uint8_t> pocket(static_cast<size_t>(W) * H, 0);
  std::vector<uint8_t> seen(static_cast<size_t>(W) * H, 0);
  auto white = [&](int x, int y) {
    return (reinterpret_cast<const QRgb*>(image.constScanLine(y))[x] & 0xFFFFFF) == 0xFFFFFF;
  };
  std::vector<std::pair<int, int>> area, todo;
  for (int y0 = 0; y0 < H; ++y0) {
    for (int x0 = 0; x0 < W; ++x0) {
      if (seen[static_cast<size_t>(y0) * W + x0] || !white(x0, y0)) continue;
      area.clear();
      todo.assign(1, {x0, y0});
      seen[static_cast<size_t>(y0) * W + x0] = 1;
      int left = x0, right = x0, top = y0, bottom = y0;
      bool edge = false;
      while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        area.emplace_back(x, y);
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        edge = edge || x == 0 || y == 0 || x == W - 1 || y == H - 1;
        const std::pair<int, int> next[4] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& [nx, ny] : next) {
          if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
          uint8_t& s = seen[static_cast<size_t>(ny) * W + nx];
          if (s || !white(nx, ny)) continue;
          s = 1;
          todo.emplace_back(nx, ny);
        }
      }
      if (edge || right - left + 1 > size || bottom - top + 1 > size) continue;
      for (const auto& [x, y] : area) pocket[static_cast<size_t>(y) * W + x] = 1;
    }
  }
  return pocket;
}

}  // namespace

void CLongStaffPicture::SmoothRow(int row, plat::ColorRef colour) {
  if (!ValidRow(row)) return;
  EnsureDrawn(row);
  Row& r = St().rows[row];
  plat::Dc* dc = r.dc;
  if (!dc || !dc->HasSurface()) return;
  const QImage& image = dc->SelectedBitmap()->Image();
  const int W = std::min(r.width, image.width()), H = std::min(r.height, image.height());
  if (W < 3 || H < 3) return;
  // corners[y * W + x]: how many of the four pixels (x, y) to (x + 1, y + 1) are black.
  std::vector<uint8_t> black(static_cast<size_t>(W) * H);
  for (int y = 0; y < H; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    uint8_t* out = &black[static_cast<size_t>(y) * W];
    for (int x = 0; x < W; ++x) out[x] = (line[x] & 0xFFFFFF) == 0;
  }
  std::vector<uint8_t> corners(static_cast<size_t>(W) * H);
  for (int y = 0; y + 1 < H; ++y) {
    const uint8_t* a = &black[static_cast<size_t>(y) * W];
    const uint8_t* b = a + W;
    uint8_t* out = &corners[static_cast<size_t>(y) * W];
    for (int x = 0; x + 1 < W; ++x) out[x] = a[x] + a[x + 1] + b[x] + b[x + 1];
  }
  // The hollows of small glyphs (between a sharp's strokes, in a flat's bowl, an open head)
  // stay open: a pocket of white closed all round and no larger than a sign is left alone,
  // as filling its corners would fill it all.
  const std::vector<uint8_t> pocket = SmallPockets(image, W, H, 1.25 * r.s);
  // A white pixel closes an inside corner when one of the four squares it belongs to has three
  // black pixels.
  std::vector<std::pair<int, int>> marked;
  for (int y = 1; y <= H - 2; ++y) {
    const uint8_t* self = &black[static_cast<size_t>(y) * W];
    const uint8_t* above = &corners[static_cast<size_t>(y - 1) * W];
    const uint8_t* here = &corners[static_cast<size_t>(y) * W];
    const uint8_t* hollow = &pocket[static_cast<size_t>(y) * W];
    for (int x = 1; x <= W - 2; ++x) {
      if (self[x] || hollow[x]) continue;
      if (above[x - 1] == 3 || above[x] == 3 || here[x - 1] == 3 || here[x] == 3) {
        marked.emplace_back(x, y);
      }
    }
  }
  for (const auto& m : marked) dc->SetPixel(m.first, m.second, colour);
}
