/*
 * Lays out and paints grand-staff rows on off-screen surfaces, and chooses sharp or flat spelling
 * for a key. The rows live in one static State shared by all CStaffPicture objects; the object
 * constructed last owns it, and control callbacks reach that owner through static thunks. AddRow
 * computes a row's spacing and head tables once, and later drawing only reads them. A dirty row is
 * painted through the virtual DrawRow when Blit or Surface needs it, in steps that paint over one
 * another, so their order matters. Table, Find and the painting steps index the rows directly and
 * rely on the caller to have checked the row.
 */
#include "draw/staff_picture.h"

#include "draw/skin_resources.h"
#include "draw/staff_state.h"

#include <algorithm>
#include <cmath>
#include <functional>

using staff_detail::Row;

namespace staff_detail {

// The state is built on the first call and then lives until the program ends, so pictures replaced
// one after another find the same rows.
State& Get() {
  static State state;
  return state;
}

}  // namespace staff_detail

namespace {

staff_detail::State& St() { return staff_detail::Get(); }

// Every second white key is a line position, and fourteen white keys make two octaves, so the
// pattern repeats after 24 semitones and not after 12: 64 % 24 = 16 is a line, while 52, an octave
// lower, gives 4 and is a space.
bool IsLinePosition(int pitch) {
  switch (pitch % 24) {
    case 2: case 5: case 9: case 12: case 16: case 19: case 23: return true;
    default: return false;
  }
}

bool IsDrawnStaffLine(int pitch) {
  switch (pitch) {
    case 43: case 47: case 50: case 53: case 57:
    case 64: case 67: case 71: case 74: case 77: return true;
    default: return false;
  }
}

bool InSet(int v, std::initializer_list<int> set) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

// The top and bottom of a head rectangle at a running y.
void SetVertical(StaffPosition& p, double y, double s) {
  // Rounds by the first decimal: y = 12.5 gives 125 % 10 = 5 and so 13, while 12.46 gives 4 and
  // stays 12. Top and bottom are rounded separately, so heads of one row may differ by a pixel in
  // height.
  p.top = static_cast<int>(y);
  p.bottom = static_cast<int>(y + s);
  if (static_cast<int>(10 * y) % 10 >= 5) p.top += 1;
  if (static_cast<int>(10 * (y + s)) % 10 >= 5) p.bottom += 1;
}

// A plain function can be installed on the controls without tying them to one object: the owner is
// looked up at each press, and with no owner the press is dropped.
void OnPressThunk(int x, int y, int id) {
  if (St().owner) St().owner->OnPress(x, y, id);
}

void OnReleaseThunk(int x, int y, int id) {
  if (St().owner) St().owner->OnRelease(x, y, id);
}

void SetUpRowSlot(Row& r, COffScreenControl* control, const Rect& rect) {
  COffScreenPicture::SetUpSlot(control, rect, &OnPressThunk, &OnReleaseThunk, r.width, r.height,
                               r.bitmap, r.dc);
  if (control && St().doubleClick) {
    // The lambda keeps its own copy, so a control goes on calling the callback it was set up with
    // even after the shared one is replaced.
    const StaffDoubleClickCallback cb = St().doubleClick;
    control->SetDoubleClickCallback([cb](int x, int y, int id) { cb(x, y, id); });
  }
}

}  // namespace

void CStaffPicture::ResetState() {
  // Walks the whole array, not just the first `count` rows, and must come before the assignment
  // below, which forgets the surface pointers.
  for (Row& r : St().rows) {
    if (r.dc || r.bitmap) DeleteSurface(r.bitmap, r.dc);
  }
  St() = staff_detail::State();
}

void CStaffPicture::PaintAll() {
  if (St().owner) St().owner->DrawAll();
}

CStaffPicture::CStaffPicture(COffScreenControl* control, const Rect& rect, int low, int high,
                             StaffClickCallback click, StaffDoubleClickCallback doubleClick) {
  Construct(control, rect, low, high, std::move(click), std::move(doubleClick));
}

void CStaffPicture::Construct(COffScreenControl* control, const Rect& rect, int low, int high,
                              StaffClickCallback click, StaffDoubleClickCallback doubleClick) {
  // Takes the shared state over from any earlier picture: its surfaces are released and the count
  // goes back to 0, so the AddRow at the end fills row 0. The double-click callback must be stored
  // before SetUpRowSlot, which reads it from the state.
  auto& st = St();
  for (int i = 0; i < st.count; ++i) DeleteSurface(st.rows[i].bitmap, st.rows[i].dc);
  st.count = 0;
  st.owner = this;
  st.click = std::move(click);
  st.doubleClick = std::move(doubleClick);
  SetUpRowSlot(st.rows[0], control, rect);
  SetPaint(&CStaffPicture::PaintAll);
  CStaffPicture::AddRow(control, rect, low, high);
}

CStaffPicture::~CStaffPicture() {
  auto& st = St();
  // A picture made again before the old one is deleted owns the rows now.
  if (st.owner != this) return;
  for (int i = 0; i < st.count; ++i) {
    Row& r = st.rows[i];
    DeleteSurface(r.bitmap, r.dc);
    r = Row();
  }
  st.count = 0;
  st.owner = nullptr;
}

bool CStaffPicture::AddRow(COffScreenControl* control, const Rect& rect, int low, int high) {
  auto& st = St();
  if (st.count >= kCapacity) {
    ErrorMsg(2);
    return false;
  }
  const int index = st.count;
  Row& r = st.rows[index];
  // Construct has already set up the slot of row 0; doing it here again would set up its surface
  // twice.
  if (index > 0) SetUpRowSlot(r, control, rect);
  low = std::clamp(low, 0, 127);
  high = std::clamp(high, 0, 127);
  if (low > high) {
    // A range upside down cannot be laid out: report it and keep a single pitch.
    ErrorMsg(2);
    high = low;
  }
  r.control = control;
  r.low = low;
  r.high = high;
  r.percussion = 0;
  r.chordNotes.clear();
  // The first 16 rows start with sharps. The 0 of later rows selects the flat table, as any value
  // but 2 does, and the first toggle turns it into 1.
  r.spelling = index < 16 ? 2 : 0;
  r.clef = 1;
  r.edge = 0;
  // Line positions, highest first.
  r.lineFlags.clear();
  for (int p = high; p >= low; --p) {
    if (IsLinePosition(p)) r.lineFlags.push_back(IsDrawnStaffLine(p) ? 1 : 0);
  }
  r.lineCount = static_cast<int>(r.lineFlags.size());
  const int W = r.width, H = r.height;
  // Dividing by one more than the line count leaves a space above the first line and below the
  // last, and avoids dividing by zero when the range holds no line position. Pitches 43 to 77 hold
  // 11 positions, so a height of 120 gives s = 10 and lines at y 10 to 110.
  const double s = H / static_cast<double>(r.lineCount + 1);
  r.s = s;
  const int centre = W / 2;  // the heads' middle, a whole pixel
  const int count = high - low + 1;
  r.sharpTable.assign(count, StaffPosition());
  r.flatTable.assign(count, StaffPosition());
  // Both tables walk the pitches upward from a start y, moving up half a spacing where the
  // spelling's rule says the head goes to the next line position.
  auto fill = [&](std::vector<StaffPosition>& table, int spelling, double y,
                  const std::function<bool(int m, int j, int f)>& movesUp) {
    // Set once a head has moved up. The rules need it for the lowest pitches, whose place may
    // already be the start y: with low = 64 the first pitch moves onto its line, so 65 (17 in the
    // sharp rule) must move again at j = 1.
    int f = 0;
    for (int j = 0; j < count; ++j) {
      const int p = low + j;
      if (movesUp(p % 24, j, f)) {
        y -= s / 2;
        f = 1;
      }
      StaffPosition& sp = table[j];
      sp.pitch = p;
      sp.accidental = AccidentalOf(p, spelling);
      sp.left = static_cast<int>(centre - s / 2);
      sp.right = static_cast<int>(centre + s / 2);
      SetVertical(sp, y, s);
    }
  };
  // Sharps start in the space below the lowest line. With low = 43, H = 120 and s = 10, y starts
  // at 110; 43 moves to 105, centred on the line at 110; 44 stays there as its sharp; 45 moves on
  // to 100.
  fill(r.sharpTable, 2, H - s, [](int m, int j, int f) {
    return InSet(m, {2, 5, 9, 12, 16, 19, 23}) ||
           (InSet(m, {0, 4, 7, 11, 14, 17, 21}) && (j >= 2 || (j == 1 && f == 1)));
  });
  // Flats start half a space higher, already centred on the lowest line. In the same example 43
  // stays at 105, 44 moves to 100 as the flat of the next place, and 45 stays there.
  fill(r.flatTable, 1, H - 1.5 * s, [](int m, int j, int f) {
    return (InSet(m, {1, 3, 6, 10, 13, 17, 20}) && j >= 1) ||
           (InSet(m, {0, 5, 8, 12, 15, 18, 22}) && (j >= 3 || ((j == 1 || j == 2) && f == 1)));
  });
  // The count is raised before MarkDirty, which ignores a row that ValidRow does not yet accept.
  st.count = index + 1;
  MarkDirty(index);
  return true;
}

bool CStaffPicture::ValidRow(int row) const { return row >= 0 && row < St().count; }

void CStaffPicture::MarkDirty(int row) {
  if (ValidRow(row)) St().rows[row].dirty = true;
}

void CStaffPicture::EnsureDrawn(int row) {
  if (ValidRow(row) && St().rows[row].dirty) DrawRow(row);
}

void CStaffPicture::OnPress(int x, int y, int id) {
  // The control hands over (x, y, id) but the click callback takes the row first. An id that is no
  // row index is ignored.
  if (id >= 0 && id < St().count && St().click) St().click(id, x, y);
}

void CStaffPicture::OnRelease(int, int, int) {}

void CStaffPicture::EraseRow(int row) {
  Row& r = St().rows[row];
  r.dc->FillSolidRect(Rect{0, 0, r.width, r.height}, 0xFFFFFF);
}

void CStaffPicture::DrawStaffLines(int row) {
  Row& r = St().rows[row];
  const plat::Pen old = r.dc->SelectPen(plat::Pen{plat::PS_SOLID, 1, 0x646464});
  for (int i = 0; i < r.lineCount; ++i) {
    if (r.lineFlags[i] != 1) continue;
    const int y = LineY(row, i);
    StrokeLine(row, 0, y, r.width, y);
  }
  r.dc->SelectPen(old);
}

// The reference points into the shared row, so it holds only until that row's tables are filled
// again or the row is reset.
const std::vector<StaffPosition>& CStaffPicture::Table(int row) const {
  const Row& r = St().rows[row];
  return r.spelling == 2 ? r.sharpTable : r.flatTable;
}

// Tables hold one entry per semitone from `low`, so the index is pitch - low. Null means the pitch
// lies outside the row, and callers skip such a note.
const StaffPosition* CStaffPicture::Find(int row, int pitch) const {
  const Row& r = St().rows[row];
  if (pitch < r.low || pitch > r.high) return nullptr;
  return &Table(row)[pitch - r.low];
}

namespace {

// How many spaces the clef's top lies above the top of this pitch's head. A row may begin partway
// up a staff, so every pitch has its own factor, all leading to one space above the top line: 64
// is centred four spaces below that line, its head top is 3.5 below, and 3.5 - 4.5 = -1.
double ClefFactor(int pitch, bool treble) {
  if (treble) {
    switch (pitch) {
      case 64: return 4.5;
      case 65: case 66: return 4;
      case 67: case 68: return 3.5;
      case 69: case 70: return 3;
      case 71: return 2.5;
      case 72: case 73: return 2;
      case 74: case 75: return 1.5;
      case 76: return 1;
      default: return 0.5;
    }
  }
  switch (pitch) {
    case 43: case 44: return 4.5;
    case 45: case 46: return 4;
    case 47: return 3.5;
    case 48: case 49: return 3;
    case 50: case 51: return 2.5;
    case 52: return 2;
    case 53: case 54: return 1.5;
    case 55: case 56: return 1;
    default: return 0.5;
  }
}

}  // namespace

void CStaffPicture::DrawClefs(int row) {
  Row& r = St().rows[row];
  const double s = r.s;
  // A clef 6 s tall, 8 pixels left of the surface's edge.
  auto drawClef = [this, row, s](const GlyphMask& mask, int y0) {
    // Mask cells per pixel: the 32 cells span 6 s pixels. The loops step half a pixel at a time,
    // so no pixel inside the glyph is passed over.
    const double g = 32.0 / (6.0 * s);
    const double u = g / 2;
    // With a step of zero or less the loops below would never reach 32.
    if (u <= 0) return;
    for (double gy = 0; gy < 32; gy += u) {
      for (double gx = 0; gx < 32; gx += u) {
        if (mask.At(static_cast<int>(gx), static_cast<int>(gy))) {
          PutPixel(row, static_cast<int>(gx / g) - 8, y0 + static_cast<int>(gy / g), 0);
        }
      }
    }
  };
  // If no pitch of the staff is in the row, the clef starts at the row's foot and so falls wholly
  // below the surface.
  int y0 = r.height;
  for (const StaffPosition& p : Table(row)) {
    if (p.pitch >= 64 && p.pitch <= 77) {
      y0 = p.top - static_cast<int>(ClefFactor(p.pitch, true) * s);
      break;
    }
  }
  drawClef(GetGlyph(r.percussion ? Glyph::PercussionClef : Glyph::TrebleClef), y0);
  y0 = r.height;
  // The bass clef is placed by the sharp table whatever the row's spelling, unlike the treble clef
  // above.
  for (const StaffPosition& p : r.sharpTable) {
    if (p.pitch >= 43 && p.pitch <= 57) {
      y0 = p.top - static_cast<int>(ClefFactor(p.pitch, false) * s);
      break;
    }
  }
  drawClef(GetGlyph(Glyph::BassClef), y0);
}

void CStaffPicture::StrokeLine(int row, int x0, int y0, int x1, int y1) {
  const auto& st = St();
  if (st.ink) {
    st.ink->Line(x0, y0, x1, y1, st.inkKind);
    return;
  }
  plat::Dc* dc = st.rows[row].dc;
  dc->MoveTo(x0, y0);
  dc->LineTo(x1, y1);
}

void CStaffPicture::PutPixel(int row, int x, int y, plat::ColorRef colour) {
  const auto& st = St();
  if (st.ink) {
    st.ink->Set(x, y, st.inkKind);
  } else {
    st.rows[row].dc->SetPixel(x, y, colour);
  }
}

void CStaffPicture::EraseClefArea(int row) {
  // Also wipes the staff lines at the left, so it has to run after DrawStaffLines and before the
  // notes are drawn.
  Row& r = St().rows[row];
  r.dc->FillSolidRect(Rect{0, 0, 34, r.height}, 0xFFFFFF);
}

void CStaffPicture::DrawEdgeLines(int row) {
  Row& r = St().rows[row];
  if (r.edge != 1) return;
  // LineTo leaves out its end point, so drawing to r.height still inks the last pixel row. The
  // lines use whatever pen the surface holds, which is why the earlier steps put the old pen back.
  r.dc->MoveTo(r.width - 1, 0);
  r.dc->LineTo(r.width - 1, r.height);
  r.dc->MoveTo(0, 0);
  r.dc->LineTo(0, r.height);
}

void CStaffPicture::DrawLedgerLines(int low, int high, int x, int row,
                                    const std::function<int(int)>& from) {
  if (!ValidRow(row)) return;
  Row& r = St().rows[row];
  const int n = r.lineCount;
  // The walk goes up the pitches while line indices count down from the top, so after a line
  // position the counter is that line's index. For 60 it is read before the decrement and is one
  // more than the index: with pitches 43 to 77 and s = 10, m is 6 and the line lies at y = 60, the
  // same as LineY of index 5.
  int counter = n, m = -1, a = 0, b = n;
  for (int p = r.low; p <= r.high; ++p) {
    if (p == 60) m = counter;
    if (IsLinePosition(p)) --counter;
    if (p == low) a = counter;
    if (p == high) b = counter;
  }
  const double s = r.s;
  const plat::Pen old = r.dc->SelectPen(plat::BlackPen());
  auto line = [&](int y) {
    const int left = static_cast<int>(x - s + 8);
    StrokeLine(row, from ? std::max(left, from(y)) : left, y, static_cast<int>(x + s + 8), y);
  };
  // The staff's first and last drawn lines: the ledger lines outside them follow the heads.
  int first = -1, last = -1;
  for (int i = 0; i < n; ++i) {
    if (r.lineFlags[i] != 1) continue;
    if (first < 0) first = i;
    last = i;
  }
  if (low >= 58 && high <= 61 && m != -1) line(static_cast<int>(s * m));
  for (int i = std::max(b, 0); i <= n - 1; ++i) {
    if (r.lineFlags[i] == 0) {
      if (first < 0 || (i > first && i < last)) line(static_cast<int>(s * (i + 1)));
    } else if (i >= a - 1) {
      break;
    }
  }
  if (first >= 0) {
    // Above and below the staves: every ledger line from the staff out to the head farthest
    // from it, as far as the head's place (spelt sharp or flat) reaches: a line through the
    // head or between it and the staff, none beyond it.
    auto centre = [&](int pitch, double* y) {
      const StaffPosition* p = Find(row, pitch);
      if (p) *y = (p->top + p->bottom) / 2.0;
      return p != nullptr;
    };
    double y = 0;
    if (centre(high, &y)) {
      for (int i = 0; i < first; ++i) {
        // The quarter space absorbs the rounding of head rectangles without reaching the next
        // place. With s = 10 and a line at y = 10, a head centred at 10 gets it (10 >= 7.5), but
        // one centred at 15, in the space below, does not (10 >= 12.5 fails).
        if (r.lineFlags[i] == 0 && LineY(row, i) >= y - s / 4) line(LineY(row, i));
      }
    }
    if (centre(low, &y)) {
      for (int i = last + 1; i < n; ++i) {
        if (r.lineFlags[i] == 0 && LineY(row, i) <= y + s / 4) line(LineY(row, i));
      }
    }
  }
  r.dc->SelectPen(old);
}

void CStaffPicture::DrawChordNotes(int row) {
  Row& r = St().rows[row];
  const double s = r.s;
  const GlyphMask& head = GetGlyph(Glyph::OpenHead);
  int prevTop = 0, prevBottom = 0, prevPitch = -1000;
  bool prevDisplaced = false;
  bool first = true;
  int lowest, highest;
  GetChordRange(row, &lowest, &highest);
  for (const ChordNote& cn : r.chordNotes) {
    const StaffPosition* p = Find(row, cn.pitch);
    if (!p) continue;
    int d = 0;
    // Notes come in rising pitch, so a head touches the one before it when its bottom lies inside
    // that head's rectangle. With heads at 105-115, 100-110 and 95-105, the second moves right by
    // s; the third returns to the first column, because a head after a displaced one is never
    // displaced.
    if (!first && !prevDisplaced &&
        (cn.pitch == prevPitch || (p->bottom > prevTop && p->bottom <= prevBottom))) {
      d = static_cast<int>(s);
    }
    if (p->accidental == 2 || p->accidental == 1) {
      const GlyphMask& acc = GetGlyph(p->accidental == 2 ? Glyph::Sharp : Glyph::Flat);
      // Mask cells per pixel, making the sign s / 0.9 pixels tall: about 11 for s = 10. It starts
      // two spaces left of the head and moves along with a displaced head.
      const double w = 28.0 / s * 0.9;
      for (double gy = 0; gy < 28; gy += 0.5) {
        for (double gx = 0; gx < 28; gx += 0.5) {
          if (acc.At(static_cast<int>(gx), static_cast<int>(gy))) {
            r.dc->SetPixel(static_cast<int>(gx / w - 2 * s) + p->left + d,
                           static_cast<int>(gy / w) + p->top, cn.colour);
          }
        }
      }
    }
    const double hs = 16.0 / s;
    for (double gy = 0; gy < 16; gy += 0.5) {
      for (double gx = 0; gx < 16; gx += 0.5) {
        if (head.At(static_cast<int>(gx), static_cast<int>(gy))) {
          r.dc->SetPixel(static_cast<int>(gx / hs + d) + p->left, static_cast<int>(gy / hs) + p->top,
                         cn.colour);
        }
      }
    }
    DrawLedgerLines(lowest, highest, p->left, row);
    prevDisplaced = d != 0;
    prevTop = p->top;
    prevBottom = p->bottom;
    prevPitch = cn.pitch;
    first = false;
  }
}

void CStaffPicture::DrawRow(int row) {
  if (!ValidRow(row)) return;
  Row& r = St().rows[row];
  // Cleared before the surface check, so a row without a surface is not tried again at every blit.
  r.dirty = false;
  if (!r.dc || !r.dc->HasSurface()) return;
  EraseRow(row);
  DrawStaffLines(row);
  if (r.clef == 1) {
    DrawClefs(row);
  } else {
    EraseClefArea(row);
  }
  DrawChordNotes(row);
  DrawEdgeLines(row);
}

void CStaffPicture::DrawAll() {
  for (int i = 0; i < St().count; ++i) DrawRow(i);
}

// Brings the row's surface up to date first, so the control is never given a picture older than
// the last marked change.
void CStaffPicture::Blit(int row) {
  if (!ValidRow(row)) return;
  EnsureDrawn(row);
  COffScreenPicture::Blit(St().rows[row].dc, St().rows[row].control);
}

// With no rows the range is 0 to -1 and nothing is copied.
void CStaffPicture::BlitAll() { BlitRange(0, St().count - 1); }

void CStaffPicture::BlitRange(int first, int last) {
  for (int i = std::max(first, 0); i <= last && i < St().count; ++i) Blit(i);
}

// The value is stored as given: 2 selects the sharp table and anything else the flat one. Both
// tables already exist, so only a redraw is needed.
void CStaffPicture::SetSpelling(int row, int value) {
  if (!ValidRow(row)) return;
  St().rows[row].spelling = value;
  MarkDirty(row);
}

void CStaffPicture::ToggleSpelling(int row) {
  if (!ValidRow(row)) return;
  Row& r = St().rows[row];
  r.spelling = r.spelling == 1 ? 2 : 1;
  MarkDirty(row);
}

int CStaffPicture::Spelling(int row) const { return ValidRow(row) ? St().rows[row].spelling : 0; }

void CStaffPicture::ShowBarLines(int row, int flag) {
  if (ValidRow(row)) St().rows[row].edge = flag;
}

// Only the value 1 draws the clefs; for any other, DrawRow whitens the strip at the left instead.
void CStaffPicture::ShowClef(int row, int flag) {
  if (ValidRow(row)) St().rows[row].clef = flag;
}

// Any nonzero flag puts the percussion clef in the treble clef's place; the bass clef is drawn as
// before.
void CStaffPicture::SetPercussionClef(int row, int flag) {
  if (ValidRow(row)) St().rows[row].percussion = flag;
}

void CStaffPicture::AddChordNote(int row, int pitch, plat::ColorRef colour) {
  if (!ValidRow(row)) return;
  Row& r = St().rows[row];
  // The list holds one note per pitch of the range.
  if (static_cast<int>(r.chordNotes.size()) >= r.high - r.low + 1) {
    ErrorMsg(2);
    return;
  }
  r.chordNotes.push_back(ChordNote{pitch, colour});
  // DrawChordNotes relies on rising pitch to find touching heads. The sort is stable, so equal
  // pitches keep the order they were added in, and the later one is the one that may be displaced.
  std::stable_sort(r.chordNotes.begin(), r.chordNotes.end(),
                   [](const ChordNote& a, const ChordNote& b) { return a.pitch < b.pitch; });
  for (int i = 0; i < St().count; ++i) MarkDirty(i);
}

void CStaffPicture::ClearChordNotes(int row) {
  if (!ValidRow(row)) return;
  St().rows[row].chordNotes.clear();
  for (int i = 0; i < St().count; ++i) MarkDirty(i);
}

void CStaffPicture::GetChordRange(int row, int* lowest, int* highest) const {
  // With no notes, or no such row, the result is 127 and 0: a lowest above the highest tells the
  // caller the chord is empty.
  int lo = 127, hi = 0;
  if (ValidRow(row)) {
    for (const ChordNote& c : St().rows[row].chordNotes) {
      lo = std::min(lo, c.pitch);
      hi = std::max(hi, c.pitch);
    }
  }
  if (lowest) *lowest = lo;
  if (highest) *highest = hi;
}

int CStaffPicture::AccidentalOf(int pitch, int spelling) {
  // The second modulo brings negative pitches into 0 to 11: -1 gives 11. Black keys return the
  // spelling itself, so it must be 1 or 2 to name a sign; white keys return 3.
  switch (((pitch % 12) + 12) % 12) {
    case 1: case 3: case 6: case 8: case 10: return spelling;
    default: return 3;
  }
}

int CStaffPicture::RowCount() const { return St().count; }
int CStaffPicture::LineCount(int row) const { return ValidRow(row) ? St().rows[row].lineCount : 0; }
double CStaffPicture::Spacing(int row) const { return ValidRow(row) ? St().rows[row].s : 0; }
int CStaffPicture::RowWidth(int row) const { return ValidRow(row) ? St().rows[row].width : 0; }
int CStaffPicture::RowHeight(int row) const { return ValidRow(row) ? St().rows[row].height : 0; }

// `out` is written only on success and may be null when the caller just wants to know whether the
// pitch is in the row.
bool CStaffPicture::Position(int row, int pitch, int spelling, StaffPosition* out) const {
  if (!ValidRow(row)) return false;
  const Row& r = St().rows[row];
  if (pitch < r.low || pitch > r.high) return false;
  if (out) *out = (spelling == 2 ? r.sharpTable : r.flatTable)[pitch - r.low];
  return true;
}

int CStaffPicture::LineY(int row, int index) const {
  // Cut down to a whole pixel, not rounded: s = 10.9 puts index 0 at 10. The index is not checked
  // against the line count.
  return ValidRow(row) ? static_cast<int>(St().rows[row].s * (index + 1)) : 0;
}

bool CStaffPicture::IsDrawnLine(int row, int index) const {
  return ValidRow(row) && index >= 0 && index < St().rows[row].lineCount &&
         St().rows[row].lineFlags[index] == 1;
}

COffScreenControl* CStaffPicture::Control(int row) const {
  return ValidRow(row) ? St().rows[row].control : nullptr;
}

plat::Dc* CStaffPicture::Surface(int row) {
  if (!ValidRow(row)) return nullptr;
  EnsureDrawn(row);
  return St().rows[row].dc;
}

// Returns 2 for sharps and 1 for flats. Mode 0 has its own set of sharp tonics and other modes up
// to 3 share the second: tonic 2 gives 2 in mode 0 but 1 in mode 1. A tonic outside 0 to 11 or a
// mode above 3 falls back to flats.
int ChooseKeySpelling(int tonic, int mode) {
  if (tonic < 0 || tonic > 11 || mode > 3) return 1;
  if (mode == 0) return InSet(tonic, {2, 4, 6, 7, 9, 11}) ? 2 : 1;
  return InSet(tonic, {1, 3, 4, 6, 8, 9, 11}) ? 2 : 1;
}

// The sign of `accidentals` decides alone; tonic and mode count only when it is 0, so tonic 0 in
// mode 0 with no accidentals gives 1.
int ChooseSignatureSpelling(int accidentals, int tonic, int mode) {
  if (accidentals > 0) return 2;
  if (accidentals < 0) return 1;
  return ChooseKeySpelling(tonic, mode);
}

int ChooseSpellingByKeyName(const std::string& name, const std::string& mode) {
  static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F",
                                         "F#", "G", "G#", "A", "A#", "B"};
  // Both tables are indexed by semitones above C, in step with kNames. They differ from the sets
  // in ChooseKeySpelling, so the two functions cannot stand in for each other: "F#" with an empty
  // mode gives 1 here, while tonic 6 in mode 0 gives 2 there.
  static const int kMinor[12] = {1, 2, 1, 1, 2, 1, 2, 1, 1, 2, 1, 2};
  static const int kMajor[12] = {1, 1, 2, 1, 2, 1, 1, 2, 1, 2, 1, 2};
  const bool minor = !mode.empty() && mode[0] == 'm';
  for (int i = 0; i < 12; ++i) {
    if (name == kNames[i]) return minor ? kMinor[i] : kMajor[i];
  }
  return 2;
}
