// Tunes far off the staff, typed into the ABC import: every note stands on the score row, the
// score image and the printed page where the row's marks say. One that climbs far above the
// staff is drawn two octaves down under "15ma"; one that leaps from far below to far above it in
// one bar is drawn in groups, the notes above under marks above the upper staff, those below
// under marks below the lower one, each head read by the mark of the band of its side whose
// extent (its text to its hook) holds it; a note beyond a piano's keys by its own sign.
#include "tests/app/window/score_pictures.h"
#include "tests/app/window/abc_typing.h"

#include "app/page_geometry.h"
#include "dialogs/print_menus.h"
#include "draw/staff_layout.h"
#include "draw/staff_picture.h"
#include "tests/draw/printing/print_support.h"
#include "tests/draw/score/head_reading.h"

#include <QCheckBox>
#include <QImage>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

using window_test::NoteInk;
using window_test::PixelOf;

class HighNotesTest : public ScorePicturesTest {
 protected:
  // The notes of the row whose heads a reader finds where the row's marks say, each band's
  // marks read on their own (see score_test::ReadByMarks).
  static int ReadableNotes(int row, const score_test::PixelAt& pixel) {
    int found = 0;
    for (const StaffNote& n : g_scorePicture->Notes(row)) {
      if (n.pitch < 0) continue;
      found += score_test::ReadByMarks(*g_scorePicture, row, n, pixel, NoteInk) >= 0 ? 1 : 0;
    }
    return found;
  }
  // What a reader finds of the tune's second bar.
  struct Seen {
    std::vector<int> pitches;  // the notes of the window's row
    std::vector<std::string> marks;
    bool inBands = false;  // every mark of the window's row in the band of its kind
    int onWindow = 0;  // the notes read right on the window's row
    int inImage = 0;   // ... in the score image's cell of the bar
    int printedWhole = 0;  // the rows handed to the printer on which every note reads right
    // On the window's row: the marks over a head, a ledger line or an accidental, and those
    // over any other ink of the notes (stems, flags, beams).
    int overFixed = 0;
    int overInk = 0;
    int crowded = 0;  // marks that found no clear place and say what they cover
  };
  // Counts the marks of the window's row over the notes' heads, ledger lines and accidentals
  // (ink where the row puts a note's accidental, left of a down stem, off its ledger lines and
  // the marks), and over any ink of the notes.
  static void CountMarksOverNotes(int cell, const score_test::PixelAt& pixel, Seen* seen) {
    // (The marks are as dark as the notes: their own letters are no accidental nor line.)
    std::vector<Rect> marks;
    for (const StaffOctaveMark& any : g_scorePicture->OctaveMarks(cell)) marks.push_back(any.box);
    const staff_layout::InkMap recorded = g_scorePicture->RecordInk(cell);
    for (const StaffOctaveMark& m : g_scorePicture->OctaveMarks(cell)) {
      bool fixed = false, ink = false;
      for (const StaffNote& n : g_scorePicture->Notes(cell)) {
        if (n.pitch < 0) continue;
        const int written =
            score_test::ReadByMarks(*g_scorePicture, cell, n, pixel, NoteInk);
        if (written < 0) continue;
        const score_test::NoteBoxes boxes =
            score_test::BoxesOf(*g_scorePicture, cell, written, n.start);
        std::vector<Rect> leftOut = boxes.ledgers;
        leftOut.insert(leftOut.end(), marks.begin(), marks.end());
        Rect before = boxes.accidental;
        before.right = std::min(before.right, boxes.head.left - 2);  // a down stem's ink
        // (The accidental's ink under the mark: where the mark meets the place of an
        // accidental, the note's ink there.)
        const Rect under{std::max(before.left, m.box.left), std::max(before.top, m.box.top),
                         std::min(before.right, m.box.right), std::min(before.bottom, m.box.bottom)};
        fixed = fixed || score_test::Meet(m.box, boxes.head) ||
                (score_test::Meet(m.box, before) && score_test::InkIn(under, pixel, NoteInk, leftOut));
      }
      // (The ledger lines as the row records them: a line may stand by the mark's box. Its
      // dashed line and its hook cover no ink of the notes a mark may not, nor the pixel round.)
      for (int y = m.box.top; y < m.box.bottom && !fixed; ++y) {
        for (int x = m.box.left; x < m.box.right && !fixed; ++x) {
          fixed = (recorded.At(x, y) & staff_layout::kLedgerInk) != 0;
        }
      }
      for (const Rect& part : {m.line, m.hook}) {
        for (int y = part.top - 1; y <= part.bottom && !fixed; ++y) {
          for (int x = part.left - 1; x <= part.right && !fixed; ++x) {
            fixed = (recorded.At(x, y) & staff_layout::kFixedInk) != 0;
          }
        }
      }
      // The mark's ink is dark like the notes': any ink of the notes over the mark crosses the
      // pixels round its box.
      for (int y = m.box.top - 1; y <= m.box.bottom && !ink; ++y) {
        for (int x = m.box.left - 1; x <= m.box.right && !ink; ++x) {
          const bool inside =
              x >= m.box.left && x < m.box.right && y >= m.box.top && y < m.box.bottom;
          ink = !inside && NoteInk(pixel(x, y));
        }
      }
      // (A mark of a row too crowded for it says what it covers.)
      seen->overFixed += fixed && m.covered == 0 ? 1 : 0;

      seen->crowded += m.covered > 0 ? 1 : 0;
      seen->overInk += ink || fixed ? 1 : 0;
    }
  }
  // Types the tune with Ctrl+A, then reads its second bar on the window's score, in the score
  // image (外部/印刷 → 楽譜画像, written to `imageName`) and on the printed page
  // (外部/印刷 → 楽譜印刷).
  Seen TypeAndRead(const QString& tune, const char* imageName) {
    Seen seen;
    EXPECT_TRUE(window_test::TypeAbcTune(dlg.get(), tune));
    EXPECT_GE(dlg->song->bar_count, 2);
    int cell = -1;
    for (int c = 0; c < g_barsPerPage; ++c) {
      if (dlg->SongBarOfCell(c) == 1) cell = c;
    }
    EXPECT_GE(cell, 0);
    if (cell < 0) return seen;
    g_scorePicture->Blit(cell);
    for (const StaffNote& n : g_scorePicture->Notes(cell)) {
      if (n.pitch >= 0) seen.pitches.push_back(n.pitch);
    }
    for (const StaffOctaveMark& m : g_scorePicture->OctaveMarks(cell)) {
      seen.marks.push_back(m.text);
    }
    seen.inBands = score_test::MarksInTheirBands(*g_scorePicture, cell);
    plat::Dc* dc = g_scorePicture->Surface(cell);
    const score_test::PixelAt onWindow = [dc](int x, int y) { return dc->GetPixel(x, y); };
    seen.onWindow = ReadableNotes(cell, onWindow);
    CountMarksOverNotes(cell, onWindow, &seen);

    // The score image: the bar's cell holds the same heads.
    const QImage image = SaveScoreImage(cantrel_test::TempDir() / imageName);
    const int bar = 1;
    const QPoint origin = window_test::ScoreImageCellOrigin(bar);
    const int imageCell = bar % g_barsPerPage;
    seen.inImage = ReadableNotes(imageCell, [&](int x, int y) {
      return PixelOf(image, origin.x() + x, origin.y() + y);
    });

    // The printed page: one of the rows handed to the printer is the bar's.
    print_test::PrinterLog log;
    PrintThroughMenu(&log);
    for (const auto& d : log.drawn) {
      if (d.image.width() != g_scorePicture->RowWidth(imageCell) ||
          d.image.height() != g_scorePicture->RowHeight(imageCell)) {
        continue;
      }
      const QImage row = d.image.convertToFormat(QImage::Format_RGB32);
      const int readable = ReadableNotes(
          imageCell, [&row](int x, int y) { return PixelOf(row, x, y); });
      seen.printedWhole += readable == static_cast<int>(seen.pitches.size()) ? 1 : 0;
    }
    return seen;
  }
};

TEST_F(HighNotesTest, ATuneAboveTheStaffIsDrawnWholeOnTheRowTheImageAndThePrint) {
  Start();
  const Seen seen =
      TypeAndRead(QStringLiteral("X:1\nT:High\nM:4/4\nL:1/4\nK:C\ncdef|g'a'b'c''|\n"),
                  "high_notes.bmp");
  ASSERT_EQ(seen.pitches, (std::vector<int>{91, 93, 95, 96}));
  EXPECT_EQ(seen.marks, (std::vector<std::string>{"15ma"}));
  EXPECT_TRUE(seen.inBands);
  EXPECT_EQ(seen.onWindow, 4);
  EXPECT_EQ(seen.inImage, 4);
  EXPECT_EQ(seen.printedWhole, 1);
}

// Two notes far below the staff, two far above it (beyond a piano's keys), four in it, in
// eighths: the first two under "15mb", the next two with signs of their own. The window's row is
// narrow and the eighths are beamed in pairs; there, in the image and in print, every head reads
// at its pitch by the mark whose extent holds it or by its own sign.
TEST_F(HighNotesTest, ABarLeapingFromFarBelowToFarAboveReadsByTheNearestMarkEverywhere) {
  Start();
  const Seen seen = TypeAndRead(
      QStringLiteral("X:1\nT:Leaps\nM:4/4\nL:1/8\nK:C\ncdefgabc|C,,,C,,,c''''c''''cccc|\n"),
      "leaping_notes.bmp");
  ASSERT_EQ(seen.pitches, (std::vector<int>{24, 24, 120, 120, 72, 72, 72, 72}));
  EXPECT_EQ(seen.marks, (std::vector<std::string>{"15mb"}));
  EXPECT_TRUE(seen.inBands);
  EXPECT_EQ(seen.onWindow, 8);
  EXPECT_EQ(seen.inImage, 8);
  EXPECT_EQ(seen.printedWhole, 1);
}

// The bar of eighths leaping every note, with a chord name on it: in the score image the chord
// name stands in its home above the treble staff, across none of the staff's lines and clear
// of the octave marks by their gap, as the row lays it out with the chord names the image puts
// on it.
TEST_F(HighNotesTest, AChordNameOverALeapingBarStandsClearOfTheStaffAndTheMarksInTheImage) {
  Start();
  EXPECT_TRUE(window_test::TypeAbcTune(
      dlg.get(), QStringLiteral("X:1\nT:Named\nM:4/4\nL:1/8\nK:C\ncdefgabc|"
                                "\"C#7\"eE,^c'''^d'''F,,B,,,,,^d''^C,,,,,|\n")));
  int cell = -1;
  for (int c = 0; c < g_barsPerPage; ++c) {
    if (dlg->SongBarOfCell(c) == 1) cell = c;
  }
  ASSERT_GE(cell, 0);
  const QImage image = SaveScoreImage(cantrel_test::TempDir() / "named_bar.bmp");
  ASSERT_FALSE(image.isNull());
  // The row as the image drew it: its labels put back as the image put them.
  dlg->LabelScoreRows(dlg->SongBarOfCell(0), 1);
  const std::vector<StaffPlacedLabel> labels = g_scorePicture->PlacedLabels(cell);
  const std::vector<StaffOctaveMark> marks = g_scorePicture->OctaveMarks(cell);
  dlg->LabelScoreRows(dlg->SongBarOfCell(0), 0);
  const StaffPlacedLabel* name = nullptr;
  for (const StaffPlacedLabel& l : labels) {
    if (l.home.top == 0) name = &l;
  }
  ASSERT_NE(name, nullptr);
  SCOPED_TRACE(name->text + " at " + std::to_string(name->box.left) + "," +
               std::to_string(name->box.top) + " - " + std::to_string(name->box.right) + "," +
               std::to_string(name->box.bottom));
  EXPECT_EQ(name->covered, 0);
  EXPECT_GE(name->box.left, name->home.left);
  EXPECT_LE(name->box.right, std::min(name->home.right, g_scorePicture->RowWidth(cell)));
  EXPECT_GE(name->box.top, 0);
  EXPECT_LE(name->box.bottom, name->home.bottom);
  for (int i = 0; i < g_scorePicture->LineCount(cell); ++i) {
    if (!g_scorePicture->IsDrawnLine(cell, i)) continue;
    const int y = g_scorePicture->LineY(cell, i);
    EXPECT_TRUE(y < name->box.top - 1 || y > name->box.bottom) << "across the line at " << y;
  }
  const int gap = staff_layout::MarkGap(g_scorePicture->Spacing(cell));
  for (const StaffOctaveMark& m : marks) {
    EXPECT_FALSE(score_test::Meet(name->box, Rect{m.box.left - gap, m.box.top - 1,
                                                  m.box.right + gap, m.box.bottom + 1}))
        << m.text;
  }
  // In the image: the name's ink in its box, and no staff line through it.
  const QPoint origin = window_test::ScoreImageCellOrigin(1);
  int ink = 0, line = 0;
  for (int y = name->box.top; y < name->box.bottom; ++y) {
    for (int x = name->box.left; x < name->box.right; ++x) {
      const plat::ColorRef c = PixelOf(image, origin.x() + x, origin.y() + y);
      ink += c == CLongStaffPicture::kLabelColour ? 1 : 0;
      line += c == 0x646464 ? 1 : 0;
    }
  }
  EXPECT_GT(ink, 10);
  EXPECT_EQ(line, 0);
}

// Bars of notes far apart, each bar as the window shows it (a cell about 215 pixels wide, 96
// high at 100 %, larger at a large display scale): every head reads at its pitch by the mark
// whose extent holds it on the window, in the image and in print (so that a row moved as a whole
// has its mark at or before its first head), no mark (its text, line or hook) covers a head, a
// ledger line or an accidental or says it covers anything, and where the bar has room the marks'
// letters keep clear of the stems too. The heads stand in their eighths' columns, where clicks and the cursor find them.
struct NarrowBar {
  const char* name;
  const char* tune;  // after its metre: length, key, a bar in the staff and the bar looked at
  std::vector<int> pitches;
  std::vector<std::string> marks;
  bool room;  // for every mark clear of all the notes' ink
  int scale = 100;  // the display scale, in percent
  int layout = 0;   // the screen layout (4: the enlarged one, with taller rows)
};

void PrintTo(const NarrowBar& b, std::ostream* os) { *os << b.name; }

class NarrowBarTest : public HighNotesTest, public ::testing::WithParamInterface<NarrowBar> {
 protected:
  void TearDown() override {
    dlg.reset();
    SetDisplayScaleOverride(0.0);
    HighNotesTest::TearDown();
  }
};

TEST_P(NarrowBarTest, EveryHeadReadsByItsMarkAndNoMarkCoversAHead) {
  const NarrowBar& bar = GetParam();
  SetDisplayScaleOverride(bar.scale / 100.0);
  Start();
  ASSERT_EQ(g_displayScale, bar.scale);
  if (bar.layout != 0) {
    dlg->config.screenLayout = static_cast<int8_t>(bar.layout);
    dlg->RebuildLayout();
    ASSERT_EQ(dlg->config.screenLayout, bar.layout);
    Pump();
  }
  const Seen seen = TypeAndRead(
      QStringLiteral("X:1\nT:Narrow\nM:4/4\n") + QString::fromLatin1(bar.tune) +
          QStringLiteral("\n"),
      "narrow_bar.bmp");
  ASSERT_EQ(seen.pitches, bar.pitches);
  EXPECT_EQ(seen.marks, bar.marks);
  EXPECT_TRUE(seen.inBands);
  const int n = static_cast<int>(bar.pitches.size());
  EXPECT_EQ(seen.onWindow, n);
  EXPECT_EQ(seen.inImage, n);
  // (A bar of the tune holding what the bar's row draws reads as it too.)
  EXPECT_GE(seen.printedWhole, 1);
  EXPECT_EQ(seen.overFixed, 0);
  if (bar.room) {
    EXPECT_EQ(seen.overInk, 0);
  }
  int cell = -1;
  for (int c = 0; c < g_barsPerPage; ++c) {
    if (dlg->SongBarOfCell(c) == 1) cell = c;
  }
  ASSERT_GE(cell, 0);
  EXPECT_EQ(seen.crowded, 0);
  // Tick 0 in the first eighth's column of the row: a first sign kept clear of the bar line
  // moves it right of the note start only as far as the sign needs.
  const int start = g_scorePicture->NoteStartX(cell);
  EXPECT_GE(g_scorePicture->NoteOriginX(cell), start);
  EXPECT_LT(g_scorePicture->NoteOriginX(cell), start + (g_scorePicture->RowWidth(cell) - start) / 8);
}

INSTANTIATE_TEST_SUITE_P(
    Bars, NarrowBarTest,
    ::testing::Values(
        NarrowBar{"EighthsLeapingEveryNote",
                  "L:1/8\nK:C\ncdefgabc|eE,^c'''^d'''F,,B,,,,,^d''^C,,,,,|",
                  {76, 52, 109, 111, 41, 11, 99, 1},
                  {"15ma"},
                  false},
        NarrowBar{"QuartersFromTheBottomToTheTop",
                  "L:1/4\nK:C\ncdef|^G,,,,d'''C=g''''|",
                  {20, 110, 60, 127},
                  {},
                  true},
        // Bars moved as a whole an octave down: the first place clear of the notes lies after
        // the first head (after the fourth in the first bar), the mark stands before it.
        NarrowBar{"WholeBarAnOctaveDown",
                  "L:1/4\nK:C\nEFBc|efbc'|E,F,B,C|E,,F,,B,,C,|",
                  {76, 77, 83, 84},
                  {"8va"},
                  true},
        NarrowBar{"WholeBarFromMiddleC", "L:1/4\nK:C\ncdef|cded'|", {72, 74, 76, 86}, {"8va"},
                  true},
        // Sixteen sixteenths from registers far apart.
        NarrowBar{"SixteenSixteenthsFromSeveralRegisters",
                  "L:1/16\nK:C\ncdefgabc'cdefgabc'|e''g''^F,,,E,,,CEd'''e'''^G,,,,B,,,,c'd'B,,A,,^c''''^a'''|",
                  {100, 103, 30, 28, 60, 64, 110, 112, 20, 23, 84, 86, 47, 45, 121, 118},
                  {"15ma", "15mb", "8va"},
                  false},
        // At a large display scale, in the enlarged layout with its taller rows.
        NarrowBar{"EighthsLeapingEveryNoteEnlarged",
                  "L:1/8\nK:C\ncdefgabc|eE,^c'''^d'''F,,B,,,,,^d''^C,,,,,|",
                  {76, 52, 109, 111, 41, 11, 99, 1},
                  {"15ma"},
                  false, 175, 4},
        NarrowBar{"WholeBarAnOctaveDownEnlarged",
                  "L:1/4\nK:C\nEFBc|efbc'|E,F,B,C|E,,F,,B,,C,|",
                  {76, 77, 83, 84},
                  {"8va"},
                  true, 175, 4},
        NarrowBar{"SixteenSixteenthsFromSeveralRegistersEnlarged",
                  "L:1/16\nK:C\ncdefgabc'cdefgabc'|e''g''^F,,,E,,,CEd'''e'''^G,,,,B,,,,c'd'B,,A,,^c''''^a'''|",
                  {100, 103, 30, 28, 60, 64, 110, 112, 20, 23, 84, 86, 47, 45, 121, 118},
                  {"15ma", "15mb", "8va"},
                  false, 175, 4},
        // At the largest display scale (the enlarged layout does not fit the screen there).
        NarrowBar{"EighthsLeapingEveryNoteAtTheLargestScale",
                  "L:1/8\nK:C\ncdefgabc|eE,^c'''^d'''F,,B,,,,,^d''^C,,,,,|",
                  {76, 52, 109, 111, 41, 11, 99, 1},
                  {"15ma"},
                  false, 300},
        NarrowBar{"SixteenSixteenthsFromSeveralRegistersAtTheLargestScale",
                  "L:1/16\nK:C\ncdefgabc'cdefgabc'|e''g''^F,,,E,,,CEd'''e'''^G,,,,B,,,,c'd'B,,A,,^c''''^a'''|",
                  {100, 103, 30, 28, 60, 64, 110, 112, 20, 23, 84, 86, 47, 45, 121, 118},
                  {"15ma", "15mb", "8va"},
                  false, 300}),
    [](const ::testing::TestParamInfo<NarrowBar>& info) { return std::string(info.param.name); });

// The tune of bars below, in and above the staff (C,,D,,E,,F,, | G,A,B,C | C,,D,,E,,F,, |
// G,,A,,B,,C, | c'''d'''e'''f''' | c'd'e'f' | c''d''e''f'' | g'a'b'c''), taken with Ctrl+A: each
// bar's marks end within it, a bar of the staff's range after a marked bar has none, and every
// note of every bar reads as its pitch by the marks whose extent holds its head (the notes
// beyond a piano's keys by their own signs), on the window, in the score image and in print, at
// 100, 175 (the enlarged layout) and 300 %.
struct TuneView {
  const char* name;
  int scale;
  int layout;
};

void PrintTo(const TuneView& v, std::ostream* os) { *os << v.name; }

class MarkedTuneTest : public ScoreViewsTest, public ::testing::WithParamInterface<TuneView> {
 protected:
  void TearDown() override {
    dlg.reset();
    SetDisplayScaleOverride(0.0);
    ScoreViewsTest::TearDown();
  }
  // The notes of the row whose heads a reader finds where the marks say.
  static int Readable(int row, const score_test::PixelAt& pixel) {
    int found = 0;
    for (const StaffNote& n : g_scorePicture->Notes(row)) {
      if (n.pitch < 0) continue;
      found += score_test::ReadByMarks(*g_scorePicture, row, n, pixel, NoteInk) >= 0 ? 1 : 0;
    }
    return found;
  }
};

TEST_P(MarkedTuneTest, NoBarReadsUnderTheMarkOfTheBarBeforeIt) {
  const TuneView& view = GetParam();
  SetDisplayScaleOverride(view.scale / 100.0);
  Start();
  ASSERT_EQ(g_displayScale, view.scale);
  if (view.layout != 0) {
    dlg->config.screenLayout = static_cast<int8_t>(view.layout);
    dlg->RebuildLayout();
    ASSERT_EQ(dlg->config.screenLayout, view.layout);
    Pump();
  }
  ASSERT_TRUE(window_test::TypeAbcTune(
      dlg.get(), QStringLiteral("X:1\nT:Tune\nM:4/4\nL:1/4\nK:C\n"
                                "C,,D,,E,,F,,|G,A,B,C|C,,D,,E,,F,,|G,,A,,B,,C,|"
                                "c'''d'''e'''f'''|c'd'e'f'|c''d''e''f''|g'a'b'c''|\n")));
  const struct {
    std::vector<int> pitches;
    std::vector<std::string> marks;
  } bars[] = {{{36, 38, 40, 41}, {"8vb"}},    {{55, 57, 59, 60}, {}},
              {{36, 38, 40, 41}, {"8vb"}},    {{43, 45, 47, 48}, {}},
              {{108, 110, 112, 113}, {"22ma"}}, {{84, 86, 88, 89}, {"8va"}},
              {{96, 98, 100, 101}, {"15ma"}},  {{91, 93, 95, 96}, {"15ma"}}};
  const window_test::ScoreViews views = CaptureScoreViews("marked_tune.bmp");
  ASSERT_FALSE(views.image.isNull());
  int seen = 0;
  for (int bar = 0; bar < static_cast<int>(std::size(bars)); ++bar) {
    int cell = -1;
    for (int c = 0; c < g_barsPerPage; ++c) {
      if (dlg->SongBarOfCell(c) == bar) cell = c;
    }
    // (The first four bars are on every layout's page.)
    if (bar < 4) {
      ASSERT_GE(cell, 0) << "bar " << bar + 1;
    }
    if (cell < 0) continue;
    ++seen;
    SCOPED_TRACE("bar " + std::to_string(bar + 1));
    std::vector<int> pitches;
    for (const StaffNote& n : g_scorePicture->Notes(cell)) {
      if (n.pitch >= 0) pitches.push_back(n.pitch);
    }
    ASSERT_EQ(pitches, bars[bar].pitches);
    std::vector<std::string> marks;
    for (const StaffOctaveMark& m : g_scorePicture->OctaveMarks(cell)) marks.push_back(m.text);
    EXPECT_EQ(marks, bars[bar].marks);
    std::string wrong;
    EXPECT_TRUE(score_test::MarksInTheirBands(*g_scorePicture, cell, &wrong)) << wrong;
    EXPECT_EQ(Readable(cell, views.OnWindow(dlg.get(), cell)), 4) << "on the window";
    const int imageCell = bar % g_barsPerPage;
    EXPECT_EQ(Readable(imageCell, views.InImage(bar)), 4) << "in the image";
    const score_test::PixelAt printed = views.Printed(imageCell);
    ASSERT_TRUE(printed != nullptr);
    EXPECT_EQ(Readable(imageCell, printed), 4) << "in print";
  }
  EXPECT_GE(seen, 4);
}

INSTANTIATE_TEST_SUITE_P(Scales, MarkedTuneTest,
                         ::testing::Values(TuneView{"At100", 100, 0},
                                           TuneView{"At175Enlarged", 175, 4},
                                           TuneView{"At300", 300, 0}),
                         [](const ::testing::TestParamInfo<TuneView>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

