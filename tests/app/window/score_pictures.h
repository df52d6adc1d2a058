// Reading the score as a user sees it in the window, the score image and the print: which
// pixels are the notes' ink, and the print options answered for these pictures.
#pragma once

#include "tests/app/window/user_driver.h"

#include "app/main_globals.h"
#include "dialogs/print_menus.h"
#include "draw/staff_picture.h"

#include <QCheckBox>
#include <QImage>
#include <QPoint>

#include <filesystem>

namespace window_test {

// The notes are grey to black (a cursor may colour one); the staff lines are grey 100.
inline bool NoteInk(plat::ColorRef c) {
  const int r = plat::GetRValue(c), g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return c != 0x646464 && (r + g + b) / 3 < 160;
}

// A pixel of a picture; white outside it.
inline plat::ColorRef PixelOf(const QImage& image, int x, int y) {
  if (!image.valid(x, y)) return plat::ColorRef{0xFFFFFF};
  const QRgb c = image.pixel(x, y);
  return plat::Rgb(qRed(c), qGreen(c), qBlue(c));
}

// The next print options answered with chord names and lyrics but no title line.
inline void AnswerPrintOptions() {
  WhenShown<CPrintDlg>([](CPrintDlg* p) {
    auto* title = p->findChild<QCheckBox*>(QStringLiteral("1152"));
    if (title->isChecked()) QTest::mouseClick(title, Qt::LeftButton);
    PressSkin(p->findChild<COffScreenControl*>(QStringLiteral("1")));  // OK
  });
}

// Where the cell of song bar `bar` begins in the score image: the headers' column, then the
// page's rows of bars, 10 pixels apart.
inline QPoint ScoreImageCellOrigin(int bar) {
  return QPoint(g_scorePicture->RowWidth(g_barsPerPage) +
                    (bar % g_barsPerRow) * g_scorePicture->RowWidth(0),
                (bar / g_barsPerRow) * (g_scorePicture->RowHeight(0) + 10));
}

}  // namespace window_test

// The window's tests of what the score shows.
class ScorePicturesTest : public UserDrivenTest {
 protected:
  // The score image saved through the external menu (外部/印刷 → 楽譜画像) to `path`, the print
  // options answered as window_test::AnswerPrintOptions does, and read back.
  QImage SaveScoreImage(const std::filesystem::path& path) {
    dialogs.QueueFile(path);
    window_test::AnswerPrintOptions();
    ExternalMenu(1017);
    window_test::PumpUntil([&] { return std::filesystem::exists(path); });
    const QImage image =
        QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(image.isNull());
    return image;
  }
};
