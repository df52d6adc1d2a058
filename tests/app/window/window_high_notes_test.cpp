// Tunes far off the staff, typed into the ABC import: every note stands on the score row, the
// score image and the printed page where the row's marks say. One that climbs far above the
// staff is drawn two octaves down under "15ma"; one that leaps from far below to far above it in
// one bar is drawn in groups, each head read by the nearest mark before it.
#include "tests/app/window/score_pictures.h"
#include "tests/app/window/abc_typing.h"

#include "dialogs/print_menus.h"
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

namespace fs = std::filesystem;
using window_test::AnswerPrintOptions;
using window_test::NoteInk;
using window_test::PixelOf;

class HighNotesTest : public UserDrivenTest {
 protected:
  // How a reader takes the heads of a row: by any of its marks (a row moved as a whole), or by
  // the nearest mark before each head.
  enum class Reading { kAnyMark, kNearestMark };
  // The notes of the row whose heads a reader finds where the row's marks say.
  static int ReadableNotes(int row, Reading reading, const score_test::PixelAt& pixel) {
    int found = 0;
    for (const StaffNote& n : g_scorePicture->Notes(row)) {
      if (n.pitch < 0) continue;
      const int written =
          reading == Reading::kAnyMark
              ? score_test::ReadWrittenPitch(*g_scorePicture, row, n, pixel, NoteInk)
              : score_test::ReadByNearestMark(*g_scorePicture, row, n, 0, pixel, NoteInk);
      found += written >= 0 ? 1 : 0;
    }
    return found;
  }
  // What a reader finds of the tune's second bar.
  struct Seen {
    std::vector<int> pitches;  // the notes of the window's row
    std::vector<std::string> marks;
    int onWindow = 0;  // the notes read right on the window's row
    int inImage = 0;   // ... in the score image's cell of the bar
    int printedWhole = 0;  // the rows handed to the printer on which every note reads right
    // On the window's row: the marks over a head, a ledger line or an accidental, and those
    // over any other ink of the notes (stems, flags, beams).
    int overFixed = 0;
    int overInk = 0;
  };
  // Counts the marks of the window's row over the notes' heads, ledger lines and accidentals
  // (ink where the row puts a note's accidental, left of a down stem, off its ledger lines and
  // the marks), and over any ink of the notes.
  static void CountMarksOverNotes(int cell, const score_test::PixelAt& pixel, Seen* seen) {
    // (The marks are as dark as the notes: their own letters are no accidental nor line.)
    std::vector<Rect> marks;
    for (const StaffOctaveMark& any : g_scorePicture->OctaveMarks(cell)) marks.push_back(any.box);
    for (const StaffOctaveMark& m : g_scorePicture->OctaveMarks(cell)) {
      bool fixed = false, ink = false;
      for (const StaffNote& n : g_scorePicture->Notes(cell)) {
        if (n.pitch < 0) continue;
        const int written =
            score_test::ReadByNearestMark(*g_scorePicture, cell, n, 0, pixel, NoteInk);
        if (written < 0) continue;
        const score_test::NoteBoxes boxes =
            score_test::BoxesOf(*g_scorePicture, cell, written, n.start);
        std::vector<Rect> leftOut = boxes.ledgers;
        leftOut.insert(leftOut.end(), marks.begin(), marks.end());
        Rect before = boxes.accidental;
        before.right = std::min(before.right, boxes.head.left - 2);  // a down stem's ink
        fixed = fixed || score_test::Meet(m.box, boxes.head) ||
                (score_test::Meet(m.box, before) &&
                 score_test::InkIn(before, pixel, NoteInk, leftOut));
        for (const Rect& line : boxes.ledgers) {
          fixed = fixed || (score_test::Meet(m.box, line) &&
                            score_test::LineIn(line, pixel, NoteInk, marks));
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
      seen->overFixed += fixed ? 1 : 0;
      seen->overInk += ink || fixed ? 1 : 0;
    }
  }
  // Types the tune with Ctrl+A, then reads its second bar on the window's score, in the score
  // image (外部/印刷 → 楽譜画像, written to `imageName`) and on the printed page
  // (外部/印刷 → 楽譜印刷).
  Seen TypeAndRead(const QString& tune, const char* imageName, Reading reading) {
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
    plat::Dc* dc = g_scorePicture->Surface(cell);
    const score_test::PixelAt onWindow = [dc](int x, int y) { return dc->GetPixel(x, y); };
    seen.onWindow = ReadableNotes(cell, reading, onWindow);
    CountMarksOverNotes(cell, onWindow, &seen);

    // The score image: the bar's cell holds the same heads.
    const fs::path path = cantrel_test::TempDir() / imageName;
    dialogs.QueueFile(path);
    AnswerPrintOptions();
    ExternalMenu(1017);
    window_test::PumpUntil([&] { return fs::exists(path); });
    const QImage image =
        QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(image.isNull());
    const int bar = 1;
    const QPoint origin = window_test::ScoreImageCellOrigin(bar);
    const int imageCell = bar % g_barsPerPage;
    seen.inImage = ReadableNotes(imageCell, reading, [&](int x, int y) {
      return PixelOf(image, origin.x() + x, origin.y() + y);
    });

    // The printed page: one of the rows handed to the printer is the bar's.
    print_test::PrinterLog log;
    {
      print_test::ScopedPrinter printer{[&log] {
        return std::make_unique<print_test::RecordingPrinter>(&log, print_test::A4At600());
      }};
      AnswerPrintOptions();
      ExternalMenu(1018);
      window_test::PumpUntil([&] { return log.ends > 0; });
    }
    for (const auto& d : log.drawn) {
      if (d.image.width() != g_scorePicture->RowWidth(imageCell) ||
          d.image.height() != g_scorePicture->RowHeight(imageCell)) {
        continue;
      }
      const QImage row = d.image.convertToFormat(QImage::Format_RGB32);
      const int readable = ReadableNotes(
          imageCell, reading, [&row](int x, int y) { return PixelOf(row, x, y); });
      seen.printedWhole += readable == static_cast<int>(seen.pitches.size()) ? 1 : 0;
    }
    return seen;
  }
};

TEST_F(HighNotesTest, ATuneAboveTheStaffIsDrawnWholeOnTheRowTheImageAndThePrint) {
  Start();
  const Seen seen =
      TypeAndRead(QStringLiteral("X:1\nT:High\nM:4/4\nL:1/4\nK:C\ncdef|g'a'b'c''|\n"),
                  "high_notes.bmp", Reading::kAnyMark);
  ASSERT_EQ(seen.pitches, (std::vector<int>{91, 93, 95, 96}));
  EXPECT_EQ(seen.marks, (std::vector<std::string>{"15ma"}));
  EXPECT_EQ(seen.onWindow, 4);
  EXPECT_EQ(seen.inImage, 4);
  EXPECT_EQ(seen.printedWhole, 1);
}

// Two notes far below the staff, two far above it, four in it, in eighths: three groups, the
// first two under their marks. The window's row is narrow and the eighths are beamed in pairs;
// there, in the image and in print, every head reads at its pitch by the nearest mark before it.
TEST_F(HighNotesTest, ABarLeapingFromFarBelowToFarAboveReadsByTheNearestMarkEverywhere) {
  Start();
  const Seen seen = TypeAndRead(
      QStringLiteral("X:1\nT:Leaps\nM:4/4\nL:1/8\nK:C\ncdefgabc|C,,,C,,,c''''c''''cccc|\n"),
      "leaping_notes.bmp", Reading::kNearestMark);
  ASSERT_EQ(seen.pitches, (std::vector<int>{24, 24, 120, 120, 72, 72, 72, 72}));
  EXPECT_EQ(seen.marks, (std::vector<std::string>{"15mb", "29ma", "loco"}));
  EXPECT_EQ(seen.onWindow, 8);
  EXPECT_EQ(seen.inImage, 8);
  EXPECT_EQ(seen.printedWhole, 1);
}

// Bars of notes far apart, each bar as the window shows it (a cell about 215 pixels wide): every
// head reads at its pitch by the nearest mark at or before it on the window, in the image and in
// print, no mark covers a head, a ledger line or an accidental, and where the bar has room the
// marks keep clear of the stems too.
struct NarrowBar {
  const char* name;
  const char* tune;  // after its metre: length, key, a bar in the staff and the bar looked at
  std::vector<int> pitches;
  std::vector<std::string> marks;
  bool room;  // for every mark clear of all the notes' ink
};

void PrintTo(const NarrowBar& b, std::ostream* os) { *os << b.name; }

class NarrowBarTest : public HighNotesTest, public ::testing::WithParamInterface<NarrowBar> {};

TEST_P(NarrowBarTest, EveryHeadReadsByItsMarkAndNoMarkCoversAHead) {
  const NarrowBar& bar = GetParam();
  Start();
  const Seen seen = TypeAndRead(
      QStringLiteral("X:1\nT:Narrow\nM:4/4\n") + QString::fromLatin1(bar.tune) +
          QStringLiteral("\n"),
      "narrow_bar.bmp", Reading::kNearestMark);
  ASSERT_EQ(seen.pitches, bar.pitches);
  EXPECT_EQ(seen.marks, bar.marks);
  const int n = static_cast<int>(bar.pitches.size());
  EXPECT_EQ(seen.onWindow, n);
  EXPECT_EQ(seen.inImage, n);
  EXPECT_EQ(seen.printedWhole, 1);
  EXPECT_EQ(seen.overFixed, 0);
  if (bar.room) EXPECT_EQ(seen.overInk, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Bars, NarrowBarTest,
    ::testing::Values(
        NarrowBar{"EighthsLeapingEveryNote",
                  "L:1/8\nK:C\ncdefgabc|eE,^c'''^d'''F,,B,,,,,^d''^C,,,,,|",
                  {76, 52, 109, 111, 41, 11, 99, 1},
                  {"22ma", "loco", "22ma", "loco", "29mb", "22ma", "29mb"},
                  false},
        NarrowBar{"QuartersFromTheBottomToTheTop",
                  "L:1/4\nK:C\ncdef|^G,,,,d'''C=g''''|",
                  {20, 110, 60, 127},
                  {"15mb", "29ma", "loco", "29ma"},
                  true}),
    [](const ::testing::TestParamInfo<NarrowBar>& info) { return std::string(info.param.name); });

}  // namespace
