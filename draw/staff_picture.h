// The score pictures. Each instance ("row") is one bar cell of the score page drawn as a grand
// staff (treble and bass staff with ledger-line positions) over a range of MIDI pitches.
//
// CStaffPicture    the rows' geometry (staff-line positions, spacing, the head rectangle of
//                  every pitch for sharp and flat spelling), staff, clef, edge and ledger lines,
//                  and stacked chord notes at the centre of a row.
// CLongStaffPicture  notes and rests placed by start tick (heads, stems, flags, beams, dots,
//                  ties, accidentals against the key signature, ledger lines), key and time
//                  signatures, triplet brackets, labels, highlight boxes, bar lines, octave
//                  marks ("8va", "15ma" ... with their dashed lines and hooks) and heads' own
//                  octave signs ("(8vb)" ...).
// CRhythmStaffPicture  a queue of pending events per row: eighth pairs become beamed pairs,
//                  five-eighth notes tied pairs; drum keys map to staff positions; free
//                  sixteenths fill with rests.
//
// One object serves the whole page; its rows are kept per class (one owner at a time). Changes
// mark a row for redrawing; the row is drawn when it is copied to the screen (Blit, BlitAll),
// when its surface is asked for, or at once by DrawRow / DrawAll.
#pragma once

#include "draw/octave_plan.h"
#include "draw/offscreen_picture.h"
#include "draw/staff_layout.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct GlyphMask;

struct StaffPosition {
  int pitch = 0;
  int accidental = 3;  // 2 sharp, 1 flat, 3 none
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct ChordNote {
  int pitch = 0;
  plat::ColorRef colour = 0;
};

// Note types of a score row.
enum StaffNoteType : int {
  kNoteSixteenth = 0,
  kNoteSixteenthPairFirst = 1,
  kNoteSixteenthPairSecond = 2,
  kNoteEighth = 3,
  kNoteEighthPairFirst = 4,
  kNoteEighthPairSecond = 5,
  kNoteDottedEighth = 6,
  kNoteQuarter = 9,
  kNoteDottedQuarter = 10,
  kNoteHalf = 11,
  kNoteHalfAndEighth = 12,
  kNoteDottedHalf = 13,
  kNoteDoubleDottedHalf = 14,
  kNoteWhole = 15,
  kNoteContinuation = 16,
  kNoteDrumCross = 18,
  kNoteDrumFilled = 19,
  kNoteDottedEighthBeamed = 20,
  kNoteSixteenthAfterDotted = 21,
  kNoteSevenAndHalf = 22,
  kNoteFiveAndHalf = 23,
  kNoteSixAndHalf = 24,
  kNoteFourAndHalf = 25,
  kNoteThreeAndHalf = 26,
  kNoteTwoAndHalf = 27,
};

constexpr int kStaffRest = -1;
constexpr int kStaffCross = -4;

struct StaffNote {
  int pitch = 0;  // MIDI note; -1 rest; -4 a cross mark
  int start = 0;  // tick within the row
  plat::ColorRef colour = 0;  // 0 = darken
  int type = kNoteQuarter;
  int tie = 0;
};

// An octave mark a row drew: its text ("8va", "15ma", "15mb" ...) and the box of its ink;
// `covered` counts the pixels of notes, glyphs and other marks it stands over where the row
// had no place clear of them (0: none). A band's mark (`note` -1) speaks for the heads of its
// staff from its text's left to its hook: `line` is its dashed line (a pixel high at the line's
// y, from its first dash to the hook's x) and `hook` its hook (a pixel wide at the hook's x,
// from the line towards the staff). A mark whose heads go on into the next row has no hook
// (empty, at the line's end): its line runs on to a pixel before the bar line at the row's end,
// and it speaks for the heads of its staff up to there. A head's own sign ("(8vb)" ...) speaks
// for one note (`note`, its index in the row's notes) alone, and has no line (both empty).
struct StaffOctaveMark {
  std::string text;
  Rect box;
  int covered = 0;
  plat::LogFont font;  // the size it was drawn in
  plat::Point at;      // the top left corner of the rectangle its text was drawn in
  int note = -1;
  Rect line;
  Rect hook;
  // A head's own sign set over stems or beams where no clear place is near its head, or a mark
  // whose text finds no place but over stems, flags or beams: the paper shows through round its
  // letters (a pixel past its box), as an engraver breaks what a text would cross.
  bool clearing = false;
  // Where stems or beams cross its line (from left, to right past them): the line runs solid a
  // dash's length either side of each, so that it reads as going on across the stroke.
  std::vector<std::pair<int, int>> crossings;
};

// A label a row drew: its text, its home (the rectangle it was given, 20 pixels a byte wide and
// 20 high) and the box of its ink; `covered` as for a mark. A label that would cover a note
// wherever it stood is left out (not drawn).
struct StaffPlacedLabel {
  std::string text;
  Rect home;
  Rect box;
  int covered = 0;
  plat::LogFont font;  // the size it was drawn in
  plat::Point at;      // the top left corner of the rectangle its text was drawn in
  bool shown = true;
};

struct TripletBracket {
  int start = 0;
  int end = 0;
  int third = 0;
};

using StaffClickCallback = std::function<void(int row, int x, int y)>;
// Installed on the controls unchanged: it receives the control's (x, y, id).
using StaffDoubleClickCallback = std::function<void(int x, int y, int row)>;

class CStaffPicture : public COffScreenPicture {
 public:
  static constexpr int kCapacity = 65;

  CStaffPicture(COffScreenControl* control, const Rect& rect, int low, int high,
                StaffClickCallback click, StaffDoubleClickCallback doubleClick);
  ~CStaffPicture() override;

  // Adds a row over the pitches low..high (clamped to 0..127; a range given upside down is
  // reported and made a single pitch). A full picture is reported and nothing is added (false).
  // The owner sets the control's id to the row index.
  bool AddRow(COffScreenControl* control, const Rect& rect, int low, int high);

  // Draws the row into its surface now.
  virtual void DrawRow(int row);
  void DrawAll();
  // Copies rows to their controls (rows waiting for a redraw are drawn first).
  void Blit(int row);
  void BlitAll();
  void BlitRange(int first, int last);

  void SetSpelling(int row, int value);
  void ToggleSpelling(int row);
  int Spelling(int row) const;
  void ShowBarLines(int row, int flag);
  void ShowClef(int row, int flag);
  void SetPercussionClef(int row, int flag);

  void AddChordNote(int row, int pitch, plat::ColorRef colour);
  void ClearChordNotes(int row);
  void GetChordRange(int row, int* lowest, int* highest) const;

  static int AccidentalOf(int pitch, int spelling);
  // (`from`: where the line at a y may start at the furthest left, INT_MIN where it may start
  // anywhere.)
  void DrawLedgerLines(int low, int high, int x, int row,
                       const std::function<int(int)>& from = nullptr);

  // Geometry readers.
  int RowCount() const;
  int LineCount(int row) const;
  double Spacing(int row) const;
  int RowWidth(int row) const;
  int RowHeight(int row) const;
  // The record of a pitch in the row's sharp (spelling 2) or flat table; false when absent.
  bool Position(int row, int pitch, int spelling, StaffPosition* out) const;
  // y of line position i (0 = highest).
  int LineY(int row, int index) const;
  bool IsDrawnLine(int row, int index) const;
  COffScreenControl* Control(int row) const;
  // The row's surface, drawn up to date.
  plat::Dc* Surface(int row);

  void OnPress(int x, int y, int id);
  void OnRelease(int x, int y, int id);

  // Clears the rows kept for the class (tests).
  static void ResetState();

 protected:
  CStaffPicture() = default;
  void Construct(COffScreenControl* control, const Rect& rect, int low, int high,
                 StaffClickCallback click, StaffDoubleClickCallback doubleClick);
  bool ValidRow(int row) const;
  void MarkDirty(int row);
  void EnsureDrawn(int row);
  void EraseRow(int row);
  void DrawStaffLines(int row);
  void DrawClefs(int row);
  void EraseClefArea(int row);
  void DrawChordNotes(int row);
  void DrawEdgeLines(int row);
  // A line in the current pen up to, not including, the end point, and a pixel; while the
  // row's ink is recorded (see staff_state.h) they go into the ink map instead.
  void StrokeLine(int row, int x0, int y0, int x1, int y1);
  void PutPixel(int row, int x, int y, plat::ColorRef colour);
  // The table in use for the row's spelling.
  const std::vector<StaffPosition>& Table(int row) const;
  const StaffPosition* Find(int row, int pitch) const;
  static void PaintAll();
};

int ChooseKeySpelling(int tonic, int mode);
int ChooseSpellingByKeyName(const std::string& name, const std::string& mode);
// The spelling of a key's rows: its signature's own accidentals (2 sharps for a sharp
// signature, 1 flats for a flat one); a key without a signature spells by its tonic and mode
// (ChooseKeySpelling).
int ChooseSignatureSpelling(int accidentals, int tonic, int mode);

class CLongStaffPicture : public CStaffPicture {
 public:
  static constexpr int kMaxNotes = 64;
  static constexpr int kMaxBrackets = 16;
  // A chord name per beat and a lyric per eighth: the most the printed score puts on a bar.
  static constexpr int kMaxLabels = 12;
  static constexpr int kLabelText = 16;
  static constexpr int kMaxHighlights = 8;
  static constexpr plat::ColorRef kLabelColour = 0x286450;

  CLongStaffPicture(COffScreenControl* control, const Rect& rect, int low, int high,
                    StaffClickCallback click, int ticksPerRow,
                    StaffDoubleClickCallback doubleClick);
  ~CLongStaffPicture() override;

  bool AddRow(COffScreenControl* control, const Rect& rect, int low, int high, int ticksPerRow);
  // Appends a note (marking the row for redrawing). A row out of range or a full row shows
  // "CLongStaffPicture::error" and adds nothing (false).
  bool AddNote(int row, int pitch, int start, plat::ColorRef colour, int type, int tie);
  bool AddTripletBracket(int row, int start, int end, int third);
  void ClearRow(int row);
  void ClearAllRows();
  int HasNoteAt(int row, int start, int pitch);
  bool AddHighlight(int row, int left, int right, plat::ColorRef colour);
  bool AddHighlightByTicks(int row, int startTick, int endTick, plat::ColorRef colour);
  void ClearHighlights(int row);
  int HighlightCount(int row) const;
  // Copies the text cut to 15 bytes; a label past the most a row holds is reported and not
  // added. `reach`: how far right of x the text may move to clear the notes, the distance to
  // the next place of its kind (the next beat for a chord name); 0: anywhere in its box.
  bool AddLabel(int row, const std::string& text, int x, int y, int reach = 0);
  void ClearLabels(int row);
  void SetKeySignature(int row, int keyByte);
  void ShowKeySignature(int row, int flag);
  void SetTimeSignature(int row, int numerator);
  void SetClefVisible(int row, int flag);
  void SetRightBarLine(int row, int flag);
  void SetMoveCallback(int row, COffScreenControl::PointCallback callback);
  void SetRightClickCallback(int row, COffScreenControl::PointCallback callback);

  void DrawRow(int row) override;
  void SmoothRow(int row, plat::ColorRef colour);
  void GetNoteRange(int row, int* lowest, int* highest) const;
  int PositionTop(int row, int pitch) const;
  // The octave marks and the labels of the row as drawn (the row is drawn first when it waits
  // for it).
  const std::vector<StaffOctaveMark>& OctaveMarks(int row);
  const std::vector<StaffPlacedLabel>& PlacedLabels(int row);
  // The signs of their own that heads no mark of their staff can say carry (see octave_plan.h).
  const std::vector<StaffOctaveMark>& HeadSigns(int row);
  // The note (its index in Notes) whose head, as drawn, holds the point; -1 when no head does.
  int NoteAtPoint(int row, int x, int y);
  // The box of the head the row draws for note `note`; false when it draws none.
  bool HeadBox(int row, int note, Rect* box);
  // The boxes of the ink of that head's dots and of its tie (empty: none); false when the row
  // draws no head for the note.
  bool NoteMarks(int row, int note, Rect* dots, Rect* tie);
  // The ink the row's drawing makes besides its highlights, labels and marks, per kind, as the
  // marks and labels are placed by: recorded by the drawing steps instead of painted.
  staff_layout::InkMap RecordInk(int row);

  const std::vector<StaffNote>& Notes(int row) const;
  const std::vector<TripletBracket>& Brackets(int row) const;
  int TicksPerRow(int row) const;
  int NoteStartX(int row) const;
  // The x where tick 0 lies when the row is drawn: the note start x, or further right when
  // the key or time signature the row shows reaches it.
  int NoteOriginX(int row) const;

  static void error();

 protected:
  CLongStaffPicture() = default;
  void ConstructLong(COffScreenControl* control, const Rect& rect, int low, int high,
                     StaffClickCallback click, int ticksPerRow,
                     StaffDoubleClickCallback doubleClick);
  // Colour 0 darkens the pixel by `step` (64 by default: cells that fall on one pixel darken it
  // step by step); any other colour is set as it is.
  void ShadePixel(int row, int x, int y, plat::ColorRef colour, int step = 64);
  // Paints a mask scaled by k: cell (c, r) covers the pixels from trunc(c k + x0) + dx up to
  // the next cell's first pixel (at least one), likewise down from trunc(r k + y0) + dy; mirror
  // and flip turn the mask left to right and upside down. With shade, colour 0 darkens
  // (ShadePixel), so that cells sharing a pixel blend; a cell of a pixel or more is solid.
  void PaintMask(int row, int glyph, double x0, double y0, double k, plat::ColorRef colour,
                 bool shade, bool mirror = false, bool flip = false, int dx = 0, int dy = 0);
  // The cells PaintMask would paint, recorded in the row's ink map instead.
  void RecordMask(const GlyphMask& m, double x0, double y0, double k, bool mirror, bool flip,
                  int dx, int dy);
  void DrawAccidentalGlyph(int row, int glyph, int x0, int y0, plat::ColorRef colour);
  // A text on one line in the rectangle in the surface's font (recorded as its ink while the
  // row's ink is; see StrokeLine).
  void PutText(int row, const std::string& text, const Rect& rect, unsigned format);
  // Notes in order; each step below draws one part of a note.
  struct NoteRun;
  void DrawNotes(int row);
  NoteRun BeginNotes(int row);
  // Moves the pitches by whole octaves into the row's range where the notes leave it, as the
  // row's octave plan (octave_plan.h) draws them, and hands back that plan.
  octave_plan::Plan ShiftOctaveIntoRange(int row, std::vector<StaffNote>& notes);
  // The row's notes moved into its range and written (see SpellNotes).
  NoteRun WrittenNotes(int row);
  // Where the row has room, its columns keep room for each octave mark between the heads of its
  // staff: after its last head for its hook with a pixel clear each side; and for a mark of one
  // chord, between the last head of its staff before it and the first one after it, for its
  // text in the marks' smallest size, its line's first dash and its hook.
  void MarkRooms(NoteRun& run) const;
  // An octave mark the row needs: its band, text, the shift it says (semitones), the tick (the
  // place of its chord among the row's, from 0) of the first heads of its band it speaks for and
  // of the last ones.
  struct PlannedMark {
    staff_layout::Band band;
    std::string text;
    int shift = 0;
    int tick = 0;
    int last = 0;
    bool open = false;  // its heads go on into the next row: no hook (see staff_layout.h)
  };
  // The marks of the row, by tick (see staff_layout.h for how they are read).
  std::vector<PlannedMark> PlanMarks(int row, const NoteRun& run);
  // Where the row's octave marks and labels go (kept for the painting that follows): the row's
  // drawing steps run once recording their ink instead of painting it, and the layout
  // (staff_layout.h) places the marks and labels by that ink. Nothing to place: nothing done.
  void LayOutMarksAndLabels(int row);
  // One octave plan's marks and labels, placed, and what its marks cover (0: nothing).
  struct Layout {
    std::vector<StaffOctaveMark> marks;
    std::vector<StaffPlacedLabel> labels;
    std::vector<StaffOctaveMark> signs;  // the heads' own signs
    int covered = 0;
    int hidden = 0;  // of that, notes' ink and labels' homes
    // The marks that cover: the place of their first chord, their band.
    std::vector<std::pair<int, octave_plan::Band>> crowded;
    // The marks whose end breaks the rules: the place of their last chord, their band.
    std::vector<std::pair<int, octave_plan::Band>> crowdedEnds;
    // The heads' own signs that cover: the place of their chord, the pitch their head is drawn at.
    std::vector<std::pair<int, int>> crowdedSigns;
    // What each of those covers, list by list.
    std::vector<int> crowdedCover, crowdedEndCover, crowdedSignCover;
    int clearing = 0;  // the signs that clear the stems and beams round them
    // The heads' own signs left out (see SignLeftOut): the place of their chord, the pitch their
    // head is drawn at.
    std::vector<std::pair<int, int>> leftOut;
    // The plan draws a head where its glyph reaches the row's top or foot.
    bool leaves = false;
    // The row had no room for every head's sign clear of the stems and flags before it.
    bool signsCrowded = false;
    // What was laid out, its labels in their homes (placed further from them once the row's
    // layout is chosen: they do not weigh in the choice).
    staff_layout::Scene scene;
    staff_layout::Placement placement;
  };
  // The layout's labels as placed (see Layout).
  void TakeLabels(int row, Layout* layout) const;
  // The row's marks, the heads' own signs and its labels laid out for the run.
  Layout LayOut(int row, const NoteRun& run, staff_layout::LabelMemory* memory = nullptr);
  // The steps that draw the row's ink besides its highlights, labels and marks.
  void DrawInk(int row);
  void DrawOctaveMarks(int row);
  void DrawLabels(int row);
  // Whether the stem of the run's note i points down: by the note's pitch (a beamed pair's by
  // the middle of its two), unless its heads stand under an octave mark: then away from the
  // mark's band.
  bool StemPointsDown(const NoteRun& run, int i) const;
  // Whether note i's stem (with its pair's, beam and all, where `partner` is not -1) runs off the
  // row's top or foot pointing `down` or up, drawn as short as it may be.
  bool StemRunsOff(const NoteRun& run, int i, int partner, bool down) const;
  int KeySignatureRight(int row) const;
  // The left of the key signature's sign i.
  int KeySignatureX(int row, int i) const;
  int TimeSignatureLeft(int row) const;
  int NoteOrigin(int row) const;
  // Keeps the box a glyph of the row's notes covers, for the brackets to keep clear of.
  void NoteGlyphBox(double left, double top, double right, double bottom);
  void DrawOneNote(NoteRun& run, int i);
  // The own signs of the run's heads that carry one, placed on the row's ink `ink` (which takes
  // them in), and their drawing.
  std::vector<StaffOctaveMark> PlaceOwnSigns(int row, const NoteRun& run, staff_layout::InkMap* ink);
  void DrawOwnSigns(int row);
  // The paper, or the highlight under it, a pixel round a text's box that clears what it crosses.
  void ClearRound(int row, const Rect& box);
  // A rest at x, moved up or down by whole spaces where it would meet the ink of the notes
  // and rests drawn before it (heads, signs, stems, flags, beams, dots, ties).
  void DrawRest(NoteRun& run, const StaffNote& n, int x);
  // Writes every note of the run: where its head stands and the sign before it (`courtesy`:
  // also the signs a reader does not need, shown as a courtesy).
  void SpellNotes(NoteRun& run, bool courtesy = true) const;
  // The room in pixels that the signs of the run's chord at the row's first tick need beyond
  // their first column (-1: the chord has no sign), its tick, and whether a head of it with a
  // sign has its stem down (which pushes the signs further left).
  int FirstSignRoom(const NoteRun& run, int* tick, bool* stemDown) const;
  // The note's head record as written; false when the note is not drawn.
  bool SpellNote(const NoteRun& run, int i, StaffPosition* p) const;
  // Where each chord's heads stand and which of its notes draws its stem (chord_columns.h);
  // false where the row has no room for every sign clear of the ink before it.
  bool ChordDisplacements(NoteRun& run) const;
  // The note's sign, left of the chord's heads whose left is x.
  // Returns the box of its ink (empty: none).
  Rect DrawNoteAccidental(const NoteRun& run, int i, int x, int top);
  void DrawHead(int row, const StaffNote& n, int x, int top);
  // Returns the box of its ink (the stem and its flags). (`far`: the top of its chord's farthest
  // head; `beamed`: whether a beam joins it to its partner's, both drawn `shorter` pixels short.)
  Rect DrawStem(int row, const StaffNote& n, double x, int top, int far, bool down, bool beamed,
                int shorter);
  // The beams back to the partner's stem, `shorter` pixels nearer the heads.
  void DrawBeams(int row, int type, int x, int top, bool down, int shorter);
  // The note's dots, the first at x.
  void DrawDots(int row, const StaffNote& n, int x, int top);
  void DrawBarLines(int row);
  // The top of a white key's head on the row, also for a key beyond the row's range.
  int PlaceTop(int row, int white) const;
  void DrawKeySignatureGlyphs(int row);
  void DrawTimeSignature(int row);
  void DrawTripletBrackets(int row);
};

class CRhythmStaffPicture : public CLongStaffPicture {
 public:
  static constexpr int kMaxQueue = 64;

  CRhythmStaffPicture(COffScreenControl* control, const Rect& rect, int low, int high,
                      StaffClickCallback click, int ticksPerRow, int ticksPerQuarter,
                      StaffDoubleClickCallback doubleClick);
  ~CRhythmStaffPicture() override;

  // Queue operations; a full queue or a row out of range is reported and nothing is queued.
  bool QueueEvent(int row, int pitch, int start, plat::ColorRef colour, int type, int tie);
  bool QueueNote(int row, int pitch, int start, plat::ColorRef colour, int type, int tie);
  bool QueueDrumEvent(int row, int key, int start, plat::ColorRef colour);
  void FlushRow(int row);
  void FlushAll();
  void FillRests(int row, int beats);
  int QueueCount(int row) const;
  int TicksPerQuarter() const;
};
