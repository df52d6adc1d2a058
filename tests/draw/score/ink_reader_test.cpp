// The ink reader on rows drawn for it: simple rows read exactly at every size the program draws;
// stems, beams, flags, ledger lines, ties, dots and signs are no heads; marks are read with and
// without the dashed line and hook that show where they end, and carried on from bar to bar
// where they have none; and the faults planted on drawn rows are found.
#include "draw/staff_picture.h"
#include "draw/text_ink.h"
#include "tests/draw/score/ink_corpora.h"
#include "tests/draw/score/ink_lists.h"
#include "tests/draw/score/ink_reader.h"
#include "util/gne.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using ink_corpora::Surface;

// The sizes the program draws a bar's row in: the import tool's rows, and the window's cells at
// 100, 175 (in the enlarged layout) and 300 % (the print and the score image show the window's
// rows).
std::vector<Surface> Surfaces() {
  return {ink_corpora::ToolRows(), ink_corpora::WindowCells(100), ink_corpora::WindowCells(175, true),
          ink_corpora::WindowCells(300)};
}

// Rows of one size over the window's range (40..83), no clef, filled note by note with the
// row's own drawing operations.
class InkRows {
 public:
  InkRows(const Surface& surface, int rows) {
    CStaffPicture::ResetState();
    for (int r = 0; r < rows; ++r) controls_.push_back(std::make_unique<COffScreenControl>(&parent_));
    const Rect rect{0, 0, surface.width, surface.height};
    picture_ = std::make_unique<CLongStaffPicture>(controls_[0].get(), rect, 40, 83, nullptr, 960, nullptr);
    for (int r = 1; r < rows; ++r) picture_->AddRow(controls_[static_cast<size_t>(r)].get(), rect, 40, 83, 960);
    for (int r = 0; r < rows; ++r) {
      picture_->SetClefVisible(r, 0);
      picture_->ShowBarLines(r, surface.barLines ? 1 : 0);
    }
  }
  ~InkRows() {
    picture_.reset();
    CStaffPicture::ResetState();
  }
  CLongStaffPicture& Picture() { return *picture_; }
  plat::Dc& Surface(int row) { return *picture_->Surface(row); }
  // Reads the rows in order ("bar 1", "bar 2" ...), after the marks carried into the first.
  std::vector<std::string> Read(ink_reader::Measures* measures = nullptr,
                                ink_reader::Carried carried = {}) {
    std::vector<ink_reader::RowToRead> rows;
    for (int r = 0; r < picture_->RowCount(); ++r) rows.push_back({r, "bar " + std::to_string(r + 1), {}});
    ink_reader::Measures ignored;
    return ink_reader::ReadRows(*picture_, rows, {}, &carried, measures ? measures : &ignored);
  }

 private:
  QWidget parent_;
  std::vector<std::unique_ptr<COffScreenControl>> controls_;
  std::unique_ptr<CLongStaffPicture> picture_;
};

// A bar of `pitches` one after another, `ticks` apart, each of the type.
void PutBar(CLongStaffPicture& p, int row, const std::vector<int>& pitches, int ticks, int type,
            int tie = 0) {
  for (size_t i = 0; i < pitches.size(); ++i) {
    ASSERT_TRUE(p.AddNote(row, pitches[i], static_cast<int>(i) * ticks, 0, type, tie));
  }
}

// ---- Simple rows ----

// A kind of simple row: every pitch of the range (black keys with their signs) as notes of one
// value, as many to a bar as the value holds.
struct Simple {
  const char* name;
  int ticks;  // from one note to the next
  int type;
  int tie = 0;
  // Pairs of eighths and sixteenths beamed (the second of a pair drawn as such).
  int pairFirst = -1;
  int pairSecond = -1;
};

void PrintTo(const Simple& s, std::ostream* os) { *os << s.name; }

class SimpleRowsTest : public ::testing::TestWithParam<Simple> {};

// Every head of every pitch of the range reads exactly at every size: none missed, none
// invented, none on another's place, every pitch as put in, but for the faults the drawing still
// makes, which are listed. (A bar of sixteenths in the enlarged layout has no room for every
// sign clear: it leaves out its courtesy signs and reads right.)
TEST_P(SimpleRowsTest, EveryPitchOfTheRangeReadsAtEverySize) {
  const Simple& kind = GetParam();
  std::vector<std::string> faults;
  for (const Surface& surface : Surfaces()) {
    SCOPED_TRACE(surface.name);
    const int perBar = 960 / kind.ticks;
    const int bars = (83 - 40 + 1 + perBar - 1) / perBar;
    InkRows rows(surface, bars);
    for (int pitch = 40; pitch <= 83; ++pitch) {
      const int at = pitch - 40;
      int type = kind.type;
      if (kind.pairFirst >= 0) type = at % 2 == 0 ? kind.pairFirst : kind.pairSecond;
      ASSERT_TRUE(rows.Picture().AddNote(at / perBar, pitch, (at % perBar) * kind.ticks, 0, type, kind.tie));
    }
    ink_reader::Measures m;
    for (const std::string& f : rows.Read(&m)) faults.push_back(surface.name + ", " + kind.name + ", " + f);
    EXPECT_EQ(m.notes, 44);
  }
  ink_lists::ExpectAsListed(faults, "simple_rows", [&kind](const std::string& line) {
    return line.find(std::string(", ") + kind.name + ", ") != std::string::npos;
  });
}

INSTANTIATE_TEST_SUITE_P(
    Values, SimpleRowsTest,
    ::testing::Values(Simple{"quarters", 240, kNoteQuarter}, Simple{"halves", 480, kNoteHalf},
                      Simple{"wholes", 960, kNoteWhole},
                      Simple{"dotted quarters tied", 240, kNoteDottedQuarter, 1},
                      Simple{"eighths", 120, kNoteEighth, 0, kNoteEighthPairFirst, kNoteEighthPairSecond},
                      Simple{"sixteenths", 60, kNoteSixteenth, 0, kNoteSixteenthPairFirst,
                             kNoteSixteenthPairSecond},
                      Simple{"lone eighths", 240, kNoteEighth}, Simple{"lone sixteenths", 240, kNoteSixteenth}),
    [](const ::testing::TestParamInfo<Simple>& info) {
      std::string name = info.param.name;
      for (char& c : name) c = c == ' ' ? '_' : c;
      return name;
    });

// A bar too narrow for its heads and their signs keeps its heads apart first: sixteen sixteenths
// climbing by semitones, half of them with a sign, in the enlarged layout, where the columns do
// not fit with every sign clear; no two heads stand on each other, however the signs fare.
TEST(InkReaderTest, ARowTooNarrowForItsSignsKeepsItsHeadsApart) {
  const Surface surface = ink_corpora::WindowCells(175, true);
  InkRows rows(surface, 2);
  for (int at = 0; at < 32; ++at) {
    ASSERT_TRUE(rows.Picture().AddNote(at / 16, 40 + at, (at % 16) * 60, 0,
                                       at % 2 == 0 ? kNoteSixteenthPairFirst : kNoteSixteenthPairSecond, 0));
  }
  for (const std::string& fault : rows.Read()) {
    EXPECT_EQ(fault.find("on each other"), std::string::npos) << fault;
    EXPECT_EQ(fault.find("one place"), std::string::npos) << fault;
  }
}

// A cluster's heads each stand on a line or space of their own where some spelling allows it (C D
// Eb Fb, A Bb Cb, B# C# D), so that none stands on another; where none does (B C C# D: four
// semitones over three white keys), the two on one line or space stand side by side right of the
// stem, the higher further right, their signs in the heads' order: every head reads, at every
// size.
TEST(InkReaderTest, AClustersHeadsStandApartAndReadAtEverySize) {
  const std::vector<std::vector<int>> clusters = {
      {60, 62, 63, 64}, {57, 58, 59},     {69, 70, 71},     {60, 61, 62}, {64, 65, 66},
      {72, 73, 74},     {45, 47, 48, 50}, {59, 60, 61, 62}, {71, 72, 73, 74}, {47, 48, 49, 50}};
  for (const Surface& surface : Surfaces()) {
    SCOPED_TRACE(surface.name);
    InkRows rows(surface, static_cast<int>(clusters.size()));
    for (size_t r = 0; r < clusters.size(); ++r) {
      for (int pitch : clusters[r]) {
        const int type = pitch == clusters[r].front() ? kNoteQuarter : kNoteContinuation;
        ASSERT_TRUE(rows.Picture().AddNote(static_cast<int>(r), pitch, 0, 0, type, 0));
      }
    }
    ink_reader::Measures m;
    EXPECT_EQ(rows.Read(&m), std::vector<std::string>());
    EXPECT_EQ(m.notes, 35);
  }
}

// Every cluster of four to six semitones over the keyboard's middle (its lowest note 45 to 76),
// as a bar's first chord and struck after its first note: its heads stand apart, those on one
// line or space side by side right of the stem, the higher further right, each with its sign in
// the heads' order, its signs clear of the bar line, and every head reads, at every size.
TEST(InkReaderTest, ChromaticClustersOfFourToSixNotesReadAtEverySizeAndPlace) {
  std::vector<std::vector<int>> clusters;
  for (int size = 4; size <= 6; ++size) {
    for (int lowest = 45; lowest <= 76; ++lowest) {
      clusters.emplace_back();
      for (int k = 0; k < size; ++k) clusters.back().push_back(lowest + k);
    }
  }
  constexpr size_t kRows = 16;
  for (const Surface& surface : Surfaces()) {
    SCOPED_TRACE(surface.name);
    for (const int tick : {0, 480}) {
      SCOPED_TRACE("at tick " + std::to_string(tick));
      for (size_t from = 0; from < clusters.size(); from += kRows) {
        const size_t rows = std::min(kRows, clusters.size() - from);
        InkRows ink(surface, static_cast<int>(rows));
        int notes = 0;
        for (size_t r = 0; r < rows; ++r) {
          const int row = static_cast<int>(r);
          // (After a half note, or as the bar's first chord.)
          if (tick > 0) {
            ASSERT_TRUE(ink.Picture().AddNote(row, 64, 0, 0, kNoteHalf, 0));
          }
          for (int pitch : clusters[from + r]) {
            const int type = pitch == clusters[from + r].front() ? kNoteQuarter : kNoteContinuation;
            ASSERT_TRUE(ink.Picture().AddNote(row, pitch, tick, 0, type, 0));
          }
          notes += (tick > 0 ? 1 : 0) + static_cast<int>(clusters[from + r].size());
        }
        ink_reader::Measures m;
        EXPECT_EQ(ink.Read(&m), std::vector<std::string>()) << "clusters from " << from;
        EXPECT_EQ(m.notes, notes);
      }
    }
  }
}

// A chord whose notes are voices of their own (each with its stem, one pointing down) keeps its
// signs in one line left of the stem down, whichever voice draws it: none stands on another,
// and every head reads, at every size.
TEST(InkReaderTest, TheSignsOfAChordOfVoicesStandClearOfEachOther) {
  const std::vector<std::vector<int>> chords = {{57, 58, 59}, {69, 70, 71}, {60, 62, 63, 64},
                                                {61, 63, 66}};
  for (const Surface& surface : Surfaces()) {
    SCOPED_TRACE(surface.name);
    InkRows rows(surface, static_cast<int>(chords.size()));
    for (size_t r = 0; r < chords.size(); ++r) {
      for (int pitch : chords[r]) {
        ASSERT_TRUE(rows.Picture().AddNote(static_cast<int>(r), pitch, 0, 0, kNoteQuarter, 0));
      }
    }
    ink_reader::Measures m;
    EXPECT_EQ(rows.Read(&m), std::vector<std::string>());
    EXPECT_EQ(m.notes, 13);
  }
}

// Rows of notes in the range with stems, flags, beams, rests, dots, ties and signs everywhere, at
// every size: none of them is taken for a head, and no head is missed.
TEST(InkReaderTest, StemsBeamsFlagsRestsDotsTiesAndSignsAreNoHeads) {
  static const int kTypes[] = {kNoteSixteenth, kNoteEighth, kNoteDottedEighth, kNoteQuarter,
                               kNoteDottedQuarter, kNoteHalf};
  for (const Surface& surface : Surfaces()) {
    SCOPED_TRACE(surface.name);
    GneSeedRandomWith(31);
    InkRows rows(surface, 48);
    for (int r = 0; r < 48; ++r) {
      int tick = 0;
      while (tick < 960) {
        const int type = kTypes[GneRandomRange(0, 5)];
        const int length = type == kNoteSixteenth ? 60 : type == kNoteEighth ? 120 : 240;
        const int pitch = GneRandomRange(0, 6) == 0 ? kStaffRest : GneRandomRange(40, 83);
        ASSERT_TRUE(rows.Picture().AddNote(r, pitch, tick, 0, type, GneRandomRange(0, 4) == 0 ? 1 : 0));
        // (Now and then a chord of two.)
        if (pitch >= 0 && GneRandomRange(0, 3) == 0) {
          ASSERT_TRUE(rows.Picture().AddNote(r, GneRandomRange(40, 83), tick, 0, kNoteContinuation, 0));
        }
        tick += length;
      }
    }
    ink_reader::Measures m;
    rows.Read(&m);
    EXPECT_GT(m.notes, 200);
    EXPECT_EQ(m.unread, 0);
    EXPECT_EQ(m.invented, 0);
  }
}

}  // namespace

// ---- Marks and faults planted on drawn rows ----

namespace {

// The row's face in a size of its own (character height in pixels), as the marks take it.
plat::LogFont FaceOf(plat::Dc& dc, int em) {
  plat::LogFont font = dc.CurrentFont();
  font.height = -em;
  return font;
}

// A text drawn on the row with the row's own surface, its ink's box's top left corner at
// (x, y); hands back the box of its ink.
Rect PlantText(plat::Dc& dc, const std::string& text, int x, int y, int em = 10) {
  const plat::LogFont font = FaceOf(dc, em);
  const Rect ink = MeasureTextInk(font, text, 400, 100).box;
  const plat::LogFont old = dc.SelectFont(font);
  const int mode = dc.SetBkMode(plat::TRANSPARENT);
  const plat::ColorRef colour = dc.SetTextColor(0);
  dc.DrawText(text, Rect{x - ink.left, y - ink.top, x - ink.left + 400, y - ink.top + 100}, plat::DT_SINGLELINE);
  dc.SetTextColor(colour);
  dc.SetBkMode(mode);
  dc.SelectFont(old);
  return Rect{x, y, x + ink.Width(), y + ink.Height()};
}

// A dashed line a pixel high from x0 to x1 at y, three pixels on, two off, ending in a hook
// `hook` pixels long (down where positive, up where negative), as engravers end an octave line.
void PlantLine(plat::Dc& dc, int x0, int x1, int y, int hook) {
  for (int x = x0; x <= x1; ++x) {
    if ((x - x0) % 5 < 3 || x == x1) dc.SetPixel(x, y, 0);
  }
  for (int i = 1; i <= std::abs(hook); ++i) dc.SetPixel(x1, y + (hook > 0 ? i : -i), 0);
}

// Whites out a box, the staff lines through it drawn again.
void Erase(CLongStaffPicture& p, int row, const Rect& box) {
  plat::Dc& dc = *p.Surface(row);
  dc.FillSolidRect(box, 0xFFFFFF);
  for (int i = 0; i < p.LineCount(row); ++i) {
    if (!p.IsDrawnLine(row, i)) continue;
    const int y = p.LineY(row, i);
    if (y < box.top || y >= box.bottom) continue;
    for (int x = box.left; x < box.right; ++x) dc.SetPixel(x, y, 0x646464);
  }
}

// The heads the row drew for its notes (for planting only: the reader never asks).
Rect HeadOf(CLongStaffPicture& p, int row, int note) {
  Rect box;
  EXPECT_TRUE(p.HeadBox(row, note, &box));
  return box;
}

const Surface kTool = ink_corpora::ToolRows();

// The y of the upper staff's top line.
int TopLine(CLongStaffPicture& p, int row) {
  for (int i = 0; i < p.LineCount(row); ++i) {
    if (p.IsDrawnLine(row, i)) return p.LineY(row, i);
  }
  return 0;
}

// Bars a player reads under a mark of the lower staff: the notes drawn an octave up under the
// row's own mark, that mark replaced by its text alone, by one that shows its end (a dashed line
// and a hook after the last head), or by one whose line runs on to the row's end with no hook
// (its heads going on into the next row, which states its mark again where they need it), and a
// bar at pitch after each: under the mark with no line it reads an octave low, carried on; after
// the hooked one, and after the line running on into a row that states no mark, it reads as it
// stands.
TEST(InkReaderTest, AMarkWithNoLineIsCarriedOnAndOneWithALineIsNot) {
  enum class End { kNoLine, kHooked, kOpen };
  for (End end : {End::kNoLine, End::kHooked, End::kOpen}) {
    SCOPED_TRACE(end == End::kNoLine ? "no line" : end == End::kHooked ? "hooked" : "open");
    InkRows rows(kTool, 2);
    CLongStaffPicture& p = rows.Picture();
    PutBar(p, 0, {36, 38, 40, 41}, 240, kNoteQuarter);
    PutBar(p, 1, {48, 50, 52, 53}, 240, kNoteQuarter);
    // (The row says its notes an octave down with one mark below the lower staff.)
    ASSERT_EQ(p.OctaveMarks(0).size(), 1u);
    ASSERT_EQ(p.OctaveMarks(0)[0].text, "8vb");
    ASSERT_TRUE(p.HeadSigns(0).empty());
    const StaffOctaveMark& mark = p.OctaveMarks(0)[0];
    Erase(p, 0, mark.box);
    Erase(p, 0, mark.line);
    Erase(p, 0, mark.hook);
    const Rect text = PlantText(rows.Surface(0), "8vb", mark.box.left, mark.box.top);
    if (end != End::kNoLine) {
      // (An open line ends a pixel before the bar line at the row's end.)
      const int x1 = end == End::kHooked ? HeadOf(p, 0, 3).right + 1 : kTool.width - 3;
      PlantLine(rows.Surface(0), text.right + 2, x1, text.top + 2, end == End::kHooked ? -3 : 0);
    }
    const std::vector<std::string> faults = rows.Read();
    const std::vector<std::string> carried{
        "bar 2: 48 at tick 0 read as 36 (written 48 on C3)",
        "bar 2: 50 at tick 240 read as 38 (written 50 on D3)",
        "bar 2: 52 at tick 480 read as 40 (written 52 on E3)",
        "bar 2: 53 at tick 720 read as 41 (written 53 on F3)"};
    EXPECT_EQ(faults, end == End::kNoLine ? carried : std::vector<std::string>{});
  }
}

// A mark's line that ends in its hook before a head of its staff leaves that head to be read
// where it stands, and the marks of the upper staff and of the lower one are read on their own.
TEST(InkReaderTest, AHookBeforeAHeadLeavesItWhereItStands) {
  InkRows rows(kTool, 1);
  CLongStaffPicture& p = rows.Picture();
  PutBar(p, 0, {36, 38, 40, 41}, 240, kNoteQuarter);
  const StaffOctaveMark& mark = p.OctaveMarks(0).at(0);
  Erase(p, 0, mark.box);
  Erase(p, 0, mark.line);
  Erase(p, 0, mark.hook);
  const Rect text = PlantText(rows.Surface(0), "8vb", mark.box.left, mark.box.top);
  // (Between the second head and the third.)
  const int end = (HeadOf(p, 0, 1).right + HeadOf(p, 0, 2).left) / 2;
  PlantLine(rows.Surface(0), text.right + 2, end, text.top + 2, -3);
  EXPECT_EQ(rows.Read(), (std::vector<std::string>{
                             "bar 1: 40 at tick 480 read as 52 (written 52 on E3)",
                             "bar 1: 41 at tick 720 read as 53 (written 53 on F3)"}));
}

// A text whose letters a stem crosses is read, and told as touched: a mark above the upper
// staff laid over the stem of the head before it.
TEST(InkReaderTest, ATextACrossedByAStemIsToldAsTouched) {
  InkRows rows(kTool, 1);
  CLongStaffPicture& p = rows.Picture();
  // (A stem up from the top of the upper staff into the band above it.)
  PutBar(p, 0, {69, 64}, 480, kNoteEighth);
  const Rect head = HeadOf(p, 0, 0);
  const Rect text = PlantText(rows.Surface(0), "15ma", head.left + 2, 2);
  ASSERT_LE(text.bottom, TopLine(p, 0) + 1);
  ASSERT_GT(text.right, head.right) << "across the stem at the head's right";
  EXPECT_EQ(rows.Read(), (std::vector<std::string>{
                             "bar 1: \"15ma\" above the upper staff touched by other ink",
                             "bar 1: 64 at tick 480 read as 88 (written 64 on E4)"}));
}

// Two heads on one place, one half hidden under the other (planted: the head's ink again, three
// pixels right), and a head that stands on no place any more (whited out): the faults are told
// where they stand, and the notes after them still meet their heads.
TEST(InkReaderTest, HeadsOnOnePlaceAndAMissedHeadAreToldAndTheRestReadRight) {
  for (const Surface& surface : Surfaces()) {
    SCOPED_TRACE(surface.name);
    InkRows rows(surface, 1);
    CLongStaffPicture& p = rows.Picture();
    PutBar(p, 0, {60, 62, 64, 65, 67, 64, 60, 59}, 120, kNoteEighth);
    plat::Dc& dc = rows.Surface(0);
    const Rect copied = HeadOf(p, 0, 1);
    for (int y = copied.top; y < copied.bottom; ++y) {
      for (int x = copied.right - 1; x >= copied.left; --x) {
        const plat::ColorRef c = dc.GetPixel(x, y);
        if (ink_reader::NoteInk(c)) dc.SetPixel(x + 3, y, c);
      }
    }
    Erase(p, 0, HeadOf(p, 0, 4));
    EXPECT_EQ(rows.Read(), (std::vector<std::string>{"bar 1: two heads on one place at D4",
                                                     "bar 1: 67 at tick 480 has no head read"}));
  }
}

// A pitch one stem carries twice at one tick (a chord striking one key twice, in one value or
// two) is one head and reads as one note; a pitch two stems give at one tick (held and struck
// again) is two heads side by side, and reads as two.
TEST(InkReaderTest, APitchOneStemCarriesTwiceIsOneHeadAndOneTwoStemsGiveIsTwo) {
  constexpr int kLongMember = 17;  // a chord's member of a half or longer
  const struct {
    int pitch, start, type;
  } notes[] = {
      {57, 0, kNoteQuarter},   {60, 0, kNoteContinuation},   {57, 0, kNoteContinuation},
      {59, 240, kNoteQuarter}, {62, 240, kNoteContinuation}, {59, 240, kLongMember},
      {55, 480, kNoteQuarter}, {59, 480, kNoteContinuation}, {55, 480, kNoteQuarter},
      {60, 480, kNoteContinuation},
      {60, 720, kNoteQuarter}, {64, 720, kNoteContinuation}, {64, 720, kNoteContinuation},
      {64, 720, kNoteContinuation},
  };
  for (const Surface& surface : Surfaces()) {
    SCOPED_TRACE(surface.name);
    InkRows rows(surface, 1);
    CLongStaffPicture& p = rows.Picture();
    for (const auto& n : notes) ASSERT_TRUE(p.AddNote(0, n.pitch, n.start, 0, n.type, 0));
    ink_reader::Measures measures;
    EXPECT_EQ(rows.Read(&measures), std::vector<std::string>{});
    // (57 60, 59 62, 55 55 59 60, 60 64.)
    EXPECT_EQ(measures.notes, 10);
    EXPECT_EQ(measures.overlaps, 0);
  }
}

// A pitch five voices give within a chord's few ticks (a roll of one key, each stroke a sixteenth
// of its own) stands in three columns, two heads to a column: the chord meets all three and reads
// as put in; with a head of its middle column whited out, one note is told unread.
TEST(InkReaderTest, AChordInThreeColumnsReadsAndAHeadMissingFromItIsTold) {
  for (const Surface& surface : Surfaces()) {
    SCOPED_TRACE(surface.name);
    for (const bool erase : {false, true}) {
      InkRows rows(surface, 1);
      CLongStaffPicture& p = rows.Picture();
      for (const int tick : {0, 2, 4, 8, 10}) ASSERT_TRUE(p.AddNote(0, 72, tick, 0, kNoteSixteenth, 0));
      for (const int k : {1, 2, 3}) ASSERT_TRUE(p.AddNote(0, k == 1 ? 76 : k == 2 ? 72 : 67, 240 * k, 0, kNoteQuarter, 0));
      // (Its left part only: the head beside it shares its right rim.)
      if (erase) {
        const Rect head = HeadOf(p, 0, 2);
        Erase(p, 0, Rect{head.left, head.top, head.left + head.Width() * 2 / 3, head.bottom});
      }
      ink_reader::Measures measures;
      const std::vector<std::string> faults = rows.Read(&measures);
      // (Of the notes of one pitch, the last is told unread.)
      EXPECT_EQ(faults, erase ? std::vector<std::string>{"bar 1: 72 at tick 10 has no head read"}
                              : std::vector<std::string>{});
      EXPECT_EQ(measures.notes, 8);
    }
  }
}

// Signs of a head's own: a text in parentheses speaks for the head it stands nearest to and for
// no other, also above the upper staff, where a text with none is a mark of that staff.
TEST(InkReaderTest, ASignInParenthesesSpeaksForItsHeadAlone) {
  InkRows rows(kTool, 2);
  CLongStaffPicture& p = rows.Picture();
  PutBar(p, 0, {64, 67, 71, 74}, 240, kNoteQuarter);
  PutBar(p, 1, {74, 72, 71, 69}, 240, kNoteQuarter);
  // Level with the second head, right of it; over the first head of the second bar, above the
  // upper staff.
  const Rect second = HeadOf(p, 0, 1);
  PlantText(rows.Surface(0), "(8va)", second.right + 2, second.top - 1, 8);
  const Rect high = HeadOf(p, 1, 0);
  const int width = MeasureTextInk(FaceOf(rows.Surface(1), 8), "(15mb)", 400, 100).box.Width();
  const Rect sign = PlantText(rows.Surface(1), "(15mb)", (high.left + high.right - width) / 2, 2, 8);
  ASSERT_LE(sign.bottom, TopLine(p, 1) + 1);
  EXPECT_EQ(rows.Read(), (std::vector<std::string>{
                             "bar 1: 67 at tick 240 read as 79 (written 67 on G4)",
                             "bar 2: 74 at tick 0 read as 50 (written 74 on D5)"}));
}

// Texts a player cannot read as a mark or as a sign: a number no mark says, a mark reaching a
// pixel past the staff line that bounds its band, and a sign standing as near to two heads.
TEST(InkReaderTest, TextsReadAsNeitherMarkNorSignAreTold) {
  InkRows rows(kTool, 3);
  CLongStaffPicture& p = rows.Picture();
  PutBar(p, 0, {64}, 240, kNoteWhole);
  PutBar(p, 1, {64}, 240, kNoteWhole);
  ASSERT_TRUE(p.AddNote(2, 64, 0, 0, kNoteSixteenth, 0));
  ASSERT_TRUE(p.AddNote(2, 64, 60, 0, kNoteSixteenth, 0));
  PlantText(rows.Surface(0), "16ma", 120, 2);
  const int top = TopLine(p, 1);
  const Rect half = PlantText(rows.Surface(1), "8va", 120, 0);
  Erase(p, 1, half);
  PlantText(rows.Surface(1), "8va", 120, top + 2 - half.Height());
  const Rect left = HeadOf(p, 2, 0), right = HeadOf(p, 2, 1);
  const Rect between = PlantText(rows.Surface(2), "(8vb)", 0, left.bottom + 1, 8);
  Erase(p, 2, between);
  PlantText(rows.Surface(2), "(8vb)", (left.left + right.right - between.Width()) / 2, left.bottom + 1, 8);
  EXPECT_EQ(rows.Read(), (std::vector<std::string>{
                             "bar 1: a text read as neither mark nor sign",
                             "bar 2: \"8va\" half in the staff: neither mark nor sign",
                             "bar 3: \"(8vb)\" stands as near E4 as another head"}));
}

// A head on the middle-C line is read by the marks of both staves, which must agree; and ink on
// the row's top or foot line leaves the row.
TEST(InkReaderTest, MiddleCUnderMarksThatDisagreeAndInkLeavingTheRowAreTold) {
  InkRows rows(kTool, 1);
  CLongStaffPicture& p = rows.Picture();
  PutBar(p, 0, {60, 60, 60, 60}, 240, kNoteQuarter);
  plat::Dc& dc = rows.Surface(0);
  const int foot = p.RowHeight(0) - 12;
  // Above: "8va" before the first head, "loco" before the second, "8vb" before the fourth;
  // below: "8vb" before the third.
  PlantText(dc, "8va", 2, 2);
  PlantText(dc, "loco", HeadOf(p, 0, 1).left - 30, 2);
  PlantText(dc, "8vb", HeadOf(p, 0, 2).left - 20, foot);
  PlantText(dc, "8vb", HeadOf(p, 0, 3).left - 20, 2);
  for (int x = 200; x < 215; ++x) dc.SetPixel(x, 0, 0);
  const std::string disagree =
      " read at no pitch (on C4: the marks of the two staves disagree on the middle-C line)";
  EXPECT_EQ(rows.Read(), (std::vector<std::string>{
                             "bar 1: ink leaves the row at its top", "bar 1: 60 at tick 0" + disagree,
                             "bar 1: 60 at tick 480" + disagree,
                             "bar 1: 60 at tick 720 read as 48 (written 60 on C4)"}));
}

// A row in a key: its notes stand in the key's letters, a sign only where the key would mislead
// (F natural in D major), and the signs shown hold for the rest of the bar at their line or
// space. Read by the key a player knows, they read as put in; read as if in C, the key's notes
// read a semitone off.
TEST(InkReaderTest, ARowInAKeyReadsByTheKeyAPlayerKnows) {
  InkRows rows(kTool, 1);
  CLongStaffPicture& p = rows.Picture();
  p.SetKeySignature(0, 2);  // D major: F sharp, C sharp
  PutBar(p, 0, {66, 61, 65, 65, 66, 62, 73, 74}, 120, kNoteEighth);
  std::vector<ink_reader::RowToRead> row{{0, "bar 1", {}}};
  ink_reader::Carried carried;
  ink_reader::Measures m;
  EXPECT_EQ(ink_reader::ReadRows(p, row, score_test::SignatureOf(2), &carried, &m),
            std::vector<std::string>{});
  EXPECT_EQ(m.notes, 8);
  EXPECT_EQ(ink_reader::ReadRows(p, row, {}, &carried, &m),
            (std::vector<std::string>{"bar 1: 66 at tick 0 read as 65 (written 65 on F4)",
                                      "bar 1: 61 at tick 120 read as 60 (written 60 on C4)",
                                      "bar 1: 73 at tick 720 read as 72 (written 72 on C5)"}));
}

}  // namespace
