// Notes far above or below a score row's staff: every note the row holds is drawn, moved by
// whole octaves under a mark that says by how many, so that its pitch can be read. A reader
// goes from left to right and takes each head by the nearest mark before it.
#include "draw/staff_picture.h"
#include "tests/draw/score/head_reading.h"
#include "util/gne.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct MarkCase {
  const char* name;
  std::vector<int> pitches;
  std::vector<std::string> marks;  // from left to right
  int type = kNoteQuarter;
  int width = 1400;  // of the row
  // Whether the row has room for every mark clear of all other ink (else only clear of heads,
  // ledger lines, accidentals and the other marks).
  bool room = true;
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

// The marks are drawn in a colour no other ink of the row has, so that whatever else stands in
// a mark's box shows.
constexpr plat::ColorRef kMarkColour = plat::Rgb(0, 0, 200);

// Each note gets a colour of its own, so that its head is told from its neighbours' glyphs.
plat::ColorRef NoteColour(int i) { return plat::Rgb(255, 4 * i + 1, 0); }

bool IsMarkInk(plat::ColorRef c) {
  const int r = plat::GetRValue(c), g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return r == g && b > r;  // the mark's colour over white
}

class RowFixture : public ::testing::Test {
 protected:
  void SetUp() override { CStaffPicture::ResetState(); }
  void TearDown() override {
    picture.reset();
    CStaffPicture::ResetState();
  }
  // A row of the window's range (40 .. 83, a spacing of 10), its notes one after the other,
  // evenly apart, with a lyric under every eighth as the window puts them; `width` wide.
  void DrawRow(int width, const std::vector<int>& pitches, const std::vector<int>& types) {
    picture = std::make_unique<CLongStaffPicture>(&control, Rect{0, 0, width, 140}, 40, 83,
                                                  nullptr, 960, nullptr);
    picture->SetClefVisible(0, 0);
    picture->ShowBarLines(0, 1);
    picture->Surface(0)->SetTextColor(kMarkColour);
    const int count = static_cast<int>(pitches.size());
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(picture->AddNote(0, pitches[i], i * 960 / count,
                                   pitches[i] < 0 ? 0 : NoteColour(i), types[i], 0));
    }
    for (int e = 0; e < 8; ++e) picture->AddLabel(0, "\x82\xa0", e * width / 8, 140 - 18);
  }
  // Every head stands where the nearest mark at or before it says, and no mark covers a head,
  // a ledger line, an accidental or another mark. Where the row has room, every mark stands
  // between the staves, clear of every other ink of the row too (stems, flags, lyrics).
  void ExpectEveryHeadReadByItsMark(bool room = true) {
    plat::Dc* dc = picture->Surface(0);
    const score_test::PixelAt pixel = [dc](int x, int y) { return dc->GetPixel(x, y); };
    const std::vector<StaffNote>& notes = picture->Notes(0);
    const auto& drawn = picture->OctaveMarks(0);
    for (int i = 0; i < static_cast<int>(notes.size()); ++i) {
      const StaffNote& n = notes[i];
      if (n.pitch < 0) continue;
      const plat::ColorRef colour = NoteColour(i);
      const int written = score_test::ReadByNearestMark(
          *picture, 0, n, 0, pixel, [colour](plat::ColorRef p) { return p == colour; });
      EXPECT_NE(written, -1) << "note " << i << " (" << n.pitch << ") is not where its mark says";
      if (written < 0) continue;
      // The note's head, its accidental (the ink of its colour before the head and a down
      // stem) and its ledger lines (black) lie under no mark.
      const score_test::NoteBoxes boxes = score_test::BoxesOf(*picture, 0, written, n.start);
      Rect before = boxes.accidental;
      before.right = std::min(before.right, boxes.head.left - 2);
      const bool accidental = score_test::InkIn(
          before, pixel, [colour](plat::ColorRef c) { return (c & 0xFFFFFF) == colour; });
      for (const StaffOctaveMark& m : drawn) {
        SCOPED_TRACE("note " + std::to_string(i) + " (" + std::to_string(n.pitch) + "), " +
                     m.text + " at " + std::to_string(m.box.left));
        EXPECT_FALSE(score_test::Meet(m.box, boxes.head)) << "over the head";
        EXPECT_FALSE(accidental && score_test::Meet(m.box, before)) << "over the accidental";
        const score_test::IsInk black = [](plat::ColorRef c) { return (c & 0xFFFFFF) == 0; };
        for (const Rect& line : boxes.ledgers) {
          EXPECT_FALSE(score_test::Meet(m.box, line) && score_test::LineIn(line, pixel, black))
              << "over a ledger line at " << line.top + 1;
        }
      }
    }
    for (size_t k = 0; k < drawn.size(); ++k) {
      const Rect& b = drawn[k].box;
      SCOPED_TRACE(drawn[k].text + " at " + std::to_string(b.left));
      EXPECT_GE(b.left, 0);
      EXPECT_LE(b.right, picture->RowWidth(0));
      for (size_t j = 0; j < k; ++j) {
        const Rect& o = drawn[j].box;
        EXPECT_TRUE(b.right < o.left || o.right < b.left || b.bottom < o.top || o.bottom < b.top);
      }
      if (!room) continue;
      int ink = 0, foreign = 0;
      for (int y = b.top - 1; y <= b.bottom; ++y) {
        for (int x = b.left - 1; x <= b.right; ++x) {
          const plat::ColorRef c = dc->GetPixel(x, y) & 0xFFFFFF;
          const bool inside = x >= b.left && x < b.right && y >= b.top && y < b.bottom;
          ink += inside && IsMarkInk(c) ? 1 : 0;
          foreign += c != 0xFFFFFF && !IsMarkInk(c) ? 1 : 0;
        }
      }
      EXPECT_GT(ink, 10);
      EXPECT_EQ(foreign, 0);
    }
  }
  QWidget parent;
  COffScreenControl control{&parent};
  std::unique_ptr<CLongStaffPicture> picture;
};

class OctaveMarksTest : public RowFixture, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(OctaveMarksTest, EveryNoteIsDrawnWhereItsMarkSays) {
  const MarkCase& c = GetParam();
  DrawRow(c.width, c.pitches, std::vector<int>(c.pitches.size(), c.type));
  std::vector<std::string> marks;
  for (const StaffOctaveMark& m : picture->OctaveMarks(0)) marks.push_back(m.text);
  EXPECT_EQ(marks, c.marks);
  ExpectEveryHeadReadByItsMark(c.room);
}

std::vector<int> Run(int first, int last) {
  std::vector<int> v;
  for (int p = first; p <= last; ++p) v.push_back(p);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OctaveMarksTest,
    ::testing::Values(
        // g' a' b' c'': two octaves down under "15ma".
        MarkCase{"TuneBarAboveTheStaff", {91, 93, 95, 96}, {"15ma"}},
        MarkCase{"TopOfTheKeyboard", Run(100, 127), {"29ma"}},
        MarkCase{"BottomOfTheKeyboard", Run(0, 20), {"29mb"}},
        // Far apart: each group moved on its own, its mark standing again wherever the row
        // comes back to it from another group.
        MarkCase{"VeryLowAndVeryHigh", {20, 110, 20, 110}, {"15mb", "22ma", "15mb", "22ma"}},
        MarkCase{"LowBassUnderAHighNote", {35, 110, 47}, {"8vb", "22ma", "8vb"}},
        MarkCase{"MelodyInTheStaffAndAHighNote", {60, 64, 120, 67}, {"loco", "29ma", "loco"}},
        // Four notes of one bar entered from the melody panel's keyboard.
        MarkCase{"TwoHighTwoLow", {84, 48, 95, 48}, {"8va", "loco", "8va", "loco"}},
        // C,,,C,,,c''''c''''cccc in eighths, and the same shape an octave nearer.
        MarkCase{"EighthsFromFarBelowToFarAbove",
                 {24, 24, 120, 120, 72, 72, 72, 72},
                 {"15mb", "29ma", "loco"},
                 kNoteEighth},
        MarkCase{"EighthsBelowAboveBelow",
                 {24, 24, 96, 96, 48, 48, 48, 48},
                 {"15mb", "15ma", "15mb"},
                 kNoteEighth},
        // A MIDI row: the last note goes back to the high group.
        MarkCase{"MidiRowBackToTheTop", {20, 110, 60, 127}, {"15mb", "29ma", "loco", "29ma"}},
        // One octave off: "8va" as the score has always drawn it.
        MarkCase{"OneOctaveAbove", {84, 86, 88, 79}, {"8va"}},
        MarkCase{"OneOctaveBelow", {33, 36, 38, 45}, {"8va"}},
        MarkCase{"InTheStaff", {40, 60, 83}, {}},
        // As wide as a bar of the window. Eight eighths, nearly every one under a mark of its
        // own: no room before the heads.
        MarkCase{"NarrowBarOfEighthsEachUnderItsMark",
                 {76, 52, 109, 111, 41, 11, 99, 1},
                 {"22ma", "loco", "22ma", "loco", "29mb", "22ma", "29mb"},
                 kNoteEighth, 215, false}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

// Random rows that need more than one mark, of two to eight notes of any pitch, some rests
// among them, each a quarter, an eighth, a dotted eighth or a sixteenth, on a row half as wide
// as above.
class SplitRowsTest : public RowFixture {
 protected:
  void SetUp() override {
    RowFixture::SetUp();
    saved = GneGetRandomState();
    GneSeedRandomWith(67);
  }
  void TearDown() override {
    GneSetRandomState(saved);
    RowFixture::TearDown();
  }
  // Draws random split rows `width` wide until `rows` of them are checked.
  void CheckRandomRows(int width, int rows, bool room) {
    const int kTypes[] = {kNoteQuarter, kNoteEighth, kNoteDottedEighth, kNoteSixteenth};
    int checked = 0;
    while (checked < rows) {
      std::vector<int> pitches, types;
      const int count = GneRandomRange(2, 8);
      for (int i = 0; i < count; ++i) {
        pitches.push_back(GneRandomRange(0, 9) == 0 ? kStaffRest : GneRandomRange(0, 127));
        types.push_back(kTypes[GneRandomRange(0, 3)]);
      }
      DrawRow(width, pitches, types);
      if (picture->OctaveMarks(0).size() < 2) continue;
      ++checked;
      std::string row;
      for (int p : pitches) row += std::to_string(p) + " ";
      row += "types";
      for (int t : types) row += " " + std::to_string(t);
      SCOPED_TRACE("row " + row);
      ExpectEveryHeadReadByItsMark(room);
      if (HasFailure()) break;
    }
  }
  uint32_t saved = 0;
};

TEST_F(SplitRowsTest, EveryHeadOfARandomSplitRowIsReadByTheNearestMarkBeforeIt) {
  CheckRandomRows(700, 30, true);
}

// As narrow as a bar of the window: the marks may have to cross stems, never a head, a ledger
// line or an accidental.
TEST_F(SplitRowsTest, NoMarkOfARandomNarrowSplitRowCoversAHeadALedgerLineOrAnAccidental) {
  CheckRandomRows(215, 60, false);
}

}  // namespace
