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
  // The octave marks the row drew last.
  std::vector<StaffOctaveMark> octaveMarks;
  // The room a split row keeps for its first octave mark before the first head (0: none).
  int octaveRoom = 0;
  // The columns of signs the chord at the row's first tick needs beyond the first one.
  int signColumns = 0;
  // Rhythm staff.
  std::vector<StaffNote> queue;
};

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
  // The boxes of the heads and accidentals of the row being drawn (octave marks keep off them).
  std::vector<Rect> headBoxes;
  // The octave marks of the row being drawn: the row (-1 = none) and, per mark, its text, the
  // top left corner of its text's rectangle and its font.
  struct PlacedMark {
    std::string text;
    plat::Point at;
    plat::LogFont font;
  };
  int octaveMarkRow = -1;
  std::vector<PlacedMark> octaveMarks;
  // The left of each note's head in the row being drawn (rests and undrawn notes: none).
  std::vector<int> noteLeft;
  // Whether the notes being drawn paint their stems, flags and beams (the octave marks look at
  // the row without them, to tell what a mark may cross where the row has no room).
  bool stemsPainted = true;
};

State& Get();

}  // namespace staff_detail
