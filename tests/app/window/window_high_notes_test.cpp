// Tunes far off the staff, typed into the ABC import: every note stands on the score row, the
// score image and the printed page where the row's marks say. One that climbs far above the
// staff is drawn two octaves down under "15ma"; one that leaps from far below to far above it in
// one bar is drawn in groups, each head read by the nearest mark before it.
#include "tests/app/window/user_driver.h"
#include "tests/app/window/abc_typing.h"

#include "dialogs/print_menus.h"
#include "draw/staff_picture.h"
#include "tests/draw/printing/print_support.h"
#include "tests/draw/score/head_reading.h"

#include <QCheckBox>
#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The notes are grey to black (a cursor may colour one); the staff lines are grey 100.
bool NoteInk(plat::ColorRef c) {
  const int r = plat::GetRValue(c), g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return c != 0x646464 && (r + g + b) / 3 < 160;
}

class HighNotesTest : public UserDrivenTest {
 protected:
  // The print options answered with chord names and lyrics but no title line.
  static void AnswerPrintOptions() {
    window_test::WhenShown<CPrintDlg>([](CPrintDlg* p) {
      auto* title = p->findChild<QCheckBox*>(QStringLiteral("1152"));
      if (title->isChecked()) QTest::mouseClick(title, Qt::LeftButton);
      PressSkin(p->findChild<COffScreenControl*>(QStringLiteral("1")));  // OK
    });
  }
  // How a reader takes the heads of a row: by any of its marks (a row moved as a whole), or by
  // the nearest mark before each head.
  enum class Reading { kAnyMark, kNearestMark };
  // The notes of the row whose heads a reader finds where the row's marks say.
  static int ReadableNotes(int row, Reading reading, const score_test::PixelAt& pixel) {
    int found = 0;
    // The row's first head stands too near its left edge for a mark before it: its mark may
    // begin under it, before the head ends.
    const int slack = static_cast<int>(g_scorePicture->Spacing(row));
    for (const StaffNote& n : g_scorePicture->Notes(row)) {
      if (n.pitch < 0) continue;
      const int written =
          reading == Reading::kAnyMark
              ? score_test::ReadWrittenPitch(*g_scorePicture, row, n, pixel, NoteInk)
              : score_test::ReadByNearestMark(*g_scorePicture, row, n, slack, pixel, NoteInk);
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
  };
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
    seen.onWindow =
        ReadableNotes(cell, reading, [dc](int x, int y) { return dc->GetPixel(x, y); });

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
    const int left = g_scorePicture->RowWidth(g_barsPerPage) +
                     (bar % g_barsPerRow) * g_scorePicture->RowWidth(0);
    const int top = (bar / g_barsPerRow) * (g_scorePicture->RowHeight(0) + 10);
    const int imageCell = bar % g_barsPerPage;
    seen.inImage = ReadableNotes(imageCell, reading, [&](int x, int y) {
      if (!image.valid(left + x, top + y)) return plat::ColorRef{0xFFFFFF};
      const QRgb c = image.pixel(left + x, top + y);
      return plat::Rgb(qRed(c), qGreen(c), qBlue(c));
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
      const int readable = ReadableNotes(imageCell, reading, [&row](int x, int y) {
        if (!row.valid(x, y)) return plat::ColorRef{0xFFFFFF};
        const QRgb c = row.pixel(x, y);
        return plat::Rgb(qRed(c), qGreen(c), qBlue(c));
      });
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

}  // namespace
