// A tune that climbs far above the staff, typed into the ABC import: every note of it stands on
// the score row, the score image and the printed page, drawn two octaves down under "15ma".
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
  // The notes of the row whose heads a reader finds where the row's mark says.
  static int ReadableNotes(int row, const score_test::PixelAt& pixel) {
    int found = 0;
    for (const StaffNote& n : g_scorePicture->Notes(row)) {
      const bool drawn = n.pitch >= 0 &&
                         score_test::ReadWrittenPitch(*g_scorePicture, row, n, pixel, NoteInk) >= 0;
      found += drawn ? 1 : 0;
    }
    return found;
  }
};

TEST_F(HighNotesTest, ATuneAboveTheStaffIsDrawnWholeOnTheRowTheImageAndThePrint) {
  Start();
  ASSERT_TRUE(window_test::TypeAbcTune(
      dlg.get(), QStringLiteral("X:1\nT:High\nM:4/4\nL:1/4\nK:C\ncdef|g'a'b'c''|\n")));
  ASSERT_GE(dlg->song->bar_count, 2);
  int cell = -1;
  for (int c = 0; c < g_barsPerPage; ++c) {
    if (dlg->SongBarOfCell(c) == 1) cell = c;
  }
  ASSERT_GE(cell, 0);
  g_scorePicture->Blit(cell);

  // The window's row: four notes, all drawn, under "15ma".
  std::vector<int> pitches;
  for (const StaffNote& n : g_scorePicture->Notes(cell)) {
    if (n.pitch >= 0) pitches.push_back(n.pitch);
  }
  ASSERT_EQ(pitches, (std::vector<int>{91, 93, 95, 96}));
  const auto& marks = g_scorePicture->OctaveMarks(cell);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].text, "15ma");
  plat::Dc* dc = g_scorePicture->Surface(cell);
  EXPECT_EQ(ReadableNotes(cell, [dc](int x, int y) { return dc->GetPixel(x, y); }), 4);

  // The score image (外部/印刷 → 楽譜画像): the bar's cell holds the same four heads.
  const fs::path path = cantrel_test::TempDir() / "high_notes.bmp";
  dialogs.QueueFile(path);
  AnswerPrintOptions();
  ExternalMenu(1017);
  window_test::PumpUntil([&] { return fs::exists(path); });
  const QImage image =
      QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(image.isNull());
  const int bar = 1;
  const int left = g_scorePicture->RowWidth(g_barsPerPage) +
                   (bar % g_barsPerRow) * g_scorePicture->RowWidth(0);
  const int top = (bar / g_barsPerRow) * (g_scorePicture->RowHeight(0) + 10);
  const int imageCell = bar % g_barsPerPage;
  EXPECT_EQ(ReadableNotes(imageCell,
                          [&](int x, int y) {
                            if (!image.valid(left + x, top + y)) return plat::ColorRef{0xFFFFFF};
                            const QRgb c = image.pixel(left + x, top + y);
                            return plat::Rgb(qRed(c), qGreen(c), qBlue(c));
                          }),
            4);

  // The printed page (外部/印刷 → 楽譜印刷): one of the rows handed to the printer is the bar's.
  print_test::PrinterLog log;
  {
    print_test::ScopedPrinter printer{[&log] {
      return std::make_unique<print_test::RecordingPrinter>(&log, print_test::A4At600());
    }};
    AnswerPrintOptions();
    ExternalMenu(1018);
    window_test::PumpUntil([&] { return log.ends > 0; });
  }
  int printedWhole = 0;
  for (const auto& d : log.drawn) {
    if (d.image.width() != g_scorePicture->RowWidth(imageCell) ||
        d.image.height() != g_scorePicture->RowHeight(imageCell)) {
      continue;
    }
    const QImage row = d.image.convertToFormat(QImage::Format_RGB32);
    const int readable = ReadableNotes(imageCell, [&row](int x, int y) {
      if (!row.valid(x, y)) return plat::ColorRef{0xFFFFFF};
      const QRgb c = row.pixel(x, y);
      return plat::Rgb(qRed(c), qGreen(c), qBlue(c));
    });
    printedWhole += readable == 4 ? 1 : 0;
  }
  EXPECT_EQ(printedWhole, 1);
}

}  // namespace
