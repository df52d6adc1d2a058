/*
 * Draws up to kCapacity string-instrument fretboards, each on its own off-screen surface, and
 * turns clicks on them into pitches. The boards live in one static state shared by the static
 * methods, so a newly constructed picture takes over the boards of the one before it. The
 * constructor sets up board 0 and AddFretboard appends the rest; marks, texts and colours are then
 * stored per board. DrawFretboard repaints a whole board from what is stored: lines first, then
 * marks, then texts. Setting marks redraws at once, while setting texts, their mode or their
 * colour shows only at the next DrawFretboard.
 */
#include "draw/strings_picture.h"

#include "draw/text_limits.h"
#include "song/chord_forms.h"
#include "util/gne.h"
#include "util/music_names.h"

#include <algorithm>
#include <array>
#include <vector>

// The pitch of each open string, string 0 being the lowest; each fret adds one. String 1 at fret 2
// in row 0 is 57 + 2 = 59. Clicks take their pitch from row 0 whatever tuning the texts were made
// with.
const GuitarTuning GuitarTuningTable[2] = {
    {"スタンダード・チューニング", {52, 57, 62, 67, 71, 76}},
    {"オープン・チューニング", {50, 57, 62, 66, 69, 74}},
};

namespace {

constexpr plat::ColorRef kWhite = 0xFFFFFF;
constexpr plat::ColorRef kNumberColour = 0x646464;
constexpr plat::ColorRef kNoFretColour = 0xB4B4B4;
constexpr plat::ColorRef kTitleColour = 0x006400;
constexpr int kTextHeight = 14;

// One board's geometry and contents. The steps are fractional pixels, rounded down only when
// drawing, so rounding errors don't add up across the board.
struct Board {
  COffScreenControl* control = nullptr;
  plat::Dc* dc = nullptr;
  plat::Bitmap* bitmap = nullptr;
  int width = 0;
  int height = 0;
  int firstFret = 0;
  int lastFret = 0;
  int strings = 0;
  double columnStep = 0;
  double rowStep = 0;
  FretCallback click;
  int clickable = 0;
  std::array<FretMark, CStringsMultiPicture::kMaxStrings> marks{};
  // One text per string and fret, string by string: entry string * Frets() + fret. With 5 frets,
  // entry 12 is string 2, fret 2.
  std::vector<std::string> labels;
  // 1 draws all the texts, 2 only the text at the marked fret of each string; other values draw
  // none.
  int labelMode = 0;
  plat::ColorRef labelColour = 0x006400;

  // Both ends count. AddFretboard keeps lastFret from falling below firstFret, so this is at least
  // 1 on a board in use and can be divided by.
  int Frets() const { return lastFret - firstFret + 1; }
};

struct BoardState {
  std::array<Board, CStringsMultiPicture::kCapacity> boards;
  int count = 0;
  // The picture the boards belong to, only compared with `this` and never dereferenced.
  const void* owner = nullptr;
};

BoardState& State() {
  static BoardState state;
  return state;
}

bool Valid(int board) { return board >= 0 && board < State().count; }

// Fills the second handler that SetUpSlot takes; the boards react to OnClick alone.
void Nothing(int, int, int) {}

void DrawLines(Board& b) {
  plat::Dc* dc = b.dc;
  const double c = b.columnStep, r = b.rowStep;
  // Wipes the whole surface, so this step has to come before the marks and texts, and a title
  // drawn earlier is lost.
  dc->FillSolidRect(Rect{0, 0, b.width, b.height}, kWhite);
  const plat::Pen oldPen = dc->SelectPen(plat::BlackPen());
  for (int s = 1; s <= b.strings; ++s) {
    dc->MoveTo(static_cast<int>(s * c), static_cast<int>(r));
    dc->LineTo(static_cast<int>(s * c), b.height);
  }
  for (int j = 1; j <= b.Frets(); ++j) {
    dc->MoveTo(static_cast<int>(c), static_cast<int>(j * r));
    dc->LineTo(static_cast<int>(b.width - c), static_cast<int>(j * r));
  }
  // The nut: the first fret line drawn doubled.
  dc->MoveTo(static_cast<int>(c), static_cast<int>(r - r / 5));
  dc->LineTo(static_cast<int>(b.width - c), static_cast<int>(r - r / 5));
  std::optional<plat::LogFont> oldFont;
  SelectShiftJisFont(dc, oldFont, kTextHeight);
  const plat::ColorRef oldText = dc->SetTextColor(kNumberColour);
  const plat::ColorRef oldBack = dc->SetBkColor(kWhite);
  // Opaque, so that a number blanks out the start of a fret line that runs under it.
  const int oldMode = dc->SetBkMode(plat::OPAQUE);
  for (int k = 0; k < b.Frets(); ++k) {
    const int left = static_cast<int>(c * 0.5);
    // Centres the 14-pixel box on the fret's line: with a row step of 20, number 2 has its line at
    // y = 60 and its box from 53 to 67.
    const int top = static_cast<int>((k + 1) * r - 7);
    dc->DrawText(std::to_string(k), Rect{left, top, left + 14, top + 14},
                 plat::DT_SINGLELINE | plat::DT_CENTER | plat::DT_VCENTER);
  }
  dc->SetBkMode(oldMode);
  dc->SetBkColor(oldBack);
  dc->SetTextColor(oldText);
  RestoreFont(dc, oldFont);
  dc->SelectPen(oldPen);
}

void DrawMarks(Board& b) {
  const double c = b.columnStep, r = b.rowStep, q = r / 5;
  for (int s = 0; s < b.strings; ++s) {
    const FretMark& m = b.marks[s];
    double top, bottom;
    plat::ColorRef colour;
    // A string without a fret gets its ellipse one fifth of a row higher than fret 0 would. With a
    // row step of 20 it spans y = 4 to 16, fret 0 spans 8 to 20 and fret 2 spans 48 to 60.
    if (m.fret == -1) {
      top = r - 4 * q;
      bottom = r - q;
      colour = kNoFretColour;
    } else {
      top = (m.fret + 1) * r - 3 * q;
      bottom = (m.fret + 1) * r;
      colour = m.colour;
    }
    const plat::Brush old = b.dc->SelectBrush(plat::SolidBrush(colour));
    b.dc->Ellipse(static_cast<int>((s + 1) * c - c / 5), static_cast<int>(top),
                  static_cast<int>((s + 1) * c + c / 5), static_cast<int>(bottom));
    b.dc->SelectBrush(old);
  }
}

void DrawLabels(Board& b) {
  if (b.labelMode != 1 && b.labelMode != 2) return;
  plat::Dc* dc = b.dc;
  std::optional<plat::LogFont> oldFont;
  SelectShiftJisFont(dc, oldFont, kTextHeight);
  const plat::ColorRef oldText = dc->SetTextColor(b.labelColour);
  // The texts lie over the marks, so their background must not cover the ellipses.
  const int oldMode = dc->SetBkMode(plat::TRANSPARENT);
  const int frets = b.Frets();
  for (size_t i = 0; i < b.labels.size(); ++i) {
    const int string = static_cast<int>(i) / frets, fret = static_cast<int>(i) % frets;
    // A string marked -1 matches no fret here, so in mode 2 it shows no text.
    if (b.labelMode == 2 && b.marks[string].fret != fret) continue;
    const int left = static_cast<int>((string + 1) * b.columnStep - 14);
    const int top = static_cast<int>((fret + 1) * b.rowStep - 14);
    dc->DrawText(b.labels[i], Rect{left, top, left + 28, top + 14},
                 plat::DT_SINGLELINE | plat::DT_CENTER | plat::DT_VCENTER);
  }
  dc->SetBkMode(oldMode);
  dc->SetTextColor(oldText);
  RestoreFont(dc, oldFont);
}

// The pitch-class name up to its "/": "C", "C#" ...
std::string NoteName(int pitch) {
  // The remainder of a negative number is negative in C++; adding 12 before the second remainder
  // keeps the index within 0 to 11, so -1 gives 11.
  return PitchClassNameTable[((pitch % 12) + 12) % 12].letter_sharp;
}

}  // namespace

CStringsMultiPicture::CStringsMultiPicture(COffScreenControl* control, const Rect& rect,
                                           int firstFret, int lastFret, FretCallback click,
                                           int strings, int clickable) {
  BoardState& st = State();
  // The surfaces of the earlier owner's boards go first, since their slots are about to be filled
  // again.
  for (int i = 0; i < st.count; ++i) DeleteSurface(st.boards[i].bitmap, st.boards[i].dc);
  st.owner = this;
  st.count = 0;
  Board& b = st.boards[0];
  // Board 0 gets its surface here and the later ones in AddFretboard, which skips this step for
  // the first board. It must come before AddFretboard, which derives the steps from the width and
  // height set here.
  SetUpSlot(control, rect, &CStringsMultiPicture::OnClick, &Nothing, b.width, b.height, b.bitmap,
            b.dc);
  SetPaint(&CStringsMultiPicture::DrawAll);
  AddFretboard(control, rect, firstFret, lastFret, std::move(click), strings, clickable);
}

CStringsMultiPicture::~CStringsMultiPicture() {
  BoardState& st = State();
  // A later picture may have taken over the boards already; they are then its own and must stay.
  if (st.owner != this) return;
  st.owner = nullptr;
  for (int i = 0; i < st.count; ++i) {
    DeleteSurface(st.boards[i].bitmap, st.boards[i].dc);
    st.boards[i] = Board();
  }
  st.count = 0;
}

bool CStringsMultiPicture::AddFretboard(COffScreenControl* control, const Rect& rect,
                                        int firstFret, int lastFret, FretCallback click,
                                        int strings, int clickable) {
  BoardState& st = State();
  if (st.count >= kCapacity) {
    ErrorMsg(1);
    return false;
  }
  const int n = st.count;
  Board& b = st.boards[n];
  if (n > 0) {
    SetUpSlot(control, rect, &CStringsMultiPicture::OnClick, &Nothing, b.width, b.height,
              b.bitmap, b.dc);
  }
  b.control = control;
  b.firstFret = firstFret;
  // At least one fret, even when the range is given backwards.
  b.lastFret = std::max(lastFret, firstFret);
  b.strings = std::clamp(strings, 0, kMaxStrings);
  b.click = std::move(click);
  b.clickable = clickable;
  // A slot may still hold the settings of an earlier picture's board, so these go back to their
  // defaults.
  b.labelMode = 0;
  b.labelColour = 0x006400;
  // One step more than there are strings leaves a margin on both sides: width 140 with 6 strings
  // gives 20, with strings at x = 20 to 120. The rows likewise get one step above the first fret
  // line.
  b.columnStep = static_cast<double>(b.width) / (b.strings + 1);
  b.rowStep = static_cast<double>(b.height) / (b.lastFret - b.firstFret + 2);
  b.labels.assign(static_cast<size_t>(b.Frets()) * static_cast<size_t>(b.strings), std::string());
  // The count has to go up before ClearMarks, which ignores a board that isn't counted yet.
  st.count = n + 1;
  ClearMarks(n);
  return true;
}

void CStringsMultiPicture::ClearMarks(int board) {
  if (!Valid(board)) return;
  for (FretMark& m : State().boards[board].marks) m = FretMark{};
  DrawFretboard(board);
}

// Reads kMaxStrings entries even for a board with fewer strings, so the caller's array must hold
// that many.
void CStringsMultiPicture::SetMarks(const FretMark marks[6], int board) {
  if (!Valid(board) || !marks) return;
  std::copy(marks, marks + kMaxStrings, State().boards[board].marks.begin());
  DrawFretboard(board);
}

// `labels` must hold a text for each string and fret of the board, in the order of Board::labels.
// Texts are cut to kLabelBytes, and nothing is redrawn.
void CStringsMultiPicture::SetLabels(const std::string* labels, int board) {
  if (!Valid(board) || !labels) return;
  Board& b = State().boards[board];
  for (size_t i = 0; i < b.labels.size(); ++i) {
    b.labels[i] = labels[i].substr(0, Cp932FitLength(labels[i], kLabelBytes));
  }
}

void CStringsMultiPicture::SetLabelMode(int mode, int board) {
  if (Valid(board)) State().boards[board].labelMode = mode;
}

void CStringsMultiPicture::SetLabelColor(plat::ColorRef colour, int board) {
  if (Valid(board)) State().boards[board].labelColour = colour;
}

int CStringsMultiPicture::GuitarPitch(int string, int fret, int tuningRow) {
  if (tuningRow < 0 || tuningRow > 1 || string < 0 || string >= kMaxStrings) return -1;
  return GuitarTuningTable[tuningRow].strings[string] + fret;
}

int CStringsMultiPicture::FourStringPitch(int string, int fret, int tuningRow) {
  if (tuningRow < 0 || tuningRow >= kFourStringTuningCount || string < 0 || string >= 4) {
    return -1;
  }
  return FourStringTuningTable[tuningRow].strings[string] + fret;
}

void CStringsMultiPicture::SetGuitarNoteNames(int board, int mode, int tuningRow) {
  if (!Valid(board)) return;
  SetLabelMode(mode, board);
  const int frets = State().boards[board].Frets();
  // Names are made for all kMaxStrings strings. As the order is string by string, a board with
  // fewer strings just uses the front part.
  std::vector<std::string> names(static_cast<size_t>(frets * kMaxStrings));
  for (size_t i = 0; i < names.size(); ++i) {
    names[i] = NoteName(GuitarPitch(static_cast<int>(i) / frets, static_cast<int>(i) % frets,
                                    tuningRow));
  }
  if (State().boards[board].labels.size() <= names.size()) SetLabels(names.data(), board);
}

void CStringsMultiPicture::SetFourStringNoteNames(int board, int mode, int tuningRow) {
  if (!Valid(board)) return;
  SetLabelMode(mode, board);
  const int frets = State().boards[board].Frets();
  std::vector<std::string> names(static_cast<size_t>(frets * 4));
  for (size_t i = 0; i < names.size(); ++i) {
    names[i] = NoteName(FourStringPitch(static_cast<int>(i) / frets, static_cast<int>(i) % frets,
                                        tuningRow));
  }
  // A board of more than four strings keeps empty texts on the others.
  std::vector<std::string> all(State().boards[board].labels.size());
  // Copying into a list of the board's own size also serves a board of fewer than four strings,
  // where the surplus names are dropped.
  std::copy_n(names.begin(), std::min(names.size(), all.size()), all.begin());
  SetLabels(all.data(), board);
}

void CStringsMultiPicture::DrawFretboard(int board) {
  if (!Valid(board)) return;
  Board& b = State().boards[board];
  if (!b.dc || !b.dc->HasSurface()) return;
  DrawLines(b);
  DrawMarks(b);
  DrawLabels(b);
}

void CStringsMultiPicture::DrawAll() {
  for (int i = 0; i < State().count; ++i) DrawFretboard(i);
}

void CStringsMultiPicture::BlitAll() {
  for (int i = 0; i < State().count; ++i) Blit(State().boards[i].dc, State().boards[i].control);
}

// Writes straight onto the surface without storing the text, so it must be called again after each
// redraw, including the one SetMarks makes.
void CStringsMultiPicture::DrawTitle(const std::string& text, int board) {
  if (!Valid(board)) return;
  plat::Dc* dc = State().boards[board].dc;
  const plat::ColorRef old = dc->SetTextColor(kTitleColour);
  dc->DrawText(text, Rect{2, 2, 114, 16}, plat::DT_SINGLELINE | plat::DT_VCENTER | plat::DT_LEFT);
  dc->SetTextColor(old);
}

void CStringsMultiPicture::ShowAll(bool show) {
  for (int i = 0; i < State().count; ++i) {
    if (State().boards[i].control) State().boards[i].control->setVisible(show);
  }
}

// Tells the board's callback the pitch clicked, -1 for a click off the strings or frets, or 0 for
// any click on a board that isn't clickable. `id` is used as the board's index.
void CStringsMultiPicture::OnClick(int x, int y, int id) {
  if (id == -1) {
    ErrorMsg(0);
    return;
  }
  if (!Valid(id)) return;
  Board& b = State().boards[id];
  if (!b.click) return;
  if (!b.clickable) {
    b.click(0);
    return;
  }
  const double c = b.columnStep, r = b.rowStep;
  int string = -1;
  for (int s = 0; s < b.strings; ++s) {
    // A string takes half a step on each side, with the right end left out so that neighbours
    // don't overlap: with a step of 20, string 0 takes x = 10 to 29.
    if ((s + 1) * c - c / 2 <= x && x < (s + 1) * c + c / 2) {
      string = s;
      break;
    }
  }
  // Only the board's own frets count: below its last fret nothing is played.
  int fret = -1;
  for (int f = 0; f < b.Frets(); ++f) {
    // The bands sit 6 pixels lower than the rows, so a click slightly below a fret line still
    // counts for that fret: with a row step of 20, fret 2 takes y = 46 to 65.
    if (f * r + 6 <= y && y < (f + 1) * r + 6) {
      fret = f;
      break;
    }
  }
  if (string < 0 || fret < 0) {
    b.click(-1);
    return;
  }
  // String 5 at fret 3 gives 76 + 3 = 79.
  const int note = GuitarTuningTable[0].strings[string] + fret;
  FretMark marks[kMaxStrings];
  marks[string] = FretMark{fret, kClickedColour};
  // Replaces the marks of all strings, leaving only the clicked one set, and redraws before the
  // callback runs.
  SetMarks(marks, id);
  // The callback may end the board's owner: it is called last, from a copy.
  FretCallback click = b.click;
  click(note);
}

void CStringsMultiPicture::ErrorMsg(int) { GneMessageBox("CStringsMultiPicture::ErrorMsg"); }

int CStringsMultiPicture::Count() { return State().count; }

plat::Dc* CStringsMultiPicture::Surface(int board) {
  return Valid(board) ? State().boards[board].dc : nullptr;
}

FretMark CStringsMultiPicture::Mark(int board, int string) {
  if (!Valid(board) || string < 0 || string >= kMaxStrings) return FretMark{};
  return State().boards[board].marks[string];
}

std::string CStringsMultiPicture::Label(int board, int string, int fret) {
  if (!Valid(board)) return std::string();
  const Board& b = State().boards[board];
  const int i = string * b.Frets() + fret;
  return i >= 0 && i < static_cast<int>(b.labels.size()) ? b.labels[static_cast<size_t>(i)]
                                                         : std::string();
}

void CStringsMultiPicture::ResetState() {
  // Goes over all slots, not just the counted ones, so that a surface left in an uncounted slot is
  // released too.
  for (Board& b : State().boards) {
    if (b.dc || b.bitmap) DeleteSurface(b.bitmap, b.dc);
  }
  // This clears the owner as well, so a picture still alive finds it isn't the owner when
  // destroyed and leaves the boards alone.
  State() = BoardState();
}
