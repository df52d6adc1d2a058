// The rows of the score pictures, kept per class as the picture pattern wants (internal to the
// score picture files).
#pragma once

#include "draw/staff_picture.h"

#include <array>
#include <string>
#include <vector>

namespace staff_detail {

struct Label {
  char text[CLongStaffPicture::kLabelText] = {};
  int x = 0;
  int y = 0;
  int reach = 0;
};

// A head a row draws: the note (its index in the row's notes) it stands for, its box and the
// boxes of its dots and its tie (empty: none).
struct DrawnHead {
  int note = 0;
  Rect box;
  Rect dots;
  Rect tie;
  Rect sign;  // of its own sign (empty: none)
};

struct Highlight {
  Rect rect;
  plat::ColorRef colour = 0;
};

struct Row {
  // Base entries.
  COffScreenControl* control = nullptr;
  plat::Dc* dc = nullptr;
  plat::Bitmap* bitmap = nullptr;
  int width = 0;
  int height = 0;
  int low = 0;
  int high = 0;
  int lineCount = 0;
  std::vector<int> lineFlags;
  double s = 1.0;
  std::vector<StaffPosition> sharpTable;
  std::vector<StaffPosition> flatTable;
  int spelling = 2;
  int clef = 0;
  int edge = 0;
  int percussion = 0;
  std::vector<ChordNote> chordNotes;
  bool dirty = true;
  // Long staff.
  std::vector<StaffNote> notes;
  int ticksPerRow = 960;
  int noteStartX = 0;
  std::vector<TripletBracket> brackets;
  std::vector<Label> labels;
  std::vector<Highlight> highlights;
  int keyByte = 0;
  int keyShown = 0;
  int timeNumerator = 0;
  int rightBarLine = 1;
  // The octave marks and labels the row drew last, where and in what size it drew them.
  std::vector<StaffOctaveMark> octaveMarks;
  std::vector<StaffPlacedLabel> placedLabels;
  // The heads the row drew last, and the signs of their own some of them carry.
  std::vector<DrawnHead> drawnHeads;
  std::vector<StaffOctaveMark> headSigns;
  // The room in pixels the columns of signs of the chord at the row's first tick need beyond
  // the first column (-1: that chord has no sign).
  int signRoom = -1;
  int signTick = 0;  // the tick of that chord
  bool signStemDown = false;  // a head of it with a sign has its stem down
  // The new marks (the place of their chord, their band) the row's octave plan avoids, as they
  // found no clear place in an earlier plan (see LayOutMarksAndLabels).
  std::vector<std::pair<int, octave_plan::Band>> octaveRefused;
  // The marks ending at a chord (the place of their last chord, their band) whose hook found no
  // room there likewise.
  std::vector<std::pair<int, octave_plan::Band>> octaveEndRefused;
  // The heads' own signs (the place of their chord, the pitch their head was drawn at) likewise.
  std::vector<std::pair<int, int>> signRefused;
  // Whether a head that would reach the row's top or foot, where no mark can move it, takes a
  // sign of its own and stands on the row (else it stays there; see LayOutMarksAndLabels).
  bool edgeSigns = false;
  // With it, whether a sign refused at an octave stays there rather than say two octaves more
  // (see LayOutMarksAndLabels).
  bool nearSigns = false;
  // The notes last laid out had no room for every sign clear of the stems and flags before it
  // (see chord_columns::Columns::signsCrowded).
  bool signsCrowded = false;
  // Rhythm staff.
  std::vector<StaffNote> queue;
};

// Further than any glyph reaches: no limit on the lines of pixels a glyph is painted on.
constexpr int kNoGlyphLimit = 1 << 20;

struct State {
  std::array<Row, CStaffPicture::kCapacity> rows;
  int count = 0;
  StaffClickCallback click;
  StaffDoubleClickCallback doubleClick;
  CStaffPicture* owner = nullptr;
  int ticksPerQuarter = 240;
  // Beam memory: the stem end of the last note drawn.
  int beamX = 0;
  int beamTop = 0;
  // The boxes of the glyphs the row being drawn holds (triplet brackets keep clear of them).
  std::vector<Rect> glyphBoxes;
  // The heads of the row being drawn.
  std::vector<DrawnHead> heads;
  // While the row's ink is recorded (see staff_layout.h), the map it goes into, and the kind of
  // ink the drawing step under way makes; null: the row paints.
  staff_layout::InkMap* ink = nullptr;
  uint16_t inkKind = 0;
  // The lines of pixels a glyph is painted (and recorded) on, from `glyphTop` up to, not
  // including, `glyphBottom` (a stem drawn shorter leaves out its near end).
  int glyphTop = -kNoGlyphLimit;
  int glyphBottom = kNoGlyphLimit;
};

State& Get();

// The kind of ink the drawing steps within its scope make while the row's ink is recorded; the
// kind before comes back at its end.
class InkKindScope {
 public:
  explicit InkKindScope(uint16_t kind) : before_(Get().inkKind) { Get().inkKind = kind; }
  ~InkKindScope() { Get().inkKind = before_; }
  InkKindScope(const InkKindScope&) = delete;
  InkKindScope& operator=(const InkKindScope&) = delete;

 private:
  uint16_t before_;
};

// The lines of pixels the glyphs painted within its scope keep to (see State::glyphTop).
class GlyphLinesScope {
 public:
  GlyphLinesScope(int top, int bottom) : top_(Get().glyphTop), bottom_(Get().glyphBottom) {
    Get().glyphTop = top;
    Get().glyphBottom = bottom;
  }
  ~GlyphLinesScope() {
    Get().glyphTop = top_;
    Get().glyphBottom = bottom_;
  }
  GlyphLinesScope(const GlyphLinesScope&) = delete;
  GlyphLinesScope& operator=(const GlyphLinesScope&) = delete;

 private:
  int top_, bottom_;
};

}  // namespace staff_detail
